#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"
#include "ui/list_control.h"

// A dialog with every kind of control, as a race dialog of the program would use them.
// Both the headless tests and the window tests drive it.
namespace demo {

enum : int32_t {
  IDD_DEMO = 102,
  IDD_PROMPT = 317,
  IDC_NAME = 113,
  IDC_DISTANCE = 140,
  IDC_DELTA = 1260,
  IDC_PASSWORD = 1528,
  IDC_NOTES = 1600,
  IDC_OFFSET = 1629,
  IDC_IGNORE = 1512,
  IDC_NOCREATE = 1513,
  IDC_INDIVIDUAL = 1436,
  IDC_RELAY = 1437,
  IDC_RELAY_PARAMS = 1438,
  IDC_BACKYARD = 1439,
  IDC_BACKYARD_PARAMS = 1440,
  IDC_GROUP = 1441,
  IDC_CATEGORY = 1700,
  IDC_CITY = 1701,
  IDC_DETECTORS = 1702,
  IDC_LAPS = 1703,
  IDC_PROGRESS = 1704,
  IDC_VOLUME = 1705,
  IDC_DATE = 1706,
  IDC_TIME = 1707,
  IDC_PICTURE = 1708,
  IDC_RUNNERS = 1709,
  IDC_CATEGORY_LABEL = 1710,
  IDC_PROMPT_BUTTON = 1162,
  IDC_CLEAR_BUTTON = 1185,
  IDC_PROMPT_EDIT = 1528,
};

/// Rows of the runner list: computed from the row number, nothing stored per row.
class RunnerRows : public ui::ListRowSource {
 public:
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                     ui::Color& back) const override;
  bool GetCheck(int32_t row, int32_t subItem, int32_t& state) const override;
  /// Every third row shows picture 0 and the next one picture 1 in its first cell.
  int32_t GetImage(int32_t row, int32_t subItem) const override {
    if (subItem != 0 || row % 3 == 2) return -1;
    return row % 3;
  }
};

/// The one-line prompt that the demo opens as a nested modal dialog.
class PromptDialog : public ui::Dialog {
 public:
  PromptDialog();
  std::string value;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class DemoDialog : public ui::Dialog {
 public:
  static constexpr int32_t kRunnerRows = 60000;

  DemoDialog();

  // Working values, read back after IDOK.
  std::string name = "Marathon";
  int32_t kind = 0;  // 0 individual, 1 relay, 3 backyard
  bool detectionsCleared = false;
  int32_t lastDoubleClickedRow = -1;
  int32_t lastHeaderClicked = -1;
  int32_t nameFocusLost = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void SetKind(int32_t newKind);
  void OnPrompt();
  void OnClear();

  RunnerRows m_rows;
};

}  // namespace demo
