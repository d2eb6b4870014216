#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/dlg_control.h"
#include "controls/label_st.h"
#include "designer/property_dialogs.h"
#include "designer/report_entity_settings.h"
#include "reports/draw_objects.h"
#include "ui/dialog.h"

// The grid's property dialog, its list of columns whose rows the user drags into a new order,
// and the dialog of one column.

/// A list box whose rows are dragged into a new order with the left button; a double click and
/// the Delete key go to its dialog.
class CExListBox : public CDlgControl {
 public:
  ~CExListBox() override;

  void SetDoubleClicked(std::function<void()> handler) { m_doubleClicked = std::move(handler); }
  void SetDeletePressed(std::function<void()> handler) { m_deletePressed = std::move(handler); }
  /// Adds a row at the end; its index.
  int32_t AddItem(const std::string& text);
  /// The row a drag started from; -1 when no drag is under way.
  int32_t GetDragSource() const { return m_source; }

 protected:
  void PreSubclassWindow() override;
  bool OnNotify(ui::Notify code) override;
  bool OnKeyDown(int32_t key) override;

 private:
  void OnMouse(ui::ListMouse what, int32_t row);

  int32_t m_source = -1;
  std::function<void()> m_doubleClicked;
  std::function<void()> m_deletePressed;
};

/// A column's width in whole designer pixels, as the dialogs show it in `unit`: "%i" in pixels,
/// "%.02f" in inches and centimetres.
std::string FormatColumnWidth(int32_t pixels, int32_t unit);
/// A width typed in `unit` ("." or "," before the decimals; letters read as 0) in designer
/// pixels.
int32_t ParseColumnWidth(const std::string& text, int32_t unit);

/// "Add/edit column": title, width, alignment, font and colour of one column of a grid.
class CColumnDialog : public ui::Dialog {
 public:
  enum : int32_t {
    IDD = 138,
    IDC_WIDTH = 1000,
    IDC_FONT = 1026,
    IDC_LEFT = 1027,
    IDC_CENTER = 1028,
    IDC_RIGHT = 1029,
    IDC_NAME = 1041,
  };
  /// Edits `column`; widths are shown and typed in `unit` (0 pixels, 1 inches, 2 centimetres).
  CColumnDialog(CColumn& column, int32_t unit);

  /// The font the font chooser opens on: whole points (the half point dropped), the colour.
  ui::FontDesc FontForChooser() const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnFont();

  CColumn& m_column;
  int32_t m_unit;
  CReportFont m_font;
  int32_t m_colour = 0;
};

/// "Data grid properties": the outer border, the column dividers and row lines, the rows per
/// inch and the columns (added, edited, deleted and reordered in the dialog's own list, given
/// to the grid on OK), and the unit the designer shows sizes in.
class CReportGridProperties : public CDrawPropertyDlg {
 public:
  enum : int32_t {
    IDD = 137,
    IDC_BORDER = 1014,
    IDC_DIVIDERS = 1015,
    IDC_ROWS = 1016,
    IDC_BORDER_WIDTH = 1017,
    IDC_BORDER_STYLE = 1018,
    IDC_DIVIDER_WIDTH = 1019,
    IDC_BORDER_COLOUR = 1020,
    IDC_BORDER_PICK = 1021,
    IDC_DIVIDER_STYLE = 1022,
    IDC_DIVIDER_PICK = 1023,
    IDC_DIVIDER_COLOUR = 1024,
    IDC_ROW_WIDTH = 1025,
    IDC_ROW_STYLE = 1026,
    IDC_ROW_PICK = 1027,
    IDC_ROW_COLOUR = 1028,
    IDC_UNIT = 1029,
    IDC_COLUMNS = 1034,
    IDC_ADD = 1035,
    IDC_MOVE_UP = 1036,
    IDC_MOVE_DOWN = 1037,
    IDC_DELETE = 1038,
    IDC_NAME = 1041,
    IDC_LINES_PER_INCH = 1046,
  };
  explicit CReportGridProperties(CDrawEntity& object);

  void ShowObjectValues() override;
  /// The columns of the dialog's list, in its order.
  std::vector<CColumn> GetListedColumns() const;

 protected:
  bool OnInitDialog() override;
  bool ReadControls() override;
  void ApplyTo(CDrawEntity& object) const override;
  void ApplyDefaults() const override;

 private:
  /// The dialog's columns take the order of the list's rows.
  void TakeListOrder();
  void FillColumnList();
  void PutControls();
  /// Copies what the user left in the controls into the stored values (the numbers that read).
  void TakeControls();
  void OnPickColour(CBorderLine& line, CColorStatic& swatch, int32_t check);
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnMove(int32_t by);
  void OnUnitChanged();
  CColumn* ColumnOfRow(int32_t row) const;
  std::string RowText(const CColumn& column) const;

  CExListBox m_list;
  CColorStatic m_borderSwatch;
  CColorStatic m_dividerSwatch;
  CColorStatic m_rowSwatch;
  CBorderLine m_border;
  CBorderLine m_dividers;
  CBorderLine m_rows;
  // The styles when the dialog was filled: the ones the defaults take.
  int32_t m_shownBorderStyle = 0;
  int32_t m_shownDividerStyle = 0;
  int32_t m_shownRowStyle = 0;
  int32_t m_linesPerInch = 6;
  int32_t m_unit = -1;
  std::vector<std::unique_ptr<CColumn>> m_columns;
};
