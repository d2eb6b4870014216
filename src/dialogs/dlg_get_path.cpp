/*
 * Lets the user pick a folder in a tree whose levels are read from disk when they are first
 * expanded. The top level holds "/", the home folder and the mounted disks, with network mounts
 * grouped under an entry of their own. Each folder item carries its real name as item data, apart
 * from the text shown, and paths are rebuilt by walking from an item up to its root. OnInitDialog
 * must install the tree's handlers and insert the roots before OpenOn walks down to the starting
 * path, since that walk relies on expansion to fill each level.
 */
#include "dialogs/dlg_get_path.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/files.h"
#include "services/masked_bitmap.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgGetPath = CDlgGetPath;

constexpr const char* kNetworkText = "Voisinage Réseau";

ui::DialogTemplate GetPathTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgGetPath::IDD;
  t.caption = "Select a directory";
  t.size = {200, 200};
  t.resizable = true;
  t.controls = {
      {ControlKind::Static, DlgGetPath::IDC_SELECTED, "", ui::CS_EXPAND, 0, 0, 2, 1, {7, 7, 193, 15}},
      {ControlKind::Tree, DlgGetPath::IDC_TREE, "", ui::CS_EXPAND, 1, 0, 2, 1, {7, 18, 193, 174}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", ui::CS_DISABLED, 2, 0, 1, 1,
       {85, 180, 135, 194}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 1, 1, {143, 180, 193, 194}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(GetPathTemplate);

// The file systems of the mount table that are no disk a user keeps folders on.
bool IsSystemFileSystem(std::string_view type) {
  static constexpr std::array<std::string_view, 27> kSystem = {
      "proc",     "sysfs",      "devtmpfs",   "devpts",    "tmpfs",      "cgroup",
      "cgroup2",  "securityfs", "pstore",     "debugfs",   "tracefs",    "mqueue",
      "hugetlbfs", "fusectl",   "configfs",   "bpf",       "autofs",     "binfmt_misc",
      "efivarfs", "nsfs",       "ramfs",      "rpc_pipefs", "overlay",   "squashfs",
      "selinuxfs", "nfsd",      "fuse.portal"};
  // The whole name is compared, so "nfsd" is dropped here while "nfs" is left for the network
  // list.
  return std::find(kSystem.begin(), kSystem.end(), type) != kSystem.end();
}

bool IsNetworkFileSystem(std::string_view type) {
  static constexpr std::array<std::string_view, 8> kNetwork = {
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "fuse.gvfsd-fuse"};
  return std::find(kNetwork.begin(), kNetwork.end(), type) != kNetwork.end();
}

// "\040" (blank), "\011" (tab), "\012" (line feed) and "\134" (backslash) of the mount table.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Since i is below the size, the subtraction cannot wrap, and the size test keeps the three
    // digits read below inside the field. A backslash without three octal digits after it is
    // copied as it is.
    if (field[i] == '\\' && field.size() - i >= 4 &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      // Each octal digit gives three bits: "\040" is 0 << 6 | 4 << 3 | 0 = 32, a blank. The three
      // digits are then skipped here and the backslash by the loop.
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr shortens the count to what is there, so a text shorter than the prefix simply compares
  // unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// The components of a path between its separators.
std::vector<std::string> GetPathSplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    // Empty parts are dropped, so "/home//music/" gives "home" and "music".
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A path of the mount table as program text: the file system's names are UTF-8.
std::string ProgramText(const std::string& fsText) {
  return platform::FromFsPath(std::filesystem::path(fsText));
}

}  // namespace

std::vector<FolderRoot> ParseMountTable(std::string_view table) {
  std::vector<FolderRoot> roots;
  size_t start = 0;
  while (start < table.size()) {
    const size_t end = std::min(table.find('\n', start), table.size());
    const std::string_view line = table.substr(start, end - start);
    start = end + 1;
    std::vector<std::string_view> fields;
    size_t f = 0;
    // The first three fields of a line are the device, the mount point and the file system type;
    // the rest is not needed. A line with fewer is skipped.
    while (f < line.size() && fields.size() < 3) {
      while (f < line.size() && (line[f] == ' ' || line[f] == '\t')) ++f;
      const size_t e = std::min(line.find_first_of(" \t", f), line.size());
      if (e > f) fields.push_back(line.substr(f, e - f));
      f = e;
    }
    if (fields.size() < 3) continue;
    const std::string mountPoint = DecodeMountField(fields[1]);
    const std::string_view type = fields[2];
    // "/" is left out because GetLocalFolderRoots puts it at the head of its list itself.
    if (mountPoint == "/" || IsSystemFileSystem(type)) continue;
    const bool network = IsNetworkFileSystem(type);
    // Network mounts escape the test by place, because desktop shares can be mounted under
    // /run/user. Local mounts below /run are kept only under /run/media/, where removable disks
    // appear.
    if (!network && (StartsWith(mountPoint, "/proc") || StartsWith(mountPoint, "/sys") ||
                     StartsWith(mountPoint, "/dev") ||
                     (StartsWith(mountPoint, "/run") && !StartsWith(mountPoint, "/run/media/")) ||
                     StartsWith(mountPoint, "/boot") || StartsWith(mountPoint, "/snap"))) {
      continue;
    }
    FolderRoot root;
    root.path = ProgramText(mountPoint);
    root.network = network;
    // The order decides the image: the network comes before the type of disk, and the type before
    // the place, so a DVD under /media/ is shown as optical and not as removable.
    if (network)
      root.image = DlgGetPath::kImageNetworkDrive;
    else if (type == "iso9660" || type == "udf")
      root.image = DlgGetPath::kImageOptical;
    else if (StartsWith(mountPoint, "/media/") || StartsWith(mountPoint, "/run/media/"))
      root.image = DlgGetPath::kImageRemovable;
    else
      root.image = DlgGetPath::kImageFixed;
    // A mount point may appear in the table more than once, when one mount covers another. The
    // first line wins.
    const bool seen = std::any_of(roots.begin(), roots.end(),
                                  [&root](const FolderRoot& r) { return r.path == root.path; });
    if (!seen) roots.push_back(std::move(root));
  }
  return roots;
}

std::string FormatFolderItemName(std::string_view name) {
  const bool hasLower = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string text(name);
  // A name with a lower-case letter from a to z is shown untouched; "MUSIC" becomes "Music". This
  // is display text and must not be used to build a path.
  if (hasLower || text.empty()) return text;
  for (size_t i = 1; i < text.size(); ++i) {
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 can have.
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return text;
}

std::vector<FolderRoot> GetLocalFolderRoots() {
  std::vector<FolderRoot> roots = {{"/", DlgGetPath::kImageFixed, false}};
  const std::string home = platform::GetHomeFolder();
  if (!home.empty() && home != "/") roots.push_back({home, DlgGetPath::kImageFolder, false});
  if (const std::optional<std::string> table = platform::ReadWholeFile("/proc/self/mounts")) {
    for (FolderRoot& r : ParseMountTable(*table)) {
      // A home folder that is itself a mount point is already in the list and is not added twice.
      // If the mount table can't be read, the list ends with the entries above.
      if (r.path != home) roots.push_back(std::move(r));
    }
  }
  return roots;
}

CDlgGetPath::CDlgGetPath() : ui::Dialog(GetPathTemplate()) {}

bool CDlgGetPath::OnInitDialog() {
  ui::TreeControl& tree = GetTree(IDC_TREE);
  MaskedBitmap strip;
  if (MaskedBitmapLoadResourceMasked(strip, IDD, ui::Rgb(255, 255, 255))) {
    const ui::Picture& all = strip.GetPicture();
    std::vector<ui::Picture> images;
    // The strip is cut into images 17 pixels wide, and a narrower remainder is ignored: a width of
    // 120 gives 7 images and leaves one column.
    for (int32_t x = 0; x + 17 <= all.width; x += 17) {
      ui::Picture p{17, all.height, {}};
      for (int32_t y = 0; y < all.height; ++y) {
        // Pixels are appended row by row from the top, the order in which the picture is stored.
        for (int32_t i = 0; i < 17; ++i) p.argb.push_back(all.At(x + i, y));
      }
      images.push_back(std::move(p));
    }
    tree.SetImages(std::move(images));
  }
  // When m_ownRoots is set, the roots already in m_roots are used and the system is not asked.
  if (!m_ownRoots) m_roots = GetLocalFolderRoots();
  tree.SetExpandingHandler([this](ui::TreeItem item) {
    ui::TreeControl& t = GetTree(IDC_TREE);
    // A level already filled is not read again, which would insert its folders twice. The
    // selection then stays where it is too.
    if (!t.GetChildren(item).empty()) return;
    {
      // The inner block ends the wait cursor before the selection changes.
      const ui::WaitCursor wait;
      FillChildren(item);
    }
    if (t.GetSelection() != item) t.SelectItem(item);
  });
  tree.SetSelChangedHandler([this](ui::TreeItem item) { OnSelChanged(item); });

  for (const FolderRoot& root : m_roots) {
    if (root.network) continue;
    tree.InsertItem(ui::kTreeRoot, root.path, root.image, root.image, true, root.path);
  }
  // m_network has to be set before anything is expanded, as FillChildren compares items with it.
  // The entry is given no path, which keeps it from being opened on or chosen.
  m_network = tree.InsertItem(ui::kTreeRoot, kNetworkText, kImageNetwork, kImageNetwork, true);
  OpenOn(m_strPath);
  return true;
}

ui::TreeItem CDlgGetPath::FindChild(ui::TreeItem parent, const std::string& name) const {
  const ui::TreeControl& tree = const_cast<CDlgGetPath*>(this)->GetTree(IDC_TREE);
  const std::vector<ui::TreeItem>& children = tree.GetChildren(parent);
  // The real name first: "Data" and "DATA" may both exist on this file system.
  for (const ui::TreeItem child : children) {
    // The item data is compared, not the shown text, which FormatFolderItemName may have changed.
    // The second pass, ignoring case, runs only when no exact match exists.
    if (tree.GetItemData(child) == name) return child;
  }
  for (const ui::TreeItem child : children) {
    if (EqualsNoCase(tree.GetItemData(child), name)) return child;
  }
  return ui::kNoTreeItem;
}

void CDlgGetPath::OpenOn(const std::string& path) {
  ui::TreeControl& tree = GetTree(IDC_TREE);
  if (path.empty()) return;
  // The root that holds the path: the longest one it begins with, on a separator.
  ui::TreeItem current = ui::kNoTreeItem;
  size_t used = 0;
  for (const ui::TreeItem item : tree.GetChildren(ui::kTreeRoot)) {
    std::string rootPath = tree.GetItemData(item);
    if (rootPath.empty()) continue;
    // A final separator is removed so that the test below can look for one right after the root;
    // "/" alone is kept.
    if (rootPath.size() > 1 && rootPath.back() == '/') rootPath.pop_back();
    const bool holds = rootPath == "/"
                           ? path[0] == '/'
                           : StartsWith(path, rootPath) &&
                                 (path.size() == rootPath.size() || path[rootPath.size()] == '/');
    // For "/home/me/docs" both "/" and "/home/me" match and the longer wins, with used = 8.
    // "/home/meow" is not held by "/home/me", because its character 8 is "o" and not a separator.
    if (holds && (current == ui::kNoTreeItem || rootPath.size() > used)) {
      current = item;
      used = rootPath.size();
    }
  }
  if (current == ui::kNoTreeItem) return;
  // Expanding fills the children through the handler set in OnInitDialog; without it FindChild
  // below would have nothing to search.
  tree.Expand(current);
  for (const std::string& component : GetPathSplitPath(std::string_view(path).substr(used))) {
    const ui::TreeItem child = FindChild(current, component);
    // A component that is not there: the next one is looked for at the same level.
    if (child == ui::kNoTreeItem) continue;
    current = child;
    tree.Expand(current);
  }
  tree.SelectItem(current);
}

void CDlgGetPath::FillChildren(ui::TreeItem item) {
  ui::TreeControl& tree = GetTree(IDC_TREE);
  if (item == m_network) {
    for (const FolderRoot& root : m_roots) {
      if (root.network) tree.InsertItem(item, root.path, root.image, root.image, true, root.path);
    }
  } else {
    const std::string path = GetItemPath(item);
    int32_t inserted = 0;
    for (const platform::DirEntry& e : platform::ListFolder(path, "*")) {
      // Hidden folders ("." in front) are the programs' own, not the user's.
      if (!e.isFolder || e.name.empty() || e.name[0] == '.') continue;
      // Each folder is inserted as if it had subfolders, which spares listing them all in advance.
      tree.InsertItem(item, FormatFolderItemName(e.name), kImageFolder, kImageOpenFolder, true,
                      e.name);
      ++inserted;
    }
    if (inserted > 0) tree.SortChildren(item);
  }
  // Opening an item that turns out to be empty, or whose folder gave no entries, removes its
  // expand mark.
  if (tree.GetChildren(item).empty()) tree.SetHasChildren(item, false);
}

std::string CDlgGetPath::GetItemPath(ui::TreeItem item) const {
  const ui::TreeControl& tree = const_cast<CDlgGetPath*>(this)->GetTree(IDC_TREE);
  // The network entry is no folder, so it has no path.
  if (item == ui::kNoTreeItem || item == m_network || !tree.Exists(item)) return {};
  std::string path;
  // Up to the root, each level in front with its real name: the shown text is for the eye.
  for (ui::TreeItem at = item; at != ui::kTreeRoot; at = tree.GetParent(at)) {
    const std::string& name = tree.GetItemData(at);
    // A folder name can't contain a separator, so a leading "/" marks a root. For "docs" under
    // "/home/me" the loop collects "docs/" and returns "/home/me/docs/". Network disks also end
    // here, before the walk reaches the network entry. The result ends with one "/", even for the
    // root "/".
    if (!name.empty() && name[0] == '/') {
      return (name.back() == '/' ? name : name + "/") + path;
    }
    path = name + "/" + path;
  }
  return {};
}

void CDlgGetPath::OnSelChanged(ui::TreeItem item) {
  const std::string path = GetItemPath(item);
  // OK is available only while the selection stands for a real path, so the network entry can be
  // opened but not confirmed.
  EnableItem(ui::IDOK, !path.empty());
  SetItemText(IDC_SELECTED, path);
}

void CDlgGetPath::OnOK() {
  m_strPath = GetItemPath(GetTree(IDC_TREE).GetSelection());
  EndDialog(ui::IDOK);
}

void CDlgGetPath::OnCancel() {
  // Cancelling also replaces m_strPath with the selected folder, so callers must look at the
  // dialog's result before using it.
  m_strPath = GetItemPath(GetTree(IDC_TREE).GetSelection());
  EndDialog(ui::IDCANCEL);
}
