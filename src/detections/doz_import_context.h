#pragma once

#include <cstdint>
#include <string>

/// How one detection push or one detection-file import reports, and what it counted.
class CDozImportContext {
 public:
  /// Nonzero: never show a message box.
  int32_t m_bQuiet = 1;
  /// Nonzero for a detection that arrives alone (detection link, dialogs): lines go to the log
  /// window and texts to the status bar; zero for a file import (lines go to the import log).
  int32_t m_bDirect = 0;
  /// The last change of the imported file (seconds since 1970): the moment its passings' times
  /// of day are read from, as a live detection's are from now. 0 for a live detection, or a
  /// file whose time is not known.
  int64_t m_nFileModified = 0;
  int32_t m_nProcessed = 0;
  int32_t m_nDiscarded = 0;
  int32_t m_nNewTimes = 0;
  int32_t m_nCorrectedTimes = 0;
  int32_t m_nUnchangedTimes = 0;
  int32_t m_nRunnersAdded = 0;
  int32_t m_nRacesStarted = 0;
  int32_t m_nRunnersStarted = 0;
  /// Registered runners moved to the race that has the detector of their passing.
  int32_t m_nRaceChanges = 0;
  /// Put in front of every status-bar text.
  std::string m_strStatusPrefix;
};
