/*
 * Runs the two dialogs that edit a report grid and its columns. The grid dialog copies the grid's
 * lines and columns in ShowObjectValues, lets the user change the copies, checks them in
 * ReadControls and writes them to the grid in ApplyTo. Its list rows carry pointers to the CColumn
 * copies owned by m_columns; dragging and the move buttons reorder the rows alone, and
 * TakeListOrder later brings m_columns into the same order. Widths are stored in inches, pass
 * through whole designer pixels and are shown in the chosen unit.
 */
#include "designer/grid_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "designer/diagram_editor.h"
#include "designer/draw_entity.h"
#include "designer/lumadrex_texts.h"
#include "designer/report_entities.h"
#include "services/text_encoding.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

using ui::ControlKind;

namespace {

ui::DialogTemplate ColumnTemplate() {
  using D = CColumnDialog;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = DesignerText("Add/edit column", "Ajouter/modifier une colonne");
  t.size = {200, 100};
  // CS_GROUP on Left alone joins the three alignment options into one group. Their ids must stay
  // consecutive and in this order, because the dialog adds the stored alignment to IDC_LEFT to
  // find the option and subtracts IDC_LEFT to get it back.
  t.controls = {
      PropertyDialogText(DesignerText("Name", "Nom"), 0, 0, {7, 9, 45, 19}),
      {ControlKind::Edit, D::IDC_NAME, "", 0, 0, 1, 3, 1, {50, 7, 190, 19}},
      PropertyDialogText(DesignerText("Width", "Largeur"), 1, 0, {7, 27, 45, 37}),
      {ControlKind::Edit, D::IDC_WIDTH, "", 0, 1, 1, 1, 1, {50, 25, 100, 37}},
      PropertyDialogText(DesignerText("Alignment", "Alignement"), 2, 0, {7, 45, 45, 55}),
      PropertyDialogOption(D::IDC_LEFT, DesignerText("Left", "Gauche"), ui::CS_GROUP, 2, 1,
                           {50, 45, 90, 55}),
      PropertyDialogOption(D::IDC_CENTER, DesignerText("Center", "Centre"), 0, 2, 2,
                           {95, 45, 140, 55}),
      PropertyDialogOption(D::IDC_RIGHT, DesignerText("Right", "Droite"), 0, 2, 3,
                           {145, 45, 190, 55}),
      PropertyDialogButton(D::IDC_FONT, DesignerText("Font...", "Police..."), 3, 1,
                           {50, 61, 100, 75}),
  };
  AddPropertyDialogButtons(t, 4);
  return t;
}
RIMBO_DIALOG_TEMPLATE(ColumnTemplate);

ui::DialogTemplate GridTemplate() {
  using D = CReportGridProperties;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = DesignerText("Data grid properties", "Propriétés de la grille de données");
  t.size = {300, 250};
  const std::string colour = DesignerText("Color...", "Couleur...");
  t.controls = {
      PropertyDialogText(DesignerText("Name", "Nom"), 0, 0, {7, 9, 60, 19}),
      {ControlKind::Edit, D::IDC_NAME, "", 0, 0, 1, 2, 1, {65, 7, 160, 19}},
      PropertyDialogText(DesignerText("Lines per inch", "Lignes par pouce"), 0, 3,
                         {170, 9, 240, 19}),
      {ControlKind::Edit, D::IDC_LINES_PER_INCH, "", 0, 0, 4, 1, 1, {245, 7, 290, 19}},
      {ControlKind::ListBox, D::IDC_COLUMNS, "", 0, 1, 0, 4, 4, {7, 25, 235, 100}},
      PropertyDialogButton(D::IDC_ADD, DesignerText("Add...", "Ajouter..."), 1, 4,
                           {240, 25, 290, 39}),
      PropertyDialogButton(D::IDC_MOVE_UP, DesignerText("Move up", "Monter"), 2, 4,
                           {240, 43, 290, 57}),
      PropertyDialogButton(D::IDC_MOVE_DOWN, DesignerText("Move down", "Descendre"), 3, 4,
                           {240, 61, 290, 75}),
      PropertyDialogButton(D::IDC_DELETE, DesignerText("Delete", "Supprimer"), 4, 4,
                           {240, 79, 290, 93}),
      PropertyDialogText(DesignerText("Thickness", "Épaisseur"), 5, 1, {95, 108, 130, 118}),
      PropertyDialogText(DesignerText("Style", "Style"), 5, 2, {135, 108, 200, 118}),
      PropertyDialogText(DesignerText("Color", "Couleur"), 5, 3, {205, 108, 235, 118}),
      PropertyDialogText(DesignerText("Measurements:", "Unités :"), 9, 0, {7, 188, 90, 198}),
      {ControlKind::ComboDropList, D::IDC_UNIT, "", 0, 9, 1, 2, 1, {95, 186, 200, 240}},
  };
  const struct {
    int32_t check, width, style, swatch, pick;
    std::string text;
  } lines[] = {
      {D::IDC_BORDER, D::IDC_BORDER_WIDTH, D::IDC_BORDER_STYLE, D::IDC_BORDER_COLOUR,
       D::IDC_BORDER_PICK, DesignerText("Show border", "Afficher la bordure")},
      {D::IDC_DIVIDERS, D::IDC_DIVIDER_WIDTH, D::IDC_DIVIDER_STYLE, D::IDC_DIVIDER_COLOUR,
       D::IDC_DIVIDER_PICK,
       DesignerText("Show column dividers", "Afficher les séparateurs de colonnes")},
      {D::IDC_ROWS, D::IDC_ROW_WIDTH, D::IDC_ROW_STYLE, D::IDC_ROW_COLOUR, D::IDC_ROW_PICK,
       DesignerText("Show row dividers", "Afficher les séparateurs de lignes")},
  };
  // A row per kind of line: shown, thickness, style, colour.
  int32_t row = 6;
  for (const auto& l : lines) {
    // Rows 6, 7 and 8 land at y 122, 140 and 158, between the column headings at 108 and the unit
    // line at 186. Another kind of line would come out at 176 and run into the unit line.
    const int32_t y = 122 + 18 * (row - 6);
    const std::vector<ui::ControlDesc> controls = {
        {ControlKind::CheckBox, l.check, l.text, 0, row, 0, 1, 1, {7, y, 90, y + 12}},
        {ControlKind::Edit, l.width, "", 0, row, 1, 1, 1, {95, y, 130, y + 12}},
        {ControlKind::ComboDropList, l.style, "", 0, row, 2, 1, 1, {135, y, 200, y + 58}},
        {ControlKind::Static, l.swatch, "", 0, row, 3, 1, 1, {205, y, 235, y + 12}},
        PropertyDialogButton(l.pick, colour, row, 4, {240, y - 1, 290, y + 13}),
    };
    // The last two entries are the unit's label and combo box. Inserting before them keeps the
    // controls in the order they appear from top to bottom; appending a control after the unit
    // combo box would shift this position.
    t.controls.insert(t.controls.end() - 2, controls.begin(), controls.end());
    ++row;
  }
  AddPropertyDialogButtons(t, 10);
  return t;
}
RIMBO_DIALOG_TEMPLATE(GridTemplate);

}  // namespace

// ---------------------------------------------------------------------------------------------
// The reorderable list

CExListBox::~CExListBox() {
  // The mouse hook captures this list, so it has to be taken off before the list is gone. As a
  // member of its dialog class, the list is destroyed before the dialog's base part, which still
  // holds the hook. There is nothing to remove when the list was not attached to a dialog.
  if (ui::Dialog* dialog = GetDialog()) dialog->SetListMouseHook(GetDlgCtrlID(), nullptr);
}

void CExListBox::PreSubclassWindow() {
  HookKeys();
  ui::Dialog& dialog = *GetDialog();
  dialog.SetListMouseHook(GetDlgCtrlID(),
                          [this](ui::ListMouse what, int32_t row) { OnMouse(what, row); });
  // One tab stop at the list's right edge: the texts after it are reached by scrolling across.
  const ui::ControlState* state = dialog.Find(GetDlgCtrlID());
  // For the grid's list the rectangle runs from 7 to 235, so the tab stop is 228. The width text
  // that RowText puts after the tab therefore starts past the visible edge.
  const int32_t width = state != nullptr ? state->desc.rect.right - state->desc.rect.left : 0;
  ChangeLook([width](ui::ControlLook& look) { look.tabStops = {width}; });
}

int32_t CExListBox::AddItem(const std::string& text) {
  ui::Dialog* dialog = GetDialog();
  return dialog != nullptr ? dialog->AddString(GetDlgCtrlID(), text) : -1;
}

bool CExListBox::OnNotify(ui::Notify code) {
  if (code != ui::Notify::DoubleClicked) return false;
  if (m_doubleClicked) m_doubleClicked();
  return true;
}

bool CExListBox::OnKeyDown(int32_t key) {
  if (key != ui::VK_DELETE) return false;
  if (m_deletePressed) m_deletePressed();
  return true;
}

// Turns the mouse events into one drag, with m_source holding the starting row between calls. Only
// the list's rows change here: m_columns keeps its old order until TakeListOrder runs.
void CExListBox::OnMouse(ui::ListMouse what, int32_t row) {
  ui::Dialog& dialog = *GetDialog();
  const int32_t id = GetDlgCtrlID();
  switch (what) {
    case ui::ListMouse::LeftDown:
      // The press selected the row under the pointer; a drag needs two rows and a selection.
      m_source = -1;
      if (dialog.GetCount(id) > 1 && dialog.GetCurSel(id) >= 0) m_source = dialog.GetCurSel(id);
      break;
    case ui::ListMouse::Move:
      // The selection follows the pointer while the button is held.
      if (m_source >= 0 && row >= 0 && row != dialog.GetCurSel(id)) dialog.SetCurSel(id, row);
      break;
    case ui::ListMouse::LeftUp: {
      const int32_t source = m_source;
      // Cleared before the checks below, so the drag is over on each way out, including a release
      // on the starting row.
      m_source = -1;
      // The target is the selection that Move left behind, not the row passed in. A release
      // outside the rows thus still drops on the last row the pointer crossed.
      const int32_t target = dialog.GetCurSel(id);
      if (source < 0 || target < 0 || target == source) break;
      const std::string text = dialog.GetString(id, source);
      const intptr_t data = dialog.GetItemData(id, source);
      // Text and data were read first because deleting the row loses both. The target needs no
      // correction for the removed row: with A, B, C, D, dragging B to row 3 leaves A, C, D and
      // inserts at 3, giving A, C, D, B; dragging D to row 1 gives A, D, B, C.
      dialog.DeleteString(id, source);
      const int32_t index = dialog.InsertString(id, target, text);
      dialog.SetItemData(id, index, data);
      dialog.SetCurSel(id, index);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Column widths in the dialogs' unit

std::string FormatColumnWidth(int32_t pixels, int32_t unit) {
  char text[512];  // room for any double "%.02f" prints
  // Any other unit counts as pixels, including the -1 that the grid dialog's m_unit holds before
  // it is loaded.
  if (unit == UNITS_INCHES) {
    std::snprintf(text, sizeof text, "%.02f", DesignerPixelsToInches(pixels));
  } else if (unit == UNITS_CENTIMETRES) {
    std::snprintf(text, sizeof text, "%.02f", DesignerPixelsToCentimetres(pixels));
  } else {
    std::snprintf(text, sizeof text, "%i", pixels);
  }
  return text;
}

int32_t ParseColumnWidth(const std::string& text, int32_t unit) {
  // Far wider than any paper, and small enough for every conversion to whole pixels.
  const double value = std::clamp(ParseDecimal(text), -100000.0, 100000.0);
  if (unit == UNITS_INCHES) return DesignerInchesToPixels(value);
  if (unit == UNITS_CENTIMETRES) return DesignerCentimetresToPixels(value);
  // The cast drops the fraction instead of rounding, so 12.9 typed in pixels becomes 12.
  return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------------------------
// One column

CColumnDialog::CColumnDialog(CColumn& column, int32_t unit)
    : ui::Dialog(ColumnTemplate()), m_column(column), m_unit(unit) {
  // Font and colour are edited in copies, and the other values stay in the controls, so Cancel
  // leaves the column as it was. The column is held by reference and must outlive the dialog.
  m_font = FontOfFields(column);
  m_colour = column.colour;
  OnClicked(IDC_FONT, [this] { OnFont(); });
}

bool CColumnDialog::OnInitDialog() {
  SetItemText(IDC_NAME, m_column.title);
  // The stored inches are turned into whole pixels before they are formatted, and OnOK goes back
  // through whole pixels too. Pressing OK without typing can therefore still change a width that
  // was not a whole number of pixels.
  SetItemText(IDC_WIDTH, FormatColumnWidth(DesignerInchesToPixels(m_column.width), m_unit));
  // A justification outside 0 to 2 is shown as the nearest option: 5 becomes 2 and selects
  // IDC_RIGHT, since 1027 + 2 is 1029.
  const int32_t align = std::clamp(m_column.justification, 0, 2);
  CheckRadioButton(IDC_LEFT, IDC_RIGHT, IDC_LEFT + align);
  return true;
}

// The leading :: calls the free function; without it the name would resolve to this member.
ui::FontDesc CColumnDialog::FontForChooser() const { return ::FontForChooser(m_font, m_colour); }

void CColumnDialog::OnFont() {
  ui::FontDesc font = FontForChooser();
  // The chooser works on a local font, so cancelling it leaves m_font and m_colour alone.
  if (!ui::ChooseFont(font, this)) return;
  TakeChosenFace(m_font, font);
  m_font.underline = font.underline ? 1 : 0;
  m_font.strikeOut = font.strikeOut ? 1 : 0;
  m_colour = static_cast<int32_t>(font.color);
}

void CColumnDialog::OnOK() {
  const int32_t pixels = ParseColumnWidth(GetItemText(IDC_WIDTH), m_unit);
  m_column.title = GetItemText(IDC_NAME);
  m_column.width = DesignerPixelsToInches(pixels);
  PutFontFields(m_column, m_font);
  // Any weight but the normal one is bold.
  m_column.bold = m_font.weight != 400 ? 1 : 0;
  m_column.colour = m_colour;
  const int32_t checked = GetCheckedRadioButton(IDC_LEFT, IDC_RIGHT);
  // The reverse of OnInitDialog: IDC_CENTER, 1028, gives 1. With no option checked the column
  // keeps its justification.
  if (checked >= IDC_LEFT) m_column.justification = checked - IDC_LEFT;
  EndDialog(ui::IDOK);
}

// ---------------------------------------------------------------------------------------------
// The grid

CReportGridProperties::CReportGridProperties(CDrawEntity& object)
    : CDrawPropertyDlg(GridTemplate(), object) {
  const struct {
    int32_t swatch, button, check;
    CBorderLine CReportGridProperties::*line;
    CColorStatic CReportGridProperties::*shown;
  } picks[] = {
      {IDC_BORDER_COLOUR, IDC_BORDER_PICK, IDC_BORDER, &CReportGridProperties::m_border,
       &CReportGridProperties::m_borderSwatch},
      {IDC_DIVIDER_COLOUR, IDC_DIVIDER_PICK, IDC_DIVIDERS, &CReportGridProperties::m_dividers,
       &CReportGridProperties::m_dividerSwatch},
      {IDC_ROW_COLOUR, IDC_ROW_PICK, IDC_ROWS, &CReportGridProperties::m_rows,
       &CReportGridProperties::m_rowSwatch},
  };
  for (const auto& p : picks) {
    // The table entry is captured by value because the table is gone once the constructor ends.
    // The member pointers in it are resolved against this dialog at the click.
    auto pick = [this, p] { OnPickColour(this->*p.line, this->*p.shown, p.check); };
    OnClicked(p.swatch, pick);
    OnClicked(p.button, pick);
  }
  OnClicked(IDC_ADD, [this] { OnAdd(); });
  OnClicked(IDC_DELETE, [this] { OnDelete(); });
  OnClicked(IDC_MOVE_UP, [this] { OnMove(-1); });
  OnClicked(IDC_MOVE_DOWN, [this] { OnMove(1); });
  On(IDC_UNIT, ui::Notify::SelChanged, [this] { OnUnitChanged(); });
  m_list.SetDoubleClicked([this] { OnEdit(); });
  m_list.SetDeletePressed([this] { OnDelete(); });
}

bool CReportGridProperties::OnInitDialog() {
  m_unit = GetObjectDefaults().GetDisplayUnit();
  SetupSwatch(m_borderSwatch, IDC_BORDER_COLOUR, m_border.colour);
  SetupSwatch(m_dividerSwatch, IDC_DIVIDER_COLOUR, m_dividers.colour);
  SetupSwatch(m_rowSwatch, IDC_ROW_COLOUR, m_rows.colour);
  // The strings must be added in the order of the unit numbers (0 pixels, 1 inches, 2
  // centimetres), because PutControls and TakeControls use m_unit directly as the combo box index.
  // They also have to be there before PutControls selects one.
  AddString(IDC_UNIT, DesignerText("Pixels", "Pixels"));
  AddString(IDC_UNIT, DesignerText("Inches", "Pouces"));
  AddString(IDC_UNIT, DesignerText("Centimeters", "Centimètres"));
  // The list must be attached before PutControls fills it: without a dialog, AddItem adds nothing
  // and returns -1.
  m_list.SubclassDlgItem(IDC_COLUMNS, *this);
  PutControls();
  return true;
}

void CReportGridProperties::ShowObjectValues() {
  const auto& grid = static_cast<const CReportEntityGrid&>(Object());
  const CDrawObjectFields& f = grid.Object().Fields();
  m_border = f.border;
  m_dividers = f.columnLine;
  m_rows = f.rowLine;
  m_shownBorderStyle = m_border.style;
  m_shownDividerStyle = m_dividers.style;
  m_shownRowStyle = m_rows.style;
  m_linesPerInch = grid.Grid().GetLinesPerInch();
  m_columns.clear();
  for (const CColumn& column : grid.GetColumns()) {
    // Each column gets its own allocation so that its address holds while m_columns grows or is
    // reordered. The list rows keep that address, and a plain vector of columns would move them
    // about in memory.
    m_columns.push_back(std::make_unique<CColumn>(column));
  }
  m_unit = GetObjectDefaults().GetDisplayUnit();
  if (IsOpen()) PutControls();
}

void CReportGridProperties::PutControls() {
  CheckButton(IDC_BORDER, m_border.on != 0 ? 1 : 0);
  CheckButton(IDC_DIVIDERS, m_dividers.on != 0 ? 1 : 0);
  CheckButton(IDC_ROWS, m_rows.on != 0 ? 1 : 0);
  SetItemInt(IDC_BORDER_WIDTH, DesignerInchesToPixels(m_border.width));
  SetItemInt(IDC_DIVIDER_WIDTH, DesignerInchesToPixels(m_dividers.width));
  SetItemInt(IDC_ROW_WIDTH, DesignerInchesToPixels(m_rows.width));
  SetItemInt(IDC_LINES_PER_INCH, m_linesPerInch);
  FillStyleList(IDC_BORDER_STYLE, m_border.style);
  FillStyleList(IDC_DIVIDER_STYLE, m_dividers.style);
  FillStyleList(IDC_ROW_STYLE, m_rows.style);
  m_borderSwatch.SetColor(static_cast<ui::Color>(m_border.colour));
  m_dividerSwatch.SetColor(static_cast<ui::Color>(m_dividers.colour));
  m_rowSwatch.SetColor(static_cast<ui::Color>(m_rows.colour));
  SetCurSel(IDC_UNIT, m_unit);
  FillColumnList();
}

std::string CReportGridProperties::RowText(const CColumn& column) const {
  // Title and width are one string split by a tab; a column titled Qty and 60 pixels wide reads
  // Qty, tab, 60.
  return column.title + "\t" + FormatColumnWidth(DesignerInchesToPixels(column.width), m_unit);
}

CColumn* CReportGridProperties::ColumnOfRow(int32_t row) const {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the rows hold the columns they show
  return reinterpret_cast<CColumn*>(GetItemData(IDC_COLUMNS, row));
}

std::vector<CColumn> CReportGridProperties::GetListedColumns() const {
  std::vector<CColumn> columns;
  // Reads through the rows rather than m_columns, so a drag or move that has not yet reached
  // m_columns is already reflected.
  for (int32_t row = 0; row < GetCount(IDC_COLUMNS); ++row) columns.push_back(*ColumnOfRow(row));
  return columns;
}

// Rebuilds m_columns by looking up the owner of each row's pointer, which is compared but not
// followed. With A, B, C owned and rows C, A, the result is C, A, B.
void CReportGridProperties::TakeListOrder() {
  std::vector<std::unique_ptr<CColumn>> ordered;
  for (int32_t row = 0; row < GetCount(IDC_COLUMNS); ++row) {
    CColumn* column = ColumnOfRow(row);
    auto it = std::find_if(m_columns.begin(), m_columns.end(),
                           [column](const auto& own) { return own.get() == column; });
    if (it == m_columns.end()) continue;
    ordered.push_back(std::move(*it));
    // The moved-from entry is removed at once, so what remains in m_columns is exactly the columns
    // not yet placed.
    m_columns.erase(it);
  }
  // Columns without a row go to the end in their present order. On the first fill the list is
  // empty, so all of them come this way and keep the grid's order.
  for (auto& rest : m_columns) ordered.push_back(std::move(rest));
  m_columns = std::move(ordered);
}

void CReportGridProperties::FillColumnList() {
  // The rows' order is the user's (moved or dragged): a refill shows them where the user put
  // them.
  TakeListOrder();
  // Read before ResetContent empties the list and the selection with it.
  const int32_t selected = GetCurSel(IDC_COLUMNS);
  {
    ui::ItemsUpdate update(*this, IDC_COLUMNS);
    ResetContent(IDC_COLUMNS);
    for (const auto& column : m_columns) {
      const int32_t row = m_list.AddItem(RowText(*column));
      SetItemData(IDC_COLUMNS, row, reinterpret_cast<intptr_t>(column.get()));
    }
  }
  if (selected >= 0) SetCurSel(IDC_COLUMNS, selected);
}

// Raises no message: a number that does not read, or a unit with no selection, leaves the stored
// value as it was. Styles are not taken here but in ReadControls, and colours are stored as soon
// as they are picked.
void CReportGridProperties::TakeControls() {
  m_border.on = GetCheck(IDC_BORDER) != 0 ? 1 : 0;
  m_dividers.on = GetCheck(IDC_DIVIDERS) != 0 ? 1 : 0;
  m_rows.on = GetCheck(IDC_ROWS) != 0 ? 1 : 0;
  const struct {
    int32_t id;
    CBorderLine* line;
  } widths[] = {{IDC_BORDER_WIDTH, &m_border},
                {IDC_DIVIDER_WIDTH, &m_dividers},
                {IDC_ROW_WIDTH, &m_rows}};
  for (const auto& w : widths) {
    bool ok = false;
    const int32_t pixels = GetItemInt(w.id, &ok);
    if (ok) w.line->width = DesignerPixelsToInches(pixels);
  }
  bool ok = false;
  const int32_t lines = GetItemInt(IDC_LINES_PER_INCH, &ok);
  if (ok) m_linesPerInch = lines;
  const int32_t unit = GetCurSel(IDC_UNIT);
  if (unit >= 0) m_unit = unit;
}

void CReportGridProperties::OnPickColour(CBorderLine& line, CColorStatic& swatch, int32_t check) {
  if (!PickColour(line.colour)) return;
  swatch.SetColor(static_cast<ui::Color>(line.colour));
  // Picking a colour also turns the line on. The box must be checked before TakeControls, which
  // reads it into the line's on value.
  CheckButton(check, 1);
  TakeControls();
}

void CReportGridProperties::OnAdd() {
  TakeControls();
  // The new column belongs to this function until OK, so cancelling destroys it and neither the
  // list nor m_columns has seen it.
  auto column = std::make_unique<CColumn>();
  GetObjectDefaults().ApplyColumnDefaults(*column);
  CColumnDialog dialog(*column, m_unit);
  if (dialog.DoModal(this) != ui::IDOK) return;
  const int32_t row = m_list.AddItem(RowText(*column));
  // The pointer goes into the row before the column is moved into m_columns, since column is null
  // afterwards. The move changes the owner and not the address.
  SetItemData(IDC_COLUMNS, row, reinterpret_cast<intptr_t>(column.get()));
  m_columns.push_back(std::move(column));
  SetCurSel(IDC_COLUMNS, row);
  SetFocusItem(IDC_COLUMNS);
}

void CReportGridProperties::OnEdit() {
  TakeControls();
  const int32_t row = GetCurSel(IDC_COLUMNS);
  if (row < 0) return;
  // The dialog edits the column owned by m_columns in place; the refill afterwards renews the
  // row's text, which was built from the old title and width.
  CColumnDialog dialog(*ColumnOfRow(row), m_unit);
  if (dialog.DoModal(this) != ui::IDOK) return;
  FillColumnList();
  SetCurSel(IDC_COLUMNS, row);
  SetFocusItem(IDC_COLUMNS);
}

void CReportGridProperties::OnDelete() {
  const int32_t row = GetCurSel(IDC_COLUMNS);
  if (row < 0) return;
  CColumn* column = ColumnOfRow(row);
  // The row goes before the column it points to is destroyed, so no row is left holding its
  // address.
  DeleteString(IDC_COLUMNS, row);
  std::erase_if(m_columns, [column](const auto& own) { return own.get() == column; });
  // Selects the row that moved up, or the new last one: deleting row 2 of three gives min(2, 1) =
  // 1. Deleting the sole row gives -1, no selection.
  SetCurSel(IDC_COLUMNS, std::min(row, GetCount(IDC_COLUMNS) - 1));
  SetFocusItem(IDC_COLUMNS);
}

void CReportGridProperties::OnMove(int32_t by) {
  const int32_t row = GetCurSel(IDC_COLUMNS);
  const int32_t target = row + by;
  // The test on row is needed besides those on target: with nothing selected, row is -1 and moving
  // down would give the valid-looking target 0.
  if (row >= 0 && target >= 0 && target < GetCount(IDC_COLUMNS)) {
    const std::string text = GetString(IDC_COLUMNS, row);
    const intptr_t data = GetItemData(IDC_COLUMNS, row);
    DeleteString(IDC_COLUMNS, row);
    InsertString(IDC_COLUMNS, target, text);
    SetItemData(IDC_COLUMNS, target, data);
    SetCurSel(IDC_COLUMNS, target);
  }
  SetFocusItem(IDC_COLUMNS);
}

// TakeControls has to come first, as it sets the m_unit that the refilled rows are formatted with.
// The stored widths stay in inches and do not change.
void CReportGridProperties::OnUnitChanged() {
  TakeControls();
  FillColumnList();
}

bool CReportGridProperties::ReadControls() {
  const std::vector<CColumn> listed = GetListedColumns();
  const auto zeroWidth = std::count_if(listed.begin(), listed.end(), [](const CColumn& c) {
    // Compared in whole pixels, so a tiny width that converts to 0 pixels counts as zero. One such
    // column is accepted; two are refused.
    return DesignerInchesToPixels(c.width) == 0;
  });
  if (zeroWidth > 1) {
    ui::MessageBox(LoadResourceText(10004, "You can only have one zero-width column."),
                   "Lumadrex", ui::MB_OK, this);
    return false;
  }
  // The three thicknesses are only checked for a value here; TakeControls reads them again once
  // all the checks have passed. A refusal on the way leaves the stored values as they were.
  const std::optional<int32_t> border = ReadThickness(IDC_BORDER_WIDTH);
  if (!border) return false;
  const std::optional<int32_t> dividers = ReadThickness(IDC_DIVIDER_WIDTH);
  if (!dividers) return false;
  const std::optional<int32_t> rows = ReadThickness(IDC_ROW_WIDTH);
  if (!rows) return false;
  // A grid needs at least one line per inch: with none it would draw no row lines, and the
  // main program refuses such a template.
  bool ok = false;
  const int32_t lines = GetItemInt(IDC_LINES_PER_INCH, &ok);
  if (!ok || lines < 1) {
    ui::MessageBox(DesignerText("Please enter a whole number of lines per inch, at least 1.",
                                "Veuillez entrer un nombre entier de lignes par pouce, au moins 1."),
                   "Lumadrex", ui::MB_OK | ui::MB_ICONEXCLAMATION, this);
    SetFocusItem(IDC_LINES_PER_INCH);
    SetEditSel(IDC_LINES_PER_INCH, 0, -1);
    return false;
  }
  TakeControls();
  m_border.style = SelectedStyle(IDC_BORDER_STYLE, m_border.style);
  m_dividers.style = SelectedStyle(IDC_DIVIDER_STYLE, m_dividers.style);
  m_rows.style = SelectedStyle(IDC_ROW_STYLE, m_rows.style);
  // Has to run before ApplyTo, which copies m_columns in its own order and does not look at the
  // list.
  TakeListOrder();
  return true;
}

void CReportGridProperties::ApplyTo(CDrawEntity& object) const {
  auto& grid = static_cast<CReportEntityGrid&>(object);
  CDrawObjectFields& f = grid.Object().Fields();
  f.border = m_border;
  f.columnLine = m_dividers;
  f.rowLine = m_rows;
  CColumnContainer& columns = grid.Columns();
  // The grid's columns are replaced as a whole, which carries over deletions, additions and the
  // new order together. They are copied by value, so the dialog still owns the ones its rows point
  // to.
  columns.clear();
  for (const auto& column : m_columns) columns.push_back(*column);
  grid.Grid().SetLinesPerInch(m_linesPerInch);
}

void CReportGridProperties::ApplyDefaults() const {
  CReportEntitySettings& defaults = GetObjectDefaults();
  CBorderLine border = m_border;
  // Width, colour and visibility go to the defaults as edited, but ReadControls has by now put the
  // newly selected style into m_border, so the style from when the dialog was filled is put back
  // in this copy. The dividers and rows below follow the same pattern.
  border.style = m_shownBorderStyle;
  defaults.SetBorder(border);
  CBorderLine dividers = m_dividers;
  dividers.style = m_shownDividerStyle;
  defaults.SetGridLines(dividers);
  CBorderLine rows = m_rows;
  rows.style = m_shownRowStyle;
  defaults.SetGridRows(rows);
  // The unit reaches the template's view: its rulers, its corner box and the defaults.
  if (m_unit < 0) return;
  auto* canvas = dynamic_cast<CCanvasWindow*>(GetRedrawWindow());
  // With no redraw window the first cast already yields null, and a canvas with another kind of
  // editor yields null here. In both cases the unit goes to the defaults alone.
  if (auto* editor = canvas != nullptr ? dynamic_cast<CReportEditor*>(&canvas->GetEditor()) : nullptr) {
    editor->ChooseMeasurement(m_unit);
  } else {
    defaults.SetDisplayUnit(m_unit);
  }
}
