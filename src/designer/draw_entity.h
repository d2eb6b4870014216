#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "reports/draw_objects.h"
#include "ui/custom_window.h"
#include "ui/surface.h"

namespace ui {
class Window;
}  // namespace ui

class CDrawEntityContainer;
class CDrawPropertyDlg;

/// Hit codes of the editor: where a point lies on an object.
enum : int32_t {
  HIT_OUTSIDE = 0,
  HIT_BODY = 1,
  HIT_TOP_LEFT = 2,
  HIT_TOP_MIDDLE = 3,
  HIT_TOP_RIGHT = 4,
  HIT_BOTTOM_LEFT = 5,
  HIT_BOTTOM_MIDDLE = 6,
  HIT_BOTTOM_RIGHT = 7,
  HIT_LEFT_MIDDLE = 8,
  HIT_RIGHT_MIDDLE = 9,
};

/// Commands of an object's context menu, and the group selection an object sends.
enum : int32_t {
  OBJECT_CUT = 100,
  OBJECT_COPY = 101,
  OBJECT_DUPLICATE = 102,
  OBJECT_PROPERTIES = 103,
  OBJECT_UP = 104,
  OBJECT_DOWN = 105,
  OBJECT_FRONT = 106,
  OBJECT_BACK = 107,
  OBJECT_SELECT_GROUP = 108,
};

/// A drawing object of the designer: the template object it edits, and its place in designer
/// pixels (reals, the reference resolution at zoom 1), its selection, size limits and group.
/// Lines keep the direction they were drawn in; every other kind keeps left <= right and
/// top <= bottom.
class CDrawEntity {
 public:
  /// An object of the kind of `object`, which it owns.
  explicit CDrawEntity(std::unique_ptr<CDrawObject> object);
  virtual ~CDrawEntity();
  CDrawEntity(const CDrawEntity&) = delete;
  CDrawEntity& operator=(const CDrawEntity&) = delete;

  /// A new object of a kind (REPORT_KIND_...), with the object defaults of its family; nothing
  /// for an unknown kind.
  static std::unique_ptr<CDrawEntity> CreateNew(int32_t kind);
  /// A template line read as the designer reads it: one ":" splitting keyword and values (both
  /// trimmed), one final ";" dropped, at least seven values, a kind that takes it. Inches
  /// become pixels (× R + 0.5, truncated), widths whole pixels. Nothing for any other line.
  static std::unique_ptr<CDrawEntity> ReadLine(const std::string& folder, std::string_view line);
  /// The template line, coordinates and widths as whole pixels divided by R.
  std::string WriteLine() const;
  /// A new object of the same kind with every value of this one but its parent.
  virtual std::unique_ptr<CDrawEntity> CreateCopy() const;

  int32_t GetKind() const { return m_object->GetKind(); }
  std::string_view GetKeyword() const { return TemplateKeyword(GetKind()); }
  CDrawObject& Object() { return *m_object; }
  const CDrawObject& Object() const { return *m_object; }

  double GetLeft() const { return m_left; }
  double GetTop() const { return m_top; }
  double GetRight() const { return m_right; }
  double GetBottom() const { return m_bottom; }
  /// The four coordinates, each truncated toward zero.
  platform::Rect GetPixelBounds() const;
  /// Sets the four coordinates, then applies the size limits.
  void SetBounds(double left, double top, double right, double bottom);
  /// From integers, the smaller x to the left and the smaller y to the top (lines as given).
  void SetPixelBounds(const platform::Rect& rect);
  void Shift(double dx, double dy);
  void PutLeft(double v) { m_left = v; }
  void PutTop(double v) { m_top = v; }
  void PutRight(double v) { m_right = v; }
  void PutBottom(double v) { m_bottom = v; }
  /// Least width and height; -1 for no limit.
  void SetSizeFloor(int32_t width, int32_t height);
  /// Most width and height; -1 for no limit.
  void SetSizeCeiling(int32_t width, int32_t height);

  /// Selecting an object of a group in a container selects the rest of its group, unless
  /// `withGroup` is false (the caller selects the groups of many objects at once).
  void SetSelected(bool selected, bool withGroup = true);
  bool GetSelected() const { return m_selected; }
  int32_t GetGroup() const { return m_object->Fields().group; }
  void SetGroup(int32_t group) { m_object->Fields().group = group; }
  const std::string& GetNameText() const { return m_object->Fields().name; }
  void SetNameText(std::string name);
  const std::string& GetTitleText() const { return m_object->Fields().title; }
  void SetTitleText(std::string title) { m_object->Fields().title = std::move(title); }
  CDrawEntityContainer* GetParent() const { return m_parent; }
  void SetParent(CDrawEntityContainer* parent) { m_parent = parent; }

  /// Whether the normalised pixel bounds and the rectangle overlap with a non-empty part.
  virtual bool IntersectsRect(const platform::Rect& rect) const;
  /// The hit code of a point against the object drawn in `rect`: 1 inside, 0 outside, then
  /// handles 2 to 9 in turn, a later one winning (shared corners give the higher code).
  virtual int32_t HitTestInRect(platform::Point point, const platform::Rect& rect) const;
  int32_t HitTest(platform::Point point) const;
  /// The square of one handle on `rect`.
  platform::Rect GetHandleRect(int32_t hit, const platform::Rect& rect) const;
  /// The pointer over a hit code: the move arrows on the body, a sizing arrow on a handle,
  /// nothing outside.
  virtual std::optional<ui::Cursor> CursorForHit(int32_t hit) const;

  // Painting on the design view.
  /// Draws the object in `rect` (device pixels at dc's zoom) as it prints; the base draws a
  /// rectangle with the black pen and the white brush.
  virtual void Paint(CDesignDC& dc, const platform::Rect& rect);
  /// Fills the handles with black.
  virtual void PaintHandles(ui::Surface& surface, const platform::Rect& rect) const;
  /// Remembers the zoom, paints the object in its coordinates × zoom + 0.5 (truncated), and
  /// its handles when selected. `dotsPerInch` is the device's (0: the reference resolution).
  void PaintZoomed(ui::Surface& surface, double zoom, int32_t dotsPerInch = 0);
  /// The zoom of the last painting.
  double GetZoom() const { return m_zoom; }
  /// The object's rectangle on the device at a zoom (lines keep their way).
  platform::Rect GetZoomedRect(double zoom) const;
  /// An object command (100 to 108) from `sender`; true when handled. Commands 100 to 107 only
  /// reach a selected object; the list commands need its container. After OBJECT_CUT the
  /// object no longer exists.
  bool HandleCommand(int32_t command, CDrawEntity* sender);

  // The editor canvas's side.
  platform::Size GetSizeFloor() const { return {m_leastWidth, m_leastHeight}; }
  platform::Size GetSizeCeiling() const { return {m_mostWidth, m_mostHeight}; }
  /// The object's own menu at a screen point for `owner`; the command chosen, 0 for none.
  int32_t OpenContextMenu(platform::Point at, ui::Window* owner);
  /// Shows or hides the object's property dialog; kinds without one do nothing.
  /// Shows (creating it at its first showing, with `owner` as its parent) or hides the
  /// object's property dialog.
  virtual void ShowPropertyDialog(ui::Window* owner, bool show);
  /// The property dialog once it was shown; null before.
  CDrawPropertyDlg* GetPropertyDialog() const { return m_dialog.get(); }

 protected:
  /// Copies every value of the base but the parent.
  void TakeBaseProperties(const CDrawEntity& other);
  /// The kind's property dialog; none for kinds without one.
  virtual std::unique_ptr<CDrawPropertyDlg> CreatePropertyDialog();

 private:
  void Normalise();

  std::unique_ptr<CDrawObject> m_object;
  double m_left = 0.0;
  double m_right = 0.0;
  double m_top = 0.0;
  double m_bottom = 0.0;
  int32_t m_handleWidth = 8;
  int32_t m_handleHeight = 8;
  int32_t m_leastWidth = -1;
  int32_t m_leastHeight = -1;
  int32_t m_mostWidth = -1;
  int32_t m_mostHeight = -1;
  double m_zoom = 1.0;
  bool m_selected = false;
  CDrawEntityContainer* m_parent = nullptr;
  std::unique_ptr<CDrawPropertyDlg> m_dialog;
};
