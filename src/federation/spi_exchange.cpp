#include "federation/spi_exchange.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string_view>
#include <vector>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "federation/internet_download.h"
#include "federation/spi_package.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/settings.h"
#include "services/temp_files.h"
#include "services/window_helpers.h"
#include "services/zip_files.h"
#include "ui/services.h"

namespace {

constexpr const char* kFetchError = "Erreur rapatriement des inscrits !\n";
// The service's own lines are read at most this long, as its pages were always written.
constexpr size_t kMaxReplyLine = 2047;
// A reply of the service in words is a few lines; more is not read.
constexpr size_t kMaxReplyText = 64 * 1024;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The lines of a reply in words; nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadReplyLines(const std::string& path) {
  platform::FileSource source(path);
  if (!source.IsOpen() || !source.IsRegular()) return std::nullopt;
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
    CDocLocker lock("OnSpiInitCompet");
    doc.RecomputeRunnerRanks();
  }
  if (windows && windows->HasMainView()) windows->RefillList(1);
}

}  // namespace

namespace {

std::string DownloadWithTimeouts(CRimboDoc* doc, const std::string& url,
                                 const std::string& localPath, SpiReplyStatus* reply,
                                 bool httpsOnly) {
  const auto status = [doc](const std::string& text) {
    if (doc) ShowStatus(*doc, text);
  };
  const int32_t connectSeconds = GetSettingInt("Internet", "ConnectTimeoutSeconds", 30);
  SettingMayStayUnsaved(WriteSettingInt("Internet", "ConnectTimeoutSeconds", connectSeconds));
  const int32_t receiveSeconds = GetSettingInt("Internet", "ReceiveTimeoutSeconds", 180);
  SettingMayStayUnsaved(WriteSettingInt("Internet", "ReceiveTimeoutSeconds", receiveSeconds));
  status(FormatString("Connexion au serveur - Timeouts: Connexion: %ds, Lecture: %ds",
                      connectSeconds, receiveSeconds));
  status(FormatString("%d octets lus", 0));
  HttpFetchOptions options;
  options.connectTimeoutSeconds = connectSeconds;
  options.receiveTimeoutSeconds = receiveSeconds;
  options.httpsOnly = httpsOnly;
  uint64_t shown = 0;
  options.progress = [&](uint64_t received, int64_t) {
    if (received != shown) {
      shown = received;
      status(FormatString("%d octets lus",
                          static_cast<int>(std::min<uint64_t>(received, INT32_MAX))));
    }
    return true;
  };
  const HttpFetchResult result = FetchHttpToFile(url, localPath, options);
  if (reply) *reply = {result.status, result.reason};
  if (result.complete) return "YES";
  if (result.localFileFailed) return "Impossible de créer le fichier " + localPath;
  return result.error.empty() ? std::string("Transfert interrompu") : result.error;
}

}  // namespace

std::string DownloadUrlToFileWithTimeouts(CRimboDoc& doc, const std::string& url,
                                          const std::string& localPath, SpiReplyStatus* reply) {
  return DownloadWithTimeouts(&doc, url, localPath, reply, false);
}

std::string DownloadUrlToFileWithTimeouts(const std::string& url, const std::string& localPath,
                                          SpiReplyStatus* reply, bool httpsOnly) {
  return DownloadWithTimeouts(g_pCurrentDoc, url, localPath, reply, httpsOnly);
}

void DownloadSpiRegistrations(CRimboDoc& doc) {
  std::string url;
  {
    CDocLocker lock("OnSpiDownload");
    url = doc.m_platformSettings[kSpiDownloadUrl];
  }
  if (IsCtrlDown()) static_cast<void>(ui::SetClipboardText(url));
  // The package chose the address: registrations sent in clear need the user's word.
  if (StartsWithNoCase(url, "http:") &&
      AppMessageBox(FormatString("L'adresse %s n'est pas chiffrée (http).\nContinuer ?", url.c_str()),
                    ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  ShowStatus(doc, "Rapatriement fichier : " + url + " en cours");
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
    const ui::WaitCursor wait;
    result = DownloadUrlToFileWithTimeouts(doc, url, received, &reply);
  }
  ShowStatus(doc, "Rapatriement terminé ");
  if (result != "YES") {
    AppMessageBox(kFetchError + result, ui::MB_OK);
    return;
  }

  if (reply.status >= 400) {
    // An error page is never imported; the service may still explain itself in it.
    const auto lines = ReadReplyLines(received);
    if (!lines || !ShowServiceSentence(*lines))
      AppMessageBox(FormatString("%sHTTP %d %s", kFetchError, reply.status, reply.reason.c_str()),
                    ui::MB_OK);
    return;
  }
  const std::string unpacked = work.Path() + "/tktmpzip";
  std::string importFile;
  if (IsZipFile(received)) {
    const bool made = platform::CreateFolders(unpacked);
    if (made && UnzipToFolder(received, unpacked) == 0)
      importFile = FindFirstArchiveFile(received, unpacked);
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
    const auto lines = ReadReplyLines(received);
    if (!lines)
      AppMessageBox("Err 658424.2\nLe fichier reçu n'est pas une archive valide", ui::MB_OK);
    else if (!ShowServiceSentence(*lines))
      AppMessageBox("Err 658424.3\nLe fichier reçu n'est pas une archive valide", ui::MB_OK);
    return;
  }

  BeginImportLog("Import-Runners");
  LogMessage(LOG_WINDOW, "Import Web runner file %s", "Import Web du fichier de coureurs %s",
             importFile.c_str());
  LogMessage(LOG_IMPORT, "Import Web runner file %s", "Import Web du fichier de coureurs %s",
             importFile.c_str());
  ShowStatus(doc, "Import des coureurs en cours...");
  static_cast<void>(doc.ImportRunnersFromText(importFile, false, false));
  if (!GetImportLogFile().empty()) EndImportLog();
}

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
bool IsSpiSendResultsEnabled(const CRimboDoc& doc) {
  return HasDownloadUrl(doc) && !doc.GetRaceList().empty() && !doc.GetRunnerList().empty();
}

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

void ShowSpiInitialisedCompetition(CRimboDoc& doc) { ShowInitialisedCompetition(doc); }
