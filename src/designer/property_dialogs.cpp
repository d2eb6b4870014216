/*
 * Builds the layouts of the rectangle, ellipse, line and picture property dialogs and carries
 * values between a drawing object and its dialog's controls. ShowFor creates the window if needed,
 * then ShowObjectValues copies the object into working members and from there into the controls.
 * Colour clicks change only those members, and the object itself is written only by OnOK, through
 * ReadControls, ApplyTo and ApplyDefaults in that order. Line widths are kept in inches but shown
 * and typed in whole pixels. The free functions at the top supply the rows and controls the
 * templates share.
 */
#include "designer/property_dialogs.h"

#include <algorithm>
#include <string>
#include <utility>

#include "designer/draw_entity.h"
#include "designer/draw_entity_container.h"
#include "designer/lumadrex_texts.h"
#include "designer/report_entities.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"
#include "ui/custom_window.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

using ui::ControlKind;

namespace {

// The rectangle and ellipse dialogs: fill, then border.
ui::DialogTemplate ShapeTemplate(int32_t id, std::string caption) {
  using D = CReportShapeProperties;
  ui::DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.size = {170, 110};
  // After kind, id, text and style, an entry gives its grid row and column, its column and row
  // spans, then its rectangle as left, top, right, bottom. This assignment replaces the whole
  // list, so the helpers that append rows must run after it.
  t.controls = {
      PropertyDialogCheck(D::IDC_FILL, DesignerText("Fill object", "Remplir l'objet"), 0, 0,
                          {7, 7, 90, 19}),
      {ControlKind::Static, D::IDC_FILL_COLOUR, "", 0, 0, 1, 1, 1, {100, 7, 130, 19}},
      PropertyDialogCheck(D::IDC_BORDER, DesignerText("Show border", "Afficher la bordure"), 1, 0,
                          {7, 25, 90, 37}),
      {ControlKind::Static, D::IDC_BORDER_COLOUR, "", 0, 1, 1, 1, 1, {100, 25, 130, 37}},
  };
  AddThicknessStyleRows(
      t, {D::IDC_THICKNESS, D::IDC_THICKNESS_SPIN, D::IDC_STYLE, 2, 43, 60, 160, 120});
  // The thickness and style rows take grid rows 2 and 3, so the buttons go in row 4.
  AddPropertyDialogButtons(t, 4);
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
  // With top 7 the thickness row starts at 7 and the style row at 25, in grid rows 0 and 1; the
  // colour row added next is row 2 and the buttons row 3.
  AddThicknessStyleRows(t,
                        {D::IDC_THICKNESS, D::IDC_THICKNESS_SPIN, D::IDC_STYLE, 0, 7, 60, 160, 80});
  t.controls.push_back(
      PropertyDialogText(DesignerText("Color:", "Couleur :"), 2, 0, {7, 45, 60, 55}));
  t.controls.push_back({ControlKind::Static, D::IDC_COLOUR, "", 0, 2, 1, 1, 1, {65, 43, 95, 55}});
  AddPropertyDialogButtons(t, 3);
  return t;
}
RIMBO_DIALOG_TEMPLATE(LineTemplate);

ui::DialogTemplate PictureTemplate() {
  using D = CReportPictureProperties;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = DesignerText("Image properties", "Propriétés de l'image");
  t.size = {260, 130};
  t.controls = {
      PropertyDialogText(DesignerText("File:", "Fichier :"), 0, 0, {7, 9, 40, 19}),
      {ControlKind::Edit, D::IDC_PATH, "", 0, 0, 1, 2, 1, {45, 7, 130, 19}},
      PropertyDialogButton(D::IDC_BROWSE, "...", 0, 3, {133, 7, 150, 19}),
      PropertyDialogCheck(D::IDC_KEEP_RATIO,
                          DesignerText("Respect image ratio", "Respecter les proportions"), 1, 0,
                          {7, 25, 150, 37}, 3),
      PropertyDialogCheck(D::IDC_BORDER, DesignerText("Show border", "Afficher la bordure"), 2, 0,
                          {7, 43, 100, 55}, 2),
      {ControlKind::Static, D::IDC_BORDER_COLOUR, "", 0, 2, 2, 1, 1, {105, 43, 135, 55}},
  };
  // A label edge of 40 puts the thickness box and style list at 45, in line with the path box
  // above.
  AddThicknessStyleRows(
      t, {D::IDC_THICKNESS, D::IDC_THICKNESS_SPIN, D::IDC_STYLE, 3, 61, 40, 150, 130});
  // The preview stands in column 4 and spans rows 0 to 4, beside all the settings; the button row
  // 5 lies below it.
  t.controls.push_back(
      {ControlKind::PaintArea, D::IDC_PREVIEW, "", 0, 0, 4, 1, 5, {158, 7, 253, 90}});
  AddPropertyDialogButtons(t, 5);
  return t;
}
RIMBO_DIALOG_TEMPLATE(PictureTemplate);

// The two conversions between an object's width and the thickness box. The box holds whole pixels
// only, so a width that falls between two pixels comes back as a whole number of pixels once OK is
// pressed.
int32_t WidthPixels(double inches) { return DesignerInchesToPixels(inches); }
double WidthInches(int32_t pixels) { return DesignerPixelsToInches(pixels); }

}  // namespace

ui::ControlDesc PropertyDialogText(std::string text, int32_t row, int32_t col,
                                   platform::Rect rect, int32_t colSpan) {
  // Labels share the id -1, so they cannot be told apart by id; a text that must be changed or
  // clicked needs a control with an id of its own.
  return {ControlKind::Static, -1, std::move(text), 0, row, col, colSpan, 1, rect};
}

ui::ControlDesc PropertyDialogCheck(int32_t id, std::string text, int32_t row, int32_t col,
                                    platform::Rect rect, int32_t colSpan) {
  return {ControlKind::CheckBox, id, std::move(text), 0, row, col, colSpan, 1, rect};
}

ui::ControlDesc PropertyDialogOption(int32_t id, std::string text, uint32_t style, int32_t row,
                                     int32_t col, platform::Rect rect) {
  return {ControlKind::RadioButton, id, std::move(text), style, row, col, 1, 1, rect};
}

ui::ControlDesc PropertyDialogButton(int32_t id, std::string text, int32_t row, int32_t col,
                                     platform::Rect rect) {
  return {ControlKind::PushButton, id, std::move(text), 0, row, col, 1, 1, rect};
}

// Places the buttons from the template's height, so t.size must be set before the call. A height
// of 110 gives y = 89 and a bottom edge of 103, which leaves 7 units below the buttons.
void AddPropertyDialogButtons(ui::DialogTemplate& t, int32_t row) {
  const int32_t y = t.size.cy - 21;
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 0, 1, 1, {7, y, 57, y + 14}});
  t.controls.push_back(PropertyDialogButton(ui::IDCANCEL, DesignerText("Cancel", "Annuler"), row, 1,
                                            {63, y, 113, y + 14}));
}

// Appends five controls over two grid rows. For the shape dialogs, with top 43 and labelRight 60,
// the boxes start at 65, the thickness row at 43 and the style row at 61. The labels sit 2 units
// lower than their boxes.
void AddThicknessStyleRows(ui::DialogTemplate& t, const ThicknessStyleRows& r) {
  const int32_t left = r.labelRight + 5;
  const int32_t y = r.top;
  const int32_t y2 = r.top + 18;
  t.controls.push_back(PropertyDialogText(DesignerText("Thickness:", "Épaisseur :"), r.row, 0,
                                          {7, y + 2, r.labelRight, y + 12}));
  t.controls.push_back(
      {ControlKind::Edit, r.thicknessId, "", 0, r.row, 1, 1, 1, {left, y, left + 30, y + 12}});
  t.controls.push_back(
      {ControlKind::Spin, r.spinId, "", 0, r.row, 2, 1, 1, {left + 30, y, left + 40, y + 12}});
  t.controls.push_back(PropertyDialogText(DesignerText("Style:", "Style :"), r.row + 1, 0,
                                          {7, y2 + 2, r.labelRight, y2 + 12}));
  // The rectangle's bottom is that of the dropped list, not of the closed box, which is why it may
  // lie below the dialog's own height: 120 in a shape dialog 110 high.
  t.controls.push_back({ControlKind::ComboDropList,
                        r.styleId,
                        "",
                        0,
                        r.row + 1,
                        1,
                        2,
                        1,
                        {left, y2, r.listRight, r.listBottom}});
}

ui::FontDesc FontForChooser(const CReportFont& font, int32_t colour) {
  ui::FontDesc chooser;
  chooser.face = font.face;
  // Heights are in tenths of a point and the division drops the tenth: 105 opens the chooser at 10
  // points, and TakeChosenFace would store that as 100.
  chooser.pointSize = font.height / 10;
  chooser.weight = font.weight;
  chooser.italic = font.italic != 0;
  chooser.underline = font.underline != 0;
  chooser.strikeOut = font.strikeOut != 0;
  chooser.color = static_cast<ui::Color>(colour);
  return chooser;
}

// Underline, strike-out and colour are not copied back here, although FontForChooser passes them
// in; the font's own underline and strike-out fields stay as they were.
void TakeChosenFace(CReportFont& font, const ui::FontDesc& chosen) {
  font.face = chosen.face;
  font.height = chosen.pointSize * 10;
  font.weight = chosen.weight;
  font.italic = chosen.italic ? 1 : 0;
}
// ---------------------------------------------------------------------------------------------
// The base

CDrawPropertyDlg::CDrawPropertyDlg(ui::DialogTemplate tmpl, CDrawEntity& object)
    : ui::Dialog(std::move(tmpl)), m_object(object) {}

void CDrawPropertyDlg::RedrawOwner() {
  // A null redraw window, or one that is not a CustomWindow, gives a null cast and nothing is
  // redrawn.
  if (auto* canvas = dynamic_cast<ui::CustomWindow*>(m_redraw)) canvas->Update();
}

// The parent and redraw window are set only when the window is created; a later call on an open
// dialog with another canvas keeps the first ones. If creation fails, nothing is filled or shown.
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
  // The values are tried on a copy first. ApplyTo therefore runs twice for one OK and has to give
  // the same result on the copy as on the object, which its being const helps to ensure.
  ApplyTo(*trial);
  // Objects are compared by the line they write, so a difference that does not show in that line
  // counts as no change and makes no undo step.
  const bool changed = trial->WriteLine() != m_object.WriteLine();
  CDrawEntityContainer* container = m_object.GetParent();
  // The state must be recorded before the object is written, or the undo step would already hold
  // the new values. An object without a container is still changed, but with no undo step or
  // modified flag.
  if (changed && container != nullptr) container->RecordState();
  ApplyTo(m_object);
  if (changed && container != nullptr) container->SetModified(true);
  // Runs even when the object did not change, so pressing OK on an untouched dialog still makes
  // its values the defaults.
  ApplyDefaults();
  ShowWindow(false);
  RedrawOwner();
}

// Takes the number from the edit box, not from the spin, so typed text counts. On failure the
// whole text is selected, ready to be typed over, and the empty result makes ReadControls return
// false, which keeps the dialog open.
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

std::optional<std::string> CDrawPropertyDlg::ReadBoundedText(int32_t id) {
  std::string text = GetItemText(id);
  // A text of exactly the greatest length is still accepted.
  if (text.size() <= kMaxTemplateTextLength) return text;
  // The template would keep no longer a text: rimbo32 and the designer refuse it on reading.
  ui::MessageBox(DesignerText("The text is too long: ", "Le texte est trop long : ") +
                     std::to_string(kMaxTemplateTextLength) +
                     DesignerText(" characters at most.", " caractères au plus."),
                 "Lumadrex", ui::MB_OK | ui::MB_ICONEXCLAMATION, this);
  SetFocusItem(id);
  SetEditSel(id, static_cast<int32_t>(kMaxTemplateTextLength), -1);
  return std::nullopt;
}

// Adds the entries on the first call only; later calls just move the selection, so it can be
// called at every showing.
void CDrawPropertyDlg::FillStyleList(int32_t id, int32_t style) {
  if (GetCount(id) == 0) {
    static constexpr struct {
      int32_t text;
      const char* english;
    } kStyles[] = {{10001, "Solid"}, {10002, "Dashed"}, {10003, "Dotted"}};
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t index = AddString(id, LoadResourceText(kStyles[i].text, kStyles[i].english));
      // The style number travels as item data, so reading and selecting do not depend on where an
      // entry stands in the list.
      SetItemData(id, index, i);
    }
  }
  int32_t found = -1;
  for (int32_t i = 0; i < GetCount(id); ++i) {
    if (GetItemData(id, i) == style) found = i;
  }
  // A style that matches no entry leaves found at -1, so nothing is selected. SelectedStyle then
  // returns its fallback, and an object with style 7, say, keeps 7 after OK unless the user picks
  // another.
  SetCurSel(id, found);
}

int32_t CDrawPropertyDlg::SelectedStyle(int32_t id, int32_t fallback) const {
  const int32_t index = GetCurSel(id);
  return index < 0 ? fallback : static_cast<int32_t>(GetItemData(id, index));
}

void CDrawPropertyDlg::SetupSwatch(CColorStatic& swatch, int32_t id, int32_t colour) {
  swatch.SubclassDlgItem(id, *this);
  swatch.SetColor(static_cast<ui::Color>(colour));
  // The current look is read, given one flag and written back, so its other settings stay. The
  // flag is there for the click handlers the constructors attach to the swatches.
  ui::ControlLook look = GetControlLook(id);
  look.clickable = true;
  SetControlLook(id, std::move(look));
}

bool CDrawPropertyDlg::PickColour(int32_t& colour) {
  // The chooser works on a local copy, so cancelling it leaves the caller's colour untouched.
  ui::Color chosen = static_cast<ui::Color>(colour);
  if (!ui::ChooseColor(chosen, this)) return false;
  colour = static_cast<int32_t>(chosen);
  return true;
}

void CDrawPropertyDlg::LinkThicknessSpin(int32_t editId, int32_t spinId) {
  // The link goes one way, from spin to box. The handler runs for as long as the dialog lives and
  // captures the two ids by value, since the parameters are gone by then.
  On(spinId, ui::Notify::PosChanged,
     [this, editId, spinId] { SetItemInt(editId, GetPos(spinId)); });
}

void CDrawPropertyDlg::ShowThickness(int32_t editId, int32_t spinId, double width) {
  SetItemInt(editId, WidthPixels(width));
  SetPos(spinId, WidthPixels(width));
}

// ---------------------------------------------------------------------------------------------
// Rectangle and ellipse

CReportShapeProperties::CReportShapeProperties(ui::DialogTemplate tmpl, CDrawEntity& object,
                                               bool fillTicksBox)
    : CDrawPropertyDlg(std::move(tmpl), object), m_fillTicksBox(fillTicksBox) {
  // A one-pixel width stands in until ShowObjectValues loads the object's border.
  m_border.width = DesignerPixelsToInches(1);
  OnClicked(IDC_FILL_COLOUR, [this] { OnFillColour(); });
  OnClicked(IDC_BORDER_COLOUR, [this] { OnBorderColour(); });
  LinkThicknessSpin(IDC_THICKNESS, IDC_THICKNESS_SPIN);
}

bool CReportShapeProperties::OnInitDialog() {
  // The spin's limits are in pixels, like the box it feeds.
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
  // Kept apart from m_border.style, which ReadControls overwrites, because ApplyDefaults needs the
  // style from before the edit.
  m_shownStyle = f.border.style;
  // The members are loaded even without a window; only the controls need one.
  if (!IsOpen()) return;
  CheckButton(IDC_FILL, m_filled != 0 ? 1 : 0);
  CheckButton(IDC_BORDER, m_border.on != 0 ? 1 : 0);
  ShowThickness(IDC_THICKNESS, IDC_THICKNESS_SPIN, m_border.width);
  m_fillSwatch.SetColor(static_cast<ui::Color>(m_fillColour));
  m_borderSwatch.SetColor(static_cast<ui::Color>(m_border.colour));
  FillStyleList(IDC_STYLE, m_border.style);
}

void CReportShapeProperties::OnFillColour() {
  // The new colour goes into the working member at once but reaches the object only on OK; after a
  // cancelled dialog the next showing loads the object's colour again.
  if (!PickColour(m_fillColour)) return;
  m_fillSwatch.SetColor(static_cast<ui::Color>(m_fillColour));
  // The rectangle's box turns on; the ellipse's keeps what the user left in it.
  if (m_fillTicksBox) CheckButton(IDC_FILL, 1);
}

void CReportShapeProperties::OnBorderColour() {
  if (!PickColour(m_border.colour)) return;
  m_borderSwatch.SetColor(static_cast<ui::Color>(m_border.colour));
  // The flag is named for the fill box but governs this one too: the rectangle ticks its border
  // box on a chosen colour, the ellipse does not.
  if (m_fillTicksBox) CheckButton(IDC_BORDER, 1);
}

bool CReportShapeProperties::ReadControls() {
  // The thickness is read first because it alone can fail, so a refused value leaves the other
  // members as they were. Colours are not read here, as the click handlers have already stored
  // them.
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
  // The defaults get the style the dialog opened with, not the one just picked. If it opened on
  // style 0 and the user chose 1, the object gets 1 and the defaults get 0, along with the new
  // width, colour and on flag.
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
    // A line has no box to tick, so a chosen colour only updates the member and the swatch.
    if (PickColour(m_line.colour)) m_swatch.SetColor(static_cast<ui::Color>(m_line.colour));
  });
  LinkThicknessSpin(IDC_THICKNESS, IDC_THICKNESS_SPIN);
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
  ShowThickness(IDC_THICKNESS, IDC_THICKNESS_SPIN, m_line.width);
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
  // Copies three fields rather than the whole border, so the object's on flag, for which this
  // dialog has no control, is not written.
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

// ---------------------------------------------------------------------------------------------
// Picture

platform::Rect PreviewImageRect(const platform::Rect& area, int32_t imageWidth, int32_t imageHeight,
                                bool keepRatio) {
  if (!keepRatio) return area;
  const int32_t aw = area.right - area.left;
  const int32_t ah = area.bottom - area.top;
  // The shape is measured between the first and last pixels; an image of one pixel across
  // (nothing between them) takes the whole of that side.
  const int32_t bw = std::max(imageWidth - 1, 1);
  // The floor of 1 also keeps the divisions below from dividing by zero.
  const int32_t bh = std::max(imageHeight - 1, 1);
  int32_t th = aw * bh / bw;
  int32_t tw = aw;
  // Full width is tried first, then full height if that is too tall. In a 100 by 50 area, a 201 by
  // 51 image gives th = 100 * 50 / 200 = 25 and fits; a 101 by 101 image gives 100, so th becomes
  // 50 and tw = 100 * 50 / 100 = 50.
  if (th > ah) {
    th = ah;
    tw = bw * ah / bh;
  }
  // Halves the space left over, rounding down: the 25-high image in a 50-high area starts 12 below
  // the top.
  const int32_t left = area.left + (aw - tw) / 2;
  const int32_t top = area.top + (ah - th) / 2;
  return {left, top, left + tw, top + th};
}

bool CPicturePreview::SetPicture(const std::string& path, bool keepRatio, ui::Window* owner) {
  // The old image is dropped before loading, so a failed load or an empty path shows the red
  // diagonal rather than the previous picture.
  m_image.reset();
  m_path = path;
  if (!path.empty()) {
    m_image = LoadTemplatePicture(path);
    // A picture that loads but is empty is treated like a failed load, so a held image has content
    // for Paint to draw.
    if (!m_image || m_image->IsEmpty()) {
      m_image.reset();
      ui::MessageBox(FormatResourceText(10000,
                                        "The file %s could not be loaded, perhaps an unsupported "
                                        "format?",
                                        path.c_str()),
                     "Lumadrex", ui::MB_OK, owner);
      m_path.clear();
    }
  }
  m_keepRatio = keepRatio;
  return keepRatio;
}

void CPicturePreview::Paint(ui::Surface& surface, platform::Size size) const {
  constexpr ui::Color kPale = 0xFFC8C8;
  // The frame is inset 2 pixels on each side: a 100 by 80 control gives 2, 2, 98, 78. It is filled
  // pale first, so an image that keeps its ratio has pale bands where it does not reach the edges.
  const platform::Rect area{2, 2, size.cx - 2, size.cy - 2};
  surface.SelectPen(ui::Pen{kPale});
  surface.SelectBrush(ui::Brush{kPale});
  surface.DrawRectangle(area);
  if (m_image) {
    surface.DrawPictureStretched(
        PreviewImageRect(area, m_image->width, m_image->height, m_keepRatio), *m_image);
  } else {
    surface.SelectPen(ui::Pen{ui::Rgb(255, 0, 0)});
    surface.DrawLine({area.left, area.top}, {area.right, area.bottom});
  }
}

CReportPictureProperties::CReportPictureProperties(CDrawEntity& object)
    : CDrawPropertyDlg(PictureTemplate(), object) {
  m_border.width = DesignerPixelsToInches(1);
  OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
  OnClicked(IDC_KEEP_RATIO, [this] { OnKeepRatio(); });
  OnClicked(IDC_BORDER_COLOUR, [this] {
    if (!PickColour(m_border.colour)) return;
    m_swatch.SetColor(static_cast<ui::Color>(m_border.colour));
    // Choosing a border colour here ticks the border box every time, as in the rectangle's dialog.
    CheckButton(IDC_BORDER, 1);
  });
  LinkThicknessSpin(IDC_THICKNESS, IDC_THICKNESS_SPIN);
}

bool CReportPictureProperties::OnInitDialog() {
  SetRange(IDC_THICKNESS_SPIN, 0, 200);
  SetupSwatch(m_swatch, IDC_BORDER_COLOUR, m_border.colour);
  FillStyleList(IDC_STYLE, m_border.style);
  return true;
}

void CReportPictureProperties::ShowObjectValues() {
  // The constructor accepts any CDrawEntity, but this unchecked cast, like the one in ApplyTo,
  // requires a CReportEntityPicture.
  auto& picture = static_cast<CReportEntityPicture&>(Object());
  m_border = picture.Object().Fields().border;
  m_shownStyle = m_border.style;
  m_keepRatio = picture.GetKeepRatio();
  m_path = picture.GetImagePath();
  if (!IsOpen()) return;
  m_preview.SetPicture(m_path, m_keepRatio != 0, this);
  // Shows the object's own path, not the preview's, which is emptied when the file cannot be
  // loaded. Pressing OK therefore keeps the path of a picture whose file is missing.
  SetItemText(IDC_PATH, m_path);
  CheckButton(IDC_KEEP_RATIO, m_keepRatio != 0 ? 1 : 0);
  CheckButton(IDC_BORDER, m_border.on != 0 ? 1 : 0);
  ShowThickness(IDC_THICKNESS, IDC_THICKNESS_SPIN, m_border.width);
  m_swatch.SetColor(static_cast<ui::Color>(m_border.colour));
  FillStyleList(IDC_STYLE, m_border.style);
  InvalidateArea(IDC_PREVIEW);
}

void CReportPictureProperties::OnPaintArea(int32_t id, ui::Surface& surface) {
  if (id != IDC_PREVIEW) return;
  const platform::Rect r = GetControlClientRect(IDC_PREVIEW);
  m_preview.Paint(surface, {r.right - r.left, r.bottom - r.top});
}

void CReportPictureProperties::OnBrowse() {
  ui::FileDialogOptions options;
  // Resource text 10009 selects the language; anything but "FR", including the fallback "US",
  // gives the English filter. The filter is a run of label and pattern pairs separated by bars.
  options.filter =
      LoadResourceText(10009, "US") == "FR"
          ? "Fichiers images (*.bmp, *.jpg, *.png)|*.bmp;*.jpg;*.png|Tous les fichiers (*.*)|*.*||"
          : "Image Files (*.bmp, *.jpg, *.png)|*.bmp;*.jpg;*.png|All Files (*.*)|*.*||";
  const std::optional<std::string> chosen = ui::PromptForFile(options, this);
  if (!chosen) return;
  m_preview.SetPicture(*chosen, GetCheck(IDC_KEEP_RATIO) != 0, this);
  // Takes the path back from the preview, so a file that could not be loaded leaves the box empty
  // instead of naming it.
  SetItemText(IDC_PATH, m_preview.GetPath());
  InvalidateArea(IDC_PREVIEW);
}

void CReportPictureProperties::OnKeepRatio() {
  // Loads from the path box rather than from the preview's stored path, so a path typed by hand is
  // picked up here as well. With an empty box only the tick changes, and ReadControls reads that
  // on OK.
  const std::string path = GetItemText(IDC_PATH);
  if (path.empty()) return;
  m_preview.SetPicture(path, GetCheck(IDC_KEEP_RATIO) != 0, this);
  InvalidateArea(IDC_PREVIEW);
}

bool CReportPictureProperties::ReadControls() {
  const std::optional<int32_t> width = ReadThickness(IDC_THICKNESS);
  if (!width) return false;
  m_border.width = WidthInches(*width);
  m_border.on = GetCheck(IDC_BORDER) != 0 ? 1 : 0;
  m_border.style = SelectedStyle(IDC_STYLE, m_border.style);
  m_keepRatio = GetCheck(IDC_KEEP_RATIO) != 0 ? 1 : 0;
  m_path = GetItemText(IDC_PATH);
  return true;
}

void CReportPictureProperties::ApplyTo(CDrawEntity& object) const {
  auto& picture = static_cast<CReportEntityPicture&>(object);
  // Must be worked out before SetImagePath, after which the two paths would no longer be expected
  // to differ.
  const bool newPath = m_path != picture.GetImagePath();
  if (newPath) picture.SetImagePath(m_path);
  picture.SetKeepRatio(m_keepRatio);
  picture.Object().Fields().border = m_border;
  // Fitting follows only a change of path, so editing the border or ratio does not ask for a
  // refit. It comes last, when the new path, ratio and border are in place.
  if (newPath) picture.FitToImage(0);
}

void CReportPictureProperties::ApplyDefaults() const {
  CBorderLine border = m_border;
  // As with the shapes, the default keeps the style shown at opening. It is the same border
  // default the rectangle and ellipse dialogs write, so the last OK among them decides it.
  border.style = m_shownStyle;
  GetObjectDefaults().SetBorder(border);
}
