#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/category_table.h"

class CCourse;
class CRunner;

// One table gives every text of a runner: the columns of the runner list, the keywords of the
// printed lists' columns and the keywords of certificate and report templates. A row serves
// the vocabularies its use bits name, so that a text shared by two of them is computed in one
// place.

/// The vocabularies a row of the runner text table serves.
enum RunnerTextUse : uint32_t {
  kRunnerListColumn = 1,
  kRunnerPrintKeyword = 2,
  kRunnerTemplateKeyword = 4,
};

/// What the runner texts read of the competition.
struct RunnerTextOptions {
  /// The competition's categories; null reads as an empty table.
  const CCategoryTable* m_pCategories = nullptr;
  /// The competition's own nation, left out by the "-OR-EMPTY" keywords.
  std::string m_strNation;
  /// Times in templates and prints without fractions.
  bool m_bWholeSeconds = true;
  /// Team names with "[" region "] " before them.
  bool m_bRegionPrefix = false;
  /// The competition uses detectors.
  bool m_bDetections = false;
  /// No race has detectors but, at most, the classic detector with one passing.
  bool m_bClassicTimingOnly = true;
  /// Names of runners who refused publication are masked (the printed lists' option).
  bool m_bMaskNames = false;
  /// The race whose split definitions give the split keywords; null: the runner's race.
  const CCourse* m_pSplitRace = nullptr;

  /// The current document's settings; those of a new competition when there is none.
  static RunnerTextOptions FromDocument();
  const CCategoryTable& Categories() const;

 private:
  /// The table of a new competition, made when a text asks for categories without one.
  mutable std::optional<CCategoryTable> m_fallbackCategories;
};

/// The text of a keyword of one vocabulary (print or template) for a runner. The key is
/// compared exactly; "#U%d" keywords and the split keywords are included. False for a keyword
/// outside the vocabulary.
bool GetRunnerKeywordText(const CRunner& runner, std::string_view key, RunnerTextUse use,
                          const RunnerTextOptions& options, std::string& text);

/// The (keyword, text) pairs of one printed runner line: every print keyword, "#U1" to "#U25",
/// then "CHRONO_<label>" and "RG_<label>" of each split definition in the rankings.
std::vector<std::pair<std::string, std::string>> GetRunnerPrintTexts(
    const CRunner& runner, const RunnerTextOptions& options);

/// The keywords of one vocabulary (print or template), each spelling once, aliases included, in
/// the table's order; without "#U%d" and the split keywords, which the competition names.
std::vector<std::string> GetRunnerKeywords(RunnerTextUse use);
