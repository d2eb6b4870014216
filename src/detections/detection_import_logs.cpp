/*
 * Purges import log folders by the date text ending each name, not by file timestamps; a failed
 * deletion is logged and the loop goes on.
 */
#include "detections/detection_import_logs.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "services/file_operations.h"
#include "services/logging.h"
#include "services/paths.h"

void DeleteOldDetectionImportLogs(int days) {
  if (days < 1) return;
  // Widened to 64 bits first: beyond 24855 days the product overflows a 32-bit int.
  const auto cutOffTime = platform::GetClock().Now() - std::chrono::seconds(int64_t{days} * 86400);
  const platform::LocalTime t = platform::ToLocalTime(cutOffTime);
  char cutOff[32];
  std::snprintf(cutOff, sizeof cutOff, "%04d%02d%02d", t.year, t.month, t.day);

  std::vector<std::string> folders;
  ListSubfolders(GetLogFilesFolder(), folders, "dozImport*");
  for (const std::string& folder : folders) {
    // Zero-padded year, month, day text sorts in date order, so the cutoff day itself is kept; the
    // length test stops the subtraction from wrapping.
    if (folder.size() < 8 || !(folder.substr(folder.size() - 8) < cutOff)) continue;
    if (!DeleteFolderTree(folder, true))
      LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot remove old detection import logs %s",
                 "Impossible de supprimer les anciens logs d'import de détections %s",
                 folder.c_str());
  }
}
