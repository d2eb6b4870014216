#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/tri_classement.h"
#include "ui/dialog.h"

class CRimboDoc;

/// The text of definition `number` (1 to 75) in the list of the split set-up: "03: o->", a tab
/// and the label, then a tab and " (type discipline)" when either federation text is set.
std::string FormatDefinitionLine(int32_t number, const CTriClassement& definition);

/// The definitions of another race, their points moved to this race's detectors by
/// identifier: a detector this race lacks becomes -1 (the race start or the finish).
std::array<CTriClassement, CCourse::kSplitCount> ImportSplitDefinitions(
    const CCourse& other, const CDozDetector* detectors, int32_t detectorCount);

/// "Configuration du classement Temps Intermédiaires": the 75 split definitions of one race,
/// edited on working copies that replace the given array on OK only.
class CDlgSplitTimes : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 199;
  static constexpr int32_t IDC_LIST = 1298;
  static constexpr int32_t IDC_LABEL = 1300;
  static constexpr int32_t IDC_FROM = 1134;
  static constexpr int32_t IDC_FROM_PASS = 1271;
  static constexpr int32_t IDC_FROM_SPIN = 1272;
  static constexpr int32_t IDC_TO = 1135;
  static constexpr int32_t IDC_TO_PASS = 1273;
  static constexpr int32_t IDC_TO_SPIN = 1274;
  static constexpr int32_t IDC_IN_RANKING = 1299;
  static constexpr int32_t IDC_SHOW_RANK = 1316;
  static constexpr int32_t IDC_PENALTIES = 1512;
  static constexpr int32_t IDC_REAL_TIME = 1511;
  static constexpr int32_t IDC_TIME_TYPE = 1604;
  static constexpr int32_t IDC_DISCIPLINE = 1602;
  static constexpr int32_t IDC_RESET = 1465;
  static constexpr int32_t IDC_IMPORT = 1427;
  /// The menu of "Réinitialiser": one command per template from this one on.
  static constexpr int32_t kFirstTemplateCommand = 5000;

  CDlgSplitTimes();

  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  void SetRace(const CCourse* race) { m_pRace = race; }
  void SetArrays(const CDozDetector* detectors, int32_t detectorCount,
                 std::array<CTriClassement, CCourse::kSplitCount>* definitions) {
    m_pDetectors = detectors;
    m_nDetectorCount = detectorCount;
    m_pDefinitions = definitions;
  }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillLists();
  void EnableEditing(bool enable);
  /// The definition of the selected line; null without one.
  CTriClassement* Selected();
  void RewriteSelectedLine();
  void ShowPasses();
  void OnSelchangeDefinition();
  void OnSelchangeStart();
  void OnSelchangeFinish();
  void OnPassChanged(int32_t editId);
  void OnSpinChanged(int32_t spinId, int32_t editId);
  void OnLabelChanged();
  void OnCheckChanged(int32_t id);
  void OnFederationChanged(int32_t id);
  void OnImport();
  void OnReset();
  const CDozDetector* Detector(int32_t index) const;
  void RememberPlace();

  CRimboDoc* m_pDoc = nullptr;
  const CCourse* m_pRace = nullptr;
  const CDozDetector* m_pDetectors = nullptr;
  int32_t m_nDetectorCount = 0;
  std::array<CTriClassement, CCourse::kSplitCount>* m_pDefinitions = nullptr;
  /// The working copies, one per line of the list.
  std::array<CTriClassement, CCourse::kSplitCount> m_work;
  int32_t m_nFromPass = 1;
  int32_t m_nToPass = 1;
  int32_t m_nStartLine = -1;
  int32_t m_nFinishLine = -1;
  /// While the dialog itself writes into the controls, their notifications change nothing.
  bool m_bFilling = false;
};
