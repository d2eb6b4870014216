#pragma once

#include <cstdint>
#include <string>

#include "operations/export_support.h"

class CCategoryTable;
class CCourse;
class CRimboDoc;
class CRunner;

// The classified runners of one race, in ranking order, as texts for results publishers: the
// videotex service (";"-separated lines) and Sport-Info (thirteen quoted fields). Both lines are
// upper-cased without accents.

enum class PublisherText { kVideotex, kSportInfo };

/// The category of both texts: an abbreviation of three characters or more gives its first three
/// followed by the sex letter; a shorter one is written alone.
std::string MakePublisherCategoryCode(const CRunner& runner, const CCategoryTable& categories);
/// One videotex line (no line end): rank;time;last first;category;club. A ";" inside a field
/// would shift the fields and becomes a blank.
std::string MakeVideotexLine(const CRunner& runner, const CCourse& race,
                             const CCategoryTable& categories);
/// One Sport-Info line (no line end); `classified` runners in the race, `sameSexAndCategory` of
/// them with the runner's sex and category. A double quote inside a field would end it early and
/// becomes a blank.
std::string MakeSportInfoLine(const CRunner& runner, const CCourse& race,
                              const CCategoryTable& categories, int32_t classified,
                              int32_t sameSexAndCategory);
/// Under the competition lock: the runners ranked by time, the race's classified runners written
/// in that order to `path` (the race looked up again through `generation`), the standard ranking
/// put back on every way out.
[[nodiscard]] RunnerExportOutcome WritePublisherText(CRimboDoc& doc, PublisherText kind,
                                                     const std::string& path, CCourse* race,
                                                     uint32_t generation);
/// The commands: the race and the file asked with the competition free, the text written, then
/// the outcome told, with the offer to open a written file in the text editor.
void ExportPublisherText(CRimboDoc& doc, PublisherText kind);
