/*
 * Exchanges a competition's registrations and results with an online service: it downloads and
 * imports a runner file, sets up an empty competition from a package, and exports the competition
 * to send it by HTTP POST or by mail. The service's addresses and texts live in the document's
 * m_platformSettings; the download and send commands copy them under CDocLocker first, so that no
 * lock is held while a message box or the network waits. A download goes through a private work
 * folder to ImportRunnersFromText. A send goes from the snapshot through the choice of route, the
 * user's consent and the address check to the export, and only then leaves.
 */
#include "federation/spi_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "federation/internet_download.h"
#include "federation/spi_package.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "services/temp_files.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "services/zip_files.h"
#include "ui/services.h"

namespace {

constexpr const char* kFetchError = "Erreur rapatriement des inscrits !\n";
// The service's own lines are read at most this long, as its pages were always written.
constexpr size_t kMaxReplyLine = 2047;
// A reply of the service in words is a few lines; more is not read.
constexpr size_t kMaxReplyText = 64 * 1024;

// The lines of a reply in words; nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadReplyLines(const std::string& path) {
  platform::FileSource source(path);
  if (!source.IsOpen() || !source.IsRegular()) return std::nullopt;
  // The buffer takes the smaller of the file's size and the limit. The loop below allows for short
  // reads, and a read of 0 bytes ends it with what has arrived so far.
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(source.GetSize(), kMaxReplyText)), '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    const size_t n = source.Read(bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  bytes.resize(filled);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a newline still counts, while a final newline adds no empty line:
    // "a\r\nb" and "a\r\nb\n" both give "a" and "b". An empty file gives an empty list, not
    // nullopt.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxReplyLine) line.resize(kMaxReplyLine);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A reply whose first line begins with "**" is the service speaking: its following lines are
// shown. False when the reply is no such text.
bool ShowServiceSentence(const std::vector<std::string>& lines) {
  if (lines.empty() || !lines.front().starts_with("**")) return false;
  std::string text;
  // Starts at 1 because the "**" line is only the marker: "**", "Closed", "Try later" shows the
  // last two, with one newline between them.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (i > 1) text += "\n";
    text += lines[i];
  }
  AppMessageBox(text, ui::MB_OK);
  return true;
}

void ShowStatus(CRimboDoc& doc, const std::string& text) {
  if (IDocumentWindows* windows = doc.GetWindows()) windows->SetStatusText(text);
}

std::string Provider(const CRimboDoc& doc) { return doc.m_platformSettings[kSpiProvider]; }
bool HasDownloadUrl(const CRimboDoc& doc) {
  return !doc.m_platformSettings[kSpiDownloadUrl].empty();
}

// The competition as the user sees it once a package made it: the list re-ranked and refilled,
// then shown as the list of races.
void ShowInitialisedCompetition(CRimboDoc& doc) {
  doc.SetModifiedFlag(true);
  IDocumentWindows* windows = doc.GetWindows();
  if (windows && windows->HasMainView()) windows->RefreshView(false);
  {
    // Only the ranking runs under this lock; the view calls before and after it are made without
    // it.
    CDocLocker lock("OnSpiInitCompet");
    doc.RecomputeRunnerRanks();
  }
  if (windows && windows->HasMainView()) windows->RefillList(1);
}

}  // namespace

namespace {

// The limits of the service's downloads, from section "Internet" (written back so that they
// show in the file): to connect, without a byte, and for the whole transfer.
HttpFetchOptions ReadInternetOptions(bool httpsOnly, uint64_t maxBytes) {
  const auto read = [](const char* key, int32_t byDefault) {
    int32_t seconds = GetSettingInt("Internet", key, byDefault);
    // Writes back the value as it was read, before the correction below: a 0 in the file stays 0
    // there, while the transfer uses the default, such as 30 seconds to connect.
    SettingMayStayUnsaved(WriteSettingInt("Internet", key, seconds));
    // No limit is not a choice: a reply that never ends must end the transfer all the same.
    if (seconds < 1) seconds = byDefault;
    return seconds;
  };
  HttpFetchOptions options;
  options.connectTimeoutSeconds = read("ConnectTimeoutSeconds", 30);
  options.receiveTimeoutSeconds = read("ReceiveTimeoutSeconds", 180);
  options.totalTimeoutSeconds = read("TotalTimeoutSeconds", 1800);
  options.httpsOnly = httpsOnly;
  options.maxBytes = maxBytes;
  return options;
}

// Returns the text of DescribeHttpFetch, which is "YES" for a completed transfer. The HTTP status
// travels separately in `reply`, and a caller has to look at both, because an error page can
// arrive complete. `doc` and `reply` may be null; then no status is shown or no reply code handed
// back.
std::string DownloadWithTimeouts(CRimboDoc* doc, const std::string& url,
                                 const std::string& localPath, SpiReplyStatus* reply,
                                 bool httpsOnly, uint64_t maxBytes) {
  const auto status = [doc](const std::string& text) {
    if (doc) ShowStatus(*doc, text);
  };
  HttpFetchOptions options = ReadInternetOptions(httpsOnly, maxBytes);
  status(FormatString("Connexion au serveur - Timeouts: Connexion: %ds, Lecture: %ds",
                      options.connectTimeoutSeconds, options.receiveTimeoutSeconds));
  status(FormatString("%d octets lus", 0));
  uint64_t shown = 0;
  options.progress = [&](uint64_t received, int64_t) {
    if (received != shown) {
      shown = received;
      // The format takes an int, so a count above INT32_MAX is shown as INT32_MAX instead of
      // wrapping to a negative number.
      status(FormatString("%d octets lus",
                          static_cast<int>(std::min<uint64_t>(received, INT32_MAX))));
    }
    return true;
  };
  const HttpFetchResult result = FetchHttpToFile(url, localPath, options);
  if (reply) *reply = {result.status, result.reason};
  return DescribeHttpFetch(result, localPath, options);
}

}  // namespace

std::string DownloadUrlToFileWithTimeouts(CRimboDoc& doc, const std::string& url,
                                          const std::string& localPath, SpiReplyStatus* reply) {
  return DownloadWithTimeouts(&doc, url, localPath, reply, false, kMaxSpiDownloadBytes);
}

// Works in stages, each of which can end the call: consent for an http address, download, HTTP
// status, unpacking, import. Only a zip or gzip file gets as far as the import; any other reply is
// at most shown as text.
void DownloadSpiRegistrations(CRimboDoc& doc) {
  std::string url;
  std::string provider;
  {
    CDocLocker lock("OnSpiDownload");
    url = doc.m_platformSettings[kSpiDownloadUrl];
    provider = Provider(doc);
  }
  // Holding Ctrl while choosing the command also puts the address on the clipboard; a failure
  // there does not stop the download.
  if (IsCtrlDown()) static_cast<void>(ui::SetClipboardText(url));
  // The package chose the address: registrations sent in clear need the user's word.
  if (StartsWithNoCase(url, "http:") &&
      AppMessageBox(FormatString("L'adresse %s n'est pas chiffrée (http).\nContinuer ?", url.c_str()),
                    ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  ShowStatus(doc, "Rapatriement fichier : " + url + " en cours");
  // The address is noted in the temporary folder as a trace only: without that folder the step is
  // skipped, and a failed write is logged while the download goes on.
  const std::string base = GetTempBaseFolder();
  if (base != kNoTempFolder &&
      !platform::ReplaceFileAtomically(base + "/spiRequest.txt", url + "\r\n"))
    LogMessage(LOG_WARNING, "Cannot write %s", "Impossible d'écrire %s",
               (base + "/spiRequest.txt").c_str());

  // Everything received lies in a private folder that goes on every path.
  const SpiWorkFolder work;
  if (work.Path().empty()) {
    AppMessageBox(std::string(kFetchError) + "Pas de dossier temporaire", ui::MB_OK);
    return;
  }
  const std::string received = work.Path() + "/spiUpdate.zip";
  SpiReplyStatus reply;
  std::string result;
  {
    // Off the window thread: the window and its Cancel answer while a slow service sends.
    const HttpFetchOptions options = ReadInternetOptions(false, kMaxSpiDownloadBytes);
    ShowStatus(doc, FormatString("Connexion au serveur - Timeouts: Connexion: %ds, Lecture: %ds",
                                 options.connectTimeoutSeconds, options.receiveTimeoutSeconds));
    const HttpFetchResult fetched = FetchHttpWithProgressWindow(
        url, received, options, "Rapatriement des inscriptions depuis " + provider,
        "Rapatriement des inscriptions - " + g_strAppTitle);
    reply = {fetched.status, fetched.reason};
    result = DescribeHttpFetch(fetched, received, options);
    // Tested before `result`, so that a user who cancelled sees a status text and no error box.
    if (fetched.cancelled) {
      ShowStatus(doc, "Rapatriement annulé");
      return;
    }
  }
  ShowStatus(doc, "Rapatriement terminé ");
  // Anything but "YES" is the description of the failure, shown after the general error line.
  if (result != "YES") {
    AppMessageBox(kFetchError + result, ui::MB_OK);
    return;
  }

  if (reply.status >= 400) {
    // An error page is never imported; the service may still explain itself in it.
    const auto lines = ReadReplyLines(received);
    // The HTTP status is shown only when the page cannot be read or does not begin with "**", so
    // the user gets one box and not two.
    if (!lines || !ShowServiceSentence(*lines))
      AppMessageBox(FormatString("%sHTTP %d %s", kFetchError, reply.status, reply.reason.c_str()),
                    ui::MB_OK);
    return;
  }
  const std::string unpacked = work.Path() + "/tktmpzip";
  std::string importFile;
  // These tests on the received file decide how it is unpacked. Its name says nothing, as every
  // reply is stored as spiUpdate.zip.
  if (IsZipFile(received)) {
    const bool made = platform::CreateFolders(unpacked);
    // The name is cleared when unzipping fails, so the one test below covers a missing folder, a
    // bad archive and an archive that yields no file.
    if (made && UnzipFirstTopLevelFile(received, unpacked, importFile) != 0) importFile.clear();
    if (importFile.empty()) {
      AppMessageBox("Err 658424.1\nArchive Invalide", ui::MB_OK);
      return;
    }
  } else if (IsGzipFile(received)) {
    static_cast<void>(platform::CreateFolders(unpacked));
    importFile = unpacked + "/gz.inp";
    if (etzUnGzFile(received, importFile) != 0)
      LogMessage(LOG_ERROR, "Cannot decompress %s", "Impossible de décompresser %s",
                 received.c_str());
  } else {
    // Neither zip nor gzip: an unreadable file gives error 424.2, a "**" reply is shown as the
    // service's own message, and other contents give 424.3. Nothing is imported in these cases.
    const auto lines = ReadReplyLines(received);
    if (!lines)
      AppMessageBox("Err 658424.2\nLe fichier reçu n'est pas une archive valide", ui::MB_OK);
    else if (!ShowServiceSentence(*lines))
      AppMessageBox("Err 658424.3\nLe fichier reçu n'est pas une archive valide", ui::MB_OK);
    return;
  }

  // The import log is opened before the LOG_IMPORT message below and closed after the import,
  // provided GetImportLogFile then names a file.
  BeginImportLog("Import-Runners");
  LogMessage(LOG_WINDOW, "Import Web runner file %s", "Import Web du fichier de coureurs %s",
             importFile.c_str());
  LogMessage(LOG_IMPORT, "Import Web runner file %s", "Import Web du fichier de coureurs %s",
             importFile.c_str());
  ShowStatus(doc, "Import des coureurs en cours...");
  static_cast<void>(doc.ImportRunnersFromText(importFile, false, false));
  if (!GetImportLogFile().empty()) EndImportLog();
}

// The download address decides the wording here and in the two functions below: without one the
// general text appears, even if a provider name is set.
std::string GetSpiDownloadMenuText(const CRimboDoc& doc) {
  return HasDownloadUrl(doc) ? "[Internet] Inscriptions faites sur " + Provider(doc)
                             : "[Internet] Inscriptions faites en ligne";
}

std::string GetSpiSendUpdatesMenuText(const CRimboDoc& doc) {
  return HasDownloadUrl(doc) ? "[Internet] Inscriptions vers " + Provider(doc)
                             : "[Internet] Inscriptions en ligne";
}

std::string GetSpiSendResultsMenuText(const CRimboDoc& doc) {
  return HasDownloadUrl(doc) ? "[Internet] Résultats vers " + Provider(doc)
                             : "[Internet] Résultats en ligne";
}

bool IsSpiDownloadEnabled(const CRimboDoc& doc) { return HasDownloadUrl(doc); }
bool IsSpiSendUpdatesEnabled(const CRimboDoc& doc) { return HasDownloadUrl(doc); }
// Stricter than the two tests above: results also need at least one race and one runner.
// SendSpiData applies that rule to registrations as well, but only once the user has answered its
// question.
bool IsSpiSendResultsEnabled(const CRimboDoc& doc) {
  return HasDownloadUrl(doc) && !doc.GetRaceList().empty() && !doc.GetRunnerList().empty();
}

// `path` goes in as the suggested file name and comes back as the choice; it is left untouched
// when the user cancels.
bool PromptForSpiFile(std::string& path) {
  ui::FileDialogOptions options;
  options.title = "Sélection de fichier inscriptions en ligne";
  options.filter = "Initialisation inscriptions en ligne (*.spi)|*.spi||";
  options.filterIndex = 1;
  options.fileName = path;
  const std::optional<std::string> chosen = ui::PromptForFile(options);
  if (!chosen) return false;
  path = *chosen;
  return true;
}

void CRimboDoc::OnSpiDownload() { DownloadSpiRegistrations(*this); }

// Tests for races twice. The first test spares the user a useless file choice; the lock is then
// released while the dialog is open, so ApplySpiPackage decides again under the second lock. Both
// refusals show the same text.
void CRimboDoc::OnSpiInitCompet() {
  const std::string refusal =
      "Votre compétition comporte déjà des courses !\nInitialisation inscriptions en ligne "
      "impossible...\n\nUtilisez un fichier vierge (Fichier / Nouveau)";
  bool hasRaces = false;
  {
    CDocLocker lock("OnSpiInitCompet");
    UndoTeamInversion();
    hasRaces = !GetRaceList().empty();
  }
  if (hasRaces) {
    AppMessageBox(refusal, ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  std::string path;
  if (!PromptForSpiFile(path)) return;
  SpiPackage package;
  if (!ReadSpiPackage(path, package)) return;
  bool applied = false;
  {
    CDocLocker lock("OnSpiInitCompet");
    applied = ApplySpiPackage(*this, package);
  }
  // Races may have come meanwhile (an import, a detection): the package is not mixed in.
  if (!applied) {
    AppMessageBox(refusal, ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  AppMessageBox("Compétition initialisée avec succès !", ui::MB_OK | ui::MB_ICONINFORMATION);
  ShowInitialisedCompetition(*this);
  OnCompetParam();
}

// Opens the function above, which is local to this file, to callers elsewhere.
void ShowSpiInitialisedCompetition(CRimboDoc& doc) { ShowInitialisedCompetition(doc); }

namespace {

constexpr const char* kNotInitialised =
    "Votre compétition n'as pas été initialisée\ntotalement. L'export ne pourra se faire...";
constexpr const char* kMailError = "Error sending message via MAPI";
// The web address named at the foot of a mail to the service.
constexpr const char* kProductWebAddress = "https://www.taluvek.fr";

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The scheme and host of an address, lower case; false when it is no address.
bool SplitAddress(const std::string& url, std::string& scheme, std::string& host) {
  // Flags of 0 mean that libcurl guesses no scheme: text such as "host/page" is no address and
  // gives false. Callers may use `scheme` and `host` only after true, since a failure at the host
  // leaves the scheme already filled.
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  char* part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return false;
  scheme = part;
  // curl_url_get allocates each part for the caller, so it is copied and released before the
  // pointer is used again for the host.
  curl_free(part);
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
  host = part;
  curl_free(part);
  // Lower case lets IsSecurePostAddress compare with plain ==. The cast to unsigned char is needed
  // because tolower is undefined for negative values.
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return true;
}

std::string HostOf(const std::string& url) {
  std::string scheme;
  std::string host;
  // Text that cannot be parsed comes back whole, so the question in SendSpiData still names what
  // was configured.
  return SplitAddress(url, scheme, host) ? host : url;
}

// The name the mail's attachment goes by: the last part of the package's export file name.
std::string AttachmentName(const std::string& exportName) {
  // Both separators count, whatever system the name was written on: "out\data.upd" and
  // "out/data.upd" both give "data.upd". A name ending in a separator leaves nothing and takes the
  // default, as do "." and "..", which would name a folder and not a file.
  const size_t slash = exportName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? exportName : exportName.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") name = "exportData.upd";
  return name;
}

// What a send needs of the competition, read under the competition lock.
struct SendSnapshot {
  std::string provider;
  std::string identifier;
  std::string email;
  std::string subject;
  std::string exportName;
  std::string postText;
  std::string name;
  bool hasRaces = false;
  bool hasRunners = false;
  bool initialised = false;
};

// Reads the document's fields directly; both callers hold the competition lock around it.
bool IsInitialised(const CRimboDoc& doc) {
  return !doc.m_strCompetitionName.empty() && !doc.m_strCompetitionDate.empty() &&
         !doc.m_strTown.empty();
}

// Replaces the permissions with read and write for the owner alone. An error is ignored, so
// callers cannot tell whether the change took effect.
void MakePrivate(const std::string& path) {
  std::error_code ignored;
  std::filesystem::permissions(platform::ToFsPath(path),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ignored);
}

}  // namespace

// With prefix "PostInsc", the text
// "PostInscURL=U|PostInscParamNB=1|PostInscParam1name=id|PostInscParam1value=42" gives the address
// U and one field, id = 42. A missing key reads as empty, so a text without an address gives an
// empty `url`, which the caller must test.
SpiPostTarget ParseSpiPostText(const std::string& text, const std::string& prefix) {
  // The stored text is read as it is: parts at "|", key and value at the first "=".
  std::vector<std::pair<std::string, std::string>> keys;
  size_t start = 0;
  // The <= gives the empty part after a final "|" its turn; `start` then becomes size + 1 and the
  // loop ends. An empty text makes one pass and adds nothing.
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    // Only the first "=" splits, so a value may hold more of them: "PostInscURL=U?a=1" keeps
    // "U?a=1". A part without "=" is dropped.
    const size_t equal = part.find('=');
    if (equal != std::string::npos)
      keys.emplace_back(std::string(TrimWhiteSpace(part.substr(0, equal))),
                        std::string(TrimWhiteSpace(part.substr(equal + 1))));
    start = end + 1;
  }
  const auto get = [&](const std::string& key) {
    // The first match wins, whatever its letter case; a later duplicate of a key has no effect.
    for (const auto& [k, v] : keys)
      if (EqualsNoCase(k, key)) return v;
    return std::string();
  };
  SpiPostTarget target;
  target.url = get(prefix + "URL");
  int32_t count = 0;
  const std::string number = get(prefix + "ParamNB");
  // from_chars takes the leading digits, so "3x" counts as 3. An empty text, a word or a number
  // too large for int32_t sets an error and becomes 0, which means no fields.
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), count);
  if (parsed.ec != std::errc() || count < 0) count = 0;
  // A package names a handful of fields; a count beyond what the text can hold is not believed.
  count = std::min<int32_t>(count, static_cast<int32_t>(keys.size()));
  // Numbering starts at 1. With four keys in the text, a ParamNB of 1000000 has been cut to 4, so
  // the loop stays short. A number without a name is skipped and does not end the search.
  for (int32_t i = 1; i <= count; ++i) {
    std::string name = get(prefix + "Param" + std::to_string(i) + "name");
    if (name.empty()) continue;
    target.fields.emplace_back(std::move(name), get(prefix + "Param" + std::to_string(i) + "value"));
  }
  return target;
}

// Accepts https to any host, and plain http only to this machine, where the data does not cross a
// network. Text that does not parse is refused. The IPv6 loopback is compared with and without
// brackets.
bool IsSecurePostAddress(const std::string& url) {
  std::string scheme;
  std::string host;
  if (!SplitAddress(url, scheme, host)) return false;
  if (scheme == "https") return true;
  return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]" ||
                              host == "::1");
}

bool PostFileAndShowReply(const std::string& file, const std::string& url,
                          const HttpPostFields& fields) {
  CDlgProgress progress;
  // The transfer does not depend on the window: if it cannot be created, the file is posted
  // without progress or Cancel.
  const bool shown = progress.Create();
  if (shown) {
    progress.SetWindowText("Transfert en cours...");
    progress.EnableCancel(true);
    progress.SetRange(0, 100);
    progress.SetStatus("Patientez SVP");
    progress.SetPos(0);
  }
  HTTPController& http = GetHTTPController();
  // The controller is reached by reference and outlives this call, while `progress` is a local.
  // The pointer has to be taken back before the window is destroyed, or the next transfer would
  // use a dead object.
  http.SetProgressWindow(shown ? &progress : nullptr);
  std::string reply;
  const bool posted = http.PostFile(url, file, fields, reply);
  http.SetProgressWindow(nullptr);
  if (shown) progress.DestroyWindow();
  if (!posted) AppMessageBox("Erreur de transfert...", ui::MB_OK | ui::MB_ICONWARNING);
  // Shows the reply only up to its first NUL; without one, find returns npos and the whole text
  // stays.
  reply = reply.substr(0, reply.find('\0'));
  if (!reply.empty())
    AppMessageBox(FormatString("Réponse du serveur:\n\n%s", reply.c_str()),
                  ui::MB_OK | ui::MB_ICONWARNING);
  else
    AppMessageBox("Pas de réponse du serveur.", ui::MB_OK | ui::MB_ICONWARNING);
  // Tells whether the transfer worked, not what the server thought of the file: its answer is only
  // shown. After a failure the user sees the error box and then the reply box.
  return posted;
}

bool PostFileToUrl(CRimboDoc&, const std::string& file, const std::string& url,
                   const HttpPostFields& fields) {
  return PostFileAndShowReply(file, url, fields);
}

// Returns 1 once a post was attempted, even if it failed, and 0 when it was not: no document or
// address, no races or runners, or an incomplete competition. Only the last of these shows a
// message.
int PostCompetitionFile(CRimboDoc* doc, const std::string& file, const std::string& url) {
  if (!doc || url.empty()) return 0;
  bool initialised = false;
  {
    CDocLocker lock("PostCompetitionFile");
    if (doc->GetRaceList().empty() || doc->GetRunnerList().empty()) return 0;
    initialised = IsInitialised(*doc);
  }
  if (!initialised) {
    AppMessageBox(kNotInitialised, ui::MB_OK | ui::MB_ICONINFORMATION);
    return 0;
  }
  static_cast<void>(PostFileToUrl(*doc, file, url, {}));
  return 1;
}

// Hands the message to xdg-email, which passes it to the user's mail program. True means that
// xdg-email ended with code 0, not that the mail was sent.
bool SendFileByMapi(CRimboDoc& doc, const std::string& attachPath, const std::string& attachName,
                    const std::string& subject, const std::string& recipientName,
                    const std::string& recipientAddress) {
  std::string competition;
  std::string identifier;
  {
    CDocLocker lock("SendFileByMapi");
    competition = doc.m_strCompetitionName;
    identifier = doc.m_platformSettings[kSpiIdentifier];
  }
  std::string body = FormatString(
      "-- Compétition : %s\n-- Identification : %s\n\n>> SVP: NE RIEN MODIFIER DANS CE COURRIER "
      "ELECTRONIQUE !\n>> Ce fichier sera traité de façon automatique par le serveur %s\n>> Il ne "
      "sert donc à rien de rajouter des commentaires à ce courrier\n\n>> Fichier d'inscriptions "
      "généré automatiquement\n",
      competition.c_str(), identifier.c_str(), recipientName.c_str());
  body += ">> par Rimbo" + std::string(15, ' ') + kProductWebAddress + "\n\n";
  // The limit counts bytes, not characters, and cuts from the end, so a very long competition name
  // costs the closing lines first.
  body = body.substr(0, 2051);
  // The attachment is handed by its path; its name is the file's own.
  static_cast<void>(attachName);
  const std::vector<std::string> argv = {"xdg-email",        "--subject",
                                         subject.substr(0, 255), "--body",
                                         body,               "--attach",
                                         attachPath,         recipientAddress.substr(0, 255)};
  // Starts at -1 so that a run which reports no exit code counts as a failure.
  int exitCode = -1;
  if (platform::SpawnProcess(argv, true, &exitCode) != 0 || exitCode != 0) {
    AppMessageBox(kMailError, ui::MB_OK);
    return false;
  }
  return true;
}

// Direction 1 sends results and any other value sends registrations. The order matters: the
// snapshot comes first, the user's consent before any check that can complain, and the address
// check before the export, so that a refused send writes no file.
void SendSpiData(CRimboDoc& doc, int direction) {
  const bool results = direction == 1;
  const char* label = results ? "OnSpiSendResults" : "OnSpiSendUpdates";
  const char* tag = results ? "R" : "I";
  SendSnapshot snap;
  {
    CDocLocker lock(label);
    snap.provider = doc.m_platformSettings[kSpiProvider];
    snap.identifier = doc.m_platformSettings[kSpiIdentifier];
    snap.email = doc.m_platformSettings[kSpiEmail];
    snap.subject = doc.m_platformSettings[kSpiMailSubject];
    snap.exportName = doc.m_platformSettings[kSpiExportFileName];
    snap.postText = doc.m_platformSettings[results ? kSpiResultsPost : kSpiRegistrationsPost];
    snap.name = doc.m_strCompetitionName;
    snap.hasRaces = !doc.GetRaceList().empty();
    snap.hasRunners = !doc.GetRunnerList().empty();
    snap.initialised = IsInitialised(doc);
  }

  // Where the data goes, named in the question: the package chose it, the user agrees to it.
  enum class Route { kPost, kMail, kPlatform, kNone } route = Route::kNone;
  SpiPostTarget target;
  std::string destination = snap.provider;
  // The first match wins: the package's POST text, then its mail address, then, for results only,
  // the address from the settings. Registrations with neither text nor mail address keep kNone and
  // are refused below.
  if (!snap.postText.empty()) {
    route = Route::kPost;
    target = ParseSpiPostText(snap.postText, results ? "PostResult" : "PostInsc");
  } else if (!snap.email.empty()) {
    route = Route::kMail;
    destination = snap.email;
  } else if (results) {
    route = Route::kPlatform;
    target.url = GetSettingString("Internet", "ResultsPostURL", "");
  }
  if ((route == Route::kPost || route == Route::kPlatform) && !target.url.empty()) {
    const std::string host = HostOf(target.url);
    // The host is taken from the address actually used, so the question reads "Provider (host)"
    // and the provider's name alone cannot hide where the data goes. If the address is empty, the
    // provider's name stands by itself.
    destination = snap.provider.empty() ? host : snap.provider + " (" + host + ")";
  }
  if (AppMessageBox(FormatString("Attention !\nCette opération va effectuer un transfert des "
                                 "données\nde votre compétition sur %s,\npour une publication sur "
                                 "Internet !\nEtes vous certain ?",
                                 destination.c_str()),
                    ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  // Without races or runners the command ends here with no message, after the user has agreed.
  if (!snap.hasRaces || !snap.hasRunners) return;
  if (!snap.initialised) {
    AppMessageBox(kNotInitialised, ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  // Past this switch the route is never kNone, and a POST or platform route has an address that is
  // not empty.
  switch (route) {
    case Route::kNone:
      AppMessageBox("Err 78932065.4I\nPas de destination fournie pour les inscriptions !...",
                    ui::MB_OK);
      return;
    case Route::kPlatform:
      if (target.url.empty()) {
        AppMessageBox("Err 78932065.4R\nPas de destination fournie pour les résultats !...",
                      ui::MB_OK);
        return;
      }
      break;
    case Route::kPost:
      if (target.url.empty()) {
        AppMessageBox(FormatString("Err 78932065.3%s\nURL HTTP Post invalide !...", tag),
                      ui::MB_OK);
        return;
      }
      break;
    case Route::kMail:
      break;
  }
  // Personal data never goes out in clear, nor anywhere but to an address.
  if (route != Route::kMail && !IsSecurePostAddress(target.url)) {
    AppMessageBox(FormatString("L'adresse %s n'est pas chiffrée (https).\nEnvoi refusé.",
                               target.url.c_str()),
                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }

  // The export and its compressed copy lie in a folder of the program's own, gone on every path.
  const SpiWorkFolder work;
  if (work.Path().empty()) {
    AppMessageBox(FormatString("Err 78932065.2%s\nErr création fichier temporaire !...", tag),
                  ui::MB_OK);
    return;
  }
  const std::string exportFile = work.Path() + "/exportData.txt";
  {
    // The export holds the competition lock only for its copy of the competition.
    std::string errorText;
    // Only a return of 1 is success. A failure goes to the log with its reason and no box is shown
    // from here; the work folder is removed on return.
    if (doc.ExportAsText(exportFile, nullptr, 0x3F, 0x11, errorText) != 1) {
      LogMessage(LOG_ERROR, "Export for the online service failed: %s",
                 "Echec de l'export pour le service en ligne : %s", errorText.c_str());
      return;
    }
  }
  // Narrows the rights before the file is posted or compressed.
  MakePrivate(exportFile);

  switch (route) {
    case Route::kPost:
      static_cast<void>(PostFileToUrl(doc, exportFile, target.url, target.fields));
      break;
    case Route::kPlatform:
      // PostCompetitionFile looks at the document again under its own lock, so a competition
      // emptied since the snapshot is not sent although its export exists. This route sends no
      // form fields.
      static_cast<void>(PostCompetitionFile(&doc, exportFile, target.url));
      break;
    case Route::kMail: {
      // The mail program reads the attachment after xdg-email returned: it stays, owner-only,
      // until the program ends.
      const std::string base = GetTempBaseFolder();
      if (base == kNoTempFolder) {
        AppMessageBox(FormatString("Err 78932065.2%s\nErr création fichier temporaire !...", tag),
                      ui::MB_OK);
        return;
      }
      // Placed beside the work folder's reach, in the general temporary folder, because `work`
      // disappears when this function returns. AttachmentName leaves no separator in the name, so
      // the path stays directly in `base`.
      const std::string attachment = base + "/" + AttachmentName(snap.exportName);
      if (GzipFile(exportFile, attachment) != 0) {
        // The file is not yet registered with AddTempFile at this point, so a partly written copy
        // has to be removed here.
        static_cast<void>(platform::RemoveFile(attachment));
        LogMessage(LOG_ERROR, "Cannot compress %s", "Impossible de compresser %s",
                   exportFile.c_str());
        return;
      }
      // The copy is a new file and does not take over the export's rights, so it is narrowed by
      // itself, before the mail program is started.
      MakePrivate(attachment);
      AddTempFile(attachment);
      static_cast<void>(SendFileByMapi(doc, attachment, AttachmentName(snap.exportName),
                                       snap.subject, snap.provider, snap.email));
      break;
    }
    // Already returned in the switch above; the case is here so that the switch names each route.
    case Route::kNone:
      break;
  }
}

void CRimboDoc::OnSpiSendUpdates() { SendSpiData(*this, 0); }
void CRimboDoc::OnSpiSendResults() { SendSpiData(*this, 1); }
