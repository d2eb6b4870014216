#include "services/default_data_files.h"

#include <system_error>

#include "platform/encoding.h"
#include "platform/files.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_table.h"

namespace {

// The resource as the programs read it: one byte per character, and the CR LF of the files
// the timekeepers edit on Windows.
std::string AsWindowsText(std::string_view utf8) {
  const std::string text = platform::Utf8ToCp1252(utf8);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::string GetDefaultDataFileText(std::string_view name) {
  for (const BuiltInDataFile& file : GetBuiltInDataFiles()) {
    if (name != file.name) continue;
    return AsWindowsText(std::string_view(reinterpret_cast<const char*>(file.data), file.size));
  }
  return {};
}

namespace {

// Writes the shipped file `name` into `folder` when no file of that name is there.
bool InstallOne(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  // A file of that name, even an empty one, is the user's.
  if (platform::FileExists(path)) return false;
  std::error_code error;
  // Looked at again just before the file takes its place: another instance of the program,
  // another program of the system, or the user, may have put one there meanwhile.
  const bool done = platform::ReplaceFileAtomically(
      path, GetDefaultDataFileText(name), &error,
      [&path](const std::string&) { return !platform::FileExists(path); });
  if (done) {
    LogMessage(LOG_WINDOW, "Default data file written: %s",
               "Fichier de données par défaut écrit : %s", path.c_str());
  } else if (!platform::FileExists(path)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot write the default data file %s: %s",
               "Impossible d'écrire le fichier de données par défaut %s : %s", path.c_str(),
               error.message().c_str());
  }
  return done;
}

// The data folder's "Data" folder, made when missing; empty when it cannot be.
std::string DataSubfolder(std::string_view dataFolder) {
  if (dataFolder.empty()) return {};
  const std::string folder = std::string(dataFolder) + "/Data";
  if (!MakeDirectoryTree(folder)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot create the folder %s",
               "Impossible de créer le dossier %s", folder.c_str());
    return {};
  }
  return folder;
}

}  // namespace

int InstallDefaultDataFiles(std::string_view dataFolder) {
  const std::string folder = DataSubfolder(dataFolder);
  if (folder.empty()) return 0;
  int written = 0;
  for (const BuiltInDataFile& file : GetBuiltInDataFiles()) {
    if (InstallOne(folder, file.name)) ++written;
  }
  return written;
}

bool InstallDefaultDataFile(std::string_view dataFolder, std::string_view name) {
  for (const BuiltInDataFile& file : GetBuiltInDataFiles()) {
    if (name != file.name) continue;
    const std::string folder = DataSubfolder(dataFolder);
    return !folder.empty() && InstallOne(folder, file.name);
  }
  return false;
}
