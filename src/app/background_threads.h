#pragma once

#include <functional>
#include <string>

// The background threads of the program: the update check, the background export and the two
// background imports (detections, registrations).

/// Starts the one pass of the update check.
void StartUpdateCheckThread();
/// Checks for a new version; `interactive` tells the user the result even when there is none.
/// Until the program asks the web site, the answer comes from $RIMBO_UPDATE_ANNOUNCEMENT
/// ("version<TAB>link<TAB>kind", kind 0 a download link, 1 the address of a page).
void CheckForUpdates(bool interactive);

/// What a new version is and where it is: the update check's answer.
struct UpdateAnnouncement {
  std::string version;
  std::string link;      ///< "dwnld://host/path", or the page (https) for kind 1
  int linkKind = 0;      ///< 0: download link; 1: a page whose "dwnld" link is the download
};
/// The notice of a new version when its reminder is due (or the user `asked`); after the user
/// takes the link, the page (kind 1), then the download. Nothing is ever run: the file is
/// saved and the user may open its folder.
void OfferUpdate(const UpdateAnnouncement& update, bool asked);

/// The user's download folder: XDG_DOWNLOAD_DIR of the desktop's user-dirs.dirs, else
/// ~/Downloads.
std::string GetUserDownloadFolder();
/// The name an update is saved under: the last part of the address's path, without query;
/// empty when it is no plain file name (".", "..", hidden, or a character outside letters,
/// digits, "-", "_", "." and "+").
std::string UpdateFileNameOf(const std::string& url);
/// Fetches an address into bytes; false on failure, with the reason. The program's one fetches
/// over HTTPS only, redirects included, certificates checked.
using UpdateFetcher = std::function<bool(const std::string& url, std::string& bytes,
                                         std::string& error)>;
/// Replaces the fetcher (tests); an empty one puts the program's back.
void SetUpdateFetcher(UpdateFetcher fetcher);
/// Downloads the file of a "dwnld" link into the download folder; true with the saved path.
/// Refuses every link that is not "dwnld://host/path" and tells the user why it failed.
bool DownloadUpdate(const std::string& link, std::string& savedPath);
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
