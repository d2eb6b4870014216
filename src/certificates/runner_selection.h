#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCourse;
class CRunner;
class CTeam;

// The runners a sheet or certificate print takes: bib ranges typed by the user and the filters
// of the print dialog.

/// One typed range of bibs, both ends included.
struct BibRange {
  int32_t low = 0;
  int32_t high = 0;
  bool operator==(const BibRange&) const = default;
};

/// At most this many ranges are read from one text.
inline constexpr size_t kMaxBibRanges = 1000;

enum class BibRangesResult {
  Ok,
  BadlyFormed,  // a second "-" in one range
  TooMany       // more than kMaxBibRanges ranges
};

/// Reads "12/101-150, 200-210; 253": blanks are skipped, digits make the current number, "-"
/// opens a range, ",", ";", "/" and the end close it; any other character is ignored. A range
/// written high to low is turned round; an empty item is 0-0 and "12-" is 0-12. `ranges` is
/// emptied first.
BibRangesResult ParseBibRanges(std::string_view text, std::vector<BibRange>& ranges);

/// The filter flags of the print dialog's check boxes.
inline constexpr uint32_t kFilterMen = 0x1;
inline constexpr uint32_t kFilterWomen = 0x2;
inline constexpr uint32_t kFilterLicensed = 0x4;
inline constexpr uint32_t kFilterUnlicensed = 0x8;
inline constexpr uint32_t kFilterArrived = 0x10;
inline constexpr uint32_t kFilterNotArrived = 0x20;
inline constexpr uint32_t kFilterDisqualified = 0x80;
inline constexpr uint32_t kFilterStopped = 0x100;
inline constexpr uint32_t kFilterMixed = 0x20000;
inline constexpr uint32_t kFilterSexes = kFilterMen | kFilterWomen | kFilterMixed;
inline constexpr uint32_t kFilterLicences = kFilterLicensed | kFilterUnlicensed;

/// What the print dialog asks of a runner.
struct RunnerFilter {
  uint32_t flags = 0;
  /// Only the bibs of `ranges` (a runner without a bib never matches).
  bool useRanges = false;
  std::vector<BibRange> ranges;
  /// Null: every race.
  const CCourse* race = nullptr;
  /// False: every club; true: the runners of `club` (null: the runners without a club).
  bool oneClub = false;
  const CTeam* club = nullptr;
  /// Non-empty: equal to the runner's organisation (sponsor) name.
  std::string organisation;
  std::string sponsor;
};

/// Whether the runner passes every filter; a runner carrying the ranking mark never does.
bool RunnerMatchesFilter(const CRunner& runner, const RunnerFilter& filter);
/// The matching runners, in the order given.
std::vector<CRunner*> SelectRunners(const std::vector<CRunner*>& runners,
                                    const RunnerFilter& filter);
