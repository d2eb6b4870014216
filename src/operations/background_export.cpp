// One run of the background export: the result file written under a temporary name in the
// published file's folder, compressed when asked, then put in place in one rename.

#include "operations/background_export.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "services/text_utils.h"
#include "services/zip_files.h"
#include "ui/services.h"

std::atomic<bool> g_bExportBgSoundActive{false};

namespace {

std::mutex g_queueMutex;
IBackgroundPublishQueue* g_pPublishQueue = nullptr;

constexpr const char* kBackgroundExportSection = "Settings";
// The single path that earlier versions kept; still honoured.
constexpr const char* kEnabledPathKey = "ExportBg.EnabledPath";
constexpr const char* kEnabledPathsSection = "ExportBgEnabledPaths";
// The paths refused once: the status line says it at the first run, the log at every run.
std::mutex g_refusedMutex;
std::set<std::string> g_refusedPaths;
// Timer of the status line's return to its default text after a success.
constexpr uint32_t kStatusTimerId = 0x5110;
const int g_statusTimerOwner = 0;

void PostStatus(IDocumentWindows* windows, const std::string& text, bool thenDefault) {
  if (windows == nullptr) return;
  ui::PostToUiThread([windows, text, thenDefault] {
    windows->SetStatusText(text);
    if (thenDefault)
      ui::SetOneShotTimer(&g_statusTimerOwner, kStatusTimerId, 2000,
                          [windows] { windows->SetStatusText({}); });
  });
}

}  // namespace

void SetBackgroundPublishQueue(IBackgroundPublishQueue* queue) {
  std::lock_guard lock(g_queueMutex);
  g_pPublishQueue = queue;
}

bool EnableBackgroundExportPath(const std::string& path) {
  if (path.empty()) return false;
  if (IsBackgroundExportPathEnabled(path)) return true;
  {
    std::lock_guard lock(g_refusedMutex);
    g_refusedPaths.erase(path);
  }
  // One key per path: "Path1", "Path2"... in the order they were confirmed.
  for (int32_t n = 1;; ++n) {
    const std::string key = "Path" + std::to_string(n);
    if (GetSettingString(kEnabledPathsSection, key, "").empty())
      return WriteSettingString(kEnabledPathsSection, key, path);
  }
}

bool IsBackgroundExportPathEnabled(const std::string& path) {
  if (path.empty()) return false;
  if (GetSettingString(kBackgroundExportSection, kEnabledPathKey, "") == path) return true;
  for (int32_t n = 1;; ++n) {
    const std::string value =
        GetSettingString(kEnabledPathsSection, "Path" + std::to_string(n), "");
    if (value.empty()) return false;
    if (value == path) return true;
  }
}

std::string GetBackgroundExportTarget(const std::string& stored) {
  const bool driveLetter = stored.size() >= 3 && std::isalpha(static_cast<unsigned char>(stored[0])) &&
                           stored[1] == ':' && (stored[2] == '\\' || stored[2] == '/');
  if (!driveLetter) return platform::NormalizeSeparators(stored);
  const std::string data = GetDataFolder();
  if (data.empty()) return {};
  const size_t slash = stored.find_last_of("\\/");
  return data + "/Exports/" + stored.substr(slash + 1);
}

BackgroundExportFiles GetBackgroundExportFiles(const std::string& target) {
  std::string extension = GetFileExtension(target);
  MakeUpper(extension);
  const std::string base = RemoveFileExtension(target);
  if (extension == "ZIP") return {base + ".zip", base + ".txt"};
  if (extension == "GZ") return {base + ".gz", base + ".txt"};
  return {target, {}};
}

void CRimboDoc::ExportInBackground() {
  const auto started = std::chrono::steady_clock::now();
  std::string path;
  uint32_t content = 0;
  {
    CDocLocker lock("SilentExportText");
    if (m_courses.empty()) return;
    path = m_strBgExportPath;
    content = static_cast<uint32_t>(m_nBgExportContent);
  }
  // A path that came with a competition file from another computer is not written to until
  // it was confirmed here: opening a file never writes or deletes outside the chosen folders.
  if (!IsBackgroundExportPathEnabled(path)) {
    const std::string line = LogMessage(
        0x102, "Background export to %s is not enabled on this computer",
        "L'export en tâche de fond vers %s n'est pas activé sur cet ordinateur", path.c_str());
    bool first = false;
    {
      std::lock_guard lock(g_refusedMutex);
      first = g_refusedPaths.insert(path).second;
    }
    if (first) PostStatus(m_pWindows, line, false);
    return;
  }
  const std::string target = GetBackgroundExportTarget(path);
  // The data folder's exports are the program's own: made when missing.
  if (target.empty() || (target != platform::NormalizeSeparators(path) &&
                         !MakeDirectoryTree(GetFolderPart(target)))) {
    const std::string line =
        LogMessage(0x102, "Background export to %s: no data folder to write it to",
                   "Export en tâche de fond vers %s : aucun dossier de données où l'écrire",
                   path.c_str());
    PostStatus(m_pWindows, line, false);
    PlayWaveResource(228);
    return;
  }
  std::string extension = GetFileExtension(target);
  MakeUpper(extension);
  const bool zip = extension == "ZIP";
  const bool gz = extension == "GZ";
  const auto [published, written] = GetBackgroundExportFiles(target);

  std::string error;
  bool ok = false;
  // The published file is replaced only by a complete one: each writer makes its file beside
  // the target under a temporary name and renames it over the target in one step, keeping the
  // target's permissions. The text of an archive is written first, then packed.
  const std::string contentFile = zip || gz ? written : published;
  // Each export holds the competition lock only while it copies what it writes: the
  // detections that arrive meanwhile wait for the copy, never for the writing.
  if (GetSettingBool(kBackgroundExportSection, "BExportBgRelayLaps", false)) {
    const int32_t teams = ExportRelayLaps(contentFile, false);
    ok = teams > 0;
    if (teams == 0) error = "No relay team to write to " + contentFile + "\n";
    if (teams < 0) error = "Cannot write " + contentFile + "\n";
  } else {
    // The only race, else all of them.
    CCourse* race = nullptr;
    {
      CDocLocker lock(zip || gz ? "SilentExportZip" : "SilentExportText");
      if (m_courses.size() == 1) race = m_courses.front().get();
    }
    ok = ExportAsText(contentFile, race, content, 0x111, error) == 1;
  }
  const bool textWritten = ok && (zip || gz);
  if (ok && zip && zpZipFile(written, published) != 0) {
    ok = false;
    error = "Cannot zip from [" + written + "] to [" + published + "]\n";
  }
  if (ok && gz && GzipFile(written, published) != 0) {
    ok = false;
    error = "Cannot gzip from [" + written + "] to [" + published + "]\n";
  }
  // The text written for an archive that could not be made goes too.
  if (!ok && textWritten) static_cast<void>(platform::RemoveFile(written));
  if (ok && (zip || gz) && platform::FileExists(written) && !platform::RemoveFile(written)) {
    // The archive is published; the text file beside it stays until the next run.
    LogMessage(0x102, "Cannot remove %s", "Impossible de supprimer %s", written.c_str());
  }

  // What keeps the published file from its servers is told on the status line and in the log:
  // a worker shows no box.
  std::string ftpTrouble;
  if (ok && GetSettingBool(kBackgroundExportSection, "ExportBg.BFtpExport", false)) {
    const std::string list =
        GetSettingString(kBackgroundExportSection, "ExportBg.FtpServersList", "");
    std::lock_guard lock(g_queueMutex);
    if (list.empty()) {
      ftpTrouble = g_bLangFR ? "Aucun serveur FTP n'est défini" : "No FTP server selected...";
    } else if (g_pPublishQueue != nullptr) {
      const std::vector<std::string> servers = g_pPublishQueue->LoadServerLabels();
      if (servers.empty()) ftpTrouble = "No FTP server defined...";
      std::vector<std::string> labels;
      SplitString(list, "\\", labels);
      for (const std::string& label : labels) {
        bool known = false;
        for (const std::string& server : servers) known = known || server == label;
        if (known && !g_pPublishQueue->QueueJob({label, published, GetFileNamePart(published)}))
          ftpTrouble =
              (g_bLangFR ? "Fichier non envoyé au serveur FTP " : "File not sent to FTP server ") +
              label;
      }
    }
  }

  IDocumentWindows* windows = m_pWindows;
  if (ok) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char text[64];
    std::snprintf(text, sizeof text, "Export Ok. %.3f sec.", seconds);
    LogMessage(0x100, "Export as text done: %s", "Export au format texte terminé : %s", text);
    PostStatus(windows, text, ftpTrouble.empty());
    if (!ftpTrouble.empty()) {
      LogMessage(0x102, "Background export: %s", "Export en tâche de fond : %s", ftpTrouble.c_str());
      PostStatus(windows, ftpTrouble, false);
    }
    if (g_bExportBgSoundActive) PlayWaveResource(274);
  } else {
    LogMessage(0x102, "Export as text done. Error: %s", "Export au format texte terminé. Erreur : %s",
               error.c_str());
    PostStatus(windows, error, false);
    PlayWaveResource(228);
  }
}
