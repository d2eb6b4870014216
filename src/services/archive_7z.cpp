#include "services/archive_7z.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/zip_files.h"

namespace {

// The federation makes every archive with this one password; a setting may replace it.
constexpr const char* kBuiltInArchivePassword = "Fz8#Lq2mVr7!tKw4Hc9$Pn3xBd6&Gs1j";

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The extraction gets a folder of its own, so that a failure can remove everything it left
// without touching what the target folder already held.
std::string MakeFreshFolder(const std::string& targetFolder) {
  if (!MakeDirectoryTree(targetFolder)) return {};
  std::string pattern = platform::ToFsPath(targetFolder + "/7z-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return platform::FromFsPath(pattern);
}

void RemoveFreshFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(platform::ToFsPath(folder), ec);
}

// What an extraction wrote so far: bytes of every file below the folder (links not
// followed) and the entries, files and folders alike.
struct FolderContent {
  uint64_t bytes = 0;
  uint64_t entries = 0;
};

// The walk stops once the entries pass the cap: the archive is refused anyway.
void AddFolderContent(const std::string& folder, FolderContent& content) {
  for (const platform::DirEntry& e : platform::ListFolderEntries(folder)) {
    if (++content.entries > kMaxArchiveEntries) return;
    if (e.isFolder)
      AddFolderContent(folder + "/" + e.name, content);
    else
      content.bytes += e.size;
  }
}

FolderContent ContentOf(const std::string& folder) {
  FolderContent content;
  AddFolderContent(folder, content);
  return content;
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(platform::ToFsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Extract(const std::string& archivePath, const std::string& folder, std::string& filePath,
            std::string& errorText) {
  // 7z reads every argument that begins with "-" as a switch, the archive's name included.
  std::string archive = archivePath;
  if (!archive.empty() && archive.front() == '-') archive = "./" + archive;
  // The password goes through the standard input, which 7z reads when the archive asks for
  // one: in the arguments, every user of the computer could read it in the process list.
  const std::vector<std::string> argv = {"7z", "x", archive, "-y", "-o" + folder, "-r"};
  // The archive comes from the network: 7z is stopped as soon as what it wrote passes the bound.
  const uint64_t bound = GetExtractionBound(archivePath, folder);
  if (bound == 0 && platform::FileExists(archivePath)) {
    errorText = g_bLangFR ? "Pas assez de place libre pour extraire " : "Not enough free space to extract ";
    errorText += archivePath;
    return -1;
  }
  int exitCode = 0;
  bool stopped = false;
  const auto withinBounds = [&] {
    const FolderContent content = ContentOf(folder);
    return content.bytes <= bound && content.entries <= kMaxArchiveEntries;
  };
  const int startError = platform::RunProcessWatched(argv, withinBounds, 50, &exitCode, &stopped,
                                                     GetFederationArchivePassword() + "\n");
  const FolderContent content = ContentOf(folder);
  if (startError == 0 && content.entries > kMaxArchiveEntries) {
    errorText = Format(g_bLangFR ? "Archive refusée : plus de %d fichiers"
                                 : "Archive refused: more than %d files",
                       static_cast<int>(kMaxArchiveEntries));
    return -1;
  }
  if (startError == 0 && (stopped || content.bytes > bound)) {
    errorText = g_bLangFR ? "Archive trop grande : plus de " : "Archive too large: more than ";
    errorText += std::to_string(bound) + (g_bLangFR ? " octets extraits" : " bytes extracted");
    return -1;
  }
  if (startError != 0) {
    errorText = g_bLangFR ? "Impossible de lancer 7zip : " : "Cannot run 7zip: ";
    errorText += std::generic_category().message(startError);
    return -1;
  }
  if (exitCode != 0) {
    errorText = Format(g_bLangFR ? "Erreur 7zip (err %d)" : "7zip failed (err %d)", exitCode);
    return exitCode;
  }

  std::vector<std::string> files;
  ListFilesInFolder(folder, files, "*.*");
  if (files.size() != 1) {
    errorText = Format("Zip archive does not contain exactly one file. %d files found",
                       static_cast<int>(files.size()));
    return 1;
  }
  // A link would hand the importer a file outside the folder.
  if (!IsPlainFile(files.front())) {
    errorText = "Zip archive does not contain exactly one file. 0 files found";
    return 1;
  }
  filePath = files.front();
  return 0;
}

}  // namespace

std::string GetFederationArchivePassword() {
  return GetSettingString(FEDERATION_ARCHIVE_PASSWORD_SECTION, FEDERATION_ARCHIVE_PASSWORD_KEY,
                          kBuiltInArchivePassword);
}

int Extract7zSingleFile(const std::string& archivePath, const std::string& targetFolder,
                        std::string& filePath, std::string& errorText) {
  std::string folder;
  try {
    folder = MakeFreshFolder(targetFolder);
    if (folder.empty()) {
      errorText =
          (g_bLangFR ? "Impossible de créer un dossier dans " : "Cannot create a folder in ") +
          targetFolder;
      return -1;
    }
    const int result = Extract(archivePath, folder, filePath, errorText);
    if (result != 0) RemoveFreshFolder(folder);
    return result;
  } catch (const std::exception&) {
    errorText = "Unzip crashed...";
    RemoveFreshFolder(folder);
    return -1;
  }
}
