#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/list_control.h"

class CCourse;
class CRimboDoc;

/// "Sélection de course": one race, one race or every race, or several races among those the
/// caller gives. The races are the caller's; the dialog changes none of them.
class CDlgSelectCourse : public ui::Dialog, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 109;
  /// The list of single choice, and the one of multiple choice at the same place.
  static constexpr int32_t IDC_LIST = 113;
  static constexpr int32_t IDC_LIST_MULTI = 114;

  CDlgSelectCourse();

  /// Races offered, in their order (null: none).
  const std::vector<CCourse*>* m_pRaces = nullptr;
  /// Single choice. In: the race shown chosen; out after OK: the race chosen, null for none
  /// or "<Toutes les courses>".
  CCourse* m_pChosen = nullptr;
  /// Multiple choice. In: the races shown chosen (the dialog empties the list as it reads
  /// them); out after OK: the races chosen, top to bottom.
  std::vector<CCourse*> m_selected;
  /// A first line "<Toutes les courses>" that stands for every race.
  bool m_bAllRacesEntry = false;
  /// One race (true) or several.
  bool m_bSingleChoice = true;

  /// The text of the all-races line: "<" + string 32901 + ">".
  static std::string AllRacesText();
  /// Where the next chooser of the run opens (tests start from a fresh run).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string GetCellText(int32_t row, int32_t subItem) const override;

  /// The race of each line, null for the all-races line.
  std::vector<CCourse*> m_lineRaces;
  std::vector<std::string> m_lineTexts;
};

/// "Sélection de course" with an organisation: one race (or every race) and the name of an
/// organisation of the competition, chosen in the list or typed.
class CDlgSelectCourseMarker : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 285;
  static constexpr int32_t IDC_LIST = 113;
  static constexpr int32_t IDC_ORGANISATION = 1371;

  CDlgSelectCourseMarker();
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }

  /// Out after OK: the text of the organisation box.
  std::string m_strOrganisation;
  const std::vector<CCourse*>* m_pRaces = nullptr;
  /// In: the race shown chosen; out after OK: the race chosen, null for none or every race.
  CCourse* m_pChosen = nullptr;
  bool m_bAllRacesEntry = false;

  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  CRimboDoc* m_pDoc = nullptr;
  std::vector<CCourse*> m_lineRaces;
};

/// Fills a single-choice race list: the all-races line ("<Toutes les courses>") first when
/// asked, then one line per race; line 0 chosen, then the line of `chosen` when it is listed.
/// `lineRaces` gets the race of each line, null for the all-races line.
void FillSingleRaceList(ui::Dialog& dlg, int32_t id, const std::vector<CCourse*>& races,
                        bool allRaces, CCourse* chosen, std::vector<CCourse*>& lineRaces);
/// The race of a line so filled; null for none or the all-races line.
CCourse* RaceOfListLine(const std::vector<CCourse*>& lineRaces, int32_t line);
