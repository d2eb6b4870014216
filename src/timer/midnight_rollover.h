#pragma once

#include <array>
#include <cstdint>
#include <string>

// Long races run past midnight: the days passed since the day of first use (0 to 3) add 24
// hours each to every time taken. The count is kept in "Settings"/"GDaysToAdd" and checked
// twice a second against the four dates that follow the day of first use.

namespace vantorix {

/// Highest rollover day count.
inline constexpr int32_t kMaxRolloverDays = 3;

class CMidnightRollover {
 public:
  /// Start of the program: the stored count (0 when absent or out of 0 to 3), written back at
  /// once, and the dates set around it. A restart the next day with 0 stored starts a new day
  /// of first use.
  [[nodiscard]] bool Start();
  /// The count chosen in the configuration dialog: stored, and the dates set around it.
  [[nodiscard]] bool SetDaysToAdd(int32_t days);
  /// Today against the dates: the new count, written when it changed.
  int32_t CheckMidnightRollover();
  int32_t GetDaysToAdd() const { return m_nDaysToAdd; }
  /// Date k ("%d%02d%02d") of the four, k days after the day of first use.
  const std::string& GetRolloverDate(int32_t k) const { return m_dates.at(static_cast<size_t>(k)); }
  /// Whether the indicator shows, and its text "+%dh".
  bool IsIndicatorShown() const { return m_nDaysToAdd > 0; }
  std::string GetIndicatorText() const;
  /// The rich text of the indicator's tooltip.
  static std::string GetTooltipText();

 private:
  void SetRolloverDates();

  int32_t m_nDaysToAdd = 0;
  std::array<std::string, kMaxRolloverDays + 1> m_dates;
};

}  // namespace vantorix
