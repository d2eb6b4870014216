#include "app/background_threads.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "controls/app_message_box.h"
#include "dialogs/dlg_software_update.h"
#include "dialogs/dlg_web_browser.h"
#include "dialogs/update_links.h"
#include "federation/internet_download.h"
#include "operations/background_export_thread.h"
#include "operations/background_import_threads.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/profile_file.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/version.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// What start-up asked for is kept for the second-instance rule.
std::mutex g_stateLock;
CBackgroundThreadState g_state;
std::unique_ptr<std::jthread> g_pUpdateCheckThread;  // under g_stateLock
std::unique_ptr<CBackgroundExportThread> g_pExportThread;  // under g_stateLock
std::unique_ptr<CBackgroundImportThread> g_pImportDetThread;  // under g_stateLock
std::unique_ptr<CBackgroundImportThread> g_pImportRegThread;  // under g_stateLock

// The start-up check's information file, "upd-rimbo.ini", is written by one check at a time; the
// check the user asks for has a file of its own and never waits here.
std::mutex g_updateInfoFileLock;

bool IsPlainFileNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '+';
}

// A host of the setting: a name, an IPv4 or a bracketed IPv6 address, with its port.
bool IsPlainHostText(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!IsPlainFileNameChar(c) && c != ':' && c != '[' && c != ']') return false;
  }
  return host.find("..") == std::string::npos;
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

// "a, b, c, d": the four numbers, each from 0 to 255.
bool ReadVersionNumbers(const std::string& text, int (&n)[4]) {
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]) != 4) return false;
  for (const int part : n) {
    if (part < 0 || part > 255) return false;
  }
  return true;
}

// Whether the lower-case copy of `text` ends with `end` (lower case).
bool EndsWithNoCase(const std::string& text, std::string_view end) {
  std::string lower = text;
  MakeLowerAnsi(lower);
  return lower.ends_with(end);
}

// The transfers of the update check: https only, redirects too; a reply of an error status
// fails; the size is checked as the bytes arrive; `stop` ends the transfer (the program is
// closing).
HttpFetchOptions UpdateFetchOptions(uint64_t maxBytes, int32_t totalSeconds,
                                    std::stop_token stop = {}) {
  HttpFetchOptions options;
  options.connectTimeoutSeconds = 30;
  options.receiveTimeoutSeconds = std::min(180, totalSeconds);
  options.totalTimeoutSeconds = totalSeconds;
  options.maxBytes = maxBytes;
  options.failOnHttpError = true;
  options.httpsOnly = true;
  if (stop.stop_possible())
    options.progress = [stop](uint64_t, int64_t) { return !stop.stop_requested(); };
  return options;
}

// The address of the information file, empty when there is no usable one (logged).
std::string MakeUpdateInfoAddress(const std::string& language) {
  const std::string host = GetSettingString(kUpdateHostSection, kUpdateHostKey, "");
  std::string root = IsPlainHostText(host) ? "https://" + host + "/upd-rimbo/" : std::string();
  std::string file = language + "-rimbo.ini.txt";
  if (g_nPrivateMode == kPrivateModeAccessCode) {
    CProfileFile privateFile(GetProgramFolder() + "/private-rimbo.ini");
    root = privateFile.GetString("Update", "UrlRoot", root);
    file = privateFile.GetString("Update", "UrlFile", file);
    // Written back so that the file shows what is used; a program folder that cannot be written
    // changes nothing.
    static_cast<void>(privateFile.WriteString("Update", "UrlRoot", root));
    static_cast<void>(privateFile.WriteString("Update", "UrlFile", file));
  }
  if (root.empty()) {
    LogMessage(LOG_WARNING, "Update check: no update site set (setting \"%s\" \"%s\")",
               "Recherche de mise à jour : aucun site de mise à jour (réglage \"%s\" \"%s\")",
               kUpdateHostSection, kUpdateHostKey);
    return {};
  }
  const std::string url = root + file;
  if (!IsSecureUpdateAddress(url)) {
    LogMessage(LOG_WINDOW | LOG_WARNING, "Update site refused (https only): %s",
               "Site de mise à jour refusé (https seulement) : %s", url.c_str());
    return {};
  }
  return url;
}

enum class UpdateInfoFetch { kFetched, kFailed, kCancelled };

UpdateInfoFetch FetchUpdateInfoOnce(const std::string& language, const std::string& version,
                                    std::stop_token stop) {
  {
    std::scoped_lock lock(g_updateStateLock);
    g_updateState.strLanguage = language;
    g_updateState.strCurrentVersion = version;
  }
  const std::string url = MakeUpdateInfoAddress(language);
  if (url.empty()) return UpdateInfoFetch::kFailed;
  const std::string folder = GetCommonAppDataFolder();
  if (folder.empty() || !platform::CreateFolders(folder)) {
    LogMessage(LOG_WARNING, "Update check: no application-data folder",
               "Recherche de mise à jour : pas de dossier de données");
    return UpdateInfoFetch::kFailed;
  }
  // The user's check from the menu fetches on a worker behind a progress window, the window
  // answering and its Cancel working, into a file of its own: it never waits for the start-up's
  // check, which may be waiting on a silent site.
  const bool asked = ui::IsUiThread();
  const std::string path = folder + (asked ? "/upd-rimbo-menu.ini" : "/upd-rimbo.ini");
  std::unique_lock fileLock(g_updateInfoFileLock, std::defer_lock);
  if (!asked) fileLock.lock();
  const HttpFetchOptions options = UpdateFetchOptions(kMaxUpdateInfoBytes, kUpdateInfoTotalSeconds,
                                                      stop);
  const HttpFetchResult fetched =
      asked ? FetchHttpWithProgressWindow(url, path, options,
                                          g_bLangFR ? "Recherche de mise à jour..."
                                                    : "Checking for updates...")
            : FetchHttpToFile(url, path, options);
  if (!fetched.complete) {
    LogMessage(LOG_WARNING, "Update check: %s: %s", "Recherche de mise à jour : %s : %s",
               url.c_str(), DescribeHttpFetch(fetched, path, options).c_str());
    static_cast<void>(platform::RemoveFile(path));
    return fetched.cancelled ? UpdateInfoFetch::kCancelled : UpdateInfoFetch::kFailed;
  }
  const CProfileFile info(path);
  const std::string defaultAction = info.GetString("Default", "Action", "");
  UpdateRecord record;
  std::string product;
  {
    std::scoped_lock lock(g_updateStateLock);
    product = g_updateState.strProductName;
  }
  record.VersionString = info.GetString(version, product + ".VersionString", "");
  record.VersionURL = info.GetString(version, product + ".VersionURL", "");
  record.Action = info.GetString(version, product + ".Action", defaultAction);
  static_cast<void>(platform::RemoveFile(path));
  std::scoped_lock lock(g_updateStateLock);
  g_updateState.record = std::move(record);
  return UpdateInfoFetch::kFetched;
}

bool FetchUpdateInfoUntil(const std::string& language, const std::string& version,
                          std::stop_token stop) {
  return FetchUpdateInfoOnce(language, version, std::move(stop)) == UpdateInfoFetch::kFetched;
}

// The answer of the check, on the user-interface thread: the messages the user asked for, the
// notice of a newer version when its reminder is due, then what the user chose in it.
void AnswerUpdateCheck(const UpdateRecord& record, bool interactive) {
  const uint32_t current = ParseVersionNumber(kRimboVersionNumbers);
  const uint32_t offered = ParseVersionNumber(record.VersionString);
  if (offered == 0) {
    if (interactive)
      AppMessageBox(LoadResString(32001, "Aucune information sur une possible mise à jour n'a été "
                                         "trouvée..."),
                    ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  if (interactive && current >= offered) {
    AppMessageBox(LoadResString(32003, "Aucune mise à jour n'est disponible..."),
                  ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  if (!IsUpdateReminderDue(GetSettingString("Updates", "NextRemainder", ""),
                           GetCurrentDateText()) ||
      offered <= current || record.VersionURL.empty()) {
    return;
  }
  const std::string& url = record.VersionURL;
  const bool program = EndsWithNoCase(url, ".exe");
  const bool archive = EndsWithNoCase(url, ".zip");
  const bool page = record.Action == "tkweb" && !program && !archive;
  std::string product;
  {
    std::scoped_lock lock(g_updateStateLock);
    product = g_updateState.strProductName;
  }
  CDlgSoftwareUpdate notice;
  notice.SetProductName(product);
  notice.SetVersionText(FormatVersionText(record.VersionString));
  notice.SetDownloadLink(url);
  notice.SetLinkMode(page ? 1 : 0);
  if (notice.DoModal() != ui::IDOK) return;

  std::string download;
  if (page) {
    // The page of the new version: its "dwnld" link is the download.
    if (!IsSecureUpdateAddress(url)) {
      TellDownloadRefused(url);
      return;
    }
    CDlgWebBrowser browser;
    browser.SetAddress(url);
    if (browser.DoModal() != ui::IDOK) return;
    const std::string link = browser.GetChosenLink();
    if (link.substr(0, 5) != "dwnld") return;
    const std::optional<std::string> address = MakeUpdateDownloadUrl(link);
    if (!address) {
      TellDownloadRefused(link);
      return;
    }
    download = *address;
  } else if (record.Action == "dwnld") {
    download = url;
  } else if (record.Action == "ieweb") {
    if (IsSecureUpdateAddress(url)) {
      static_cast<void>(ShellOpen(url));
    } else {
      TellDownloadRefused(url);
    }
    return;
  } else {
    return;
  }
  std::string saved;
  if (!DownloadUpdate(download, saved)) return;
  const std::string text =
      g_bLangFR ? "La nouvelle version a été enregistrée dans :\n" + saved +
                      "\n\nElle n'a pas été lancée : installez-la vous-même.\n\nOuvrir le dossier ?"
                : "The new version was saved as:\n" + saved +
                      "\n\nIt was not started: install it yourself.\n\nOpen the folder?";
  if (AppMessageBox(text, ui::MB_YESNO | ui::MB_ICONINFORMATION) == ui::IDYES) {
    static_cast<void>(ShellOpen(saved.substr(0, saved.rfind('/'))));
  }
}

void RunUpdateCheck(bool interactive, std::stop_token stop) {
  const std::string language = LoadResString(33251, "FR");
  const std::string version = FormatVersionText(kRimboVersionNumbers);
  const UpdateInfoFetch fetched = FetchUpdateInfoOnce(language, version, stop);
  // The user stopped it: nothing to tell.
  if (fetched == UpdateInfoFetch::kCancelled) return;
  if (fetched == UpdateInfoFetch::kFailed) {
    if (interactive)
      AppMessageBox(LoadResString(32002, "Erreur de connexion au site de mise à jour via "
                                         "Internet..."),
                    ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  UpdateRecord record;
  {
    std::scoped_lock lock(g_updateStateLock);
    record = g_updateState.record;
  }
  if (ui::IsUiThread()) {
    AnswerUpdateCheck(record, interactive);
    return;
  }
  if (stop.stop_requested()) return;
  // Its boxes wait while the window answers inside a long step (an open holding the
  // competition lock, a progress window), as the calls that change the competition do.
  ui::PostDocumentCall([record, interactive] {
    if (!ui::IsClosingForQuestions()) AnswerUpdateCheck(record, interactive);
  });
}

void UpdateCheckThreadProc(std::stop_token stop) { RunUpdateCheck(false, std::move(stop)); }

}  // namespace

UpdateCheckState g_updateState;
std::mutex g_updateStateLock;

uint32_t ParseVersionNumber(const std::string& text) {
  int n[4] = {};
  if (!ReadVersionNumbers(text, n)) return 0;
  return (static_cast<uint32_t>(n[0]) << 24) | (static_cast<uint32_t>(n[1]) << 16) |
         (static_cast<uint32_t>(n[2]) << 8) | static_cast<uint32_t>(n[3]);
}

std::string FormatVersionText(const std::string& text) {
  int n[4] = {};
  if (!ReadVersionNumbers(text, n)) return {};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d.%d%d%c", n[0], n[1], n[2],
                n[3] == 0 ? ' ' : static_cast<char>(96 + n[3]));
  std::string shown(buffer);
  std::erase(shown, ' ');
  return shown;
}

bool FetchUpdateInfo(const std::string& language, const std::string& version) {
  return FetchUpdateInfoUntil(language, version, {});
}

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
      if (!value.empty() && value[0] == '/') return platform::SystemTextToCp1252(value);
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

bool DownloadUpdate(const std::string& url, std::string& savedPath) {
  // Never plain http, never another scheme, never a name that is not a plain file name.
  const std::string name = IsSecureUpdateAddress(url) ? UpdateFileNameOf(url) : std::string();
  if (name.empty()) {
    TellDownloadRefused(url);
    return false;
  }
  const std::string folder = GetUserDownloadFolder();
  static_cast<void>(platform::CreateFolders(folder));
  const std::string path = FreePath(folder, name);
  const HttpFetchOptions options =
      UpdateFetchOptions(kMaxUpdatePackageBytes, kUpdatePackageTotalSeconds);
  HttpFetchResult fetched;
  {
    const ui::WaitCursor wait;
    // Saved under a temporary name until whole; never made executable and never started:
    // installing is the user's own step.
    fetched = FetchHttpWithProgressWindow(
        url, path, options,
        LoadResString(32000, "Téléchargement de la mise à jour") + "\n" + name);
  }
  if (fetched.complete) {
    LogMessage(LOG_WINDOW, "Update saved: %s", "Mise à jour enregistrée : %s", path.c_str());
    savedPath = path;
    return true;
  }
  // The user stopped it: nothing to tell.
  if (fetched.cancelled) return false;
  const std::string reason = DescribeHttpFetch(fetched, path, options);
  LogMessage(LOG_WINDOW | LOG_ERROR, "Update download failed: %s: %s",
             "Echec du téléchargement de la mise à jour : %s : %s", url.c_str(), reason.c_str());
  AppMessageBox(LoadResString(32004, "Erreur de téléchargement") + "\n" + reason,
                ui::MB_OK | ui::MB_ICONEXCLAMATION);
  return false;
}

void StartUpdateCheckThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.updateCheck = true;
  // One pass for the run: the thread ends by itself, or when the program stops it.
  if (!g_pUpdateCheckThread)
    g_pUpdateCheckThread = std::make_unique<std::jthread>(&UpdateCheckThreadProc);
}

void CheckForUpdates(bool interactive) { RunUpdateCheck(interactive, {}); }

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
  std::unique_ptr<std::jthread> updateCheckThread;
  std::unique_ptr<CBackgroundExportThread> exportThread;
  std::unique_ptr<CBackgroundImportThread> importDetThread;
  std::unique_ptr<CBackgroundImportThread> importRegThread;
  {
    std::scoped_lock lock(g_stateLock);
    g_state = CBackgroundThreadState{};
    updateCheckThread = std::move(g_pUpdateCheckThread);
    exportThread = std::move(g_pExportThread);
    importDetThread = std::move(g_pImportDetThread);
    importRegThread = std::move(g_pImportRegThread);
  }
  // Its transfer ends at the next report of curl: the program does not wait for the web site.
  if (updateCheckThread) {
    updateCheckThread->request_stop();
    updateCheckThread->join();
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
