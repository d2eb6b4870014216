#pragma once

#include <cstdint>
#include <string>

class CDozImportContext;
class CRimboDoc;

// The import of one detection file into the open competition: every record through the
// acceptance rules, one recomputation at the end, a summary in the import log.

/// What the last import counted (tests and the caller's status text).
struct DetectionImportSummary {
  int32_t nProcessed = 0;
  int32_t nDiscarded = 0;
  int32_t nNewTimes = 0;
  int32_t nCorrectedTimes = 0;
  int32_t nUnchangedTimes = 0;
  int32_t nStopped = 0;
  int32_t nDisqualified = 0;
  int32_t nRunnersAdded = 0;
  int32_t nRunnersStarted = 0;
  int32_t nRacesStarted = 0;
  /// Runners moved to another race by a passing on a detector only that race has.
  int32_t nRaceChanges = 0;
  /// The summary as one line, as the log and the status bar show it.
  std::string strOneLine;
};

/// The import of one detection file is the document's `CRimboDoc::ImportDetectionFile`
/// (declared in document/rimbo_doc.h, built in detection_import.cpp).
/// The menu command "Import de détections...": asks for the file (starting in the folder of
/// setting "DozResultsImportDir", written back) and imports it under the competition lock.
void OnImportDozResults(CRimboDoc& doc);
/// The command is enabled when at least one race has detectors.
bool OnUpdateImportDozResults(const CRimboDoc& doc);
/// The counters of the last import that reached its summary.
DetectionImportSummary GetLastDetectionImportSummary();
/// The summary text of the counters, English or French.
std::string FormatDetectionImportSummary(const DetectionImportSummary& summary, bool french);
