#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "printing/page_model.h"

class CCourse;
class CPrintFrame;
class CRimboDoc;
class CRunner;

// The detail lists of one race: a row per runner with its result followed by a time and a rank
// at every point: the split detail (print type 3, a point per split definition in use), the
// stage detail (type 10, a point per stage of a cumulated competition) and the cumulated split
// times (type 8, a point per printed split definition, red where a runner lacks a stage). Their
// rows are built cell by cell, as many columns as the race has points.

/// The red of a cumulated cell where the runner has fewer stages than the most.
inline constexpr ui::Color kMissingStageColor = ui::Rgb(255, 0, 0);

/// What the rows of a detail list read besides the runner.
struct DetailRowContext {
  const CRimboDoc* doc = nullptr;
  const CCourse* race = nullptr;
  bool separateSexes = false;
  bool colorPrinting = true;
  /// Type 8: the most stages counted at each split definition (0 to 74) and the whole race (75).
  std::array<int32_t, 76> maxStages{};
  /// Set to how many points the last row built left out for want of cells.
  int32_t* leftOut = nullptr;
};

/// The heading row (no runner) or a runner's row of the split detail.
std::vector<PrintCell> BuildSplitDetailCells(const DetailRowContext& context,
                                             const CRunner* runner);
/// The same for the stage detail.
std::vector<PrintCell> BuildStageDetailCells(const DetailRowContext& context,
                                             const CRunner* runner);
/// The same for the cumulated split times.
std::vector<PrintCell> BuildCumulatedSplitCells(const DetailRowContext& context,
                                                const CRunner* runner);

/// Installs the three lists' operations into the frame.
void InstallSplitDetailLists(CPrintFrame& frame);
