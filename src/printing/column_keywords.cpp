/*
 * Computes the keyword texts of a runner and lays them into the cells of a printed row.
 * FormatColumnText drives this: it resets the target to the row's colour, asks MakeRunnerLineInfos
 * for the texts its layout shows and hands them to BuildColumnCells, while a null runner goes
 * there without texts and gives the heading. The other functions settle the layout beforehand,
 * from the competition's stored columns or the defaults.
 */
#include "printing/column_keywords.h"

#include <utility>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "printing/page_model.h"
#include "printing/print_items.h"
#include "services/globals.h"

namespace {

// The stage pairs of a stage-cumulated competition: column name, then text.
void AddCumulationTexts(const CRimboDoc& doc, const CRunner& runner, CLineInfoList& texts) {
  if (doc.GetCumulationCount() <= 0) return;
  std::vector<std::string> fields;
  doc.GetCumulationFields(runner, false, fields);
  // The fields are a flat run of name and text; a trailing name without a text is skipped, so five
  // fields give two pairs.
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    AddLineInfo(texts, std::move(fields[i]), std::move(fields[i + 1]));
  }
}

}  // namespace

RunnerTextOptions MakePrintTextOptions(const CRimboDoc& doc, const CCourse* printRace) {
  RunnerTextOptions options;
  // Only a pointer into the document is kept: the options must not outlive `doc`.
  options.m_pCategories = &doc.GetCategories();
  options.m_strNation = doc.GetNation();
  options.m_bWholeSeconds = doc.IsWholeSeconds();
  options.m_bRegionPrefix = doc.HasRegionPrefix();
  options.m_bDetections = doc.HasDetections();
  options.m_bClassicTimingOnly = doc.IsClassicTimingOnly();
  options.m_bMaskNames = doc.m_bHideNamesRefusingPublication != 0;
  options.m_pSplitRace = printRace;
  return options;
}

CLineInfoList MakeRunnerLineInfos(const CRimboDoc& doc, const CRunner& runner,
                                  const RunnerTextOptions& options,
                                  const CPrintColumnList* layout) {
  CLineInfoList texts;
  if (layout == nullptr) {
    for (auto& [keyword, text] : GetRunnerPrintTexts(runner, options)) {
      AddLineInfo(texts, std::move(keyword), std::move(text));
    }
    AddCumulationTexts(doc, runner, texts);
    return texts;
  }
  CLineInfoList stages;
  bool stagesMade = false;
  for (const CPrintColumnInfo& column : *layout) {
    if (column.m_bSeparator != 0) continue;
    std::string keyword = NormalizeColumnKeyword(column.m_strKeyword);
    // A keyword shown by two columns is computed once.
    if (FindLineInfo(texts, keyword) != nullptr) continue;
    std::string text;
    if (GetRunnerKeywordText(runner, keyword, kRunnerPrintKeyword, options, text)) {
      AddLineInfo(texts, std::move(keyword), std::move(text));
      continue;
    }
    // The stage texts wait for the first keyword the runner's vocabulary does not know, and are
    // made at most once per row, even when they turn out empty.
    if (!stagesMade) {
      AddCumulationTexts(doc, runner, stages);
      stagesMade = true;
    }
    if (const std::string* stage = FindLineInfo(stages, keyword)) {
      AddLineInfo(texts, std::move(keyword), *stage);
    }
  }
  return texts;
}

ui::Color PrintLineColor(const CRunner* runner, bool colorPrinting) {
  if (runner == nullptr || !colorPrinting) return 0;
  switch (runner->m_wSex) {
    case 0:
      return kPrintColorMen;
    case 1:
      return kPrintColorWomen;
    default:
      return kPrintColorMixed;
  }
}

void FormatColumnText(const CRimboDoc& doc, const RunnerTextOptions& options,
                      const CRunner* runner, const CPrintColumnList& layout, CPrintLine* line) {
  const ui::Color color = PrintLineColor(runner, g_bColorPrinting);
  if (line != nullptr) {
    line->Reset(color);
  } else {
    GetPageModel().ResetPrintCells(color);
  }
  if (runner == nullptr) {
    BuildColumnCells(layout, nullptr, line);
    return;
  }
  const CLineInfoList texts = MakeRunnerLineInfos(doc, *runner, options, &layout);
  BuildColumnCells(layout, &texts, line);
}

CPrintColumnList GetCompetitionColumnsOr(CRimboDoc& doc, int32_t type, CPrintColumnList defaults) {
  int32_t* custom = nullptr;
  std::string* text = nullptr;
  CPrintColumnList layout;
  // The chosen flag is tested apart from the text, so a stored layout can stay in the document
  // while the defaults are printed.
  if (doc.GetPrintLayoutSlot(type, custom, text) && *custom != 0 &&
      ParsePrintColumns(*text, layout) && !layout.empty()) {
    return layout;
  }
  return defaults;
}

bool IsRelayPrintRace(const CCourse* race) {
  return race != nullptr && race->m_nRaceType == CCourse::kRelay;
}

bool ShowsLicenceColumn(const CRimboDoc& doc, const CCourse* race) {
  return doc.m_bPrintLicenceNumber != 0 && !IsRelayPrintRace(race);
}

int32_t DefaultNameColumnWidth(const CRimboDoc& doc, const CCourse* race, int32_t base) {
  // With a base of 30: 30 when the licence is shown, 35 when it is not, and 40 for a relay, which
  // has no licence column and so gets both additions.
  return base + (ShowsLicenceColumn(doc, race) ? 0 : 5) + (IsRelayPrintRace(race) ? 5 : 0);
}
