#include "services/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

std::atomic<int> g_tempNameCounter{0};
std::atomic<int> g_uniqueIdCounter{1};

std::mutex g_baseMutex;
std::string g_baseSystemFolder;  // the system's temporary folder the base was made in
std::string g_baseFolder;        // empty until first asked for


std::mutex g_tempFilesMutex;
std::vector<std::string> g_tempFiles;

// The shared temporary folder is open to every user: our folder in it must be a real folder of
// our own, or another user could read our files or point us elsewhere with a link.
bool IsOwnPrivateFolder(const std::string& native) {
  struct stat st {};
  if (lstat(native.c_str(), &st) != 0) {
    if (errno != ENOENT || mkdir(native.c_str(), 0700) != 0) return false;
    if (lstat(native.c_str(), &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0 &&
         access(native.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

std::string GetTempBaseFolder() {
  // Made once for the system's temporary folder; when $TMPDIR names another one, the base
  // follows it with a fresh numbering.
  const std::string system = platform::GetSystemTempFolder();
  std::scoped_lock lock(g_baseMutex);
  if (!g_baseFolder.empty() && system == g_baseSystemFolder) return g_baseFolder;
  const std::string folder = system + "/Rimbo";
  g_baseSystemFolder = system;
  g_baseFolder = IsOwnPrivateFolder(platform::Cp1252ToUtf8(folder)) ? folder : kNoTempFolder;
  g_tempNameCounter = 0;
  return g_baseFolder;
}

std::string MakeTempFileName(std::string_view extension, std::string_view tag) {
  const std::string base = GetTempBaseFolder();
  if (base.empty() || base == kNoTempFolder) {
    // Writing elsewhere (the root of a drive, another user's folder) would be worse than no file.
    ui::MessageBox("Error #78956412\nCan't create any temporary file...", "Rimbo",
                   ui::MB_ICONERROR);
    return {};
  }
  std::string stem = base + "/RIMBO-";
  if (!tag.empty()) {
    stem += tag;
    stem += '-';
  }
  stem += GetCurrentDateText();
  stem += GetCurrentTimeText();
  // Another instance of the program numbers its own names from 0 in the same folder: a name
  // already taken in this second is passed over, never written over.
  std::string name;
  for (int tries = 0; tries < 1000; ++tries) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "-%02d", g_tempNameCounter.fetch_add(1));
    name = stem + counter + "." + std::string(extension);
    if (!platform::FileExists(name)) break;
  }
  return name;
}

std::string GetTempFolder() {
  const std::string name = MakeTempFileName("foo", "foo");
  const size_t pos = name.rfind('/');
  if (pos == std::string::npos) return "<unknown>";
  return name.substr(0, pos);
}

void AddTempFile(std::string_view path) {
  std::scoped_lock lock(g_tempFilesMutex);
  for (const std::string& known : g_tempFiles)
    if (known == path) return;
  g_tempFiles.emplace_back(path);
}

void DeleteTempFiles() {
  std::vector<std::string> files;
  {
    std::scoped_lock lock(g_tempFilesMutex);
    files.swap(g_tempFiles);
  }
  for (const std::string& file : files) (void)platform::RemoveFile(file);
}

std::string MakeUniqueId() {
  int value = g_uniqueIdCounter.load();
  while (!g_uniqueIdCounter.compare_exchange_weak(value, value >= 9999 ? 1 : value + 1)) {
  }
  // Date and time from one reading: two would give a day and a time of different days at
  // midnight.
  const platform::LocalTime now = platform::LocalNow();
  std::string text;
  text.reserve(18);
  if (now.year >= 1000) {
    AppendZeroPadded(text, now.year, 4);
  } else {
    char year[16];
    std::snprintf(year, sizeof year, "%4d", now.year);
    text += year;
  }
  for (const int part : {now.month, now.day, now.hour, now.minute, now.second})
    AppendZeroPadded(text, part, 2);
  AppendZeroPadded(text, value, 4);
  return text;
}
