#include "app/background_threads.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <memory>
#include <mutex>
#include <string>

#include "controls/app_message_box.h"
#include "dialogs/dlg_software_update.h"
#include "dialogs/dlg_web_browser.h"
#include "dialogs/update_links.h"
#include "federation/spi_exchange.h"
#include "federation/spi_package.h"
#include "operations/background_export_thread.h"
#include "operations/background_import_threads.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "services/version.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// What start-up asked for is kept for the second-instance rule; the export thread runs, the
// update check and the downloads of the imports come with their subsystem.
std::mutex g_stateLock;
CBackgroundThreadState g_state;
std::unique_ptr<CBackgroundExportThread> g_pExportThread;  // under g_stateLock
std::unique_ptr<CBackgroundImportThread> g_pImportDetThread;  // under g_stateLock
std::unique_ptr<CBackgroundImportThread> g_pImportRegThread;  // under g_stateLock

// A download is kept in memory at most this large, as the update packages always were.
constexpr uint64_t kMaxUpdateBytes = uint64_t{512} << 20;

// The program's fetcher: the download with time-outs, HTTPS only, redirects too, certificates
// checked; the file lands in a private folder and is read back.
bool FetchOverHttps(const std::string& url, std::string& bytes, std::string& error) {
  const SpiWorkFolder work;
  if (work.Path().empty()) {
    error = "no temporary folder";
    return false;
  }
  const std::string path = work.Path() + "/update.download";
  SpiReplyStatus reply;
  // Checked as the bytes arrive: an endless reply never reaches the disk's end.
  const std::string result = DownloadUrlToFileWithTimeouts(url, path, &reply, true, kMaxUpdateBytes);
  if (result != "YES") {
    error = result;
    return false;
  }
  if (reply.status >= 400) {
    error = "HTTP " + std::to_string(reply.status) + " " + reply.reason;
    return false;
  }
  if (platform::ReadRegularFile(path, kMaxUpdateBytes, bytes) != platform::RegularFileRead::kDone) {
    bytes.clear();
    error = "too large or unreadable";
    return false;
  }
  return true;
}

std::mutex g_fetcherLock;
UpdateFetcher g_fetcher;  // under g_fetcherLock; empty: FetchOverHttps

bool IsPlainFileNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '+';
}

// A name not taken yet in the folder: "name", else "name-2.ext", "name-3.ext"...
std::string FreePath(const std::string& folder, const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return platform::FirstFreeFileName(folder, stem, std::string_view(name).substr(stem.size()));
}

void TellDownloadRefused(const std::string& link) {
  LogMessage(LOG_WINDOW | LOG_ERROR, "Update link refused: %s",
             "Lien de mise à jour refusé : %s", link.c_str());
  AppMessageBox(std::string(g_bLangFR ? "Lien de téléchargement refusé :\n"
                                      : "Download link refused:\n") +
                    link,
                ui::MB_OK | ui::MB_ICONWARNING);
}

}  // namespace

std::string GetUserDownloadFolder() {
  const std::string home = platform::GetHomeFolder();
  const std::optional<std::string> configHome = platform::GetEnvText("XDG_CONFIG_HOME");
  const std::string dirs = (configHome && !configHome->empty() ? *configHome : home + "/.config") +
                           "/user-dirs.dirs";
  if (const std::optional<std::string> text = platform::ReadWholeFile(dirs)) {
    size_t start = 0;
    while (start < text->size()) {
      const size_t end = std::min(text->find('\n', start), text->size());
      std::string line = text->substr(start, end - start);
      start = end + 1;
      constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
      if (line.rfind(kKey, 0) != 0) continue;
      std::string value = line.substr(kKey.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      // The file is UTF-8 ("Téléchargements"); the program's paths are Windows-1252 text.
      if (!value.empty() && value[0] == '/') return platform::Utf8ToCp1252(value);
    }
  }
  return home + "/Downloads";
}

std::string UpdateFileNameOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t pathStart = url.find('/', scheme + 3);
  if (pathStart == std::string::npos) return {};
  std::string path = url.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name[0] == '.') return {};
  for (const char c : name) {
    if (!IsPlainFileNameChar(c)) return {};
  }
  return name;
}

void SetUpdateFetcher(UpdateFetcher fetcher) {
  std::scoped_lock lock(g_fetcherLock);
  g_fetcher = std::move(fetcher);
}

bool DownloadUpdate(const std::string& link, std::string& savedPath) {
  // Only "dwnld://host/path", fetched as https: never plain http, never another scheme.
  const std::optional<std::string> url = MakeUpdateDownloadUrl(link);
  const std::string name = url ? UpdateFileNameOf(*url) : std::string();
  if (!url || name.empty()) {
    TellDownloadRefused(link);
    return false;
  }
  UpdateFetcher fetch;
  {
    std::scoped_lock lock(g_fetcherLock);
    fetch = g_fetcher;
  }
  std::string bytes;
  std::string error;
  bool fetched = false;
  {
    const ui::WaitCursor wait;
    fetched = fetch ? fetch(*url, bytes, error) : FetchOverHttps(*url, bytes, error);
  }
  if (!fetched) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Update download failed: %s: %s",
               "Echec du téléchargement de la mise à jour : %s : %s", url->c_str(),
               error.c_str());
    AppMessageBox(std::string(g_bLangFR ? "Téléchargement impossible :\n" : "Download failed:\n") +
                      *url + "\n" + error,
                  ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  const std::string folder = GetUserDownloadFolder();
  static_cast<void>(platform::CreateFolders(folder));
  const std::string path = FreePath(folder, name);
  // Saved, never made executable and never started: installing is the user's own step.
  if (!platform::ReplaceFileAtomically(path, bytes)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot save %s", "Impossible d'enregistrer %s",
               path.c_str());
    AppMessageBox(std::string(g_bLangFR ? "Impossible d'enregistrer le fichier :\n"
                                        : "Cannot save the file:\n") +
                      path,
                  ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  LogMessage(LOG_WINDOW, "Update saved: %s", "Mise à jour enregistrée : %s", path.c_str());
  savedPath = path;
  return true;
}

void OfferUpdate(const UpdateAnnouncement& update, bool asked) {
  const platform::LocalTime now = platform::LocalNow();
  char today[16];
  std::snprintf(today, sizeof today, "%d%02d%02d", now.year, now.month, now.day);
  if (!asked && !IsUpdateReminderDue(GetSettingString("Updates", "NextRemainder", ""), today)) {
    return;
  }
  CDlgSoftwareUpdate notice;
  notice.SetProductName(g_strAppTitle);
  notice.SetVersionText(update.version);
  notice.SetDownloadLink(update.link);
  notice.SetLinkMode(update.linkKind);
  if (notice.DoModal() != ui::IDOK) return;
  std::string link = update.link;
  if (update.linkKind == 1) {
    // The page of the new version: its "dwnld" link is the download.
    CDlgWebBrowser browser;
    browser.SetAddress(update.link);
    if (browser.DoModal() != ui::IDOK || browser.GetChosenLink().empty()) return;
    link = browser.GetChosenLink();
  }
  std::string saved;
  if (!DownloadUpdate(link, saved)) return;
  const std::string text =
      g_bLangFR ? "La nouvelle version a été enregistrée dans :\n" + saved +
                      "\n\nElle n'a pas été lancée : installez-la vous-même.\n\nOuvrir le dossier ?"
                : "The new version was saved as:\n" + saved +
                      "\n\nIt was not started: install it yourself.\n\nOpen the folder?";
  if (AppMessageBox(text, ui::MB_YESNO | ui::MB_ICONINFORMATION) == ui::IDYES) {
    static_cast<void>(ShellOpen(saved.substr(0, saved.rfind('/'))));
  }
}

void StartUpdateCheckThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.updateCheck = true;
}

void CheckForUpdates(bool interactive) {
  // The web site's answer, until the program asks it: "version<TAB>link<TAB>kind".
  if (const std::optional<std::string> answer = platform::GetEnvText("RIMBO_UPDATE_ANNOUNCEMENT")) {
    UpdateAnnouncement update;
    const size_t tab1 = answer->find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : answer->find('\t', tab1 + 1);
    if (tab1 != std::string::npos) {
      update.version = answer->substr(0, tab1);
      update.link = answer->substr(tab1 + 1, tab2 == std::string::npos ? tab2 : tab2 - tab1 - 1);
      if (tab2 != std::string::npos) update.linkKind = answer->substr(tab2 + 1) == "1" ? 1 : 0;
      OfferUpdate(update, interactive);
      return;
    }
  }
  if (!interactive) return;
  // The user asked: an answer, even while this version cannot ask the web site.
  LogMessage(LOG_WINDOW | LOG_WARNING, "Update check not available in this version",
             "Recherche des mises à jour indisponible dans cette version");
  AppMessageBox(std::string(g_bLangFR ? "La recherche des mises à jour n'est pas disponible "
                                        "dans cette version.\nVersion installée : "
                                      : "Checking for updates is not available in this "
                                        "version.\nInstalled version: ") +
                    RIMBO_VERSION_TEXT,
                ui::MB_OK | ui::MB_ICONINFORMATION);
}

void StartExportThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.exportThread = true;
  if (!g_pExportThread) {
    g_pExportThread = std::make_unique<CBackgroundExportThread>();
    g_pExportThread->Start();
  }
}

void StartImportDetThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.importDet = true;
  if (!g_pImportDetThread) {
    g_pImportDetThread = std::make_unique<CBackgroundImportThread>(WatchedFolderKind::Detections);
    g_pImportDetThread->Start();
  }
}

void StartImportRegThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.importReg = true;
  if (!g_pImportRegThread) {
    g_pImportRegThread = std::make_unique<CBackgroundImportThread>(WatchedFolderKind::Runners);
    g_pImportRegThread->Start();
  }
}

void StopBackgroundThreads() {
  std::unique_ptr<CBackgroundExportThread> exportThread;
  std::unique_ptr<CBackgroundImportThread> importDetThread;
  std::unique_ptr<CBackgroundImportThread> importRegThread;
  {
    std::scoped_lock lock(g_stateLock);
    g_state = CBackgroundThreadState{};
    exportThread = std::move(g_pExportThread);
    importDetThread = std::move(g_pImportDetThread);
    importRegThread = std::move(g_pImportRegThread);
  }
  // Joined here, before the document goes: the threads read it every second.
  if (exportThread) exportThread->Stop();
  if (importDetThread) importDetThread->Stop();
  if (importRegThread) importRegThread->Stop();
}

CBackgroundThreadState GetBackgroundThreadState() {
  std::scoped_lock lock(g_stateLock);
  return g_state;
}
