#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"

/// A place the folder chooser starts from: the root of the file system, the home folder, a
/// mounted disk, or a network share (shown under "Voisinage Réseau").
struct FolderRoot {
  std::string path;  ///< real path, Windows-1252 text
  int32_t image = 3;
  bool network = false;
};

/// The mounted file systems worth choosing from, in the order of a mount table as
/// /proc/self/mounts gives it: disks (removable media under /media or /run/media, optical
/// discs by their file system) and network file systems; system and memory file systems, and
/// the root itself, are left out. "\040" and the other octal escapes of the table are decoded.
std::vector<FolderRoot> ParseMountTable(std::string_view table);

/// The text a folder is shown with: a name without any lower-case letter a to z is shown in
/// lower case with its first character upper case ("DATA" is "Data"); other names unchanged.
/// Display only: paths are built from the real names.
std::string FormatFolderItemName(std::string_view name);

/// "Select a directory": a folder of this computer chosen in a tree read one level at each
/// expansion. The result ends with "/"; the callers strip it.
class CDlgGetPath : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 134;
  static constexpr int32_t IDC_TREE = 1001;
  static constexpr int32_t IDC_SELECTED = 1016;
  static constexpr int32_t kImageOpenFolder = 0;
  static constexpr int32_t kImageFolder = 1;
  static constexpr int32_t kImageRemovable = 2;
  static constexpr int32_t kImageFixed = 3;
  static constexpr int32_t kImageNetworkDrive = 4;
  static constexpr int32_t kImageOptical = 5;
  static constexpr int32_t kImageNetwork = 7;

  CDlgGetPath();

  /// The folder the tree opens on.
  void SetPath(const std::string& path) { m_strPath = path; }
  /// After OK: the chosen folder, ending with "/".
  const std::string& GetPath() const { return m_strPath; }
  /// The roots instead of this computer's ("/", the home folder and the mounted disks).
  void SetRoots(std::vector<FolderRoot> roots) { m_roots = std::move(roots); m_ownRoots = true; }

  /// The folder an item stands for, ending with "/"; empty for the network item.
  std::string GetItemPath(ui::TreeItem item) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillChildren(ui::TreeItem item);
  void OnSelChanged(ui::TreeItem item);
  void OpenOn(const std::string& path);
  ui::TreeItem FindChild(ui::TreeItem parent, const std::string& name) const;

  std::string m_strPath;
  std::vector<FolderRoot> m_roots;
  bool m_ownRoots = false;
  ui::TreeItem m_network = ui::kNoTreeItem;
};

/// This computer's roots: "/", the home folder and the mounted disks of /proc/self/mounts.
std::vector<FolderRoot> GetLocalFolderRoots();
