/*
 * Builds and edits a table of age categories, held per sex and index, from a reference file or
 * from built-in rows. Both loaders first turn the competition date and a change date into a season
 * year, then work out birth-year bounds from it: the file loader for negative bounds, the built-in
 * one for its whole list. Setters and getters go through a range check, so a bad sex or index is
 * harmless there, while the move functions check before they swap. Sex 0 is the model: the other
 * sexes can be filled from it or compared with it. The sex labels at the end are independent of
 * the table.
 */
#include "model/category_table.h"

#include <cctype>
#include <utility>
#include <vector>

#include "model/line_scanner.h"
#include "model/reference_lists.h"
#include "platform/clock.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"

namespace {

constexpr size_t kMaxCategoryText = 259;

int32_t ReadChangeDateSetting() { return GetSettingInt("Settings", "CATEGORY_CHANGE_DATE", 901); }

// Only the very first character counts, so a marker after leading blanks does not make a comment.
// An empty line is not a comment either; it drops out later because it fits neither line form.
bool IsCommentLine(const std::string& line) {
  return !line.empty() && (line[0] == ';' || line[0] == '#');
}

// Change date named by a keyword line; 0 when the line names none.
int32_t ReadChangeDateLine(const std::string& line) {
  std::vector<std::string> keywords;
  SplitString("ChangeDate\\NewYear\\DateChange\\Changement", "\\", keywords);
  for (const std::string& keyword : keywords) {
    // The keyword must open the line, but the number may stand anywhere after it: reading starts
    // at the first digit, so "ChangeDate = 901" gives 901.
    if (!StartsWithNoCase(line, keyword)) continue;
    const size_t digit = line.find_first_of("0123456789");
    if (digit == std::string::npos) continue;
    CLineScanner scan(std::string_view(line).substr(digit));
    int32_t date = 0;
    // A change date of 101 would put each date from 1 January on into the next year, so it is
    // turned into the value no date reaches (the highest is 1231). A zero is passed over because 0
    // means "none" to the caller.
    if (scan.ReadInt(date) && date != 0) return date == 101 ? CCategoryTable::kNoSeasonShift : date;
  }
  return 0;
}

// The years are signed and wider than in the table because a file may give them as negative
// offsets from the season year.
struct CategoryLine {
  int32_t number = 0;
  int32_t sex = 0;
  std::string name;
  std::string abbreviation;
  int32_t yearFrom = 0;
  int32_t yearTo = 0;
};

// "%d\t%d\t%[^\t]\t%[^\t]\t%d\t%d": the tabs stand for any white space, names may hold blanks.
bool ScanTabForm(std::string_view text, CategoryLine& out) {
  CLineScanner scan(text);
  if (!scan.ReadInt(out.number)) return false;
  scan.SkipWhiteSpace();
  if (!scan.ReadInt(out.sex)) return false;
  scan.SkipWhiteSpace();
  if (!scan.ReadUntil("\t", out.name, kMaxCategoryText)) return false;
  scan.SkipWhiteSpace();
  if (!scan.ReadUntil("\t", out.abbreviation, kMaxCategoryText)) return false;
  scan.SkipWhiteSpace();
  return scan.ReadInt(out.yearFrom) && scan.ReadInt(out.yearTo);
}

// "%d %d %s %s %d %d": names without blanks.
bool ScanBlankForm(std::string_view text, CategoryLine& out) {
  CLineScanner scan(text);
  return scan.ReadInt(out.number) && scan.ReadInt(out.sex) &&
         scan.ReadWord(out.name, kMaxCategoryText) &&
         scan.ReadWord(out.abbreviation, kMaxCategoryText) && scan.ReadInt(out.yearFrom) &&
         scan.ReadInt(out.yearTo);
}

}  // namespace

// The setting is read before Reset, which leaves the change date alone. Either loader replaces it
// again.
CCategoryTable::CCategoryTable() : m_nChangeDate(ReadChangeDateSetting()) { Reset(); }

void CCategoryTable::Reset() {
  for (auto& sex : m_entries)
    for (Entry& entry : sex) entry = Entry();
}

// The shared free entry lets callers take a reference without a null check; its fields are the
// defaults of Entry: "-" texts, zero years and ranking -1.
const CCategoryTable::Entry& CCategoryTable::At(uint16_t sex, int index) const {
  static const Entry kFree;
  return InRange(sex, index) ? m_entries[sex][index] : kFree;
}

void CCategoryTable::SetName(uint16_t sex, int index, std::string_view text) {
  if (Entry* entry = Find(sex, index)) entry->name = text;
}

void CCategoryTable::SetAbbreviation(uint16_t sex, int index, std::string_view text) {
  if (Entry* entry = Find(sex, index)) entry->abbreviation = text;
}

void CCategoryTable::SetYears(uint16_t sex, int index, uint16_t from, uint16_t to) {
  if (Entry* entry = Find(sex, index)) {
    entry->yearFrom = from;
    entry->yearTo = to;
  }
}

void CCategoryTable::SetRankingCategory(uint16_t sex, int index, int32_t value) {
  if (Entry* entry = Find(sex, index)) entry->ranking = value;
}

// With change date 901, 31 August 2025 gives 831 and stays in 2025, while 1 September gives 901
// and counts as 2026. The change date itself already belongs to the new season.
int CCategoryTable::GetSeasonYear(int year, int month, int day, int32_t changeDate) {
  return month * 100 + day >= changeDate ? year + 1 : year;
}

bool CCategoryTable::LoadFromFile(std::string_view path, int year, int month, int day) {
  Reset();
  std::vector<std::string> lines;
  if (!ReadReferenceFileLines(path, lines)) return false;

  // Without a change-date line the season is the calendar year, whatever the setting says.
  m_nChangeDate = kNoSeasonShift;
  // A separate first pass, since the change date may stand below category lines whose negative
  // years depend on it. The first line that names a date wins.
  for (const std::string& line : lines) {
    if (IsCommentLine(line)) continue;
    if (const int32_t date = ReadChangeDateLine(line)) {
      m_nChangeDate = date;
      break;
    }
  }

  const int season = GetSeasonYear(year, month, day, m_nChangeDate);
  const int thisYear = platform::LocalNow().year;
  int taken[kSexCount] = {0, 0, 0};
  for (const std::string& line : lines) {
    if (IsCommentLine(line)) continue;
    CategoryLine c;
    // The tab form goes first because it alone accepts names with blanks, such as "Master 1".
    if (!ScanTabForm(line, c)) {
      // A failed scan may have filled some fields already, so the second form starts from a fresh
      // record.
      c = CategoryLine();
      if (!ScanBlankForm(line, c)) continue;
    }
    if (c.number < 1 || c.number > kCategoryCount || c.sex < 0 || c.sex >= kSexCount) continue;
    // Negative years count back from the season: -9 in season 2026 becomes 2017. This must come
    // before the range check, which would reject them.
    if (c.yearFrom < 0) c.yearFrom += season;
    if (c.yearTo < 0) c.yearTo += season;
    // The upper limit is the clock's current year, not the competition's. Zero passes as an open
    // bound, and what remains fits the 16-bit fields.
    auto outside = [thisYear](int32_t y) { return y != 0 && (y < 1900 || y > thisYear); };
    if (outside(c.yearFrom) || outside(c.yearTo)) continue;
    if (c.yearFrom != 0 && c.yearTo != 0 && c.yearTo < c.yearFrom) continue;
    // One open side is allowed, but a line open on both sides is dropped.
    if (c.yearFrom == 0 && c.yearTo == 0) continue;

    // File numbers start at 1, table indexes at 0. A repeated number overwrites the earlier line.
    Entry& entry = m_entries[c.sex][c.number - 1];
    TrimBlanks(c.name);
    TrimBlanks(c.abbreviation);
    entry.name = c.name;
    entry.abbreviation = c.abbreviation;
    entry.yearFrom = static_cast<uint16_t>(c.yearFrom);
    entry.yearTo = static_cast<uint16_t>(c.yearTo);
    ++taken[c.sex];
  }

  // A sex without a single accepted line takes over sex 0's categories; one accepted line is
  // enough to prevent it. Rankings need no copy, as Reset has set them all to -1.
  for (int sex = 1; sex < kSexCount; ++sex) {
    if (taken[sex] != 0) continue;
    for (int i = 0; i < kCategoryCount; ++i) {
      Entry& entry = m_entries[sex][i];
      const Entry& first = m_entries[0][i];
      entry.name = first.name;
      entry.abbreviation = first.abbreviation;
      entry.yearFrom = first.yearFrom;
      entry.yearTo = first.yearTo;
    }
  }
  return true;
}

void CCategoryTable::LoadDefaults(int year, int month, int day) {
  m_nChangeDate = ReadChangeDateSetting();
  const int y = GetSeasonYear(year, month, day, m_nChangeDate);

  struct Row {
    std::string name;
    std::string abbreviation;
    int from;  // 0 = open
    int to;
  };
  // Bounds are the season year minus an age: for 2026, "Cadet" covers births from 2009 to 2010.
  // Neighbouring rows must meet without gap or overlap.
  std::vector<Row> rows = {
      {"Ec.Athlé", "EA", y - 9, y - 7},   {"Poussin", "PO", y - 11, y - 10},
      {"Benjamin", "BE", y - 13, y - 12}, {"Minime", "MI", y - 15, y - 14},
      {"Cadet", "CA", y - 17, y - 16},    {"Junior", "JU", y - 19, y - 18},
      {"Espoir", "ES", y - 22, y - 20},
  };
  // The test uses the season year, so a late 2019 date past the change date already gets the newer
  // set.
  if (y > 2019) {
    // Opens the youngest category towards later births, so younger children fall into it too.
    rows[0].to = 0;
    rows.push_back({"Senior", "SE", y - 34, y - 23});
    for (int k = 0; k <= 9; ++k) {
      // For 2026, k = 0 gives 1987 to 1991 and k = 1 gives 1982 to 1986: five-year steps that
      // follow on from "Senior", which starts at 1992.
      rows.push_back(
          {"Master " + std::to_string(k), "M" + std::to_string(k), y - 39 - 5 * k, y - 35 - 5 * k});
    }
    rows.push_back({"Master 10", "M10", 0, y - 85});
  } else {
    rows.push_back({"Senior", "SE", y - 39, y - 23});
    for (int k = 1; k <= 4; ++k) {
      // Ten-year steps here: for 2019, k = 1 gives 1970 to 1979, just below "Senior" from 1980.
      rows.push_back({"Master " + std::to_string(k), "V" + std::to_string(k), y - 39 - 10 * k,
                      y - 30 - 10 * k});
    }
    rows.push_back({"Master 5", "V5", 0, y - 80});
  }

  for (int sex = 0; sex < kSexCount; ++sex) {
    for (int i = 0; i < kCategoryCount; ++i) {
      Entry& entry = m_entries[sex][i];
      const bool listed = i < static_cast<int>(rows.size());
      entry.name = listed ? rows[i].name : "-";
      entry.abbreviation = listed ? rows[i].abbreviation : "-";
      entry.ranking = -1;
    }
  }
  // The 2020 set leaves its last category without a name.
  if (y > 2019) m_entries[0][kCategoryCount - 1].name.clear();
  for (int sex = 1; sex < kSexCount; ++sex)
    m_entries[sex][kCategoryCount - 1].name = m_entries[0][kCategoryCount - 1].name;

  for (size_t i = 0; i < rows.size(); ++i) {
    m_entries[0][i].yearFrom = static_cast<uint16_t>(rows[i].from);
    m_entries[0][i].yearTo = static_cast<uint16_t>(rows[i].to);
  }
  for (int sex = 1; sex < kSexCount; ++sex) {
    for (int i = 0; i < kCategoryCount; ++i) {
      m_entries[sex][i].yearFrom = m_entries[0][i].yearFrom;
      m_entries[sex][i].yearTo = m_entries[0][i].yearTo;
    }
  }
}

// Does no range check; callers must pass valid indexes. Whole entries change place, their own
// ranking included.
void CCategoryTable::Swap(uint16_t sex, int i, int j) {
  std::swap(m_entries[sex][i], m_entries[sex][j]);
  // Whoever joined the ranking of one of the two now joins it at its new place.
  constexpr int32_t kMark = 9999;
  // Three passes through a mark outside the index range keep the two groups apart. Swapping 3 and
  // 2 turns 3 into 9999, 2 into 3, then 9999 into 2; without the mark, the second pass would merge
  // both groups.
  for (Entry& entry : m_entries[sex])
    if (entry.ranking == i) entry.ranking = kMark;
  for (Entry& entry : m_entries[sex])
    if (entry.ranking == j) entry.ranking = i;
  for (Entry& entry : m_entries[sex])
    if (entry.ranking == kMark) entry.ranking = j;
}

void CCategoryTable::MoveUp(uint16_t sex, int index) {
  if (InRange(sex, index) && index > 0) Swap(sex, index, index - 1);
}

void CCategoryTable::MoveDown(uint16_t sex, int index) {
  if (InRange(sex, index) && index < kCategoryCount - 1) Swap(sex, index, index + 1);
}

void CCategoryTable::ShiftYearsUp() {
  for (auto& sex : m_entries) {
    for (Entry& entry : sex) {
      // Zero means open and has to stay zero, or an open bound would become the year 1.
      if (entry.yearFrom != 0) ++entry.yearFrom;
      if (entry.yearTo != 0) ++entry.yearTo;
    }
  }
}

void CCategoryTable::ShiftYearsDown() {
  for (auto& sex : m_entries) {
    for (Entry& entry : sex) {
      if (entry.yearFrom != 0) --entry.yearFrom;
      if (entry.yearTo != 0) --entry.yearTo;
    }
  }
}

void CCategoryTable::CopyFirstSexToOthers() {
  // Copies complete entries, rankings included, and overwrites whatever the other sexes held.
  for (int sex = 1; sex < kSexCount; ++sex) m_entries[sex] = m_entries[0];
}

bool CCategoryTable::HasSexSpecificCategories() const {
  for (int sex = 1; sex < kSexCount; ++sex)
    if (m_entries[sex] != m_entries[0]) return true;
  return false;
}

std::string GetSexLabel(uint16_t sex) {
  // Read once, on the first request; only read afterwards, from any thread.
  static const std::array<std::string, 3> kLabels = [] {
    std::array<std::string, 3> labels = {LoadResString(32347, "M"), LoadResString(32348, "F"),
                                         LoadResString(32349, "X")};
    const char* const kBuiltIn[] = {"M", "F", "X"};
    // No label may stay empty, because GetSexInitial takes the first character without checking.
    for (size_t i = 0; i < labels.size(); ++i)
      if (labels[i].empty()) labels[i] = kBuiltIn[i];
    return labels;
  }();
  return sex < kLabels.size() ? kLabels[sex] : std::string("µ");
}

char GetSexInitial(uint16_t sex) { return GetSexLabel(sex)[0]; }
