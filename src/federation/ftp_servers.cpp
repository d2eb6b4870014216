/*
 * Turns the server file into a CFtpServerList and back, and keeps files that hold passwords
 * private on disk. LoadFtpServers narrows the file's mode, reads it whole and cuts its lines into
 * fields until one does not read; SaveFtpServers writes the servers through FormatFtpServerLine,
 * then the unread bytes. Reader and writer share the 5-field and 7-field forms, so a change to one
 * needs the other. The logged keys in LogUnreadLinesOnce are the state kept between calls.
 */
#include "federation/ftp_servers.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/files.h"
#include "services/logging.h"
#include "services/text_utils.h"

namespace {

// The fields of a line as the reader splits them: at every TAB and every ";", empty fields
// kept (an empty directory is normal).
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find_first_of("\t;", start);
    // With no separator left, the count is npos and takes the rest. "a;;b" gives "a", "" and "b",
    // and a separator at the end gives a last empty field, so a line without a directory still
    // counts 5 or 7.
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// The port of a long line: the decimal number it starts with; anything else, 0 or less, or
// beyond the ports that exist gives the kind's usual port.
int32_t ReadPort(std::string_view text, bool sftp) {
  const int32_t usual = sftp ? 22 : 21;
  int32_t port = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars skips no blanks and stops at the first non-digit: "2222x" gives 2222, while " 22"
  // and "70000" give the usual port.
  if (error != std::errc() || stop == text.data() || port <= 0 || port > 65535) return usual;
  return port;
}

// The unread part of a file is logged once per file, line and size: the dialog and the
// transfers read the file again and again, and the log must not fill with the same line.
void LogUnreadLinesOnce(const std::string& path, int32_t lineNumber, size_t fileSize) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::scoped_lock lock(mutex);
    // The size is part of the key, so a file that has grown or shrunk is logged again.
    const std::string key = path + '\n' + std::to_string(lineNumber) + '\n' + std::to_string(fileSize);
    if (!logged.insert(key).second) return;
  }
  LogMessage(LOG_WARNING,
             "%s: line %d does not read as a server; it and the lines after it are kept as they "
             "stand",
             "%s : la ligne %d ne se lit pas comme un serveur ; elle et les suivantes sont "
             "gardées telles quelles",
             path.c_str(), lineNumber);
}

}  // namespace

bool NarrowToOwnerOnly(const std::string& path) {
  struct stat st {};
  const std::string fsPath = platform::ToFsPath(path).string();
  if (::stat(fsPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 077) == 0) return false;
  // Only the owner's bits stay, and none is added: 0644 becomes 0600, 0755 becomes 0700.
  return ::chmod(fsPath.c_str(), st.st_mode & 0700) == 0;
}

bool ReplacePrivateFile(const std::string& path, std::string_view bytes, std::error_code& error) {
  std::error_code modeError;
  const auto ownerOnly = [&modeError](const std::string& temp) {
    if (::chmod(platform::ToFsPath(temp).c_str(), 0600) == 0) return true;
    // errno is kept at once, before a later call can change it; this reason then replaces the one
    // ReplaceFileAtomically gives.
    modeError = std::error_code(errno, std::generic_category());
    return false;
  };
  if (platform::ReplaceFileAtomically(path, bytes, &error, ownerOnly)) return true;
  if (modeError) error = modeError;
  return false;
}

bool IsFtpServerFieldText(std::string_view text) {
  return text.find_first_of("\t;") == std::string_view::npos;
}

std::string FormatFtpServerLine(const CFtpServer& server) {
  std::string line = server.m_strLabel + '\t' + server.m_strSite + '\t';
  // The short form carries neither kind nor port and reads back as CFtpServer's defaults, 0 and
  // 21. SFTP on port 22 therefore needs the long form, as does FTP on port 2121.
  if (server.m_bSFTP != 0 || server.m_nPort != 21) {
    line += server.m_bSFTP != 0 ? "SFTP" : "FTP";
    line += '\t' + std::to_string(server.m_nPort) + '\t';
  }
  line += server.m_strUser + '\t' + server.m_strPassword + '\t' + server.m_strDirectory;
  return line;
}

int LoadFtpServers(CFtpServerList& list, const std::string& path, std::string& error) {
  if (NarrowToOwnerOnly(path)) {
    LogMessage(LOG_WARNING, "%s could be read by other users: now readable by its owner only",
               "%s pouvait être lu par d'autres utilisateurs : seul son propriétaire peut "
               "désormais le lire",
               path.c_str());
  }
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    error = "File does not exist";
    return -1;
  }
  const std::string_view text = *bytes;
  size_t pos = 0;
  int32_t lineNumber = 0;
  std::string_view line;
  // start keeps the offset where the current line begins, since NextTextLine moves pos past it;
  // the unread part can then include the failing line itself.
  for (size_t start = pos; NextTextLine(text, pos, line); start = pos) {
    ++lineNumber;
    const std::vector<std::string_view> fields = SplitFields(line);
    if (line.size() > kFtpServerLineMax || (fields.size() != 5 && fields.size() != 7)) {
      // The list is not emptied before a load, so servers and unread bytes add to what it already
      // holds.
      list.m_strUnreadLines.append(text.substr(start));
      LogUnreadLinesOnce(path, lineNumber, text.size());
      break;
    }
    auto server = std::make_unique<CFtpServer>();
    server->m_strLabel = fields[0];
    server->m_strSite = fields[1];
    // The user is field 2 in the short form and field 4 in the long one; password and directory
    // follow it.
    size_t next = 2;
    if (fields.size() == 7) {
      // The match is exact: any other word, "sftp" included, gives plain FTP.
      server->m_bSFTP = fields[2] == "SFTP" ? 1 : 0;
      server->m_nPort = ReadPort(fields[3], server->m_bSFTP != 0);
      next = 4;
    }
    server->m_strUser = fields[next];
    server->m_strPassword = fields[next + 1];
    server->m_strDirectory = fields[next + 2];
    list.m_servers.push_back(std::move(server));
  }
  return 0;
}

int SaveFtpServers(const CFtpServerList& list, const std::string& path, std::string& error) {
  std::string bytes;
  for (const auto& server : list.m_servers) bytes += FormatFtpServerLine(*server) + "\r\n";
  // The unread bytes must come last: the next load stops at their first line, and a server written
  // after it would no longer be read.
  bytes += list.m_strUnreadLines;
  std::error_code failure;
  if (!ReplacePrivateFile(path, bytes, failure)) {
    error = "Cannot create file";
    if (failure) error += " (" + failure.message() + ")";
    return -1;
  }
  return 0;
}

void FreeFtpServers(CFtpServerList& list) {
  list.m_servers.clear();
  list.m_strUnreadLines.clear();
}

// The list keeps ownership: the pointer is valid until that server is removed or FreeFtpServers
// runs. Stored labels are compared as they stand, without trimming.
CFtpServer* FindFtpServer(const CFtpServerList& list, std::string_view label) {
  const std::string_view wanted = TrimWhiteSpace(label);
  for (const auto& server : list.m_servers)
    if (server->m_strLabel == wanted) return server.get();
  return nullptr;
}
