#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/tri_classement.h"

/// Templates of split definitions: "menu text", a tab, then the leg labels joined by "-".

/// The six templates offered when no "interms.txt" is found.
std::vector<std::string> BuiltInSplitTemplates();
/// The templates of "interms.txt" in `customFolder`, else in `programFolder`; the built-in
/// ones when neither holds the file. A file found gives only its own templates: comment lines
/// (";" or "#"), empty lines and lines without a tab are skipped, and so is, with a line in the
/// log, a line longer than 1022 characters.
std::vector<std::string> ReadSplitTemplates(const std::string& customFolder,
                                            const std::string& programFolder);
/// The menu text of a template: what comes before its tab.
std::string SplitTemplateName(std::string_view text);

/// The points of a template's legs: `start` the last start detector, `intermediate` the last
/// intermediate detector, each -1 when the race has none.
struct SplitLegLayout {
  int32_t start = -1;
  int32_t intermediate = -1;
};
SplitLegLayout FindSplitLegLayout(const CDozDetector* detectors, int32_t detectorCount);

/// Lays a template's legs over the definitions: the first from the start point to the first
/// pass at the intermediate detector, then one leg per pass, the last to the finish; each leg
/// labelled and ranked, the definitions beyond the legs "-" and out of the ranking, their
/// points kept.
void ApplySplitTemplate(std::string_view text, const SplitLegLayout& layout,
                        std::array<CTriClassement, CCourse::kSplitCount>& definitions);
