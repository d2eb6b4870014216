#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/button_st.h"
#include "controls/theme_helper.h"
#include "model/category_table.h"
#include "ui/dialog.h"

/// Longest category name the editor accepts.
inline constexpr int kMaxCategoryNameLength = 64;

/// The longest category abbreviation from its text in the string table (read as "%d"): 5 when
/// the text is no number or below 1 (no abbreviation could be typed), at most 9.
int32_t ReadCategoryAbbreviationWidth(const std::string& text);

/// Outcome of the check of one category's typed fields: the refusal's string and the control
/// it points at (0 when accepted), its text, and the years read (0 = open).
struct CategoryFieldsCheck {
  int32_t stringId = 0;
  int32_t controlId = 0;
  std::string message;
  uint16_t yearFrom = 0;
  uint16_t yearTo = 0;
  bool Accepted() const { return stringId == 0; }
};

/// Checks a category's name, abbreviation and the two birth-year texts. A year below 100 is
/// of the 1900s; an empty year is open; a year that begins with no number, or that lies
/// outside 1 to 9999, is refused.
CategoryFieldsCheck CheckCategoryFields(std::string_view name, std::string_view abbreviation,
                                        std::string_view firstYear, std::string_view lastYear,
                                        int maxAbbreviation);

/// True when the birth-year ranges of the categories of one sex leave no birth year in two
/// categories and at most one category is open at its start, one at its end.
bool CheckCategoryOverlaps(const CCategoryTable& table, uint16_t sex);

/// The line of category `index` in the editor's list: its years, its name and, after a tab,
/// the category it is ranked with.
std::string FormatCategoryLine(const CCategoryTable& table, uint16_t sex, int index, bool french);

/// The federation's categories for a date ("YYYYMMDD"; empty or unreadable: today): file
/// "Categories.dat" of the custom folder, else of the program folder, else the built-in ones.
void LoadCategoriesForDate(CCategoryTable& table, const std::string& date);

/// The group of controls that edits a categories table, shared by the competition parameters
/// and the race categories dialogs. It works on its own working table; the host decides on OK
/// what becomes of it.
class CCategoryEditor {
 public:
  static constexpr int32_t IDC_SEX = 1314;
  static constexpr int32_t IDC_LIST = 177;
  static constexpr int32_t IDC_MOVE_UP = 1503;
  static constexpr int32_t IDC_MOVE_DOWN = 1504;
  static constexpr int32_t IDC_NAME = 174;
  static constexpr int32_t IDC_ABBREV_LABEL = 1506;
  static constexpr int32_t IDC_ABBREVIATION = 175;
  static constexpr int32_t IDC_FIRST_LABEL = 1017;
  static constexpr int32_t IDC_FIRST_YEAR = 1007;
  static constexpr int32_t IDC_LAST_LABEL = 1018;
  static constexpr int32_t IDC_LAST_YEAR = 1008;
  static constexpr int32_t IDC_PODIUM = 1615;
  static constexpr int32_t IDC_SEPARATE = 1315;
  static constexpr int32_t IDC_USE_YEARS = 1015;
  static constexpr int32_t IDC_SHIFT_LABEL = 1657;
  static constexpr int32_t IDC_SHIFT_UP = 1551;
  static constexpr int32_t IDC_SHIFT_DOWN = 1550;
  static constexpr int32_t IDC_CLEAR = 1020;
  static constexpr int32_t IDC_FEDERATION = 1014;

  /// The editor's controls, placed from row `firstRow` and `top` dialog units down.
  static void AppendControls(std::vector<ui::ControlDesc>& controls, int32_t firstRow, int32_t top);

  /// The dialog the editor lives in: the competition's parameters or a race's categories. They
  /// differ in the looks of the picture buttons.
  enum class Host { Competition, Race };

  /// Hooks the editor's handlers into the host; `refDate` ("YYYYMMDD" or empty) is the date the
  /// federation button proposes.
  CCategoryEditor(ui::Dialog& dlg, Host host, std::string refDate);
  /// The federation button's date asked of the host when the button is pressed (the date the
  /// host shows then), instead of the one given at construction.
  void SetRefDateSource(std::function<std::string()> source) { m_refDateSource = std::move(source); }

  CCategoryTable& Table() { return m_table; }
  const CCategoryTable& Table() const { return m_table; }
  bool SeparateBySex() const { return m_bSeparate; }
  int CurrentSex() const { return m_nSex; }
  int CurrentCategory() const { return m_nCurrent; }

  /// Part of the host's opening, once the working table is set.
  void Open(bool separateBySex);
  /// Commits what is typed for the selected category and loads the newly selected line; false
  /// when the typed fields are refused (the previous line stays selected).
  bool OnCategorySelChange();
  /// The typed fields of the selected category checked; a refusal shows its balloon.
  bool CheckFields();
  /// The ranges of the current sex checked; a refusal shows its balloon at the list.
  bool CheckOverlaps();
  /// Closing with OK: commit and check the selected category and the ranges, then copy the
  /// men's categories to the other sexes when not separated by sex. False: the host stays open.
  bool CommitForOK();
  /// The list refilled, no current category, line 0 selected (host's own switches).
  void ReloadList();
  /// Enables or disables every control of the editor (the year ones as the table says).
  void EnableAll(bool enable);

 private:
  void FillList();
  void ReplaceLine(int index);
  void FillPodiumCombo();
  void LoadYearsIntoEdits();
  void EnableYearControls(bool enable);
  void SelectLineAndLoad(int line);
  void OnPodiumCategory();
  void OnMove(bool up);
  void OnShiftYears(bool later);
  void OnUseBirthYears();
  void OnSexChange();
  void OnSeparateBySex();
  void OnClearCategories();
  void OnFederationCategories();

  ui::Dialog& m_dlg;
  Host m_host;
  std::string m_strRefDate;
  std::function<std::string()> m_refDateSource;
  CCategoryTable m_table;
  int m_nSex = 0;
  int m_nCurrent = -1;
  bool m_bSeparate = true;
  CThemeHelperST m_theme;
  std::array<std::unique_ptr<CXPStyleButtonST>, 4> m_buttons;
};
