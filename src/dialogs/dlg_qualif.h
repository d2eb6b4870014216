#pragma once

#include <array>
#include <string>

#include "model/category_table.h"
#include "model/chrono.h"
#include "ui/dialog.h"

/// "Temps Qualificatifs": one qualifying time for each category and sex of a race. A time
/// typed is checked and kept when the user moves to another category or sex, or on OK.
class CDlgQualif : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 145;
  static constexpr int32_t IDC_SEX = 1013;
  static constexpr int32_t IDC_CATEGORIES = 1163;
  static constexpr int32_t IDC_TIME = 137;

  using Times = std::array<std::array<CChrono, CCategoryTable::kSexCount>, CCategoryTable::kCategoryCount>;

  CDlgQualif();

  /// The categories whose names the list shows.
  void SetCategories(const CCategoryTable* categories) { m_pCategories = categories; }

  /// By category index, then sex (0 male, 1 female, 2 mixed): filled by the caller before
  /// DoModal, read back after OK.
  Times m_times;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillList();
  /// Keeps the time typed for the selected category and sex; false, with a message and the
  /// selections put back, when it is no time.
  bool CommitTime();
  void OnSelchange(bool sexChanged);
  void RestoreSelections();
  std::string TimeText(int32_t category, int32_t sex) const;

  const CCategoryTable* m_pCategories = nullptr;
  /// The time typed; "<none>" until the first selection shows one.
  std::string m_strTime;
  int32_t m_nCategory = 0;
  int32_t m_nSex = 0;
  bool m_bFilling = false;
};

class CCourse;

/// The qualifying times of a race in the dialog, the names from `categories`; they replace the
/// race's after OK only. True on OK.
bool EditQualifyingTimes(const CCategoryTable& categories, CCourse& race);
