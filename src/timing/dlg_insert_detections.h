#pragma once

#include <string>
#include <vector>

#include "model/chrono.h"
#include "ui/dialog.h"

class CRimboDoc;

/// One detection for every selected runner: a detector and the clock time of the passing.
class CDlgInsertDetections : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 335;
  static constexpr int32_t IDC_TOP_CHRONO = 1656;
  static constexpr int32_t IDC_RUNNERS = 1707;
  static constexpr int32_t IDC_TIME = 1708;
  static constexpr int32_t IDC_DETECTOR = 1709;
  static constexpr int32_t IDC_COUNT = 1710;
  CDlgInsertDetections();

  /// The runners shown: their bibs in selection order, with their full names (names are shown
  /// for ten runners or fewer).
  void SetRunners(const std::vector<int32_t>& bibs, const std::vector<std::string>& names);
  const std::string& GetRunnersText() const { return m_strRunners; }
  /// The detector identifiers offered, the first one selected.
  std::vector<std::string> m_detectors;

  /// Out: the clock time of the passing and the detector chosen.
  CChrono m_time;
  std::string m_strDetector;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, ui::Notify code) override;
  void OnOK() override;

 private:
  void OnTopChrono();
  int32_t m_nCount = 0;
  std::string m_strRunners;
};

/// The runner menu's insertion: the names and detectors read under the competition lock, the
/// window run with the competition free. True on OK with a detector a detection line can carry
/// and the clock time.
bool RunInsertDetectionsDialog(CRimboDoc& doc, const std::vector<int32_t>& bibs,
                               std::string& detector, CChrono& time);
