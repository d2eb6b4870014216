// The file and folder builtins of the script library. Paths are the script's texts
// (Windows-1252), met with the file system through the platform's conversion; a path the
// builtins build joins folder and name with "/".
#include "script/quib_builtins_folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/stdio_file.h"
#include "script/quib_builtins.h"
#include "script/quib_state.h"

namespace {

namespace fs = std::filesystem;

// Bytes of one block of a copy.
constexpr size_t kCopyBlock = 1000;

// One entry of a folder as the builtins see it: links followed for the kind and size, and
// told apart, so that a removal never goes through one.
struct Entry {
  std::string name;
  bool bFolder = false;  // a folder, or a link to one
  bool bFile = false;    // a regular file, or a link to one
  bool bLink = false;
  uint64_t nSize = 0;
};

// Every entry of a folder but "." and ".."; nothing when the folder cannot be listed.
std::optional<std::vector<Entry>> ListEntries(std::string_view folder) {
  std::error_code ec;
  fs::directory_iterator it(platform::ToFsPath(folder), ec);
  if (ec) return std::nullopt;
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    Entry entry;
    entry.name = platform::FromFsPath(it->path().filename());
    std::error_code statusError;
    entry.bLink = it->is_symlink(statusError);
    const fs::file_status status = it->status(statusError);
    entry.bFolder = fs::is_directory(status);
    entry.bFile = fs::is_regular_file(status);
    if (entry.bFile) {
      const uintmax_t size = it->file_size(statusError);
      if (!statusError) entry.nSize = size;
    }
    entries.push_back(std::move(entry));
  }
  if (ec) return std::nullopt;
  return entries;
}

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

bool IsRealFolder(std::string_view path) {
  struct stat info{};
  return lstat(platform::Cp1252ToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

QuibValue Mkdir(QuibBuiltinCall& call) {
  return QuibValue::Number(::mkdir(platform::Cp1252ToUtf8(call.args[0].text).c_str(), 0777) == 0
                               ? 0
                               : -1);
}

QuibValue Access(QuibBuiltinCall& call) {
  return QuibValue::Number(::access(platform::Cp1252ToUtf8(call.args[0].text).c_str(), F_OK) == 0
                               ? 0
                               : -1);
}

QuibValue Rmfile(QuibBuiltinCall& call) {
  return QuibValue::Number(::unlink(platform::Cp1252ToUtf8(call.args[0].text).c_str()) == 0 ? 0
                                                                                             : -1);
}

// Renames or moves; a name already taken is refused, as the scripts' systems refuse it, rather
// than replaced.
QuibValue Move(QuibBuiltinCall& call) {
  const std::string from = platform::Cp1252ToUtf8(call.args[0].text);
  const std::string to = platform::Cp1252ToUtf8(call.args[1].text);
  return QuibValue::Number(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                                       RENAME_NOREPLACE) == 0
                               ? 0
                               : -1);
}

// Removes a folder with everything in it. A link is removed as the link it is, never gone
// through: what it leads to lies outside the tree. The result of the last removal.
bool RemoveTree(const std::string& folder) {
  const std::string native = platform::Cp1252ToUtf8(folder);
  if (!IsRealFolder(folder)) return ::unlink(native.c_str()) == 0;
  if (const auto entries = ListEntries(folder)) {
    for (const Entry& entry : *entries) {
      const std::string path = Join(folder, entry.name);
      if (!entry.bLink && entry.bFolder) {
        (void)RemoveTree(path);
      } else {
        if (!entry.bLink) (void)platform::MakeWritable(path);
        (void)::unlink(platform::Cp1252ToUtf8(path).c_str());
      }
    }
  }
  return ::rmdir(native.c_str()) == 0;
}

QuibValue Rmdir(QuibBuiltinCall& call) {
  return QuibValue::Number(RemoveTree(call.args[0].text) ? 0 : -1);
}

// Copies a file's bytes: 0, 1 when the source cannot be opened, 2 when the destination cannot
// be written. The destination appears whole or not at all.
int CopyFile(const std::string& source, const std::string& destination) {
  platform::StdioFile in = platform::OpenFileForReading(source);
  if (!in) return 1;
  struct stat info{};
  if (fstat(fileno(in.get()), &info) != 0 || S_ISDIR(info.st_mode)) return 1;
  platform::ReplacementFile out(destination);
  if (!out.IsOpen()) return 2;
  char block[kCopyBlock];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, in.get())) > 0) {
    if (!out.Write(std::string_view(block, n))) return 2;
  }
  if (std::ferror(in.get())) return 1;
  return out.Commit() ? 0 : 2;
}

QuibValue Cpfile(QuibBuiltinCall& call) {
  return QuibValue::Number(CopyFile(call.args[0].text, call.args[1].text));
}

// Copies a tree: 0, 1 a destination folder not created (also one whose name a file holds),
// 2 a source file not opened (or a source folder not listed), 3 a destination file not
// created. The first failure, at any level, ends the copy and is the result.
int CopyTree(const std::string& source, const std::string& destination) {
  struct stat info{};
  const std::string native = platform::Cp1252ToUtf8(destination);
  if (stat(native.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return 1;
  } else if (::mkdir(native.c_str(), 0777) != 0) {
    return 1;
  }
  const auto entries = ListEntries(source);
  if (!entries) return 2;
  for (const Entry& entry : *entries) {
    const std::string from = Join(source, entry.name);
    const std::string to = Join(destination, entry.name);
    int result = 0;
    if (entry.bFolder) {
      result = CopyTree(from, to);
    } else if (entry.bFile) {
      result = CopyFile(from, to) + 1;
      if (result == 1) result = 0;
    }
    if (result != 0) return result;
  }
  return 0;
}

// True when `inner` is the folder `outer` or lies anywhere below it, both as they are on disk
// (links, "." and ".." resolved; `inner` need not exist yet).
bool IsWithinFolder(const std::string& outer, const std::string& inner) {
  std::error_code ec;
  const fs::path folder = fs::canonical(platform::ToFsPath(outer), ec);
  if (ec) return false;
  const fs::path path = fs::weakly_canonical(platform::ToFsPath(inner), ec);
  if (ec) return false;
  auto at = path.begin();
  for (const fs::path& part : folder) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

QuibValue Cpdir(QuibBuiltinCall& call) {
  const std::string& source = call.args[0].text;
  const std::string& destination = call.args[1].text;
  // A copy inside the folder it copies would copy its own copy again at every level until the
  // path grows too long: it is refused before anything is made, as a destination that cannot
  // be created.
  if (IsWithinFolder(source, destination)) return QuibValue::Number(1);
  return QuibValue::Number(CopyTree(source, destination));
}

QuibValue GetDirFilesCount(QuibBuiltinCall& call) {
  const auto entries = ListEntries(call.args[0].text);
  if (!entries) return QuibValue::Number(-1);
  return QuibValue::Number(static_cast<double>(
      std::count_if(entries->begin(), entries->end(), [](const Entry& e) { return !e.bFolder; })));
}

QuibValue GetSizeofDir(QuibBuiltinCall& call) {
  const auto entries = ListEntries(call.args[0].text);
  if (!entries) return QuibValue::Number(-1);
  double total = 0;
  for (const Entry& entry : *entries) total += static_cast<double>(entry.nSize);
  return QuibValue::Number(total);
}

// The size of a whole tree; nothing when any of its folders cannot be listed (a part of a
// size is no size). Links to folders are not gone through: each file is counted once.
std::optional<double> TreeSize(const std::string& folder) {
  const auto entries = ListEntries(folder);
  if (!entries) return std::nullopt;
  double total = 0;
  for (const Entry& entry : *entries) {
    if (entry.bFolder) {
      if (entry.bLink) continue;
      const std::optional<double> size = TreeSize(Join(folder, entry.name));
      if (!size) return std::nullopt;
      total += *size;
    } else {
      total += static_cast<double>(entry.nSize);
    }
  }
  return total;
}

QuibValue GetRecursiveSizeofDir(QuibBuiltinCall& call) {
  return QuibValue::Number(TreeSize(call.args[0].text).value_or(-1));
}

// Splits a path into its folder ("." when none) and its last part.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

QuibValue GetSizeofFile(QuibBuiltinCall& call) {
  const auto [folder, pattern] = SplitPath(call.args[0].text);
  if (const auto entries = ListEntries(folder)) {
    for (const Entry& entry : *entries) {
      if (entry.bFile && platform::MatchFileName(entry.name, pattern)) {
        return QuibValue::Number(static_cast<double>(entry.nSize));
      }
    }
  }
  return QuibValue::Number(-1);
}

// A folder search: the entries that matched, and the next one to look at.
struct FolderSearch {
  std::string folder;
  std::vector<Entry> entries;
  size_t nNext = 0;
};

std::map<const FolderSearch*, std::unique_ptr<FolderSearch>>& Searches() {
  static std::map<const FolderSearch*, std::unique_ptr<FolderSearch>> searches;
  return searches;
}

FolderSearch* FindSearch(double handle) {
  const QuibHandleEntry* entry = QuibGetState().handles.Find(QuibNumberToUInt32(handle));
  if (!entry || entry->kind != QuibHandleKind::kFolderSearch) return nullptr;
  return static_cast<FolderSearch*>(entry->pObject);
}

void EndSearch(FolderSearch* search) {
  QuibGetState().handles.ReleaseObject(search);
  Searches().erase(search);
}

// The path of the next entry of the kind wanted, or nothing at the end.
std::optional<std::string> NextMatch(FolderSearch& search, bool folders) {
  while (search.nNext < search.entries.size()) {
    const Entry& entry = search.entries[search.nNext++];
    if (folders ? entry.bFolder : entry.bFile) return Join(search.folder, entry.name);
  }
  return std::nullopt;
}

// FindFirstFile/FindFirstDir (handle, folder, [pattern,] path): 0 with the handle and the
// first path written, or -1 when nothing matches (no search is left open then).
QuibValue FindFirst(QuibBuiltinCall& call, bool folders) {
  const std::string& folder = call.args[1].text;
  const std::string pattern = call.Count() == 4 ? call.args[2].text : "*";
  auto search = std::make_unique<FolderSearch>();
  search->folder = folder;
  if (const auto entries = ListEntries(folder)) {
    for (const Entry& entry : *entries) {
      if (platform::MatchFileName(entry.name, pattern)) search->entries.push_back(entry);
    }
  }
  const std::optional<std::string> path = NextMatch(*search, folders);
  if (!path) return QuibValue::Number(-1);
  const uint32_t id =
      QuibGetState().handles.Register(QuibHandleKind::kFolderSearch, search.get(), 0, 0);
  if (id == 0) return QuibValue::Number(-1);
  FolderSearch* const kept = search.get();
  Searches().emplace(kept, std::move(search));
  if (QuibSetArgNumber(0, id) != 0 || QuibSetArgString(call.Count() - 1, *path) != 0) {
    EndSearch(kept);
    return QuibValue::Number(-1);
  }
  return QuibValue::Number(0);
}

QuibValue FindFirstFile(QuibBuiltinCall& call) { return FindFirst(call, false); }
QuibValue FindFirstDir(QuibBuiltinCall& call) { return FindFirst(call, true); }

QuibValue FindNext(QuibBuiltinCall& call, bool folders) {
  FolderSearch* search = FindSearch(call.args[0].dNumber);
  if (!search) return QuibValue::Number(-1);
  const std::optional<std::string> path = NextMatch(*search, folders);
  if (!path) return QuibValue::Number(-1);
  if (QuibSetArgNumber(0, call.args[0].dNumber) != 0 || QuibSetArgString(2, *path) != 0) {
    return QuibValue::Number(-1);
  }
  return QuibValue::Number(0);
}

QuibValue FindNextFile(QuibBuiltinCall& call) { return FindNext(call, false); }
QuibValue FindNextDir(QuibBuiltinCall& call) { return FindNext(call, true); }

QuibValue FindClose(QuibBuiltinCall& call) {
  if (FolderSearch* search = FindSearch(call.args[0].dNumber)) EndSearch(search);
  return QuibValue::Number(1);
}

// The last separator of a path: a backslash, else a slash.
size_t LastSeparator(const std::string& path) {
  const size_t backslash = path.rfind('\\');
  return backslash != std::string::npos ? backslash : path.rfind('/');
}

QuibValue ExtractFilename(QuibBuiltinCall& call) {
  const std::string& path = call.args[0].text;
  const size_t at = LastSeparator(path);
  return QuibValue::String(at == std::string::npos ? "FileNameError" : path.substr(at + 1));
}

QuibValue ExtractPath(QuibBuiltinCall& call) {
  const std::string& path = call.args[0].text;
  const size_t at = LastSeparator(path);
  return QuibValue::String(at == std::string::npos ? "?" : path.substr(0, at));
}

std::string Without(std::string_view text, std::string_view removed, bool controls) {
  std::string out;
  for (const char c : text) {
    if (removed.find(c) != std::string_view::npos) continue;
    if (controls && static_cast<unsigned char>(c) < 32) continue;
    out += c;
  }
  return out;
}

QuibValue ReformatFileName(QuibBuiltinCall& call) {
  (void)QuibSetArgString(0, Without(call.args[0].text, "/\\:?*<>|\"^ ", false));
  return QuibValue::Number(1);
}

bool IsDeviceName(std::string_view name) {
  std::string upper;
  for (const char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kNames = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kNames.begin(), kNames.end(), upper) != kNames.end()) return true;
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

QuibValue MakeStringCompatibleFilename(QuibBuiltinCall& call) {
  const std::string name = Without(call.args[0].text, "\\/<>:\"|?*", true);
  return QuibValue::String(IsDeviceName(name) ? "" : name);
}

}  // namespace

void QuibCloseFolderSearches() { Searches().clear(); }

void QuibRegisterFolderBuiltins() {
  using K = QuibValueKind;
  (void)QuibRegisterFunction("mkdir", Mkdir, "C", K::kNumber);
  (void)QuibRegisterFunction("access", Access, "C", K::kNumber);
  (void)QuibRegisterFunction("rmdir", Rmdir, "C", K::kNumber);
  (void)QuibRegisterFunction("rmfile", Rmfile, "C", K::kNumber);
  (void)QuibRegisterFunction("mvfile", Move, "CC", K::kNumber);
  (void)QuibRegisterFunction("mvdir", Move, "CC", K::kNumber);
  (void)QuibRegisterFunction("cpfile", Cpfile, "CC", K::kNumber);
  (void)QuibRegisterFunction("GetDirFilesCount", GetDirFilesCount, "C", K::kNumber);
  (void)QuibRegisterFunction("GetSizeofDir", GetSizeofDir, "C", K::kNumber);
  (void)QuibRegisterFunction("GetRecursiveSizeofDir", GetRecursiveSizeofDir, "C", K::kNumber);
  (void)QuibRegisterFunction("ReformatFileName", ReformatFileName, "c", K::kNumber);
  (void)QuibRegisterFunction("ExtractFilename", ExtractFilename, "C", K::kString);
  (void)QuibRegisterFunction("ExtractPath", ExtractPath, "C", K::kString);
  (void)QuibRegisterFunction("GetSizeofFile", GetSizeofFile, "C", K::kNumber);
  (void)QuibRegisterFunction("FindFirstDir", FindFirstDir, "nCc", K::kNumber);
  (void)QuibRegisterFunction("FindFirstDir", FindFirstDir, "nCCc", K::kNumber);
  (void)QuibRegisterFunction("FindFirstFile", FindFirstFile, "nCc", K::kNumber);
  (void)QuibRegisterFunction("FindFirstFile", FindFirstFile, "nCCc", K::kNumber);
  (void)QuibRegisterFunction("FindNextDir", FindNextDir, "nCc", K::kNumber);
  (void)QuibRegisterFunction("FindNextFile", FindNextFile, "nCc", K::kNumber);
  (void)QuibRegisterFunction("FindClose", FindClose, "N", K::kNumber);
  (void)QuibRegisterFunction("cpdir", Cpdir, "CC", K::kNumber);
  (void)QuibRegisterFunction("MakeStringCompatibleFilename", MakeStringCompatibleFilename, "C",
                             K::kString);
}
