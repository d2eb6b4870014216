// The shared folders and the copy of the competition file to the export disk.

#include "operations/shared_folders.h"

#include <optional>
#include <system_error>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/services.h"

namespace {

// Reads and stores the five shared folders in the settings, and copies the saved competition file
// to the export disk. The copy goes in strict order: save, check the folder, read the file into
// memory under the competition lock, then write it to the destination with the lock released. Each
// step that fails ends the copy before the next one starts.
std::string SharedFoldersFillPath(const std::string& format, const std::string& path) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + path + format.substr(at + 2);
}

// The competition is busy while its file is copied: closing the program waits for it.
class BusyWhileCopying {
 public:
  // A plain flag, not a count: with two of these objects alive, the first one destroyed would
  // already clear it. Copying is deleted for the same reason.
  BusyWhileCopying() { g_bDocumentBusy = true; }
  ~BusyWhileCopying() { g_bDocumentBusy = false; }
  BusyWhileCopying(const BusyWhileCopying&) = delete;
  BusyWhileCopying& operator=(const BusyWhileCopying&) = delete;
};

}  // namespace

std::array<std::string, 5> ReadSharedFolders() {
  std::array<std::string, 5> folders;
  for (size_t i = 0; i < kSharedDirKeys.size(); ++i)
    folders[i] = GetSettingString(kSharedDirSection, kSharedDirKeys[i], kSharedDirDefault);
  return folders;
}

bool WriteSharedFolders(const std::array<std::string, 5>& folders) {
  bool ok = true;
  // The write stands left of &&, so a folder that fails does not stop the following ones from
  // being stored; one failure still makes the result false.
  for (size_t i = 0; i < kSharedDirKeys.size(); ++i)
    ok = WriteSettingString(kSharedDirSection, kSharedDirKeys[i], folders[i]) && ok;
  return ok;
}

bool IsSetSharedFolder(std::string_view folder) { return !folder.empty() && folder.front() == '/'; }

void CopyCompetitionToExportDisk(CRimboDoc& doc) {
  // Without a path there is no file to copy, and the command ends silently.
  if (doc.GetPathName().empty()) return;
  // The save tells its own failure; a copy of the file as it was would look current.
  if (!doc.SaveQuietly()) return;
  const std::string path = doc.GetPathName();
  const std::string folder = GetSettingString(kSharedDirSection, "ExpDiskDir", kSharedDirDefault);
  std::string destination = folder;
  // The slash is added only when missing: "/mnt/disk" and "/mnt/disk/" lead to the same
  // destination.
  if (!destination.empty() && destination.back() != '/') destination += '/';
  destination += GetFileNamePart(path);
  const std::string cannotCreate =
      SharedFoldersFillPath(LoadResString(32299, "Création du fichier\n%s\nimpossible !"), destination);
  const std::optional<platform::DirEntry> status = platform::GetFileStatus(folder);
  // The folder must be an absolute path that exists and is a folder; otherwise the message names
  // the full destination file.
  if (!IsSetSharedFolder(folder) || !status || !status->isFolder) {
    AppMessageBox(cannotCreate, ui::MB_OK);
    return;
  }
  std::optional<std::string> bytes;
  {
    // No save may replace the file while it is read.
    CDocLocker lock("OnCopyFloppy");
    // The whole file is held in memory so that the lock covers the read alone and a slow export
    // disk does not hold up the competition.
    bytes = platform::ReadWholeFile(path);
  }
  if (!bytes) {
    AppMessageBox(g_bLangFR ? "Le fichier enregistré\n" + path +
                                  "\nne peut pas être relu : rien n'a été copié."
                            : "The saved file\n" + path + "\ncannot be read back: nothing was copied.",
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  std::error_code error;
  bool copied = false;
  {
    ui::WaitCursor wait;
    BusyWhileCopying busy;
    // The wait cursor and the busy flag end with this block, before the error box below waits for
    // the user.
    copied = platform::ReplaceFileAtomically(destination, *bytes, &error);
  }
  if (!copied) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Copy of %s to %s failed: %s",
               "La copie de %s vers %s a échoué : %s", path.c_str(), destination.c_str(),
               error.message().c_str());
    AppMessageBox(LoadResString(32916, "Erreur d'écriture fichier\nLe disque est-il plein ou "
                                       "protégé en écriture ?"),
                  ui::MB_ICONEXCLAMATION);
  }
}
