#pragma once

#include <cstdint>
#include <string>

#include "model/course.h"
#include "ui/dialog.h"

class CRimboDoc;

/// "Course": a race's name, distance, planned start, excluded bibs, bib offset, detection flags
/// and kind, and through further dialogs its relay and backyard values, qualifying times,
/// detectors, split definitions and own categories. Everything is edited on a working copy of
/// the race; the caller writes it back with SaveToCourse after OK, so Cancel leaves the race as
/// it was whatever the further dialogs did.
class CDlgCourse : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 102;
  static constexpr int32_t IDC_NAME = 113;
  static constexpr int32_t IDC_DISTANCE = 140;
  static constexpr int32_t IDC_PLANNED_START = 1713;
  static constexpr int32_t IDC_EXCLUDED_BIBS = 1320;
  static constexpr int32_t IDC_BIB_OFFSET_LABEL = 1630;
  static constexpr int32_t IDC_BIB_OFFSET = 1629;
  static constexpr int32_t IDC_MIN_DELTA_LABEL = 1493;
  static constexpr int32_t IDC_MIN_DELTA = 1260;
  static constexpr int32_t IDC_IGNORE_DETECTIONS = 1512;
  static constexpr int32_t IDC_NO_RUNNER_CREATION = 1513;
  static constexpr int32_t IDC_INDIVIDUAL = 1436;
  static constexpr int32_t IDC_RELAY = 1437;
  static constexpr int32_t IDC_RELAY_PARAMS = 1438;
  static constexpr int32_t IDC_BACKYARD = 1439;
  static constexpr int32_t IDC_BACKYARD_PARAMS = 1440;
  static constexpr int32_t IDC_QUALIFYING = 1162;
  static constexpr int32_t IDC_CATEGORIES = 1352;
  static constexpr int32_t IDC_DETECTORS = 1185;
  static constexpr int32_t IDC_SPLIT_TIMES = 1303;

  CDlgCourse();
  ~CDlgCourse() override;

  /// Copies everything the dialog edits from the race: its detectors in use only, the split
  /// definitions, a copy of its own categories, and the competition's minimum delta between two
  /// detections of a runner. The race is kept for the detectors dialog, which may set its start.
  void LoadFromCourse(CCourse& race);
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  /// Writes the working copy into the race (and the minimum delta into the competition). The
  /// race start and the timed section are not the dialog's: they stay as the race has them.
  virtual void SaveToCourse(CCourse& race) const;
  /// Whether the detectors dialog changed the detectors.
  bool AreDetectorsModified() const { return m_bDetectorsModified; }

  /// The working copy, as the controls left it at the last OK or further dialog.
  const CCourse& Working() const { return m_work; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void SelectKind(int32_t kind);
  void ReadFields();
  /// A refused field: the balloon at the control, which gets the focus with its text selected.
  void Refuse(int32_t controlId, int stringId);
  void RefuseText(int32_t controlId, const std::string& text);
  void OnRelayParams();
  void OnBackyardParams();
  void OnQualifyingTimes();
  void OnSplitTimes();
  void OnCategories();
  void OnDetectors();
  bool IsRaceStartedWithPassings() const;
  const CCategoryTable& CompetitionCategories() const;

  CRimboDoc* m_pDoc = nullptr;
  CCourse* m_pRace = nullptr;
  /// The working copy of the race.
  CCourse m_work;
  std::string m_strBibOffset = "0";
  double m_dMinDelta = 0.0;
  bool m_bDetectorsModified = false;
};

/// The race dialog on `race`: it loads the race, runs without the competition lock, and after OK
/// writes the race back under the lock, "NewObject" for a race the document does not hold yet,
/// else "EditObject". `detectorsChanged` tells whether the detectors were edited. True on OK.
bool RunRaceDialog(CDlgCourse& dlg, CRimboDoc& doc, CCourse& race, bool& detectorsChanged);

/// The competition date "DD/MM/YYYY" as the categories' reference date "YYYYMMDD"; empty when
/// the text does not hold eight digits.
std::string CategoriesRefDateFromCompetitionDate(const std::string& date);
