#pragma once

#include <cstdint>
#include <string>

#include "federation/http_controller.h"

class CRimboDoc;

// Exchanges with the online registration service set up by a registration package: fetching
// the registrations made online, and the texts and enabling of the service's commands.

/// Status and reason of the reply a download got (0 when none came).
/// The most bytes a download of registrations may bring: no package or list of a
/// competition's registrations comes near it.
constexpr uint64_t kMaxSpiDownloadBytes = uint64_t{16} << 20;

struct SpiReplyStatus {
  int32_t status = 0;
  std::string reason;
};

/// Downloads an address into a local file with the time-outs of the settings (section
/// "Internet", written back so that they show in the file) and the bytes read in the status
/// line: "YES" when the transfer ended normally, whatever the reply's status (its page lands in
/// the file; `reply` tells the status), else why it failed.
[[nodiscard]] std::string DownloadUrlToFileWithTimeouts(CRimboDoc& doc, const std::string& url,
                                                        const std::string& localPath,
                                                        SpiReplyStatus* reply = nullptr);
/// Fetches the registrations from the package's download address and imports them. A plain
/// http address is imported only once the user agreed to it. The competition is held only to
/// read the address and by the import itself.
void DownloadSpiRegistrations(CRimboDoc& doc);

/// Sends the competition to the service (0: the registrations, 1: the results) by a post, a
/// prepared mail or the results platform of the settings ("Internet" "ResultsPostURL"), once
/// the user agreed. The competition is held only while it is read and exported; every work file
/// is gone afterwards (a mail's attachment at exit, once the mail program had it).
void SendSpiData(CRimboDoc& doc, int direction);
/// Posts the export to an address with no extra field: 1 when the post was made, 0 when refused
/// (no competition, no race or runner, no address, a competition not fully set up).
[[nodiscard]] int PostCompetitionFile(CRimboDoc* doc, const std::string& file,
                                      const std::string& url);
/// Posts a file and shows the service's reply; false when the post failed.
bool PostFileToUrl(CRimboDoc& doc, const std::string& file, const std::string& url,
                   const HttpPostFields& fields);
bool PostFileAndShowReply(const std::string& file, const std::string& url,
                          const HttpPostFields& fields);
/// Opens the user's mail program (xdg-email) with a prepared mail to the service; false (after
/// "Error sending message via MAPI") when it could not.
bool SendFileByMapi(CRimboDoc& doc, const std::string& attachPath, const std::string& attachName,
                    const std::string& subject, const std::string& recipientName,
                    const std::string& recipientAddress);

/// The address and extra fields of a post text ("PostInscURL=...|PostInscParamNB=1|..."),
/// `prefix` "PostInsc" or "PostResult".
struct SpiPostTarget {
  std::string url;
  HttpPostFields fields;
};
SpiPostTarget ParseSpiPostText(const std::string& text, const std::string& prefix);
/// Whether personal data may be posted to an address: https, or http to this computer only.
bool IsSecurePostAddress(const std::string& url);

/// The menu texts of the service's commands, and whether they may run (a download address is
/// needed, and for the results a race and a runner too). The caller holds the competition.
std::string GetSpiDownloadMenuText(const CRimboDoc& doc);
std::string GetSpiSendUpdatesMenuText(const CRimboDoc& doc);
std::string GetSpiSendResultsMenuText(const CRimboDoc& doc);
bool IsSpiDownloadEnabled(const CRimboDoc& doc);
bool IsSpiSendUpdatesEnabled(const CRimboDoc& doc);
bool IsSpiSendResultsEnabled(const CRimboDoc& doc);

/// After a package made the competition: marked modified, the list re-ranked and refilled, then
/// shown as the list of races.
void ShowSpiInitialisedCompetition(CRimboDoc& doc);
/// The file chooser of a registration package; true with the chosen path.
bool PromptForSpiFile(std::string& path);
