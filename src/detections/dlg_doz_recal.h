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

/// What the timekeeper gives to re-time a detector: a runner's bib, the time that runner must
/// show at the detector, and whether that time is the chip time or the official time.
struct DetectorRetimingInput {
  int32_t nBib = 0;
  std::string strTime;
  bool bOfficialTime = false;
};

/// The answer of a re-timing: the new reference time, or the string of the refusal with the
/// field to correct.
struct DetectorRetimingResult {
  /// 0 when computed; else the string number of the refusal (32905, 32989, 33100, 32937, 33102).
  int32_t nRefusal = 0;
  /// The control to focus after a refusal.
  int32_t nFocus = 0;
  /// The new reference time of the detector.
  CChrono referenceTime;
};

/// Computes the reference time that makes the runner show the typed time at the detector; every
/// runner's time there moves by the same amount. Changes nothing.
DetectorRetimingResult ComputeDetectorRetiming(const CRimboDoc& doc, const CCourse& race,
                                               const CDozDetector& detector,
                                               const DetectorRetimingInput& input);

/// "Recalage de Détecteur sur coureur": a detector's reference time computed from one runner's
/// passing. The caller reads the result text after OK; nothing else changes.
class CDlgDozRecal : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 287;
  static constexpr int32_t IDC_BIB = 1193;
  static constexpr int32_t IDC_TIME = 1194;
  static constexpr int32_t IDC_OFFICIAL_TIME = 1388;
  static constexpr int32_t IDC_CHIP_TIME = 1389;
  static constexpr int32_t IDC_TIME_LABEL = 1390;
  static constexpr int32_t IDC_EXPLANATION = 1392;
  static constexpr int32_t IDC_FIRST_DETECTED = 1400;

  /// The document, race and detector are borrowed for the dialog's life.
  CDlgDozRecal(const CRimboDoc& doc, const CCourse& race, const CDozDetector& detector);

  int32_t m_nBib = 0;
  std::string m_strTime;
  std::string m_strExplanation;
  /// The new reference time as text, read by the caller after OK.
  std::string m_strResult;

  /// Forgets where the dialog was last closed: the next one opens centred again.
  static void ForgetPosition();
  static std::optional<platform::Rect> GetRememberedPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnChipTime();
  void OnOfficialTime();
  void OnFirstDetected();
  void RememberPosition();

  const CRimboDoc& m_doc;
  const CCourse& m_race;
  const CDozDetector& m_detector;
};
