#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/chrono.h"
#include "model/runner_list.h"
#include "ui/dialog.h"

class CRimboDoc;
class CRunner;

/// A race time typed from a paper list: "H:MN:S" or "MN:S" ("." may stand for ":"), with the
/// fraction after the last "." when `hundredths` is on (read by its count of digits, as every
/// time field reads it: ".7" is seven tenths), plus `addedHours` whole hours. Nothing when the
/// text is no such time.
std::optional<CChrono> ParseTypedRaceTime(std::string_view text, bool hundredths,
                                          int32_t addedHours);

/// Gives the runner the finish `raceTime` after its race's start: `official` takes the time as
/// the runner's time after handicap (the raw time is then the typed time plus the handicap).
/// In a race with detectors the time becomes the passing on the arrival detector and the
/// runner's results are recomputed. The runner has a started race; the caller holds the lock.
void WriteTypedFinish(CRunner& runner, const CChrono& raceTime, bool official);

/// "Saisie Manuelle des Arrivées": race times and bibs typed pair after pair from a paper list,
/// each given to its runner at once. The window runs with the competition free: each pair is
/// checked and written under a short lock "OnTimesNumber" and its question is asked with no lock
/// held, so that detections are answered while the window is open.
class CDlgTimeNumber : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 111;
  static constexpr int32_t IDC_TIME = 137;
  static constexpr int32_t IDC_BIB = 114;
  static constexpr int32_t IDC_VALIDATE = 1031;
  static constexpr int32_t IDC_HUNDREDTHS = 1033;
  static constexpr int32_t IDC_FORMAT = 1034;
  static constexpr int32_t IDC_LAST_TIME = 1040;
  static constexpr int32_t IDC_LAST_BIB = 1041;
  static constexpr int32_t IDC_CORRECTION = 1120;
  static constexpr int32_t IDC_OFFICIAL = 1388;
  static constexpr int32_t IDC_RAW = 1389;
  static constexpr int32_t IDC_TIME_CAPTION = 1390;
  static constexpr int32_t IDC_IMPORT = 1427;

  CDlgTimeNumber();

  void SetRunnerList(const CRunnerList* runners) { m_pRunners = runners; }
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }

  /// Forgets what the window keeps for the run of the program (place, hundredths, correction,
  /// last pair).
  static void ForgetSession();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnValidate();
  void OnHundredths();
  void OnRawTimeChoice();
  void OnOfficialTimeChoice();
  void RefreshFormatTexts();
  void Refuse(const std::string& text, int32_t field);
  /// Why the bib cannot take a typed time (empty when it can), and its runner; the lock held.
  std::string CheckTypedBib(int32_t bib, CRunner*& runner) const;
  void SelectField(int32_t field);
  void Close(int32_t code);

  const CRunnerList* m_pRunners = nullptr;
  CRimboDoc* m_pDoc = nullptr;
};

/// The manual entry of finish times with bibs on the document's runners; called with the
/// competition free.
void RunTimeNumberDialog(CRimboDoc& doc);
