#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detections/doc_detection_commands.h"
#include "model/chrono.h"
#include "model/doz_detector.h"
#include "services/masked_bitmap.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;

/// "Configuration Système de Détection": the detection lines of one race, up to 50, each with
/// its identifier, role, distance, points and reference time ("Handicap"), and the minimum delta
/// between two detections of a runner. It edits working copies: the caller gives the race's
/// detectors with SetDetectors and, after OK, takes them back with GetDetectors, with the new
/// race start the timekeeper agreed to (the dialog itself writes nothing into the race). It runs
/// without the competition lock.
class CDlgDetectors : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 153;
  static constexpr int32_t IDC_ADD = 1068;
  static constexpr int32_t IDC_DELETE = 1069;
  static constexpr int32_t IDC_LIST = 1176;
  static constexpr int32_t IDC_IDENTIFIER = 1177;
  static constexpr int32_t IDC_HANDICAP = 1178;
  static constexpr int32_t IDC_POINTS = 1179;
  static constexpr int32_t IDC_REALIGN = 1194;
  static constexpr int32_t IDC_START = 1204;
  static constexpr int32_t IDC_INTERMEDIATE = 1205;
  static constexpr int32_t IDC_FINISH = 1206;
  static constexpr int32_t IDC_MIN_DELTA = 1260;
  static constexpr int32_t IDC_PARAMETERS = 1281;
  static constexpr int32_t IDC_START_MARK = 1373;
  static constexpr int32_t IDC_IMPORT = 1572;
  static constexpr int32_t IDC_POINTS_LABEL = 1624;
  static constexpr int32_t kMaxDetectors = 50;
  static constexpr int32_t kLineHeight = 18;
  /// Cells of a list line, as the row source receives them.
  static constexpr int32_t kCellIcon = 0;
  static constexpr int32_t kCellRole = 1;
  static constexpr int32_t kCellIdentifier = 2;
  static constexpr int32_t kCellPoints = 3;
  static constexpr int32_t kCellTime = 4;
  static constexpr ui::Color kPassingsColor = ui::Rgb(128, 128, 128);
  static constexpr ui::Color kSelectionColor = ui::Rgb(0, 0, 128);

  CDlgDetectors();
  ~CDlgDetectors() override;

  /// The competition and the race; both before SetDetectors.
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  void SetRace(CCourse* race) { m_pRace = race; }
  /// Seconds between two detections of a runner: set before the dialog, read after OK.
  double m_dMinDelta = 60.0;
  /// Copies the first `count` detectors into the working table and marks those at which the
  /// race already has passings (one pass over the runners, under the competition lock); the
  /// race distance places finish and new intermediate detectors.
  void SetDetectors(const std::vector<CDozDetector>& detectors, int32_t count, double distance);
  /// After OK: the detectors in list order into the first slots of `detectors` (grown to hold
  /// them), their number into `count`; true when they differ from those given.
  bool GetDetectors(std::vector<CDozDetector>& detectors, int32_t& count) const;
  /// After OK: the race start the timekeeper agreed to, when the reference time typed says the
  /// race started at another time.
  const std::optional<CChrono>& GetNewRaceStart() const { return m_newRaceStart; }

  /// The lines shown, top to bottom: the working detector of each.
  int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
  const CDozDetector& GetLineDetector(int32_t line) const;
  /// The text of a cell of a line; empty for the icon cell.
  std::string GetLineCellText(int32_t line, int32_t cell) const;

  /// The dialog opens centred again (tests start from a fresh run).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  class LineSource;
  class LinePainter;

  void FillList();
  void SortLines();
  void SelectLine(int32_t line);
  int32_t GetSelectedLine() const;
  int32_t LineOfEntry(int32_t entry) const;
  void OnSelChangeList();
  void ShowDetector(int32_t entry);
  void UpdateControls();
  bool ApplyCurrentDetector(bool complain);
  bool CheckDetectors();
  void OnFieldChanged(int32_t id);
  void OnRole();
  void OnAdd();
  void OnDelete();
  void OnParameters();
  void OnImport();
  void OnRealign();
  bool AskRaceStart();

  CRimboDoc* m_pDoc = nullptr;
  CCourse* m_pRace = nullptr;
  /// The working detectors, in no order; the lines refer to them by index.
  std::vector<CDozDetector> m_work;
  /// The detectors as given, to tell whether OK changed them.
  std::vector<CDozDetector> m_given;
  /// The entry of each line, in list order.
  std::vector<int32_t> m_lines;
  double m_dDistance = 0.0;
  /// In a started race, the reference its start gives: a detector without one (added after the
  /// start) counts from it and shows it. Unset before the start.
  CChrono m_startReference;
  bool m_bModified = false;
  bool m_bFilling = false;
  bool m_bSelecting = false;
  /// The entry the fields show and edit; -1 for none.
  int32_t m_current = -1;
  /// The last reference time typed (or found by the re-alignment), checked against the race
  /// start at OK.
  std::string m_strRealign;
  std::optional<CChrono> m_newRaceStart;
  MaskedBitmap m_startMark;
  MaskedBitmap m_finishMark;
  std::unique_ptr<LineSource> m_source;
  std::unique_ptr<LinePainter> m_painter;
};

/// The dialog on the values of the detectors command (or of the race dialog): true on OK, the
/// values then holding the edited detectors, minimum delta, new race start and whether the
/// detectors changed.
bool RunDetectorsDialog(CRimboDoc& doc, CCourse& race, DetectorsDialogValues& values);
