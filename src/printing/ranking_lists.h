#pragma once

#include <string>

#include "model/runner_list.h"
#include "printing/print_columns.h"

class CCourse;
class CPrintFrame;
class CRimboDoc;
class CRunner;
struct MeasuredWidths;

// The general ranking (print type 2) and the ranking by category (print type 4) of one race,
// both ranked on copies of the runners at print time.

/// Installs the two lists' operations into the frame.
void InstallRankingLists(CPrintFrame& frame);

/// The default columns of the general ranking; `separateSexes` ranks each sex apart.
CPrintColumnList GetDefaultColumnsGeneralRanking(const CRimboDoc& doc, const CCourse* printRace,
                                                 const MeasuredWidths& widths,
                                                 bool separateSexes);
/// The default columns of the ranking by category.
CPrintColumnList GetDefaultColumnsCategoryRanking(const CRimboDoc& doc, const CCourse* printRace,
                                                  const MeasuredWidths& widths);
/// The general ranking's columns: the competition's own layout when it has one, else the
/// default ones.
CPrintColumnList GetPrintColumnsGeneralRanking(CRimboDoc& doc, const CCourse* printRace,
                                               const MeasuredWidths& widths, bool separateSexes);
/// The same for the ranking by category.
CPrintColumnList GetPrintColumnsCategoryRanking(CRimboDoc& doc, const CCourse* printRace,
                                                const MeasuredWidths& widths);

/// The competition name, the race with its distance and the competition's date.
std::string MakeRankingRaceTitle(const CRimboDoc& doc, const CCourse* printRace);
/// " - TEMPS CALCULES - <section>" when timed from a detector, then the timed distance; empty
/// for a race without detectors.
std::string MakeTimedSectionTitle(const CCourse* printRace);
/// The texts of a ranking's page header and footer, made at its begin step.
struct RankingPageTexts {
  std::string raceTitle;          ///< MakeRankingRaceTitle
  std::string timedTitle;         ///< MakeTimedSectionTitle
  std::string organisationTitle;  ///< " - ORG: " and the organisation chosen, spaced out
  std::string footer;             ///< the print race's statistics
  bool logo = false;              ///< the timing logo: a race timed by detectors
};
/// The texts for a ranking of `printRace` (null: every race), its statistics counted over
/// `runners` (the competition's list, or the print's copies of it); `organisationFilter` is the
/// organisation chosen, empty when the ranking takes them all.
RankingPageTexts MakeRankingPageTexts(const CRimboDoc& doc, const CRunnerList& runners,
                                      const CCourse* printRace,
                                      const std::string& organisationFilter);
/// "MASCULIN", "FEMININ" or "MIXTE".
std::string GetSexTitle(int32_t sex);
/// Whether a runner of the print race takes part in a ranking print: classified with a valid
/// result, or stopped, disqualified or not started when the competition ranks those.
bool IsSelectedForRanking(const CRimboDoc& doc, const CRunner& runner, const CCourse* race);
/// Ranks the copies of a print as the general ranking does (by category, then by sex and by
/// time, or by time and by sex when the sexes are ranked apart, the last sort giving the order);
/// the copies that carry a ranking mark are left out.
void RankPrintCopies(const CRimboDoc& doc, CRunnerList& copies, const CCourse* printRace,
                     bool separateSexes);
