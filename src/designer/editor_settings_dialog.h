#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "controls/button_st.h"
#include "controls/label_st.h"
#include "ui/dialog.h"
#include "ui/ui_types.h"

/// The editor's page, margins, grid, colours, restraint, zoom and unit. Sizes are shown in the
/// chosen unit but kept in hundredths of a screen pixel; a box is read back only when the user
/// changed it, so that switching units back and forth loses nothing.
class CEditorSettingsDialog : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 150;
  static constexpr int32_t IDC_WIDTH = 1000;
  static constexpr int32_t IDC_HEIGHT = 1001;
  static constexpr int32_t IDC_ZOOM = 1002;
  static constexpr int32_t IDC_GRID_SIZE = 1003;
  static constexpr int32_t IDC_GRID = 1004;
  static constexpr int32_t IDC_SNAP = 1005;
  static constexpr int32_t IDC_LEFT = 1008;
  static constexpr int32_t IDC_DEFAULT = 1009;
  static constexpr int32_t IDC_RIGHT = 1010;
  static constexpr int32_t IDC_TOP = 1012;
  static constexpr int32_t IDC_BOTTOM = 1014;
  static constexpr int32_t IDC_RESTRAIN_MARGIN = 1017;
  static constexpr int32_t IDC_RESTRAIN_PAPER = 1018;
  static constexpr int32_t IDC_RESTRAIN_NONE = 1019;
  static constexpr int32_t IDC_UNIT = 1020;
  static constexpr int32_t IDC_COLOR_PAPER = 1021;
  static constexpr int32_t IDC_COLOR_GRID = 1022;
  static constexpr int32_t IDC_COLOR_MARGIN = 1023;
  static constexpr int32_t IDC_MARGINS = 1024;
  static constexpr int32_t IDC_ZOOM_STEP = 1025;
  static constexpr int32_t IDC_SWAP = 1063;
  static constexpr int32_t IDB_SWAP = 142;

  CEditorSettingsDialog();

  // Working values: filled before the dialog runs, read after OK.
  double m_width = 0, m_height = 0, m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
  double m_gridSize = 0;
  ui::Color m_paperColor = 0xFFFFFF, m_gridColor = 0xDEDEDE, m_marginColor = 0xFF0000;
  int32_t m_grid = 0, m_snap = 0, m_margins = 0;
  /// 0 "Margin", 1 "Paper", 2 "None"; -1 none chosen.
  int32_t m_restraint = 0;
  int32_t m_unit = 2;
  int32_t m_zoomStep = 5;
  int32_t m_zoom = 100;

  /// Screen resolutions, dots per inch (the screen's at initialisation).
  int32_t GetHorzResolution() const { return m_dpiX; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  enum Box { kWidth, kHeight, kLeft, kRight, kTop, kBottom, kGridSize, kBoxes };
  double& ValueOf(Box box);
  double ResolutionOf(Box box) const;
  /// The boxes' texts from the values in the shown unit; none counts as changed.
  void WriteTexts();
  /// The values of the boxes the user changed, read in the shown unit.
  void TakeValues();
  void OnUnitChanged();
  void OnSwap();
  void OnDefault();
  void OnColor(int32_t id, ui::Color& color);

  std::array<bool, kBoxes> m_changed{};
  int32_t m_shownUnit = 2;
  int32_t m_dpiX = 96, m_dpiY = 96;
  CColorStatic m_paperSwatch, m_gridSwatch, m_marginSwatch;
  CButtonST m_swap;
};

/// The default printer's page as the designer asks for it (no dialog, nothing shown): the
/// program's printer's sheet and its unprintable border, in printer dots.
struct DefaultPrinterPage {
  int32_t dotsPerInch = 0;
  int32_t physicalWidth = 0, physicalHeight = 0;
  int32_t offsetX = 0, offsetY = 0;
  int32_t printableWidth = 0, printableHeight = 0;
};
/// Null when the program's printer cannot be had.
std::optional<DefaultPrinterPage> ProbeDefaultPrinter();
