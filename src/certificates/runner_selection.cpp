/*
 * Turns the bib ranges a user types into a list and picks the runners that pass a print filter.
 * ParseBibRanges scans the text once, carrying the current number and whether a range is open from
 * one character to the next. SelectRunners puts each runner through RunnerMatchesFilter, which
 * gives up at the first test that fails. Nothing is kept between calls.
 */
#include "certificates/runner_selection.h"

#include <algorithm>
#include <utility>

#include "model/runner.h"
#include "model/team.h"

BibRangesResult ParseBibRanges(std::string_view text, std::vector<BibRange>& ranges) {
  ranges.clear();
  int64_t number = 0;
  bool open = false;
  BibRange range;
  // The end of the text closes the last item as a separator does.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c >= '0' && c <= '9') {
      // A number past any bib stops growing instead of wrapping round.
      number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
      continue;
    }
    if (c == '-') {
      if (open) return BibRangesResult::BadlyFormed;
      range.low = static_cast<int32_t>(number);
      number = 0;
      open = true;
      continue;
    }
    if (c == ',' || c == ';' || c == '/' || c == '\0') {
      // Without a "-" the number is both ends, so "7" gives 7-7. In "200-150" the "-" has stored
      // 200 as low, 150 becomes high, and the pass after the loop turns the pair into 150-200.
      if (!open) range.low = static_cast<int32_t>(number);
      range.high = static_cast<int32_t>(number);
      // Tested before the append: 1000 items are accepted, the 1001st empties the list and fails.
      if (ranges.size() >= kMaxBibRanges) {
        ranges.clear();
        return BibRangesResult::TooMany;
      }
      ranges.push_back(range);
      number = 0;
      open = false;
      range = {};
    }
  }
  for (BibRange& r : ranges)
    if (r.high < r.low) std::swap(r.low, r.high);
  return BibRangesResult::Ok;
}

bool RunnerMatchesFilter(const CRunner& runner, const RunnerFilter& filter) {
  const uint32_t f = filter.flags;
  if (runner.m_bRankingMark != 0) return false;
  if (filter.useRanges) {
    // Bib 0 stands for no bib. An empty item parses as 0-0 and would otherwise match such runners.
    if (runner.m_nBib == 0) return false;
    const bool inside = std::any_of(filter.ranges.begin(), filter.ranges.end(), [&](const BibRange& r) {
      return runner.m_nBib >= r.low && runner.m_nBib <= r.high;
    });
    if (!inside) return false;
  }
  const bool classified = runner.IsClassified();
  // Flags within a group are alternatives, while the status, sex and licence groups must each
  // pass. A group without any flag set therefore rejects everyone.
  const bool status = ((f & kFilterArrived) && classified) ||
                      ((f & kFilterNotArrived) && !classified) ||
                      ((f & kFilterStopped) && runner.m_bStopped != 0) ||
                      ((f & kFilterDisqualified) && runner.m_bDisqualified != 0);
  if (!status) return false;
  const bool sex = ((f & kFilterMen) && runner.m_wSex == 0) ||
                   ((f & kFilterWomen) && runner.m_wSex == 1) ||
                   ((f & kFilterMixed) && runner.m_wSex == 2);
  if (!sex) return false;
  const bool licence = ((f & kFilterLicensed) && !runner.Details().m_strLicense.empty()) ||
                       ((f & kFilterUnlicensed) && runner.Details().m_strLicense.empty());
  if (!licence) return false;
  if (!filter.organisation.empty() && runner.GetMarkerName() != filter.organisation) return false;
  if (!filter.sponsor.empty() && runner.GetSponsorName() != filter.sponsor) return false;
  if (filter.race != nullptr && runner.m_pCourse != filter.race) return false;
  // Compared even when `club` is null, which then selects the runners without a club.
  if (filter.oneClub && runner.m_pTeam != filter.club) return false;
  return true;
}

std::vector<CRunner*> SelectRunners(const std::vector<CRunner*>& runners,
                                    const RunnerFilter& filter) {
  std::vector<CRunner*> chosen;
  for (CRunner* runner : runners)
    if (runner != nullptr && RunnerMatchesFilter(*runner, filter)) chosen.push_back(runner);
  return chosen;
}
