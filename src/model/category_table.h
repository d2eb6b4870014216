#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// The age categories of a competition (or of one race): for each sex code (0 male, 1 female,
/// 2 mixed) 25 categories with name, abbreviation, birth-year range and the category whose
/// ranking they join, plus the season change date that turns a competition date into the
/// season year the ranges count from.
class CCategoryTable {
 public:
  static constexpr int kSexCount = 3;
  static constexpr int kCategoryCount = 25;
  /// A change date that never comes: the season year is the calendar year.
  static constexpr int32_t kNoSeasonShift = 1301;

  /// Every entry reset, birth years in use, change date from setting "CATEGORY_CHANGE_DATE".
  CCategoryTable();
  CCategoryTable(const CCategoryTable&) = default;
  CCategoryTable& operator=(const CCategoryTable&) = default;

  /// Every entry: no years, name and abbreviation "-", own ranking. Change date and the
  /// birth-years flag stay.
  void Reset();
  /// Reads a categories file for the season of the competition date; false (the table reset)
  /// when the file cannot be opened.
  [[nodiscard]] bool LoadFromFile(std::string_view path, int year, int month, int day);
  /// The built-in categories of the season of the competition date.
  void LoadDefaults(int year, int month, int day);
  void CopyFrom(const CCategoryTable& other) { *this = other; }

  // Accessors of one entry; a sex code above 2 or an index outside 0 to 24 reads as a free
  // entry and is never written.
  std::string GetName(uint16_t sex, int index) const { return At(sex, index).name; }
  std::string GetAbbreviation(uint16_t sex, int index) const { return At(sex, index).abbreviation; }
  void SetName(uint16_t sex, int index, std::string_view text);
  void SetAbbreviation(uint16_t sex, int index, std::string_view text);
  /// First (oldest) birth year; 0 = open.
  uint16_t GetYearFrom(uint16_t sex, int index) const { return At(sex, index).yearFrom; }
  /// Last (youngest) birth year; 0 = open.
  uint16_t GetYearTo(uint16_t sex, int index) const { return At(sex, index).yearTo; }
  void SetYears(uint16_t sex, int index, uint16_t from, uint16_t to);
  /// Index (same sex) of the category whose ranking this one joins; -1 its own.
  int32_t GetRankingCategory(uint16_t sex, int index) const { return At(sex, index).ranking; }
  void SetRankingCategory(uint16_t sex, int index, int32_t value);
  bool UseBirthYears() const { return m_bUseBirthYears != 0; }
  void SetUseBirthYears(bool use) { m_bUseBirthYears = use ? 1 : 0; }
  /// Month x 100 + day from which a date belongs to the next season year.
  int32_t GetChangeDate() const { return m_nChangeDate; }
  void SetChangeDate(int32_t date) { m_nChangeDate = date; }

  /// Swaps a category with the one before it, renumbering the ranking references.
  void MoveUp(uint16_t sex, int index);
  /// Swaps a category with the one after it, renumbering the ranking references.
  void MoveDown(uint16_t sex, int index);
  /// Every non-zero year bound + 1: the same categories one season later.
  void ShiftYearsUp();
  /// Every non-zero year bound - 1.
  void ShiftYearsDown();
  /// Sex 0's entries copied to sexes 1 and 2.
  void CopyFirstSexToOthers();
  /// True when an entry of sex 1 or 2 differs from the sex-0 entry of the same index.
  bool HasSexSpecificCategories() const;

  /// The season year of a date under a change date.
  static int GetSeasonYear(int year, int month, int day, int32_t changeDate);

 private:
  struct Entry {
    std::string name = "-";
    std::string abbreviation = "-";
    uint16_t yearFrom = 0;
    uint16_t yearTo = 0;
    int32_t ranking = -1;
    bool operator==(const Entry&) const = default;
  };

  static bool InRange(uint16_t sex, int index) {
    return sex < kSexCount && index >= 0 && index < kCategoryCount;
  }
  const Entry& At(uint16_t sex, int index) const;
  Entry* Find(uint16_t sex, int index) {
    return InRange(sex, index) ? &m_entries[sex][index] : nullptr;
  }
  void Swap(uint16_t sex, int i, int j);

  int32_t m_nChangeDate = 901;
  int32_t m_bUseBirthYears = 1;
  std::array<std::array<Entry, kCategoryCount>, kSexCount> m_entries;
};
/// Label of a sex code ("M", "F", "X" from the resource strings; "µ" for any other code).
std::string GetSexLabel(uint16_t sex);
/// First character of the label of a sex code.
char GetSexInitial(uint16_t sex);
