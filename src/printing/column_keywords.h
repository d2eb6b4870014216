#pragma once

#include "model/runner_texts.h"
#include "printing/print_columns.h"
#include "ui/surface.h"

class CCourse;
class CPrintLine;
class CRimboDoc;
class CRunner;

// The column vocabulary of the printed lists: a runner becomes the text of every keyword
// ("NAME", "RG-GAL", "CHRONO", "#U5", "CHRONO_<km10>" ...), and a printed line gets one cell per
// column of a layout from them.

/// Line colours of the runner rows, by sex, when colour printing is on.
inline constexpr ui::Color kPrintColorMen = ui::Rgb(0, 0, 128);
inline constexpr ui::Color kPrintColorWomen = ui::Rgb(128, 0, 128);
inline constexpr ui::Color kPrintColorMixed = ui::Rgb(0, 128, 0);

/// What the keyword texts of a print read of the competition: its categories, nation, rounding
/// to the second, origin in club names, name masking; `printRace` (null: the runner's own) gives
/// the split keywords.
RunnerTextOptions MakePrintTextOptions(const CRimboDoc& doc, const CCourse* printRace);

/// The texts of a runner line in the vocabulary's order (so that with equal keywords the first
/// wins): every keyword, "#U1" to "#U25", the ranked splits of the print race, then the stage
/// pairs of a stage-cumulated competition. With `layout`, only the keywords its columns show
/// are computed: the printed texts are the same, the row costs less.
CLineInfoList MakeRunnerLineInfos(const CRimboDoc& doc, const CRunner& runner,
                                  const RunnerTextOptions& options,
                                  const CPrintColumnList* layout = nullptr);

/// The colour of a runner row: by the runner's sex when `colorPrinting`, else black; black
/// for the heading row (no runner).
ui::Color PrintLineColor(const CRunner* runner, bool colorPrinting);

/// Fills one printed line along a layout: the column titles without a runner (the heading row,
/// black), else the runner's texts in its colour. Into `line` when given (reset first), else
/// into the page model's line table.
void FormatColumnText(const CRimboDoc& doc, const RunnerTextOptions& options,
                      const CRunner* runner, const CPrintColumnList& layout, CPrintLine* line);

/// The competition's own layout for print `type` when it chose one and it reads, else
/// `defaults`.
CPrintColumnList GetCompetitionColumnsOr(CRimboDoc& doc, int32_t type, CPrintColumnList defaults);

/// Whether `race` is a relay race (its rows are teams).
bool IsRelayPrintRace(const CCourse* race);
/// Whether the default layouts show the licence number: asked for, and never for a relay.
bool ShowsLicenceColumn(const CRimboDoc& doc, const CCourse* race);
/// The default name column: `base` wide, widened where the licence is not shown and for relays.
int32_t DefaultNameColumnWidth(const CRimboDoc& doc, const CCourse* race, int32_t base);
