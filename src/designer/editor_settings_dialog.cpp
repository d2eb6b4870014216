/*
 * Runs the modal dialog for the editor's page, margins, grid, colours, restraint and zoom, and
 * works out the default printer's page. The caller fills the public members, OnInitDialog turns
 * them into controls, and OnOK collects what the handlers have not stored yet. The size boxes go
 * through one pair of methods: TakeValues reads edited texts into the members, WriteTexts shows
 * the members as texts, and m_shownUnit says which unit the texts are in. A handler that changes
 * sizes or the unit calls TakeValues first and WriteTexts last. Members already change while the
 * dialog is open, so they count only after IDOK.
 */
#include "designer/editor_settings_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "designer/lumadrex_texts.h"
#include "printer/printer_routines.h"
#include "services/text_encoding.h"
#include "ui/custom_window.h"
#include "ui/dialog_templates.h"
#include "ui/pdf_surface.h"
#include "ui/services.h"

namespace {

using D = CEditorSettingsDialog;

ui::DialogTemplate EditorSettingsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = DesignerText("Editor settings", "Paramètres de l'éditeur");
  t.size = {300, 230};
  // Labels share the id -1 because no later call addresses them.
  auto text = [](std::string s, int32_t row, int32_t col) {
    return ui::ControlDesc{ControlKind::Static, -1, std::move(s), 0, row, col, 1, 1, {}};
  };
  auto edit = [](int32_t id, int32_t row, int32_t col) {
    return ui::ControlDesc{ControlKind::Edit, id, "", 0, row, col, 1, 1, {}};
  };
  // The three restraint buttons need consecutive ids in this order, since OnInitDialog and OnOK
  // treat them as a range. The swap button and the colour fields have no text here because
  // OnInitDialog gives them a bitmap and colours.
  t.controls = {
      text(DesignerText("Units", "Unités"), 0, 0),
      {ControlKind::ComboDropList, D::IDC_UNIT, "", 0, 0, 1, 1, 1, {}},
      text(DesignerText("Width", "Largeur"), 1, 0),
      edit(D::IDC_WIDTH, 1, 1),
      {ControlKind::PushButton, D::IDC_SWAP, "", 0, 1, 2, 1, 1, {}},
      text(DesignerText("Height", "Hauteur"), 2, 0),
      edit(D::IDC_HEIGHT, 2, 1),
      {ControlKind::PushButton, D::IDC_DEFAULT, DesignerText("Default", "Défaut"), 0, 2, 2, 1, 1,
       {}},
      text(DesignerText("Left", "Gauche"), 3, 0),
      edit(D::IDC_LEFT, 3, 1),
      text(DesignerText("Right", "Droite"), 3, 2),
      edit(D::IDC_RIGHT, 3, 3),
      text(DesignerText("Top", "Haut"), 4, 0),
      edit(D::IDC_TOP, 4, 1),
      text(DesignerText("Bottom", "Bas"), 4, 2),
      edit(D::IDC_BOTTOM, 4, 3),
      text(DesignerText("Grid size", "Pas de la grille"), 5, 0),
      edit(D::IDC_GRID_SIZE, 5, 1),
      {ControlKind::CheckBox, D::IDC_GRID, DesignerText("Show grid", "Afficher la grille"), 0, 6, 0,
       2, 1, {}},
      {ControlKind::CheckBox, D::IDC_SNAP, DesignerText("Snap to grid", "Aligner sur la grille"), 0,
       6, 2, 2, 1, {}},
      {ControlKind::CheckBox, D::IDC_MARGINS, DesignerText("Show margins", "Afficher les marges"),
       0, 7, 0, 2, 1, {}},
      text(DesignerText("Restraint", "Contrainte"), 8, 0),
      {ControlKind::RadioButton, D::IDC_RESTRAIN_MARGIN, DesignerText("Margin", "Marge"),
       ui::CS_GROUP, 8, 1, 1, 1, {}},
      {ControlKind::RadioButton, D::IDC_RESTRAIN_PAPER, DesignerText("Paper", "Papier"), 0, 8, 2,
       1, 1, {}},
      {ControlKind::RadioButton, D::IDC_RESTRAIN_NONE, DesignerText("None", "Aucune"), 0, 8, 3, 1,
       1, {}},
      text(DesignerText("Paper colour", "Couleur du papier"), 9, 0),
      {ControlKind::Static, D::IDC_COLOR_PAPER, "", 0, 9, 1, 1, 1, {}},
      text(DesignerText("Grid colour", "Couleur de la grille"), 10, 0),
      {ControlKind::Static, D::IDC_COLOR_GRID, "", 0, 10, 1, 1, 1, {}},
      text(DesignerText("Margin colour", "Couleur des marges"), 11, 0),
      {ControlKind::Static, D::IDC_COLOR_MARGIN, "", 0, 11, 1, 1, 1, {}},
      text(DesignerText("Zoom step (%)", "Pas du zoom (%)"), 12, 0),
      edit(D::IDC_ZOOM_STEP, 12, 1),
      text(DesignerText("Zoom (%)", "Zoom (%)"), 12, 2),
      edit(D::IDC_ZOOM, 12, 3),
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 13, 2, 1, 1, {}},
      {ControlKind::PushButton, ui::IDCANCEL, DesignerText("Cancel", "Annuler"), 0, 13, 3, 1, 1,
       {}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(EditorSettingsTemplate);

// Indexed by Box, so the order must match that enum: entry 2 is IDC_LEFT because kLeft is 2. A
// mismatch would store one box's number in another box's member.
constexpr int32_t kBoxIds[] = {D::IDC_WIDTH, D::IDC_HEIGHT, D::IDC_LEFT,     D::IDC_RIGHT,
                               D::IDC_TOP,   D::IDC_BOTTOM, D::IDC_GRID_SIZE};

// The size texts: two decimals, or for page sides in centimetres one decimal and a 0.
std::string FormatSize(double value, bool oneDecimal) {
  char buffer[64];
  if (oneDecimal) {
    // The last 0 is a literal character, not part of the precision: 20.32 is rounded to 20.3 and
    // shown as "20.30".
    std::snprintf(buffer, sizeof buffer, "%.01f0", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.02f", value);
  }
  return buffer;
}

}  // namespace

std::optional<DefaultPrinterPage> ProbeDefaultPrinter() {
  if (!IsPrinterAvailable()) return std::nullopt;
  // The sheet and border CreateDefaultPrinterDC would give, without its message on failure.
  DefaultPrinterPage page;
  page.dotsPerInch = ui::PdfSurface::kDotsPerInch;
  const bool landscape = IsDefaultPrinterLandscape();
  // Landscape is the same A4 sheet with its sides exchanged.
  page.physicalWidth = landscape ? ui::PdfSurface::kA4Height : ui::PdfSurface::kA4Width;
  page.physicalHeight = landscape ? ui::PdfSurface::kA4Width : ui::PdfSurface::kA4Height;
  page.offsetX = kPrinterMargin;
  page.offsetY = kPrinterMargin;
  // The border comes off both sides, so physicalWidth - printableWidth - offsetX gives back the
  // right border, equal to kPrinterMargin.
  page.printableWidth = page.physicalWidth - 2 * kPrinterMargin;
  page.printableHeight = page.physicalHeight - 2 * kPrinterMargin;
  return page;
}

CEditorSettingsDialog::CEditorSettingsDialog() : ui::Dialog(EditorSettingsTemplate()) {
  for (size_t i = 0; i < kBoxes; ++i) {
    // The index is captured by value, so each handler marks its own box after the loop has ended.
    On(kBoxIds[i], ui::Notify::TextChanged, [this, i] { m_changed[i] = true; });
  }
  On(IDC_UNIT, ui::Notify::SelChanged, [this] { OnUnitChanged(); });
  OnClicked(IDC_SWAP, [this] { OnSwap(); });
  OnClicked(IDC_DEFAULT, [this] { OnDefault(); });
  OnClicked(IDC_COLOR_PAPER, [this] { OnColor(IDC_COLOR_PAPER, m_paperColor); });
  OnClicked(IDC_COLOR_GRID, [this] { OnColor(IDC_COLOR_GRID, m_gridColor); });
  OnClicked(IDC_COLOR_MARGIN, [this] { OnColor(IDC_COLOR_MARGIN, m_marginColor); });
}

// Returns a reference so that the loops over the boxes can both read and assign the member. The
// default branch serves kGridSize.
double& CEditorSettingsDialog::ValueOf(Box box) {
  switch (box) {
    case kWidth: return m_width;
    case kHeight: return m_height;
    case kLeft: return m_left;
    case kRight: return m_right;
    case kTop: return m_top;
    case kBottom: return m_bottom;
    default: return m_gridSize;
  }
}

double CEditorSettingsDialog::ResolutionOf(Box box) const {
  // Widths across the page go by the horizontal resolution, heights and the grid by the
  // vertical one.
  return box == kWidth || box == kLeft || box == kRight ? m_dpiX : m_dpiY;
}

bool CEditorSettingsDialog::OnInitDialog() {
  // The position in this list is the unit number kept in m_unit and tested in WriteTexts and
  // TakeValues: 0 pixels, 1 inches, 2 centimetres.
  AddString(IDC_UNIT, DesignerText("Pixels", "Pixels"));
  AddString(IDC_UNIT, DesignerText("Inches", "Pouces"));
  AddString(IDC_UNIT, DesignerText("Centimeters", "Centimètres"));
  SetCurSel(IDC_UNIT, m_unit);
  CheckButton(IDC_GRID, m_grid);
  CheckButton(IDC_SNAP, m_snap);
  CheckButton(IDC_MARGINS, m_margins);
  // Any other value, such as -1, leaves all three buttons unchecked. Otherwise the value is an
  // offset from the first id: 1 checks 1017 + 1 = 1018, "Paper".
  if (m_restraint >= 0 && m_restraint <= 2)
    CheckRadioButton(IDC_RESTRAIN_MARGIN, IDC_RESTRAIN_NONE, IDC_RESTRAIN_MARGIN + m_restraint);
  SetItemInt(IDC_ZOOM_STEP, m_zoomStep);
  SetItemInt(IDC_ZOOM, m_zoom);
  const std::pair<CColorStatic*, std::pair<int32_t, ui::Color>> swatches[] = {
      {&m_paperSwatch, {IDC_COLOR_PAPER, m_paperColor}},
      {&m_gridSwatch, {IDC_COLOR_GRID, m_gridColor}},
      {&m_marginSwatch, {IDC_COLOR_MARGIN, m_marginColor}}};
  for (const auto& [swatch, idColor] : swatches) {
    static_cast<void>(swatch->SubclassDlgItem(idColor.first, *this));
    swatch->SetColor(idColor.second);
    // The present look is read, changed and stored again so that its other attributes are kept.
    // The colour fields are Static controls with click handlers, hence the clickable mark.
    ui::ControlLook look = GetControlLook(idColor.first);
    look.clickable = true;
    SetControlLook(idColor.first, std::move(look));
  }
  // The resolutions and the shown unit must be set before WriteTexts, which converts with them.
  // m_shownUnit follows the combo box while m_unit keeps the caller's choice until OnOK.
  m_dpiX = ui::GetScreenResolution();
  m_dpiY = m_dpiX;
  m_shownUnit = m_unit;
  WriteTexts();
  static_cast<void>(m_swap.SubclassDlgItem(IDC_SWAP, *this));
  static_cast<void>(m_swap.SetBitmaps(IDB_SWAP, 0xFF0000, 0, 0));
  static_cast<void>(m_swap.SetFlat(true));
  static_cast<void>(m_swap.DrawBorder(true));
  static_cast<void>(m_swap.SetTooltipText("Invert width/height"));
  return true;
}

// Converts hundredths of a pixel to the shown unit. At 96 dots per inch a grid size of 1890 is
// 18.9 pixels, which reads "18" in pixels, "0.20" in inches and "0.50" in centimetres. These texts
// are rounded or cut, so the members stay the exact values.
void CEditorSettingsDialog::WriteTexts() {
  for (size_t i = 0; i < kBoxes; ++i) {
    const Box box = static_cast<Box>(i);
    const double pixels = ValueOf(box) / 100;
    const double dpi = ResolutionOf(box);
    std::string text;
    if (m_shownUnit == 1) {
      text = FormatSize(pixels / dpi, false);
    } else if (m_shownUnit == 2) {
      // Page sides show one decimal and a 0 after it.
      text = FormatSize(pixels / (dpi / 2.54), box == kWidth || box == kHeight);
    } else {
      text = std::to_string(static_cast<int64_t>(pixels));
    }
    SetItemText(kBoxIds[i], text);
    // Cleared after the text is set, so that a change notice raised by SetItemText itself does not
    // count as an edit.
    m_changed[i] = false;
  }
}

void CEditorSettingsDialog::TakeValues() {
  for (size_t i = 0; i < kBoxes; ++i) {
    // Reading an untouched box would replace the exact value by its shortened text: 1890 shown as
    // "18" pixels would come back as 1800.
    if (!m_changed[i]) continue;
    const Box box = static_cast<Box>(i);
    const double number = ParseDecimal(GetItemText(kBoxIds[i]), false);
    const double dpi = ResolutionOf(box);
    // Pixels per shown unit. At 96 dots per inch, "21" centimetres gives 21 * 100 * 96 / 2.54,
    // rounded to 79370. The flag stays set here; WriteTexts clears it.
    const double factor = m_shownUnit == 1 ? dpi : m_shownUnit == 2 ? dpi / 2.54 : 1.0;
    ValueOf(box) = std::round(number * 100 * factor);
  }
}

void CEditorSettingsDialog::OnUnitChanged() {
  // Edited texts are still in the old unit, so they must be read before m_shownUnit changes. A
  // margin typed as 2 inches at 96 dots per inch becomes 19200 and then shows as "5.08"
  // centimetres.
  TakeValues();
  const int32_t chosen = GetCurSel(IDC_UNIT);
  // Without a selection the previous unit stays in force.
  if (chosen >= 0) m_shownUnit = chosen;
  WriteTexts();
}

void CEditorSettingsDialog::OnSwap() {
  // Typed sides are taken first, or the swap would exchange the old values and WriteTexts would
  // overwrite the typed ones. Margins stay on their own sides.
  TakeValues();
  std::swap(m_width, m_height);
  WriteTexts();
}

void CEditorSettingsDialog::OnDefault() {
  ui::WaitCursor wait;
  // Typed margins must be in the members before they are compared with the printer's border below.
  // A typed width or height is replaced.
  TakeValues();
  const int32_t screen = ui::GetScreenResolution();
  double left = 0, top = 0, right = 0, bottom = 0;
  if (const std::optional<DefaultPrinterPage> printer = ProbeDefaultPrinter()) {
    // Printer dots per screen pixel. The casts drop the fraction to whole pixels before the factor
    // 100: with 300 printer dots and 96 screen dots the scale is 3.125, so a side of 2480 dots is
    // 793.6 pixels and is stored as 79300.
    const double scale = static_cast<double>(printer->dotsPerInch) / screen;
    m_width = static_cast<int32_t>(printer->physicalWidth / scale) * 100.0;
    m_height = static_cast<int32_t>(printer->physicalHeight / scale) * 100.0;
    left = static_cast<int32_t>(printer->offsetX / scale) * 100.0;
    top = static_cast<int32_t>(printer->offsetY / scale) * 100.0;
    right = static_cast<int32_t>(
                (printer->physicalWidth - printer->printableWidth - printer->offsetX) / scale) *
            100.0;
    bottom = static_cast<int32_t>(
                 (printer->physicalHeight - printer->printableHeight - printer->offsetY) / scale) *
             100.0;
  } else {
    // Without a printer the page is 8 by 11 inches, at 96 dots per inch 76800 by 105600. The
    // borders stay 0, so margins of 0 or more are left as they are.
    m_width = 8.0 * screen * 100;
    m_height = 11.0 * screen * 100;
  }
  // A margin is never narrower than what the printer cannot reach.
  m_left = std::max(m_left, left);
  m_top = std::max(m_top, top);
  m_right = std::max(m_right, right);
  m_bottom = std::max(m_bottom, bottom);
  WriteTexts();
}

void CEditorSettingsDialog::OnColor(int32_t id, ui::Color& color) {
  // The chooser works on a copy, so cancelling it leaves both the member and the swatch untouched.
  ui::Color chosen = color;
  if (!ui::ChooseColor(chosen, this)) return;
  color = chosen;
  // The id must belong to the colour passed with it, as any id other than paper or grid selects
  // the margin swatch.
  CColorStatic& swatch = id == IDC_COLOR_PAPER  ? m_paperSwatch
                         : id == IDC_COLOR_GRID ? m_gridSwatch
                                                : m_marginSwatch;
  swatch.SetColor(color);
}

void CEditorSettingsDialog::OnOK() {
  TakeValues();
  m_grid = GetCheck(IDC_GRID);
  m_snap = GetCheck(IDC_SNAP);
  m_margins = GetCheck(IDC_MARGINS);
  const int32_t radio = GetCheckedRadioButton(IDC_RESTRAIN_MARGIN, IDC_RESTRAIN_NONE);
  // A result of 0 means that no button is checked and is kept as -1; otherwise the offset from the
  // first id is stored, so 1019 gives 2.
  m_restraint = radio == 0 ? -1 : radio - IDC_RESTRAIN_MARGIN;
  const int32_t unit = GetCurSel(IDC_UNIT);
  if (unit >= 0) m_unit = unit;
  // The zoom step, then the zoom: the first out of range keeps the dialog open on its box.
  const struct {
    int32_t id;
    int32_t low, high;
    int32_t* value;
  } kRanges[] = {{IDC_ZOOM_STEP, 1, 100, &m_zoomStep}, {IDC_ZOOM, 5, 400, &m_zoom}};
  // Both numbers are held here until both have passed, so a valid zoom step is not stored when the
  // zoom is refused. The members set above keep their new values even then.
  int32_t read[2] = {0, 0};
  for (size_t i = 0; i < 2; ++i) {
    bool ok = false;
    read[i] = GetItemInt(kRanges[i].id, &ok);
    if (!ok || read[i] < kRanges[i].low || read[i] > kRanges[i].high) {
      static_cast<void>(ui::MessageBox(
          FormatResourceText(61708, "Please enter an integer between %d and %d.", kRanges[i].low,
                             kRanges[i].high),
          "Lumadrex", ui::MB_ICONEXCLAMATION, this));
      SetFocusItem(kRanges[i].id);
      // Returning without EndDialog keeps the dialog open. The next OK runs through the whole
      // method again.
      return;
    }
  }
  m_zoomStep = read[0];
  m_zoom = read[1];
  EndDialog(ui::IDOK);
}
