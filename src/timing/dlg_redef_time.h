#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/chrono.h"
#include "platform/geometry.h"
#include "ui/dialog.h"

class CCourse;
class CDozDetector;
class CRimboDoc;

/// What the timekeeper gives to re-align a race on a runner: the bib, the runner's true race
/// time as typed, and whether that time is after the handicap (official) or the raw one.
struct RunnerCorrectionInput {
  std::string strBib;
  std::string strTime;
  bool bOfficialTime = false;
};

/// The correction of a re-alignment on a runner, or the string of the refusal with the field
/// to correct.
struct RunnerCorrectionResult {
  /// 0 when computed; else the string number of the refusal (32905, 32989, 32937, 33101), or
  /// -1 for a runner without a finish time.
  int32_t nRefusal = 0;
  int32_t nFocus = 0;
  /// True time less measured time.
  CChrono correction;
};

/// The runner's true race time less the race time measured now. Changes nothing; the caller
/// holds the competition lock.
RunnerCorrectionResult ComputeRunnerCorrection(const CRimboDoc& doc, const CCourse& race,
                                               const RunnerCorrectionInput& input);

/// "Recalage sur coureur": the correction that makes one runner's race time what the
/// timekeeper knows it to be. The caller reads it after OK and moves the race by it.
class CDlgRedefTime : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 156;
  static constexpr int32_t IDC_BIB = 1193;
  static constexpr int32_t IDC_TIME = 1194;
  static constexpr int32_t IDC_OFFICIAL_TIME = 1388;
  static constexpr int32_t IDC_RAW_TIME = 1389;
  static constexpr int32_t IDC_TIME_LABEL = 1390;
  static constexpr int32_t IDC_SUBJECT = 1392;

  CDlgRedefTime();

  void SetDoc(const CRimboDoc* doc) { m_pDoc = doc; }
  void SetRace(const CCourse* race) { m_pRace = race; }
  /// The detector to re-time; the race start re-alignment passes none.
  void SetDetector(const CDozDetector* detector) { m_pDetector = detector; }
  void SetSubject(const std::string& subject) { m_strSubject = subject; }
  /// True time less measured time, after OK.
  const CChrono& GetCorrection() const { return m_correction; }

  /// Forgets where the window was last closed: the next one opens centred again.
  static void ForgetPosition();
  static std::optional<platform::Rect> GetRememberedPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnRawTimeChoice();
  void OnOfficialTimeChoice();

  const CRimboDoc* m_pDoc = nullptr;
  const CCourse* m_pRace = nullptr;
  const CDozDetector* m_pDetector = nullptr;
  std::string m_strSubject;
  CChrono m_correction;
};
