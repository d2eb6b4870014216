/*
 * Wraps a template object, which holds the fields and paints itself, with what editing needs:
 * bounds in designer pixels, size limits, selection, handles and a property dialog. Objects enter
 * through CreateNew or ReadLine, which round widths to whole pixels, and leave through WriteLine,
 * which turns the bounds back into inches. In between, moves and resizes go through SetBounds,
 * which keeps fractions, while hit tests and size limits work on the whole pixels of
 * GetPixelBounds. Editing commands are passed on to the parent container, so an object without one
 * cannot carry them out.
 */
#include "designer/draw_entity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "designer/draw_entity_container.h"
#include "designer/lumadrex_texts.h"
#include "designer/property_dialogs.h"
#include "designer/report_entities.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"
#include "ui/menu.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

// A coordinate cut to a whole pixel toward zero, held within 32 bits.
double WholePixel(double value) {
  // Only NaN differs from itself. It has to go first: clamp would let it through, and
  // GetPixelBounds converts the result to int32_t, which is undefined for NaN.
  if (!(value == value)) return 0.0;
  // + 0.0: a negative zero would be written "-0.000000".
  return std::clamp(std::trunc(value), static_cast<double>(INT32_MIN),
                    static_cast<double>(INT32_MAX)) + 0.0;
}

// Inches of a template line as designer pixels: × R + 0.5, rounded down. Below zero this is
// one pixel more than the truncation of the unit conversion: a position written as whole
// pixels / R then reads back as the same pixel, where truncation would move an object left of
// the page by a pixel at every save.
double FilePixels(double inches) {
  // With a resolution of 100, -0.05 inches gives floor(-5 + 0.5) = floor(-4.5) = -5, the pixel it
  // was written from; truncating -4.5 would give -4.
  const double pixels = std::floor(inches * GetReferenceResolution() + 0.5);
  if (!(pixels == pixels)) return 0.0;
  return std::clamp(pixels, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)) + 0.0;
}

// A width in inches as the designer holds it: whole pixels at the reference resolution.
double WholePixelInches(double inches) { return DesignerPixelsToInches(FilePixels(inches)); }

// Puts the line widths, and a grid's column widths, on the pixel raster. CreateNew and ReadLine
// both end up here, so new and loaded objects hold widths by the same rule. With a resolution of
// 100, a width of 0.014 inches becomes floor(1.9) = 1 pixel.
void RoundWidths(CDrawObject& object) {
  CDrawObjectFields& f = object.Fields();
  for (CBorderLine* line : {&f.border, &f.columnLine, &f.rowLine}) {
    line->width = WholePixelInches(line->width);
  }
  if (object.GetKind() == REPORT_KIND_GRID) {
    for (CColumn& column : static_cast<CDrawGrid&>(object).Columns()) {
      column.width = WholePixelInches(column.width);
    }
  }
}

}  // namespace

// Takes ownership of the object, which must not be null: the other methods use m_object without a
// check.
CDrawEntity::CDrawEntity(std::unique_ptr<CDrawObject> object) : m_object(std::move(object)) {}

// The dialog is created on demand and kept, so its window may still exist here; it must not
// outlive the object it belongs to.
CDrawEntity::~CDrawEntity() {
  if (m_dialog != nullptr) m_dialog->DestroyWindow();
}

// Works in three passes over the kind: the class, the user's defaults, then the starting texts. An
// unknown kind gives null before anything else is touched. The bounds are not set here; the caller
// places the object.
std::unique_ptr<CDrawEntity> CDrawEntity::CreateNew(int32_t kind) {
  const CReportEntitySettings& defaults = GetObjectDefaults();
  std::unique_ptr<CDrawObject> object;
  switch (kind) {
    case REPORT_KIND_BOX: object = std::make_unique<CDrawBox>(); break;
    case REPORT_KIND_ELLIPSE: object = std::make_unique<CDrawEllipse>(); break;
    case REPORT_KIND_LINE: object = std::make_unique<CDrawLine>(); break;
    case REPORT_KIND_LABEL: object = std::make_unique<CDrawLabel>(); break;
    case REPORT_KIND_FIELD: object = std::make_unique<CDrawField>(); break;
    case REPORT_KIND_GRID: object = std::make_unique<CDrawGrid>(); break;
    case REPORT_KIND_PICTURE: object = std::make_unique<CDrawPicture>(); break;
    case REPORT_KIND_QRCODE: object = std::make_unique<CDrawQRCode>(); break;
    default: return nullptr;
  }
  CDrawObjectFields& f = object->Fields();
  switch (kind) {
    case REPORT_KIND_BOX:
    case REPORT_KIND_ELLIPSE:
      defaults.ApplyBorderDefaults(f.border);
      defaults.ApplyFillDefaults(f);
      break;
    case REPORT_KIND_LINE: defaults.ApplyLineDefaults(f); break;
    case REPORT_KIND_LABEL:
    case REPORT_KIND_FIELD: defaults.ApplyTextDefaults(f); break;
    case REPORT_KIND_GRID:
      defaults.ApplyBorderDefaults(f.border);
      defaults.ApplyGridLineDefaults(f.columnLine);
      defaults.ApplyGridRowDefaults(f.rowLine);
      break;
    case REPORT_KIND_PICTURE: defaults.ApplyBorderDefaults(f.border); break;
    // A QR code takes nothing from the default settings.
    default: break;
  }
  switch (kind) {
    // Name and text start out equal, the rule SetNameText keeps for a label later on.
    case REPORT_KIND_LABEL: f.name = f.text = "Label"; break;
    case REPORT_KIND_FIELD: f.title = "Label"; break;
    case REPORT_KIND_GRID:
      f.title = "Grid";
      static_cast<CDrawGrid&>(*object).SetLinesPerInch(6);
      break;
    case REPORT_KIND_PICTURE: static_cast<CDrawPicture&>(*object).SetKeepRatio(1); break;
    case REPORT_KIND_QRCODE: f.title = "QRCode string to encode"; break;
    default: break;
  }
  // Comes after the defaults because those fill in border and line widths, which need rounding
  // too.
  RoundWidths(*object);
  return MakeReportEntity(std::move(object));
}

std::unique_ptr<CDrawEntity> CDrawEntity::ReadLine(const std::string& folder,
                                                   std::string_view line) {
  // The reader of rimbo32's certificates: a line it prints, short of values or not, is an
  // object here that the user sees, edits and deletes.
  std::unique_ptr<CDrawObject> object = ReadTemplateObject(folder, line, GridLines::Any);
  if (!object) return nullptr;
  RoundWidths(*object);
  std::unique_ptr<CDrawEntity> entity = MakeReportEntity(std::move(object));
  // Read through the entity, since `object` is empty after the move above.
  const CDrawRect& r = entity->m_object->Fields().rect;
  // The edges are stored directly and not through SetBounds, so no size limit alters an object
  // while it is loaded.
  entity->m_left = FilePixels(r.left);
  entity->m_top = FilePixels(r.top);
  entity->m_right = FilePixels(r.right);
  entity->m_bottom = FilePixels(r.bottom);
  // A line runs from its first point to its second, so swapping its edges could change its slope;
  // the other kinds are kept with left <= right and top <= bottom.
  if (entity->GetKind() != REPORT_KIND_LINE) entity->Normalise();
  return entity;
}

std::string CDrawEntity::WriteLine() const {
  // The template object holds the inches its line is written with; the pixels stay as they are.
  CDrawRect& r = m_object->Fields().rect;
  // Fractions left by zoomed moves are dropped in the file only: an edge at 120.8 is written as
  // pixel 120, while m_left stays 120.8.
  r.left = DesignerPixelsToInches(WholePixel(m_left));
  r.top = DesignerPixelsToInches(WholePixel(m_top));
  r.right = DesignerPixelsToInches(WholePixel(m_right));
  r.bottom = DesignerPixelsToInches(WholePixel(m_bottom));
  return m_object->WriteLine();
}

std::unique_ptr<CDrawEntity> CDrawEntity::CreateCopy() const {
  std::unique_ptr<CDrawEntity> copy = MakeReportEntity(m_object->CreateCopy());
  copy->TakeBaseProperties(*this);
  return copy;
}

// Takes over the geometry, limits, zoom and selection, so the copy of a selected object is
// selected as well. The parent and the dialog are left out: they belong to the one object.
void CDrawEntity::TakeBaseProperties(const CDrawEntity& other) {
  m_left = other.m_left;
  m_right = other.m_right;
  m_top = other.m_top;
  m_bottom = other.m_bottom;
  m_handleWidth = other.m_handleWidth;
  m_handleHeight = other.m_handleHeight;
  m_leastWidth = other.m_leastWidth;
  m_leastHeight = other.m_leastHeight;
  m_mostWidth = other.m_mostWidth;
  m_mostHeight = other.m_mostHeight;
  m_zoom = other.m_zoom;
  m_selected = other.m_selected;
}

void CDrawEntity::SetNameText(std::string name) {
  CDrawObjectFields& f = m_object->Fields();
  f.name = std::move(name);
  // A label shows its name; a picture shows none.
  if (GetKind() != REPORT_KIND_PICTURE) f.text = f.name;
}

// Each edge is cut toward zero on its own, so the whole-pixel width can differ from the exact one:
// edges 1.9 and 3.1 give 1 and 3, a width of 2 and not 1.2. A line may have left > right here.
platform::Rect CDrawEntity::GetPixelBounds() const {
  return {static_cast<int32_t>(WholePixel(m_left)), static_cast<int32_t>(WholePixel(m_top)),
          static_cast<int32_t>(WholePixel(m_right)), static_cast<int32_t>(WholePixel(m_bottom))};
}

// Stores the edges with their fractions, then enforces the limits, where -1 means no limit. Left
// and top stay put and the right or bottom edge gives way: with a least width of 8, edges 10 and
// 13 become 10 and 18.
void CDrawEntity::SetBounds(double left, double top, double right, double bottom) {
  m_left = left;
  m_top = top;
  m_right = right;
  m_bottom = bottom;
  const platform::Rect px = GetPixelBounds();
  // 64 bits, because edges near both ends of the int32_t range lie further apart than 32 bits can
  // hold.
  const int64_t width = int64_t{px.right} - px.left;
  const int64_t height = int64_t{px.bottom} - px.top;
  if (m_leastWidth != -1 && width < m_leastWidth) m_right = m_left + m_leastWidth;
  if (m_leastHeight != -1 && height < m_leastHeight) m_bottom = m_top + m_leastHeight;
  if (m_mostWidth != -1 && width > m_mostWidth) m_right = m_left + m_mostWidth;
  if (m_mostHeight != -1 && height > m_mostHeight) m_bottom = m_top + m_mostHeight;
}

// Accepts corners in either order. The edges 30, 5, 10, 25 become 10, 5, 30, 25 for a box, but
// stay as given for a line, whose direction they carry.
void CDrawEntity::SetPixelBounds(const platform::Rect& rect) {
  if (GetKind() == REPORT_KIND_LINE) {
    SetBounds(rect.left, rect.top, rect.right, rect.bottom);
    return;
  }
  SetBounds(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
}

// Adds to the exact edges, so small steps add up: from 10.0, two shifts of 0.5 give 10.5 and 11.0,
// which show as pixels 10 and 11.
void CDrawEntity::Shift(double dx, double dy) {
  SetBounds(m_left + dx, m_top + dy, m_right + dx, m_bottom + dy);
}

// Only stores the floor; the present bounds are checked against it at the next SetBounds. The same
// goes for the ceiling below.
void CDrawEntity::SetSizeFloor(int32_t width, int32_t height) {
  m_leastWidth = width;
  m_leastHeight = height;
}

void CDrawEntity::SetSizeCeiling(int32_t width, int32_t height) {
  m_mostWidth = width;
  m_mostHeight = height;
}

void CDrawEntity::Normalise() {
  if (m_left > m_right) std::swap(m_left, m_right);
  if (m_top > m_bottom) std::swap(m_top, m_bottom);
}

// Group 0 means no group. Selecting can spread to the rest of the group through the container;
// unselecting does not spread. The members set their flag directly in HandleCommand, without
// calling back here, so the broadcast does not start another.
void CDrawEntity::SetSelected(bool selected, bool withGroup) {
  m_selected = selected;
  if (selected && withGroup && GetGroup() != 0 && m_parent != nullptr) {
    m_parent->SendCommandToObjects(OBJECT_SELECT_GROUP, false, this, false);
  }
}

// Both rectangles are put in order first, since a line or a rubber band may run in any direction.
// Touching edges do not count: spans 0 to 10 and 10 to 20 give left = right = 10, hence false.
bool CDrawEntity::IntersectsRect(const platform::Rect& rect) const {
  const platform::Rect own = GetPixelBounds();
  const int32_t left = std::max(std::min(own.left, own.right), std::min(rect.left, rect.right));
  const int32_t right = std::min(std::max(own.left, own.right), std::max(rect.left, rect.right));
  const int32_t top = std::max(std::min(own.top, own.bottom), std::min(rect.top, rect.bottom));
  const int32_t bottom =
      std::min(std::max(own.top, own.bottom), std::max(rect.top, rect.bottom));
  return left < right && top < bottom;
}

// Centres a handle on a corner or the middle of an edge of `r`. An unknown code gives an empty
// rectangle.
platform::Rect CDrawEntity::GetHandleRect(int32_t hit, const platform::Rect& r) const {
  const int32_t midX = r.left + (r.right - r.left) / 2;
  const int32_t midY = r.top + (r.bottom - r.top) / 2;
  platform::Point centre;
  switch (hit) {
    case HIT_TOP_LEFT: centre = {r.left, r.top}; break;
    case HIT_TOP_MIDDLE: centre = {midX, r.top}; break;
    case HIT_TOP_RIGHT: centre = {r.right, r.top}; break;
    case HIT_BOTTOM_LEFT: centre = {r.left, r.bottom}; break;
    case HIT_BOTTOM_MIDDLE: centre = {midX, r.bottom}; break;
    case HIT_BOTTOM_RIGHT: centre = {r.right, r.bottom}; break;
    case HIT_LEFT_MIDDLE: centre = {r.left, midY}; break;
    case HIT_RIGHT_MIDDLE: centre = {r.right, midY}; break;
    default: return {};
  }
  // The far edges are built from the near ones plus the full size, so odd sizes lose no pixel: a
  // width of 7 around x = 100 spans 97 to 104.
  const int32_t hw = m_handleWidth / 2;
  const int32_t hh = m_handleHeight / 2;
  return {centre.x - hw, centre.y - hh, centre.x - hw + m_handleWidth,
          centre.y - hh + m_handleHeight};
}

// The body is tested with ordered edges, but the handles take `rect` as it is, so for a line
// HIT_TOP_LEFT stays at its first point whichever way it runs.
int32_t CDrawEntity::HitTestInRect(platform::Point point, const platform::Rect& rect) const {
  const platform::Rect body{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
  int32_t hit = body.Contains(point) ? HIT_BODY : HIT_OUTSIDE;
  // Runs through all handles without stopping: a handle wins over the body, also where it sticks
  // out of it, and where handles overlap on a small object the highest code wins.
  for (int32_t code = HIT_TOP_LEFT; code <= HIT_RIGHT_MIDDLE; ++code) {
    if (GetHandleRect(code, rect).Contains(point)) hit = code;
  }
  return hit;
}

int32_t CDrawEntity::HitTest(platform::Point point) const {
  return HitTestInRect(point, GetPixelBounds());
}

// True means this object dealt with the command. Apart from the group broadcast, an object that is
// not selected ignores it.
bool CDrawEntity::HandleCommand(int32_t command, CDrawEntity* sender) {
  if (command == OBJECT_SELECT_GROUP) {
    if (sender != nullptr && sender != this && GetGroup() == sender->GetGroup()) {
      m_selected = true;
    }
    return false;  // every object of the container hears it
  }
  // The range test relies on OBJECT_CUT and OBJECT_BACK being the lowest and highest of these
  // numbers; one in between without a case ends in the default below.
  if (command < OBJECT_CUT || command > OBJECT_BACK || !m_selected) return false;
  if (command == OBJECT_PROPERTIES) return true;  // the kinds' dialogs show themselves
  if (m_parent == nullptr) return false;
  CDrawEntityContainer& parent = *m_parent;
  switch (command) {
    // Nothing after this call may touch a member; the return below the switch does not.
    case OBJECT_CUT: parent.CutObject(this); break;  // this object is gone now
    case OBJECT_COPY: parent.CopyObject(this); break;
    case OBJECT_DUPLICATE:
      parent.DuplicateObject(this);
      m_selected = false;
      break;
    case OBJECT_UP: parent.RaiseObject(this); break;
    case OBJECT_DOWN: parent.LowerObject(this); break;
    case OBJECT_FRONT: parent.BringObjectToTop(this); break;
    case OBJECT_BACK: parent.SendObjectToBottom(this); break;
    default: return false;
  }
  return true;
}

// Opposite handles share a cursor because they resize along the same axis. Outside the object
// there is no cursor to suggest.
std::optional<ui::Cursor> CDrawEntity::CursorForHit(int32_t hit) const {
  switch (hit) {
    case HIT_BODY: return ui::Cursor::Move;
    case HIT_TOP_LEFT:
    case HIT_BOTTOM_RIGHT: return ui::Cursor::SizeNWSE;
    case HIT_TOP_MIDDLE:
    case HIT_BOTTOM_MIDDLE: return ui::Cursor::SizeNS;
    case HIT_TOP_RIGHT:
    case HIT_BOTTOM_LEFT: return ui::Cursor::SizeNESW;
    case HIT_LEFT_MIDDLE:
    case HIT_RIGHT_MIDDLE: return ui::Cursor::SizeWE;
    default: return std::nullopt;
  }
}

void CDrawEntity::Paint(CDesignDC& dc, const platform::Rect& rect) {
  m_object->PaintDesign(dc, rect);
}

void CDrawEntity::PaintHandles(ui::Surface& surface, const platform::Rect& rect) const {
  // All eight at once: a selection of thousands of objects paints them all.
  std::array<platform::Rect, HIT_RIGHT_MIDDLE - HIT_TOP_LEFT + 1> handles;
  // Filling the array by offset needs the handle codes to be consecutive from HIT_TOP_LEFT to
  // HIT_RIGHT_MIDDLE.
  for (int32_t code = HIT_TOP_LEFT; code <= HIT_RIGHT_MIDDLE; ++code) {
    handles[static_cast<size_t>(code - HIT_TOP_LEFT)] = GetHandleRect(code, rect);
  }
  surface.FillSolidRects(handles, 0);
}

// Scales the exact edges rather than the whole pixels, so fractions still count when zoomed in.
platform::Rect CDrawEntity::GetZoomedRect(double zoom) const {
  return {ZoomPixels(m_left, zoom), ZoomPixels(m_top, zoom), ZoomPixels(m_right, zoom),
          ZoomPixels(m_bottom, zoom)};
}

void CDrawEntity::PaintZoomed(ui::Surface& surface, double zoom, int32_t dotsPerInch) {
  m_zoom = zoom;
  const int32_t resolution = GetReferenceResolution();
  // Without a positive device resolution, the designer's reference resolution stands in.
  CDesignDC dc{surface, zoom, resolution, dotsPerInch > 0 ? dotsPerInch : resolution};
  const platform::Rect rect = GetZoomedRect(zoom);
  Paint(dc, rect);
  // Painted after the object so that the handles lie on top. Their size is not multiplied by the
  // zoom, so they stay equally easy to grab.
  if (m_selected) PaintHandles(surface, rect);
}

// Only returns the menu's result and changes nothing; the item numbers are the ones HandleCommand
// understands.
int32_t CDrawEntity::OpenContextMenu(platform::Point at, ui::Window* owner) {
  ui::Menu menu;
  menu.AppendItem(OBJECT_CUT, LoadResourceText(10011, "Cut"));
  menu.AppendItem(OBJECT_COPY, LoadResourceText(10012, "Copy"));
  menu.AppendItem(OBJECT_DUPLICATE, LoadResourceText(10014, "Duplicate"));
  menu.AppendSeparator();
  menu.AppendItem(OBJECT_UP, LoadResourceText(10020, "Up"));
  menu.AppendItem(OBJECT_DOWN, LoadResourceText(10021, "Down"));
  menu.AppendItem(OBJECT_FRONT, LoadResourceText(10018, "Front"));
  menu.AppendItem(OBJECT_BACK, LoadResourceText(10019, "Back"));
  menu.AppendSeparator();
  menu.AppendItem(OBJECT_PROPERTIES, LoadResourceText(10022, "Properties..."));
  return ui::TrackPopupMenu(menu, at, owner);
}

// A kind without a dialog keeps this null, and ShowPropertyDialog then shows nothing.
std::unique_ptr<CDrawPropertyDlg> CDrawEntity::CreatePropertyDialog() { return nullptr; }

// The dialog is created at the first showing and reused afterwards. Hiding does not create one, so
// it costs nothing for objects whose properties were never opened.
void CDrawEntity::ShowPropertyDialog(ui::Window* owner, bool show) {
  if (!show) {
    if (m_dialog != nullptr && m_dialog->IsOpen()) m_dialog->ShowWindow(false);
    return;
  }
  if (m_dialog == nullptr) m_dialog = CreatePropertyDialog();
  if (m_dialog != nullptr) m_dialog->ShowFor(owner);
}
