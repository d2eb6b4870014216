#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPrintFrame;
class CRimboDoc;
class CRunner;

// The runner detections print (print type 11): a sheet per runner with its passings in time
// order, each with its race time, its lap and a mark on the fastest lap, and in relay races the
// bib detected. A runner with more passings than a page holds continues on the next page under
// the same heading.

/// One passing of a sheet.
struct CPrintChronoItem {
  /// Position in time order, from 1.
  int32_t number = 0;
  /// Ends the fastest lap.
  bool best = false;
  std::string detector;
  std::string time;
  std::string lap;
  /// The bib detected (relay races); -1 when not shown.
  int32_t bib = -1;
};

/// The passings of a runner's sheet: those at a detector of its race, by time; the times are
/// race times less the runner's handicap, whole seconds when the competition rounds them.
std::vector<CPrintChronoItem> BuildRunnerDetectionItems(const CRimboDoc& doc,
                                                        const CRunner& runner);

/// The detector every passing was at; empty when they were at several (or there is none).
std::string GetCommonDetector(const std::vector<CPrintChronoItem>& items);

/// Prints the sheet of one runner of the competition (the "Imprimer" of its detections window).
void PrintRunnerDetections(CPrintFrame& frame, const CRunner& runner);

/// Installs the print's operations into the frame.
void InstallRunnerDetectionsPrint(CPrintFrame& frame);
