/*
 * Surrounds the template's canvas with two rulers and a corner box, and keeps all of them in step.
 * The editor reports scrolling, zoom and mouse position through its listener, and the view passes
 * them to the rulers, which work out their ticks anew at each paint. A change of unit, whether
 * from the corner box, the editor or the settings dialog, goes through SetMeasurement.
 * OnInitialUpdate has to run first: it makes the windows and loads the settings, which are written
 * back after the settings dialog and when the view goes.
 */
#include "designer/lumadrex_view.h"

#include <cmath>
#include <string>

#include "designer/editor_settings_dialog.h"
#include "designer/editor_view_settings.h"
#include "designer/lumadrex_frame.h"
#include "designer/lumadrex_texts.h"
#include "designer/report_entity_settings.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// The classic three-dimensional colours of the borders.
constexpr ui::Color kShadow = 0x808080;
constexpr ui::Color kDarkShadow = 0x404040;
constexpr ui::Color kHighlight = 0xFFFFFF;

// lround rounds halves away from zero, also for the negative positions of a scrolled ruler.
int32_t LumadrexViewRound(double v) { return static_cast<int32_t>(std::lround(v)); }

ui::DialogTemplate RulerMeasurementsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CRulerMeasurementsDialog::IDD;
  t.caption = DesignerText("Ruler measurements", "Unités des règles");
  t.size = {160, 50};
  t.controls = {
      {ControlKind::ComboDropList, CRulerMeasurementsDialog::IDC_UNIT, "", 0, 0, 0, 2, 1,
       {7, 7, 100, 60}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {107, 7, 153, 21}},
      {ControlKind::PushButton, ui::IDCANCEL, DesignerText("Cancel", "Annuler"), 0, 1, 1, 1, 1,
       {107, 24, 153, 38}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RulerMeasurementsTemplate);

}  // namespace

// Finds the tick positions in window pixels, with one label per unit. At resolution 96, zoom 1 and
// no scroll, inches give a major step of 96 with minors 12 apart; centimetres give 37.8, rounded
// to 38, with minors 19 apart; otherwise a step is 100 pixels with minors 10 apart, so label 3
// stands at pixel 300.
RulerTicks ComputeRulerTicks(int32_t unit, int32_t resolution, double zoom, int32_t scroll,
                             int32_t length) {
  RulerTicks ticks;
  double unitLength = 100.0;
  ticks.subdivisions = 10;
  if (unit == UNITS_INCHES) {
    unitLength = resolution;
    ticks.subdivisions = 8;
  } else if (unit == UNITS_CENTIMETRES) {
    unitLength = resolution / 2.54;
    ticks.subdivisions = 2;
  }
  ticks.majorStep = LumadrexViewRound(zoom * unitLength);
  // A step of nothing would never reach the far edge.
  if (ticks.majorStep <= 0) return ticks;
  const double minorStep = static_cast<double>(ticks.majorStep) / ticks.subdivisions;
  int32_t start = -scroll;
  // `start` only decides when to stop. The position comes from the unrounded unit, so rounding
  // errors do not add up: the tenth centimetre at resolution 96 lies at 378, not at 10 * 38 = 380.
  for (int32_t k = 0; start < length; ++k, start += ticks.majorStep) {
    const int32_t p = LumadrexViewRound(zoom * (unitLength * k) - scroll);
    for (int32_t i = 0; i < ticks.subdivisions; ++i)
      ticks.minors.push_back(p + LumadrexViewRound(i * minorStep));
    // A major left of the edge gets no label, but its minors stay because they may reach into
    // view: with 100-pixel steps and a scroll of 50, unit 0 lies at -50 while its last minor falls
    // at 40.
    if (p >= 0) ticks.majors.push_back({p, k});
  }
  return ticks;
}

void CRuler::SetScrollPosition(int32_t pos) {
  if (pos == m_scroll) return;
  m_scroll = pos;
  // The mark belongs to the old scroll position; -1 hides it until the next mouse position comes
  // in. A change of unit or zoom does the same.
  m_pointer = -1;
  Refresh();
}

void CRuler::SetUnit(int32_t unit) {
  if (unit == m_unit) return;
  m_unit = unit;
  m_pointer = -1;
  Refresh();
}

void CRuler::SetZoom(double zoom) {
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  m_pointer = -1;
  Refresh();
}

void CRuler::SetPointer(int32_t pos) {
  if (pos == m_pointer) return;
  m_pointer = pos;
  Refresh();
}

RulerTicks CRuler::GetTicks() const {
  const platform::Size size = GetClientSize();
  return ComputeRulerTicks(m_unit, m_resolution, m_zoom, m_scroll,
                           m_horizontal ? size.cx : size.cy);
}

void CRuler::OnPaint(ui::Surface& surface) {
  const platform::Size size = GetClientSize();
  const int32_t w = size.cx;
  const int32_t h = size.cy;
  surface.FillSolidRect({0, 0, w, h}, 0xFFFFFF);
  surface.SelectPen(ui::Pen{0x000000});
  const RulerTicks ticks = GetTicks();
  // Painting runs from back to front: minor ticks, majors with their labels, the border over the
  // ends, and the pointer mark last.
  for (int32_t m : ticks.minors) {
    if (m_horizontal) {
      surface.DrawLine({m, 11}, {m, h - 11});
    } else {
      surface.DrawLine({11, m}, {w - 11, m});
    }
  }
  const int32_t thickness = m_horizontal ? h : w;
  ui::LogFont font;
  font.height = -(thickness - 14);
  font.face = "Arial";
  surface.SelectFont(font);
  surface.SetBkOpaque(false);
  surface.SetTextColor(0x000000);
  for (const RulerMajor& major : ticks.majors) {
    const std::string label = std::to_string(major.label);
    const int32_t p = major.pos;
    if (m_horizontal) {
      surface.DrawLine({p, 5}, {p, h - 5});
      // The box reaches one thickness to either side of the tick, so the centred label sits on it.
      surface.DrawText(label, platform::Rect{p - thickness, 5, p + thickness, h - 5},
                       ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    } else {
      surface.DrawLine({3, p}, {5, p});
      surface.DrawLine({w - 5, p}, {w - 3, p});
      const int32_t textHeight = surface.GetTextExtent(label).cy;
      // Adding the full height to the halved offset keeps odd heights whole: 13 gives p - 6 to p +
      // 7.
      surface.DrawText(label,
                       platform::Rect{5, p - textHeight / 2, w - 5, p - textHeight / 2 + textHeight},
                       ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    }
  }
  // The sunken border.
  const ui::Color face = ui::GetSysColor(ui::SysColor::BtnFace);
  // Without the hollow brush, each rectangle of the border would fill its inside and cover the
  // ticks.
  ui::Brush hollow;
  hollow.hollow = true;
  surface.SelectBrush(hollow);
  const ui::Color rings[4] = {kDarkShadow, face, face, kShadow};
  // Four nested outlines, each one pixel further in, starting with the darkest at the outside.
  for (int32_t i = 0; i < 4; ++i) {
    surface.SelectPen(ui::Pen{rings[i]});
    surface.DrawRectangle({i, i, w - i, h - i});
  }
  // A small triangle whose tip points to the canvas: downwards on the horizontal ruler, to the
  // right on the vertical one.
  if (m_pointer != -1) {
    const int32_t m = m_pointer;
    surface.SelectPen(ui::Pen{0x000000});
    if (m_horizontal) {
      surface.DrawLine({m - 2, h - 8}, {m + 2, h - 8});
      surface.DrawLine({m + 2, h - 8}, {m, h - 3});
      surface.DrawLine({m, h - 3}, {m - 2, h - 8});
    } else {
      surface.DrawLine({w - 8, m - 2}, {w - 3, m});
      surface.DrawLine({w - 3, m}, {w - 8, m + 2});
      surface.DrawLine({w - 8, m + 2}, {w - 8, m - 2});
    }
  }
}

CRulerMeasurementsDialog::CRulerMeasurementsDialog(int32_t unit)
    : ui::Dialog(RulerMeasurementsTemplate()), m_unit(unit) {}

bool CRulerMeasurementsDialog::OnInitDialog() {
  // The index in the list is itself the unit number, as SetCurSel and OnOK use it unconverted; the
  // order of these strings must therefore match the unit constants.
  AddString(IDC_UNIT, DesignerText("Pixels", "Pixels"));
  AddString(IDC_UNIT, DesignerText("Inches", "Pouces"));
  AddString(IDC_UNIT, DesignerText("Centimeters", "Centimètres"));
  SetCurSel(IDC_UNIT, m_unit);
  return true;
}

void CRulerMeasurementsDialog::OnOK() {
  const int32_t chosen = GetCurSel(IDC_UNIT);
  // With nothing selected the index is negative, and the unit given at the start stays.
  if (chosen >= 0) m_unit = chosen;
  EndDialog(ui::IDOK);
}

void CCornerBox::OnPaint(ui::Surface& surface) {
  const platform::Size size = GetClientSize();
  const ui::Color face = ui::GetSysColor(ui::SysColor::BtnFace);
  surface.FillSolidRect({0, 0, size.cx, size.cy}, face);
  const int32_t l = 2, t = 2, r = size.cx - 3, b = size.cy - 3;
  // Light on the left and top, shadow on the right and bottom: the box looks raised.
  surface.SelectPen(ui::Pen{kHighlight});
  surface.DrawLine({l, b}, {l, t});
  surface.DrawLine({l, t}, {r, t});
  surface.SelectPen(ui::Pen{kShadow});
  surface.DrawLine({r, t}, {r, b});
  surface.DrawLine({r, b}, {l, b});
}

void CCornerBox::OnMouse(const ui::MouseEvent& event) {
  // Acts when the button is released; the dialog then runs modally, and only OK changes the unit
  // and tells the view.
  if (event.action != ui::MouseAction::LeftUp) return;
  CRulerMeasurementsDialog dialog(m_unit);
  if (dialog.DoModal(GetParent()) != ui::IDOK) return;
  m_unit = dialog.GetUnit();
  Refresh();
  if (m_changed) m_changed(m_unit);
}

CLumadrexView::~CLumadrexView() {
  // Saving reads the values from the editor, so it comes before the windows are destroyed. A view
  // that was never opened has loaded no settings and must not write its own over the file.
  if (m_window.IsOpen()) {
    CloseTemplatePreview();
    SettingMayStayUnsaved(SaveSettings());
  }
  m_corner.Destroy();
  m_vert.Destroy();
  m_horz.Destroy();
  m_window.Destroy();
}

void CLumadrexView::OnInitialUpdate(ui::Window& parent, platform::Size client,
                                    CDrawEntityContainer& container) {
  // A later call keeps the windows, settings and listener and only resets the canvas.
  if (m_window.IsOpen()) {
    m_editor.ResetCanvas();
    return;
  }
  // Read before the settings are applied, since those carry a paper size of their own that would
  // otherwise hide the template's.
  const platform::Size paper = container.GetPageSize();
  const std::string file = GetSettingsFilePath();
  EditorSettings settings = ReadEditorSettings(file);
  const int32_t t = kRulerThickness;
  static_cast<void>(m_window.Create(&parent, {t, t, client.cx, client.cy}));
  m_editor.CreateCanvas(&m_window, &container);
  static_cast<void>(m_horz.Create(&parent, {t, 0, t + client.cx, t}));
  static_cast<void>(m_vert.Create(&parent, {0, t, t, t + client.cy}));
  static_cast<void>(m_corner.Create(&parent, {0, 0, t, t}));
  const int32_t unit = GetObjectDefaults().GetDisplayUnit();
  m_horz.SetUnit(unit);
  m_vert.SetUnit(unit);
  m_corner.SetUnit(unit);
  m_resolution = ui::GetScreenResolution();
  m_horz.SetResolution(m_resolution);
  m_vert.SetResolution(m_resolution);
  SetReferenceResolution(m_resolution);
  // The resolution must be known by now: the settings are completed with it before the canvas
  // receives them.
  settings.gridSize = ReadEditorGridSize(file);
  CompleteEditorSettings(settings, m_resolution);
  ApplyEditorSettings(m_editor, settings);
  m_corner.SetUnitChanged([this](int32_t chosen) { SetMeasurement(chosen); });
  m_editor.SetListener({
      .horizontalScroll = [this](int32_t pos) { m_horz.SetScrollPosition(pos); },
      .verticalScroll = [this](int32_t pos) { m_vert.SetScrollPosition(pos); },
      .zoom =
          [this](int32_t zoom) {
            // The editor reports zoom in ten-thousandths, the ruler takes a factor: 15000 becomes
            // 1.5.
            m_horz.SetZoom(zoom / 10000.0);
            m_vert.SetZoom(zoom / 10000.0);
          },
      .mouse =
          [this](const platform::Point* at) {
            // A null point means there is no position to show; -1 removes the mark from both
            // rulers.
            m_horz.SetPointer(at ? at->x : -1);
            m_vert.SetPointer(at ? at->y : -1);
          },
      .selectedObjectMoving = {},
      .measurement = [this](int32_t unit) { SetMeasurement(unit); },
  });
  // A template's own paper wins over the settings.
  if (paper.cx != 0 && paper.cy != 0) m_editor.SetPageSize(paper.cx, paper.cy);
  // Setting up the canvas is not an edit: without this, a template just opened could count as
  // modified and the user be asked to save it.
  container.SetModified(false);
}

void CLumadrexView::OnSize(platform::Size client) {
  // A size can arrive before OnInitialUpdate has made the windows. The corner box is left out
  // below because its place and size do not depend on the client area.
  if (!m_window.IsOpen()) return;
  const int32_t t = kRulerThickness;
  m_window.MoveWindow({t, t, client.cx, client.cy});
  m_horz.MoveWindow({t, 0, t + client.cx, t});
  m_vert.MoveWindow({0, t, t, t + client.cy});
}

bool CLumadrexView::SaveSettings() const {
  return WriteEditorSettings(m_editor, GetSettingsFilePath());
}

// Copies the canvas's values into the dialog and back again only after OK, so cancelling leaves
// the canvas untouched.
void CLumadrexView::OnSettings() {
  CEditorSettingsDialog dialog;
  dialog.m_paperColor = m_editor.GetPaperColor();
  dialog.m_gridColor = m_editor.GetGridColor();
  dialog.m_marginColor = m_editor.GetMarginColor();
  const platform::Size page = m_editor.GetPageSize();
  dialog.m_width = page.cx;
  dialog.m_height = page.cy;
  dialog.m_margins = m_editor.GetMarginsShown() ? 1 : 0;
  dialog.m_snap = m_editor.GetSnap() ? 1 : 0;
  dialog.m_grid = m_editor.GetGridShown() ? 1 : 0;
  dialog.m_left = m_editor.GetMarginLeft();
  dialog.m_right = m_editor.GetMarginRight();
  dialog.m_top = m_editor.GetMarginTop();
  dialog.m_bottom = m_editor.GetMarginBottom();
  // The canvas counts 0 none, 1 paper, 2 margin; the dialog lists them the other way round.
  const int32_t restraint = m_editor.GetRestraint();
  // Mirrors the index: 0 becomes 2, 1 stays 1 and 2 becomes 0. A value out of range shows as -1,
  // and the same check after OK then leaves the canvas's restraint alone.
  dialog.m_restraint = restraint >= 0 && restraint <= 2 ? 2 - restraint : -1;
  // Percent in the dialog, a factor in the canvas. Rounding matters: 0.29 * 100 is slightly below
  // 29 in a double, and a plain cast would give 28.
  dialog.m_zoomStep = static_cast<int32_t>(std::lround(m_editor.GetZoomStep() * 100));
  dialog.m_zoom = static_cast<int32_t>(std::lround(m_editor.GetZoom() * 100));
  dialog.m_gridSize = m_editor.GetGridSize();
  dialog.m_unit = GetObjectDefaults().GetDisplayUnit();
  if (dialog.DoModal(&m_window) != ui::IDOK) return;
  m_editor.SetPageSize(static_cast<int32_t>(dialog.m_width), static_cast<int32_t>(dialog.m_height));
  m_editor.SetPaperColor(dialog.m_paperColor);
  m_editor.SetGridColor(dialog.m_gridColor);
  m_editor.SetMarginColor(dialog.m_marginColor);
  m_editor.SetMarginsShown(dialog.m_margins != 0);
  m_editor.SetSnap(dialog.m_snap != 0);
  m_editor.SetGridShown(dialog.m_grid != 0);
  m_editor.SetGridSize(dialog.m_gridSize);
  m_editor.SetMargins(dialog.m_left, dialog.m_top, dialog.m_right, dialog.m_bottom);
  if (dialog.m_restraint >= 0 && dialog.m_restraint <= 2) m_editor.SetRestraint(2 - dialog.m_restraint);
  m_editor.SetZoomStep(dialog.m_zoomStep / 100.0);
  m_editor.SetZoom(dialog.m_zoom / 100.0);
  SetMeasurement(dialog.m_unit);
  // A failed save is only reported; the canvas keeps the new values.
  if (!SaveSettings()) ReportSettingNotSaved("Application", "Width");
  m_window.Refresh();
}

// The rulers repaint themselves when the unit differs. The object defaults are shared beyond this
// view: OnInitialUpdate reads the unit from there, so a template opened later starts with it.
void CLumadrexView::SetMeasurement(int32_t unit) {
  m_horz.SetUnit(unit);
  m_vert.SetUnit(unit);
  m_corner.SetUnit(unit);
  m_corner.Refresh();
  GetObjectDefaults().SetDisplayUnit(unit);
}
