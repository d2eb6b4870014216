#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detections/doc_detection_commands.h"
#include "ui/dialog.h"

class CRimboDoc;

/// The distinct split labels of all races, in race order then definition order, trimmed;
/// empty labels and "-" left out.
std::vector<std::string> CollectSplitLabels(const CRimboDoc& doc);

/// "Options du ResultMonitor": what result monitors display. The caller fills `m_options`
/// before showing it and reads it after OK.
class CDlgBroadcastOptions : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 202;
  static constexpr int32_t IDC_PASS_TIME = 1495;
  static constexpr int32_t IDC_BEST_LAP = 1496;
  static constexpr int32_t IDC_LAST_LAP = 1497;
  static constexpr int32_t IDC_RUNNER_DISTANCE = 1500;
  static constexpr int32_t IDC_DETECTOR_DISTANCE = 1501;
  static constexpr int32_t IDC_ARRIVAL_TIME = 1502;
  static constexpr int32_t IDC_SPLIT_TIME = 1505;
  static constexpr int32_t IDC_DELAY = 1311;
  static constexpr int32_t IDC_ROUND_TIMES = 1570;
  static constexpr int32_t IDC_DETECTED_RUNNER = 1575;
  static constexpr int32_t IDC_MASK_NAMES = 1576;
  static constexpr int32_t IDC_SPLIT_LABEL = 1662;
  static constexpr int32_t IDC_CHOOSE_SPLIT = 1686;
  static constexpr int32_t IDC_DISPLAY_KIND = 1687;
  static constexpr int32_t IDC_HELP = 1691;
  static constexpr int32_t IDC_SUSPEND = 1694;
  static constexpr int32_t IDC_START_REFERENCE = 1704;
  /// Command numbers of the split chooser's entries.
  static constexpr int32_t kFirstSplitCommand = 1125;

  explicit CDlgBroadcastOptions(const CRimboDoc& doc);

  BroadcastOptions m_options;

  void UpdateControls();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnChooseSplitTime();
  void OnDisplayHelp();
  void OnTimeKindClicked();

  const CRimboDoc& m_doc;
};

/// The result-monitor options command: the dialog on the options held in memory; on OK they
/// go back into memory and the settings. True on OK.
bool RunResultMonitorOptionsCommand(const CRimboDoc& doc);
