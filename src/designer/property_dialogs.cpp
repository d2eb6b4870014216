#include "designer/property_dialogs.h"

#include <string>
#include <utility>

#include "designer/draw_entity.h"
#include "designer/draw_entity_container.h"
#include "designer/lumadrex_texts.h"
#include "designer/report_entity_settings.h"
#include "ui/custom_window.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

using ui::ControlKind;

namespace {

ui::ControlDesc Text(std::string text, int32_t row, int32_t col, platform::Rect rect) {
  return {ControlKind::Static, -1, std::move(text), 0, row, col, 1, 1, rect};
}

void AddButtons(ui::DialogTemplate& t, int32_t row) {
  const int32_t y = t.size.cy - 21;
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 0, 1, 1, {7, y, 57, y + 14}});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, DesignerText("Cancel", "Annuler"),
                        0, row, 1, 1, 1, {63, y, 113, y + 14}});
}

// The border rows shared by the rectangle and ellipse dialogs: fill, then border.
ui::DialogTemplate ShapeTemplate(int32_t id, std::string caption) {
  using D = CReportShapeProperties;
  ui::DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.size = {170, 110};
  t.controls = {
      {ControlKind::CheckBox, D::IDC_FILL, DesignerText("Fill object", "Remplir l'objet"), 0, 0, 0,
       1, 1, {7, 7, 90, 19}},
      {ControlKind::Static, D::IDC_FILL_COLOUR, "", 0, 0, 1, 1, 1, {100, 7, 130, 19}},
      {ControlKind::CheckBox, D::IDC_BORDER, DesignerText("Show border", "Afficher la bordure"), 0,
       1, 0, 1, 1, {7, 25, 90, 37}},
      {ControlKind::Static, D::IDC_BORDER_COLOUR, "", 0, 1, 1, 1, 1, {100, 25, 130, 37}},
      Text(DesignerText("Thickness:", "Épaisseur :"), 2, 0, {7, 45, 60, 55}),
      {ControlKind::Edit, D::IDC_THICKNESS, "", 0, 2, 1, 1, 1, {65, 43, 95, 55}},
      {ControlKind::Spin, D::IDC_THICKNESS_SPIN, "", 0, 2, 2, 1, 1, {95, 43, 105, 55}},
      Text(DesignerText("Style:", "Style :"), 3, 0, {7, 63, 60, 73}),
      {ControlKind::ComboDropList, D::IDC_STYLE, "", 0, 3, 1, 2, 1, {65, 61, 160, 120}},
  };
  AddButtons(t, 4);
  return t;
}

ui::DialogTemplate BoxTemplate() {
  return ShapeTemplate(CReportBoxProperties::IDD,
                       DesignerText("Rectangle properties", "Propriétés du rectangle"));
}
RIMBO_DIALOG_TEMPLATE(BoxTemplate);

ui::DialogTemplate EllipseTemplate() {
  return ShapeTemplate(CReportEllipseProperties::IDD,
                       DesignerText("Ellipse properties", "Propriétés de l'ellipse"));
}
RIMBO_DIALOG_TEMPLATE(EllipseTemplate);

ui::DialogTemplate LineTemplate() {
  using D = CReportLineProperties;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = DesignerText("Line properties", "Propriétés de la ligne");
  t.size = {170, 92};
  t.controls = {
      Text(DesignerText("Thickness:", "Épaisseur :"), 0, 0, {7, 9, 60, 19}),
      {ControlKind::Edit, D::IDC_THICKNESS, "", 0, 0, 1, 1, 1, {65, 7, 95, 19}},
      {ControlKind::Spin, D::IDC_THICKNESS_SPIN, "", 0, 0, 2, 1, 1, {95, 7, 105, 19}},
      Text(DesignerText("Style:", "Style :"), 1, 0, {7, 27, 60, 37}),
      {ControlKind::ComboDropList, D::IDC_STYLE, "", 0, 1, 1, 2, 1, {65, 25, 160, 80}},
      Text(DesignerText("Color:", "Couleur :"), 2, 0, {7, 45, 60, 55}),
      {ControlKind::Static, D::IDC_COLOUR, "", 0, 2, 1, 1, 1, {65, 43, 95, 55}},
  };
  AddButtons(t, 3);
  return t;
}
RIMBO_DIALOG_TEMPLATE(LineTemplate);

int32_t WidthPixels(double inches) { return DesignerInchesToPixels(inches); }
double WidthInches(int32_t pixels) { return DesignerPixelsToInches(pixels); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The base

CDrawPropertyDlg::CDrawPropertyDlg(ui::DialogTemplate tmpl, CDrawEntity& object)
    : ui::Dialog(std::move(tmpl)), m_object(object) {}

void CDrawPropertyDlg::RedrawOwner() {
  if (auto* canvas = dynamic_cast<ui::CustomWindow*>(m_redraw)) canvas->Update();
}

void CDrawPropertyDlg::ShowFor(ui::Window* canvas) {
  if (!IsOpen()) {
    if (!Create(canvas)) return;
    SetRedrawWindow(canvas);
  }
  // Every showing starts from the object: what a cancelled showing left is not kept.
  ShowObjectValues();
  ShowWindow(true);
}

void CDrawPropertyDlg::OnOK() {
  if (!ReadControls()) return;  // the dialog stays open for a correction
  // One undo step and the modified flag, only when the object changes.
  const std::unique_ptr<CDrawEntity> trial = m_object.CreateCopy();
  ApplyTo(*trial);
  const bool changed = trial->WriteLine() != m_object.WriteLine();
  CDrawEntityContainer* container = m_object.GetParent();
  if (changed && container != nullptr) container->RecordState();
  ApplyTo(m_object);
  if (changed && container != nullptr) container->SetModified(true);
  ApplyDefaults();
  ShowWindow(false);
  RedrawOwner();
}

std::optional<int32_t> CDrawPropertyDlg::ReadThickness(int32_t id) {
  bool ok = false;
  const int32_t value = GetItemInt(id, &ok);
  if (ok) return value;
  ui::MessageBox(DesignerText("Please enter an integer.", "Veuillez entrer un nombre entier."),
                 "Lumadrex", ui::MB_OK | ui::MB_ICONEXCLAMATION, this);
  SetFocusItem(id);
  SetEditSel(id, 0, -1);
  return std::nullopt;
}

void CDrawPropertyDlg::FillStyleList(int32_t id, int32_t style) {
  if (GetCount(id) == 0) {
    static constexpr struct {
      int32_t text;
      const char* english;
    } kStyles[] = {{10001, "Solid"}, {10002, "Dashed"}, {10003, "Dotted"}};
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t index = AddString(id, LoadResourceText(kStyles[i].text, kStyles[i].english));
      SetItemData(id, index, i);
    }
  }
  int32_t found = -1;
  for (int32_t i = 0; i < GetCount(id); ++i) {
    if (GetItemData(id, i) == style) found = i;
  }
  SetCurSel(id, found);
}

int32_t CDrawPropertyDlg::SelectedStyle(int32_t id, int32_t fallback) const {
  const int32_t index = GetCurSel(id);
  return index < 0 ? fallback : static_cast<int32_t>(GetItemData(id, index));
}

void CDrawPropertyDlg::SetupSwatch(CColorStatic& swatch, int32_t id, int32_t colour) {
  swatch.SubclassDlgItem(id, *this);
  swatch.SetColor(static_cast<ui::Color>(colour));
  ui::ControlLook look = GetControlLook(id);
  look.clickable = true;
  SetControlLook(id, std::move(look));
}

bool CDrawPropertyDlg::PickColour(int32_t& colour) {
  ui::Color chosen = static_cast<ui::Color>(colour);
  if (!ui::ChooseColor(chosen, this)) return false;
  colour = static_cast<int32_t>(chosen);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Rectangle and ellipse

CReportShapeProperties::CReportShapeProperties(ui::DialogTemplate tmpl, CDrawEntity& object,
                                               bool fillTicksBox)
    : CDrawPropertyDlg(std::move(tmpl), object), m_fillTicksBox(fillTicksBox) {
  m_border.width = DesignerPixelsToInches(1);
  OnClicked(IDC_FILL_COLOUR, [this] { OnFillColour(); });
  OnClicked(IDC_BORDER_COLOUR, [this] { OnBorderColour(); });
  On(IDC_THICKNESS_SPIN, ui::Notify::PosChanged,
     [this] { SetItemInt(IDC_THICKNESS, GetPos(IDC_THICKNESS_SPIN)); });
}

bool CReportShapeProperties::OnInitDialog() {
  SetRange(IDC_THICKNESS_SPIN, 0, 200);
  SetupSwatch(m_fillSwatch, IDC_FILL_COLOUR, m_fillColour);
  SetupSwatch(m_borderSwatch, IDC_BORDER_COLOUR, m_border.colour);
  FillStyleList(IDC_STYLE, m_border.style);
  return true;
}

void CReportShapeProperties::ShowObjectValues() {
  const CDrawObjectFields& f = Object().Object().Fields();
  m_border = f.border;
  m_filled = f.filled;
  m_fillColour = f.fillColour;
  m_shownStyle = f.border.style;
  if (!IsOpen()) return;
  CheckButton(IDC_FILL, m_filled != 0 ? 1 : 0);
  CheckButton(IDC_BORDER, m_border.on != 0 ? 1 : 0);
  SetItemInt(IDC_THICKNESS, WidthPixels(m_border.width));
  SetPos(IDC_THICKNESS_SPIN, WidthPixels(m_border.width));
  m_fillSwatch.SetColor(static_cast<ui::Color>(m_fillColour));
  m_borderSwatch.SetColor(static_cast<ui::Color>(m_border.colour));
  FillStyleList(IDC_STYLE, m_border.style);
}

void CReportShapeProperties::OnFillColour() {
  if (!PickColour(m_fillColour)) return;
  m_fillSwatch.SetColor(static_cast<ui::Color>(m_fillColour));
  // The rectangle's box turns on; the ellipse's keeps what the user left in it.
  if (m_fillTicksBox) CheckButton(IDC_FILL, 1);
}

void CReportShapeProperties::OnBorderColour() {
  if (!PickColour(m_border.colour)) return;
  m_borderSwatch.SetColor(static_cast<ui::Color>(m_border.colour));
  if (m_fillTicksBox) CheckButton(IDC_BORDER, 1);
}

bool CReportShapeProperties::ReadControls() {
  const std::optional<int32_t> width = ReadThickness(IDC_THICKNESS);
  if (!width) return false;
  m_border.width = WidthInches(*width);
  m_border.on = GetCheck(IDC_BORDER) != 0 ? 1 : 0;
  m_filled = GetCheck(IDC_FILL) != 0 ? 1 : 0;
  m_border.style = SelectedStyle(IDC_STYLE, m_border.style);
  return true;
}

void CReportShapeProperties::ApplyTo(CDrawEntity& object) const {
  CDrawObjectFields& f = object.Object().Fields();
  f.border = m_border;
  f.filled = m_filled;
  f.fillColour = m_fillColour;
}

void CReportShapeProperties::ApplyDefaults() const {
  CReportEntitySettings& defaults = GetObjectDefaults();
  defaults.SetFill(m_filled, m_fillColour);
  CBorderLine border = m_border;
  border.style = m_shownStyle;
  defaults.SetBorder(border);
}

CReportBoxProperties::CReportBoxProperties(CDrawEntity& object)
    : CReportShapeProperties(BoxTemplate(), object, true) {}

CReportEllipseProperties::CReportEllipseProperties(CDrawEntity& object)
    : CReportShapeProperties(EllipseTemplate(), object, false) {}

// ---------------------------------------------------------------------------------------------
// Line

CReportLineProperties::CReportLineProperties(CDrawEntity& object)
    : CDrawPropertyDlg(LineTemplate(), object) {
  m_line.width = DesignerPixelsToInches(1);
  OnClicked(IDC_COLOUR, [this] {
    if (PickColour(m_line.colour)) m_swatch.SetColor(static_cast<ui::Color>(m_line.colour));
  });
  On(IDC_THICKNESS_SPIN, ui::Notify::PosChanged,
     [this] { SetItemInt(IDC_THICKNESS, GetPos(IDC_THICKNESS_SPIN)); });
}

bool CReportLineProperties::OnInitDialog() {
  SetRange(IDC_THICKNESS_SPIN, 0, 200);
  SetupSwatch(m_swatch, IDC_COLOUR, m_line.colour);
  FillStyleList(IDC_STYLE, m_line.style);
  return true;
}

void CReportLineProperties::ShowObjectValues() {
  m_line = Object().Object().Fields().border;
  if (!IsOpen()) return;
  SetItemInt(IDC_THICKNESS, WidthPixels(m_line.width));
  SetPos(IDC_THICKNESS_SPIN, WidthPixels(m_line.width));
  m_swatch.SetColor(static_cast<ui::Color>(m_line.colour));
  FillStyleList(IDC_STYLE, m_line.style);
}

bool CReportLineProperties::ReadControls() {
  const std::optional<int32_t> width = ReadThickness(IDC_THICKNESS);
  if (!width) return false;
  m_line.width = WidthInches(*width);
  m_line.style = SelectedStyle(IDC_STYLE, m_line.style);
  return true;
}

void CReportLineProperties::ApplyTo(CDrawEntity& object) const {
  CBorderLine& line = object.Object().Fields().border;
  line.colour = m_line.colour;
  line.width = m_line.width;
  line.style = m_line.style;
}

void CReportLineProperties::ApplyDefaults() const {
  // New lines take the colour and width; their style stays the default one.
  CReportEntitySettings& defaults = GetObjectDefaults();
  CBorderLine line = defaults.GetLine();
  line.colour = m_line.colour;
  line.width = m_line.width;
  defaults.SetLine(line);
}
