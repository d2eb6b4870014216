#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The computer's FTP and SFTP servers, kept in "FtpServers.dat" of the data folder: one server
// a line, its fields separated by a TAB. The background export and imports name their servers by
// label and look them up here before they queue their transfers.

/// One server of "FtpServers.dat".
class CFtpServer {
 public:
  std::string m_strLabel;      ///< the name the rest of the program knows the server by
  std::string m_strSite;       ///< host name or address
  int32_t m_bSFTP = 0;         ///< 1 SFTP, 0 plain FTP
  int32_t m_nPort = 21;
  std::string m_strUser;
  std::string m_strPassword;   ///< never written to the log
  std::string m_strDirectory;  ///< remote folder; empty: the login folder
};

/// The servers of the file in file order, and the lines the reader could not read, which the
/// next save writes back after the servers as they stand: a line the program does not
/// understand may still be a server the timekeeper needs.
class CFtpServerList {
 public:
  std::vector<std::unique_ptr<CFtpServer>> m_servers;
  /// The file's bytes from the first line that did not read to its end, unchanged.
  std::string m_strUnreadLines;
};

/// Longest line the reader takes (without its line end); a longer one does not read.
constexpr size_t kFtpServerLineMax = 1023;

/// Appends a server for each line in file order, up to the first line that does not split into
/// 5 or 7 fields (or is longer than kFtpServerLineMax): that line and those after it go to the
/// list's unread lines, and the log says once from which line number on (never the text, which
/// may hold a password). A file readable by others than its owner is narrowed to 0600 first,
/// with one log line. 0 after reading; -1 with "File does not exist" when it cannot be opened.
[[nodiscard]] int LoadFtpServers(CFtpServerList& list, const std::string& path, std::string& error);
/// Replaces the file with the servers in list order (short form for a plain FTP server on port
/// 21, long form for the others), then the list's unread lines; the file is readable by its
/// owner only. 0, or -1 with "Cannot create file" (and the reason) when it cannot be written,
/// the old file then left as it was.
[[nodiscard]] int SaveFtpServers(const CFtpServerList& list, const std::string& path,
                                 std::string& error);
/// Deletes every server of the list and forgets its unread lines.
void FreeFtpServers(CFtpServerList& list);
/// The first server whose label equals `label` once white space at either end of `label` is
/// removed (case counts); null when none.
CFtpServer* FindFtpServer(const CFtpServerList& list, std::string_view label);

/// A server as one line of the file, without its line end.
std::string FormatFtpServerLine(const CFtpServer& server);
/// Whether a text may stand in a field of the file: the reader splits fields at a TAB and at
/// ";".
bool IsFtpServerFieldText(std::string_view text);

/// Makes a file that holds secrets readable by its owner only, when others may read it; true
/// when it was narrowed (the caller logs it), false when it was private already, is missing or
/// cannot be changed.
bool NarrowToOwnerOnly(const std::string& path);
/// Replaces a file that holds secrets through the replacement file, readable by its owner only
/// whatever the old file's mode was; false (the old file left) when it cannot be written.
[[nodiscard]] bool ReplacePrivateFile(const std::string& path, std::string_view bytes,
                                      std::error_code& error);
