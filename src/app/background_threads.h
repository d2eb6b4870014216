#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// The background threads of the program: the update check, the background export and the two
// background imports (detections, registrations).

/// Starts the one pass of the update check on a thread of its own: the information file is
/// fetched there, the notice of a new version is shown by the user-interface thread.
void StartUpdateCheckThread();
/// Checks for a new version; `interactive` tells the user the result even when there is none.
/// On the user-interface thread everything happens at once; from another thread the answer is
/// posted to it.
void CheckForUpdates(bool interactive);

/// The update site: "https://" + this setting's host ("Updates" "Host": a name or an address,
/// with ":port" when not 443) + "/upd-rimbo/". There is none by default: without it the check
/// fails as a connection failure does.
constexpr const char* kUpdateHostSection = "Updates";
constexpr const char* kUpdateHostKey = "Host";
/// The access code of the private mode ("Settings" "IPrivate"): the address of the information
/// file then comes from "private-rimbo.ini" in the program folder (section "Update", keys
/// "UrlRoot" and "UrlFile"), https only.
constexpr int32_t kPrivateModeAccessCode = 52806;
/// The most the information file may hold, and the seconds its whole transfer may take.
constexpr uint64_t kMaxUpdateInfoBytes = uint64_t{64} << 10;
constexpr int32_t kUpdateInfoTotalSeconds = 60;
/// The same for the file of a new version.
constexpr uint64_t kMaxUpdatePackageBytes = uint64_t{512} << 20;
constexpr int32_t kUpdatePackageTotalSeconds = 30 * 60;

/// What the information file says of a version of the product.
struct UpdateRecord {
  std::string VersionString;  ///< "4, 7, 0, 0": four numbers as the program's own version
  std::string VersionURL;     ///< the new version's file or page (https)
  std::string Action;         ///< "dwnld", "tkweb", "ieweb"; anything else does nothing
};
/// The state of the update check: the product, the language and version asked about, and the
/// last answer of the web site.
struct UpdateCheckState {
  std::string strProductName = "Rimbo";
  std::string strLanguage;
  std::string strCurrentVersion;
  UpdateRecord record;
};
/// Filled by FetchUpdateInfo; read and written under g_updateStateLock (the check of the
/// start-up and the one the user asks for may overlap).
extern UpdateCheckState g_updateState;
extern std::mutex g_updateStateLock;

/// Fetches the information file of `language` (FR: "FR-rimbo.ini.txt") from the update site into
/// "upd-rimbo.ini" of the common application-data folder, fills g_updateState's record from the
/// section of `version` ("4.60") and deletes the file. False, with nothing changed, when the
/// site is not set, not https, or did not give the file whole within the limits above.
bool FetchUpdateInfo(const std::string& language, const std::string& version);
/// "a, b, c, d" as one number (a × 2^24 + b × 2^16 + c × 2^8 + d); 0 unless the text holds four
/// numbers from 0 to 255.
uint32_t ParseVersionNumber(const std::string& text);
/// "a, b, c, d" as the program shows it: "4, 6, 0, 0" gives "4.60", "4, 6, 1, 2" gives "4.61b";
/// empty unless ParseVersionNumber reads it.
std::string FormatVersionText(const std::string& text);

/// The user's download folder: XDG_DOWNLOAD_DIR of the desktop's user-dirs.dirs, else
/// ~/Downloads.
std::string GetUserDownloadFolder();
/// The name an update is saved under: the last part of the address's path, without query;
/// empty when it is no plain file name (".", "..", hidden, or a character outside letters,
/// digits, "-", "_", "." and "+").
std::string UpdateFileNameOf(const std::string& url);
/// Downloads the file of a new version (an https address) into the download folder, with a
/// progress window the user may cancel; true with the saved path. Refuses every other address;
/// tells the user why a download failed, not when they cancelled it. Nothing is ever run.
bool DownloadUpdate(const std::string& url, std::string& savedPath);
void StartExportThread();
void StartImportDetThread();
void StartImportRegThread();
/// Stops every background thread and waits for its end.
void StopBackgroundThreads();

/// What was started (for the second-instance rule and the tests).
struct CBackgroundThreadState {
  bool updateCheck = false;
  bool exportThread = false;
  bool importDet = false;
  bool importReg = false;
};
CBackgroundThreadState GetBackgroundThreadState();
