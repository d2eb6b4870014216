#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/label_st.h"
#include "detections/doc_detection_commands.h"
#include "model/interm_chrono.h"
#include "services/masked_bitmap.h"
#include "timing/runner_detections_model.h"
#include "ui/dialog.h"

class CRunner;

/// Prints the detection sheet of one runner (its stored passings). Installed by the printing
/// side of the program; without one "Imprimer" stays disabled.
using RunnerDetectionSheetPrinter = std::function<void(const CRunner&)>;
void SetRunnerDetectionSheetPrinter(RunnerDetectionSheetPrinter printer);

/// "Détections du coureur": every passing of one runner, one line each in time order, with
/// its laps, warnings and best lap; passings added by hand, deleted, and superfluous start- and
/// finish-line passings cleaned. It edits a working list only: OK hands it back to the caller.
class CDlgRunnerDetections : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 198;
  static constexpr int32_t IDC_BIB = 195;
  static constexpr int32_t IDC_BIB_LABEL = 1071;
  static constexpr int32_t IDC_PRINT = 1103;
  static constexpr int32_t IDC_NAME = 1282;
  static constexpr int32_t IDC_HANDICAP = 1283;
  static constexpr int32_t IDC_LIST = 1284;
  static constexpr int32_t IDC_TIME = 1285;
  static constexpr int32_t IDC_ADD = 1286;
  static constexpr int32_t IDC_DELETE = 1287;
  static constexpr int32_t IDC_DETECTOR = 1289;
  static constexpr int32_t IDC_IDENTIFIER = 1290;
  static constexpr int32_t IDC_USE_HANDICAP = 1309;
  static constexpr int32_t IDC_AVERAGE = 1395;
  static constexpr int32_t IDC_BEST_LAP = 1396;
  static constexpr int32_t IDC_DETECTOR_TIMES = 1508;
  static constexpr int32_t IDC_RUNNER_TIMES = 1509;
  static constexpr int32_t IDC_CLEAN_START = 1650;
  static constexpr int32_t IDC_CLEAN_FINISH = 1651;
  static constexpr int32_t kLineHeight = 18;
  static constexpr ui::Color kWarningColor = ui::Rgb(192, 0, 0);
  static constexpr ui::Color kBestLapColor = ui::Rgb(0, 128, 0);

  CDlgRunnerDetections();
  ~CDlgRunnerDetections() override;

  /// The runner shown and the copies of its passings (those on other detectors are left out).
  void SetRunner(const CRunner& runner, const std::vector<CIntermChrono>& passings);
  /// The edited working list, in time order.
  const std::vector<CIntermChrono>& GetPassings() const;
  /// The lines shown, one per passing.
  const std::vector<CIntermDetectionItem>& GetLines() const { return m_lines; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  class LineSource;
  class LinePainter;

  void FillList();
  void UpdateButtons();
  void OnEditChanged();
  void OnDetectorChanged();
  void OnAdd();
  void OnDelete();
  void DeleteSelected();
  void SelectLines(const std::vector<int32_t>& lines);
  void OnTimesMode();
  void OnHandicapOption();
  void OnPrint();
  void SaveSettings();

  std::unique_ptr<CRunnerDetectionsModel> m_model;
  std::vector<CIntermDetectionItem> m_lines;
  bool m_bShowRunnerTimes = true;
  bool m_bUseHandicap = true;
  bool m_bPrintable = true;
  bool m_bUpperCasing = false;
  CLabelST m_name;
  CLabelST m_identifier;
  CLabelST m_handicap;
  MaskedBitmap m_startMark;
  MaskedBitmap m_finishMark;
  std::unique_ptr<LineSource> m_source;
  std::unique_ptr<LinePainter> m_painter;
};

/// "Correction de détections": how many superfluous or early detections the selected runners
/// hold, in four kinds, and which kinds to correct.
class CDlgRunnerDetectionsCorrection : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 328;
  static constexpr int32_t IDC_USELESS_STARTS = 1651;
  static constexpr int32_t IDC_USELESS_ARRIVALS = 1652;
  static constexpr int32_t IDC_EARLY_STARTS = 1653;
  static constexpr int32_t IDC_REMOVE_STARTS = 1654;
  static constexpr int32_t IDC_REMOVE_ARRIVALS = 1655;
  static constexpr int32_t IDC_ALIGN_STARTS = 1656;
  static constexpr int32_t IDC_EXTRA_INTERMEDIATES = 1657;
  static constexpr int32_t IDC_REMOVE_INTERMEDIATES = 1658;

  CDlgRunnerDetectionsCorrection();
  void SetCounts(const DetectionCorrectionCounts& counts) { m_counts = counts; }
  /// The ticked kinds, after OK.
  const DetectionCorrectionChoice& GetChoice() const { return m_choice; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  DetectionCorrectionCounts m_counts;
  DetectionCorrectionChoice m_choice;
  CLabelST m_labels[4];
};

/// The two windows as the commands open them: the runner's detections (true on OK, the edited
/// list in `passings`), and the correction of detections (true on OK, the ticked kinds in
/// `choice`).
bool RunRunnerDetectionsDialog(const CRunner& runner, std::vector<CIntermChrono>& passings);
bool RunDetectionsCorrectionDialog(const DetectionCorrectionCounts& counts,
                                   DetectionCorrectionChoice& choice);
