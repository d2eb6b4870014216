#pragma once

#include <cstdint>
#include <optional>

#include "model/interm_desc.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;

/// "Sélection du temps à afficher": the section a race with detectors is shown and ranked on,
/// from a start mat or a passing of an intermediate detector to the finish or another passing,
/// or the section of one of the race's split definitions. The dialog only reads the race: the
/// section chosen comes back to the caller, which writes it with the competition held.
class CDlgUseSplitTime : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 194;
  static constexpr int32_t IDC_RACE_NAME = 1518;
  static constexpr int32_t IDC_START = 1134;
  static constexpr int32_t IDC_START_PASS = 1271;
  static constexpr int32_t IDC_START_SPIN = 1272;
  static constexpr int32_t IDC_FINISH = 1135;
  static constexpr int32_t IDC_FINISH_PASS = 1273;
  static constexpr int32_t IDC_FINISH_SPIN = 1274;
  static constexpr int32_t IDC_CHOOSE_SPLIT = 1511;
  /// Commands of the split pop-up: the race's own time, then split definition n.
  static constexpr int32_t kOfficialTimeCommand = 2123;
  static constexpr int32_t kFirstSplitCommand = 1124;
  /// The number of the "<Aucun>" entry: no detector.
  static constexpr intptr_t kNoDetector = 0xEF00;

  CDlgUseSplitTime();

  void SetRace(const CCourse* race) { m_pRace = race; }
  /// Kept for the caller; the dialog reads nothing of it.
  void SetDocument(CRimboDoc* doc) { m_pDoc = doc; }
  /// After OK: the section chosen.
  const CIntermDesc& GetSection() const { return m_section; }

  int32_t m_nStartPass = 1;
  int32_t m_nFinishPass = 1;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillDetectorLists();
  void OnSelChangeStart();
  void OnSelChangeFinish();
  void OnChooseSplit();
  void EnableStartPass(bool enable);
  void EnableFinishPass(bool enable);

  const CCourse* m_pRace = nullptr;
  CRimboDoc* m_pDoc = nullptr;
  CIntermDesc m_section;
  int32_t m_nStartMat = -1;
  int32_t m_nFinishMat = -1;
  int32_t m_nLastStart = -1;
  int32_t m_nLastFinish = -1;
};

/// The timed-section dialog on `race`: the section chosen, nothing on Cancel. Nothing of the
/// race changes here.
std::optional<CIntermDesc> RunUseSplitTimeDialog(CRimboDoc& doc, const CCourse& race);
