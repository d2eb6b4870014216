/*
 * Finds the program's folders, lists and deletes files, and takes path strings apart. The data
 * paths build on one another: InDataFolder asks GetDataFolder, which chooses by the system version
 * between the program's folder and the common data folder, and the latter is created on the way.
 * An empty string means that no folder could be had, and it is passed up the chain instead of
 * being joined to a name. Text is handled as single Windows-1252 bytes, with UpperCp1252 shared by
 * the sorting and by ToUpperNoAccent.
 */
#include "services/paths.h"

#include <algorithm>
#include <memory>

#include "platform/files.h"
#include "services/monitors.h"

namespace {

// A slash is looked for only when the path has no backslash.
size_t LastSeparator(std::string_view path) {
  size_t pos = path.rfind('\\');
  if (pos == std::string_view::npos) pos = path.rfind('/');
  return pos;
}

std::string InDataFolder(std::string_view name) {
  std::string folder = GetDataFolder();
  // Without this test a missing data folder would give a path at the root, such as "/Logfiles".
  if (folder.empty()) return {};
  return folder + "/" + std::string(name);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '/';
  path += name;
  return path;
}

unsigned char UpperCp1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  // Accented letters lie 0x20 above their capitals, as in é 0xE9 and É 0xC9. 0xF7 is the division
  // sign, and subtracting would make it the multiplication sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A:
      return 0x8A;  // š
    case 0x9C:
      return 0x8C;  // œ
    case 0x9E:
      return 0x8E;  // ž
    case 0xFF:
      return 0x9F;  // ÿ
    default:
      return c;
  }
}

// Compares unsigned bytes, so accented letters sort after the ASCII ones whatever the locale. When
// one name begins the other, the shorter comes first: "Log" before "Log-2".
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = UpperCp1252(static_cast<unsigned char>(a[i]));
    const unsigned char cb = UpperCp1252(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Compares instead of subtracting, which could overflow for 64-bit times and would wrap for
// unsigned sizes.
template <typename T>
int Compare3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Order of the sorted listing; ties fall through to the later keys and the name.
int CompareEntries(const CFileSortDesc& a, const CFileSortDesc& b, int mode) {
  int c = 0;
  // Mode 2 compares creation, last write, last access and then the name; mode 3 starts at last
  // write and mode 4 at last access. Mode 5 takes size, then name; other modes go by the name
  // alone.
  switch (mode) {
    case 2:
      if ((c = Compare3(a.m_tCreation, b.m_tCreation))) return c;
      [[fallthrough]];
    case 3:
      if ((c = Compare3(a.m_tLastWrite, b.m_tLastWrite))) return c;
      [[fallthrough]];
    case 4:
      if ((c = Compare3(a.m_tLastAccess, b.m_tLastAccess))) return c;
      break;
    case 5:
      if ((c = Compare3(a.m_nSize, b.m_nSize))) return c;
      break;
    default:
      break;
  }
  return CompareNoCase(a.m_strName, b.m_strName);
}

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrNormal = 0x80;

}  // namespace

std::string GetProgramFolder() {
  std::string exe = platform::GetExecutablePath();
  const size_t pos = exe.rfind('/');
  if (pos == std::string::npos) return {};
  // "/opt/app/run" gives "/opt/app"; for "/run" the slash itself is kept, as the root would
  // otherwise turn into an empty string.
  return exe.substr(0, pos == 0 ? 1 : pos);
}

std::string GetSpecialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
      return platform::GetDesktopFolderPath();
    case CSIDL_PERSONAL:
      return platform::GetHomeFolder();
    // The per-user and the common data ids share one root here.
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
      return platform::GetAppDataRoot();
    default:
      return {};
  }
}

std::string GetCommonAppDataFolder() { return GetSpecialFolder(CSIDL_COMMON_APPDATA); }

std::string GetDesktopFolder() { return GetSpecialFolder(CSIDL_DESKTOP); }

std::string GetCommonDataFolder() {
  const std::string root = GetCommonAppDataFolder();
  if (root.empty()) return {};
  std::string folder = root + "/Taluvek/Rimbo";
  // Runs on each call, so a folder deleted meanwhile is made again; a failure counts as having no
  // folder.
  if (!platform::CreateFolders(folder)) return {};
  return folder;
}

// GetWindowsVersionCode yields 16 for the report it is given, so the common data folder is the
// branch taken.
std::string GetDataFolder() {
  // Systems older than Vista kept the data beside the program.
  if (GetWindowsVersionCode() < 9) return GetProgramFolder();
  return GetCommonDataFolder();
}

// Only the path is made here; the subfolder itself is not created.
std::string GetLogFilesFolder() { return InDataFolder("Logfiles"); }

std::string GetFtpServersFile() { return InDataFolder("FtpServers.dat"); }

std::string GetCustomFolder() { return InDataFolder("Custom"); }

bool MakeDirectoryTree(std::string_view folder) {
  if (folder.empty()) return false;
  std::string copy(folder);
  // The length test keeps "/" from becoming empty.
  if (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  return platform::CreateFolders(platform::NormalizeSeparators(copy));
}

int64_t GetFileModifiedTime(std::string_view path) {
  auto status = platform::GetFileStatus(path);
  // 0 stands for a file whose status cannot be read, so it compares as older than any file with a
  // positive time.
  return status ? status->writeTime : 0;
}

bool DeleteFileForce(std::string_view path) {
  auto status = platform::GetFileStatus(path);
  if (!status || status->isFolder) return false;
  // Has to come before the removal, for files marked read-only. Its outcome is not looked at: the
  // result of RemoveFile decides.
  platform::MakeWritable(path);
  return platform::RemoveFile(path);
}

// Appends to the list without clearing it, and returns true even when nothing was found; callers
// must look at the list itself.
bool ListFilesInFolder(std::string_view folder, std::vector<std::string>& list,
                       std::string_view pattern) {
  for (const platform::DirEntry& e : platform::ListFolder(folder, pattern))
    if (!e.isFolder) list.push_back(JoinPath(folder, e.name));
  return true;
}

bool ListSubfolders(std::string_view folder, std::vector<std::string>& list,
                    std::string_view pattern) {
  for (const platform::DirEntry& e : platform::ListFolder(folder, pattern))
    if (e.isFolder) list.push_back(JoinPath(folder, e.name));
  return true;
}

bool ListFolderFiles(std::string_view folder, std::vector<std::string>& list, int mode,
                     std::string_view pattern) {
  std::vector<std::unique_ptr<CFileSortDesc>> entries;
  for (const platform::DirEntry& e : platform::ListFolder(folder, pattern)) {
    if (e.isFolder) continue;
    auto desc = std::make_unique<CFileSortDesc>();
    desc->m_strName = e.name;
    desc->m_dwAttributes = e.readOnly ? kAttrReadOnly : kAttrNormal;
    desc->m_tCreation = e.creationTime;
    desc->m_tLastAccess = e.accessTime;
    desc->m_tLastWrite = e.writeTime;
    desc->m_nSize = static_cast<uint32_t>(e.size);
    entries.push_back(std::move(desc));
  }
  // The sign gives the direction and the absolute value the sort key. Outside 1 to 5 nothing is
  // sorted and the order of the folder listing stands.
  const int kind = mode < 0 ? -mode : mode;
  if (kind >= 1 && kind <= 5) {
    // Names that differ only in case compare as equal, and the stable sort keeps those in listing
    // order.
    std::stable_sort(entries.begin(), entries.end(), [kind](const auto& a, const auto& b) {
      return CompareEntries(*a, *b, kind) < 0;
    });
  }
  for (const auto& e : entries) {
    // Inserting at the front reverses the order: a, b, c added to a list holding x gives c, b, a,
    // x. New files therefore go before the existing items for a negative mode and after them
    // otherwise.
    if (mode < 0)
      list.insert(list.begin(), JoinPath(folder, e->m_strName));
    else
      list.push_back(JoinPath(folder, e->m_strName));
  }
  return true;
}

std::string GetFileNamePart(std::string_view path) {
  const size_t pos = LastSeparator(path);
  // A bare "name.txt" has no separator and gives an empty string, unlike in GetFileExtension,
  // which takes it as the name.
  if (pos == std::string_view::npos) return {};
  return std::string(path.substr(pos + 1));
}

std::string GetFolderPart(std::string_view path) {
  const size_t pos = LastSeparator(path);
  if (pos == std::string_view::npos) return {};
  return std::string(path.substr(0, pos));
}

std::string GetFileExtension(std::string_view path) {
  const size_t sep = LastSeparator(path);
  // The dot is searched in the name only, so "/a.b/c" has no extension; "x.tar.gz" gives "gz",
  // without the dot.
  const std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot + 1));
}

std::string RemoveFileExtension(std::string_view path) {
  const size_t sep = LastSeparator(path);
  const size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
  const size_t dot = path.rfind('.');
  // A dot before nameStart belongs to a folder, so "/a.b/c" is not cut, while "x.tar.gz" becomes
  // "x.tar".
  if (dot != std::string_view::npos && dot >= nameStart) return std::string(path.substr(0, dot));
  std::string out(path);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// Works in two steps: the switch turns listed letters into a plain small letter, then UpperCp1252
// raises it, so é and É both end as E. Unlisted letters are only raised, ø to Ø. Each input byte
// gives one output byte, so the length stays the same; UTF-8 text does not fit this table.
std::string ToUpperNoAccent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case 0xE2:
      case 0xE0:
      case 0xE4:
      case 0xC2:
      case 0xC4:
        c = 'a';
        break;  // â à ä Â Ä
      case 0xE9:
      case 0xEA:
      case 0xE8:
      case 0xEB:  // é ê è ë
      case 0xC9:
      case 0xCA:
      case 0xC8:
      case 0xCB:
        c = 'e';
        break;  // É Ê È Ë
      case 0xEE:
      case 0xEC:
      case 0xEF:
      case 0xCE:
      case 0xCC:
      case 0xCF:
        c = 'i';
        break;
      case 0xF4:
      case 0xF2:
      case 0xF6:
      case 0xD4:
      case 0xD2:
      case 0xD6:
        c = 'o';
        break;
      case 0xFB:
      case 0xF9:
      case 0xFC:
      case 0xD9:
      case 0xDB:
      case 0xDC:
        c = 'u';
        break;
      case 0xFF:
        c = 'y';
        break;  // ÿ
      case 0xF1:
        c = 'n';
        break;  // ñ
      case 0xE7:
        c = 'c';
        break;  // ç
      default:
        break;
    }
    out.push_back(static_cast<char>(UpperCp1252(c)));
  }
  return out;
}
