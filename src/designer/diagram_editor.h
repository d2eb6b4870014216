#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "designer/draw_entity.h"
#include "designer/draw_entity_container.h"
#include "platform/geometry.h"
#include "ui/custom_window.h"
#include "ui/menu.h"
#include "ui/surface.h"

// Commands of the canvas's own menu (the Edit menu's numbers for the first three).
inline constexpr int32_t ID_EDIT_COPY = 57634;
inline constexpr int32_t ID_EDIT_CUT = 57635;
inline constexpr int32_t ID_EDIT_PASTE = 57637;
inline constexpr int32_t ID_EDIT_GROUP = 57645;
inline constexpr int32_t ID_EDIT_UNGROUP = 57646;
inline constexpr int32_t ID_EDIT_PASTE_AT_POINT = 57647;

/// What the canvas asks of the window it lives in: painting, the two scroll bars, the mouse
/// capture, the focus, the cursor, timers and sizes.
class CCanvasPeer {
 public:
  virtual ~CCanvasPeer() = default;
  /// Paints the window again now.
  virtual void RepaintCanvas() = 0;
  /// Paints the window again when the window system next paints it.
  virtual void InvalidateCanvas() { RepaintCanvas(); }
  virtual platform::Size CanvasClientSize() const = 0;
  /// Shows or hides a bar with its range and page; a position outside them moves inside.
  virtual void ApplyScrollBar(ui::ScrollBar bar, bool shown, int32_t range, int32_t page) = 0;
  virtual ui::ScrollBarState ReadScrollBar(ui::ScrollBar bar) const = 0;
  /// Moves a bar; the position it took.
  virtual int32_t MoveScrollBar(ui::ScrollBar bar, int32_t pos) = 0;
  virtual void CaptureMouse(bool capture) = 0;
  virtual void TakeFocus() = 0;
  virtual void ShowCursor(ui::Cursor cursor) = 0;
  /// Starts timer `id` again: it falls due once after `ms` milliseconds.
  virtual void StartTimer(uint32_t id, uint32_t ms) = 0;
  virtual void StopTimer(uint32_t id) = 0;
  /// The pointer now, in client coordinates.
  virtual platform::Point PointerPos() const = 0;
  virtual platform::Point ToScreen(platform::Point client) const = 0;
  /// The window owning menus and dialogs the canvas opens; null when there is none.
  virtual ui::Window* OwnerWindow() = 0;
  /// Whether the canvas keeps its drawing in a bitmap between paints: a paint that follows no
  /// change copies it instead of drawing every object again.
  virtual bool KeepsDrawing() const { return false; }
};

/// The canvas's own menu, built on first use and enabled for the canvas each time it opens.
class CDrawMenu {
 public:
  virtual ~CDrawMenu() = default;
  ui::Menu& GetCanvasMenu(const class CDrawEditor& canvas);

 private:
  ui::Menu m_menu;
};

/// The editing canvas of one template: selection, moving, resizing and inserting objects with
/// the mouse and keys, zoom and scrolling, painting, the clipboard and the alignment commands.
/// It holds no window: its window hands it the events and offers its services as a peer, so
/// it runs the same on screen and in tests.
class CDrawEditor {
 public:
  enum Mode : int32_t { Idle = 0, RubberBand = 1, Moving = 2, Resizing = 3, Inserting = 4 };

  /// Number of the panning timer.
  static constexpr uint32_t kPanTimer = 100;

  CDrawEditor();
  virtual ~CDrawEditor();
  CDrawEditor(const CDrawEditor&) = delete;
  CDrawEditor& operator=(const CDrawEditor&) = delete;

  /// Joins the window and takes the container (null: one of its own); the page size is the
  /// container's or, when that is 0 by 0, the client area's.
  void CreateCanvas(CCanvasPeer* peer, CDrawEntityContainer* container);
  /// Rubber band emptied, zoom 1, idle, no pending insert, panning off, scrolled to 0, 0.
  void ResetCanvas();
  void SetContainer(CDrawEntityContainer* container);
  CDrawEntityContainer* GetContainer() const { return m_container; }
  void ClearAll();

  // Settings (hundredths of a designer pixel for sizes and margins).
  virtual void SetZoom(double zoom);
  double GetZoom() const { return m_zoom; }
  void SetZoomStep(double step) { m_zoomStep = step; }
  double GetZoomStep() const { return m_zoomStep; }
  /// A negative limit is stored as 0.
  void SetZoomMaximum(double zoom) { m_zoomMax = zoom < 0 ? 0 : zoom; }
  void SetZoomMinimum(double zoom) { m_zoomMin = zoom < 0 ? 0 : zoom; }
  /// The container's page size; a side of 0 (or no container) is the client area's.
  platform::Size GetPageSize() const;
  void SetPageSize(int32_t width, int32_t height);
  /// The same, marking the template modified.
  void ResizePage(int32_t width, int32_t height);
  void SetPaperColor(ui::Color color);
  ui::Color GetPaperColor() const { return m_paperColor; }
  void SetOutsideColor(ui::Color color);
  ui::Color GetOutsideColor() const { return m_outsideColor; }
  void SetGridShown(bool shown);
  bool GetGridShown() const { return m_gridShown; }
  void SetGridColor(ui::Color color);
  ui::Color GetGridColor() const { return m_gridColor; }
  void SetGridSize(double size);
  double GetGridSize() const { return m_gridSize; }
  void SetSnap(bool snap) { m_snap = snap; }
  bool GetSnap() const { return m_snap; }
  void SetMarginsShown(bool shown);
  bool GetMarginsShown() const { return m_marginsShown; }
  void SetMarginColor(ui::Color color);
  ui::Color GetMarginColor() const { return m_marginColor; }
  void SetMargins(double left, double top, double right, double bottom);
  double GetMarginLeft() const { return m_marginLeft; }
  double GetMarginTop() const { return m_marginTop; }
  double GetMarginRight() const { return m_marginRight; }
  double GetMarginBottom() const { return m_marginBottom; }
  /// 0 none, 1 the paper, 2 the margins.
  void SetRestraint(int32_t restraint) { m_restraint = restraint; }
  int32_t GetRestraint() const { return m_restraint; }
  /// 0 the wheel scrolls, 1 it zooms.
  void SetWheelMode(int32_t mode) { m_wheelMode = mode; }
  int32_t GetWheelMode() const { return m_wheelMode; }
  void SetModified(bool modified);

  // Objects and selection.
  int32_t GetObjectCount() const;
  int32_t CountSelected() const;
  bool IsAnySelected() const { return CountSelected() > 0; }
  /// The selected object drawn on top of the others.
  CDrawEntity* GetLastSelected() const;
  void AddNewObject(std::unique_ptr<CDrawEntity> object);
  void MoveObjectTo(CDrawEntity& object, const platform::Rect& rect);
  void SelectObject(CDrawEntity* object, bool selected);
  void SelectAll();
  void UnselectAll();
  /// The next press inserts a copy of `model`; none cancels.
  void StartInsert(std::unique_ptr<CDrawEntity> model);
  CDrawEntity* GetInsertTemplate() const { return m_insertTemplate.get(); }
  void SetInteractionState(int32_t mode, int32_t handle);
  int32_t GetInteractionMode() const { return m_mode; }
  bool IsInsertPending() const { return m_insertPending; }
  void HideUnselectedProperties();
  void ShowSelectionProperties();

  // Commands; each one that changes the template is one undo step.
  void DeleteSelection();
  void Cut();
  void Copy();
  void Paste();
  void PasteAtPoint(platform::Point page);
  /// The canvas's paste point: where the last right press was, on the page.
  platform::Point GetPastePoint() const { return m_pastePoint; }
  void Undo();
  void Redo();
  void GroupSelection();
  void UngroupSelection();
  void DuplicateSelection();
  void RaiseSelection();
  void LowerSelection();
  void BringSelectionToTop();
  void SendSelectionToBottom();
  void AlignLeft();
  void AlignRight();
  void AlignTop();
  void AlignBottom();
  void MakeSameSize();
  /// An object menu command (100 to 200) for the selected objects; false for other numbers.
  bool HandleObjectCommand(int32_t command);
  /// A command of the canvas's menu; false for a number it does not know.
  bool OnCommand(int32_t command);
  void ZoomToFit();

  // The template file.
  /// The paper line, then every object's line; the template counts as saved.
  void WriteTemplateLines(std::vector<std::string>& lines);
  void AppendObjectLines(std::vector<std::string>& lines) const;
  bool ForwardPageLine(const std::string& folder, std::string_view line);

  // Geometry.
  /// g × round(v / g) with g the grid size in pixels, each rounding + 0.5 truncated.
  int32_t Snap(int32_t v) const;
  bool IsOutsideRestraint(platform::Point page) const;
  /// Cuts a shift of the selection so that it stays inside the restraint area.
  void RestrainDelta(double& dx, double& dy) const;
  void RestrainRect(double& left, double& top, double& right, double& bottom) const;
  void RestrainPoint(double& x, double& y) const;
  platform::Point ClientToPage(platform::Point client) const;
  platform::Rect PageToClient(const platform::Rect& page) const;
  /// The object's rectangle on the screen, a line's direction kept.
  platform::Rect ScreenRectOf(const CDrawEntity& object) const;
  platform::Size PageSizeOnScreen() const;
  /// Scroll position, 0 for a hidden bar.
  int32_t GetScrollPos(ui::ScrollBar bar) const;
  virtual int32_t SetHorizontalScroll(int32_t pos);
  virtual int32_t SetVerticalScroll(int32_t pos);
  void UpdateScrollBars();

  // Painting.
  /// The whole client area: the outside, the page, the rubber band. When the window keeps
  /// the drawing (the outside, the page and its objects with their handles), a paint that
  /// follows no change copies it and draws the pan marker and the rubber band on it.
  void Paint(ui::Surface& surface);
  /// The kept drawing is drawn again at the next paint.
  void DropKeptDrawing() { m_kept.reset(); }
  /// The page with the pan marker.
  void PaintPage(ui::Surface& surface, const platform::Rect& page);
  /// The template on a printer: selection dropped, background and objects, no grid or margins.
  void PrintPage(ui::Surface& surface, const platform::Rect& target, double zoom);
  void PaintOutside(ui::Surface& surface, const platform::Rect& rect);
  void PaintBackground(ui::Surface& surface, const platform::Rect& page);
  void PaintGrid(ui::Surface& surface, const platform::Rect& page);
  void PaintMargins(ui::Surface& surface, const platform::Rect& page);
  /// False when a program asked to end stopped the drawing before the last object.
  bool PaintObjects(ui::Surface& surface, double zoom);
  void PaintPanMarker(ui::Surface& surface);
  bool IsPanning() const { return m_panning; }
  /// The cursor for the pointer at a client point; nothing for the window's own arrow.
  std::optional<ui::Cursor> ChooseCursor(platform::Point client) const;

  // Events from the window.
  void OnLButtonDown(platform::Point p, ui::Modifiers mods);
  virtual void OnMouseMove(platform::Point p, ui::Modifiers mods);
  void OnLButtonUp(platform::Point p, ui::Modifiers mods);
  void OnLButtonDblClk(platform::Point p, ui::Modifiers mods);
  void OnRButtonDown(platform::Point p, ui::Modifiers mods);
  void OnRButtonUp(platform::Point p, ui::Modifiers mods);
  void OnMButtonDown(platform::Point p, ui::Modifiers mods);
  void OnMouseWheel(int32_t delta, ui::Modifiers mods);
  /// True when the canvas used the key.
  bool OnKeyDown(int32_t key, ui::Modifiers mods);
  void OnScroll(const ui::ScrollEvent& event);
  void OnSize();
  void OnTimer(uint32_t id);
  void OnKillFocus();
  /// Another window took the mouse: a drag ends where the pointer was last seen.
  void OnCaptureLost();
  /// The rubber band in client coordinates, start and current point.
  platform::Rect GetRubberBand() const { return m_band; }

 protected:
  /// Paints the window again now, or once the paints held are let go.
  void Repaint();
  CCanvasPeer* Peer() const { return m_peer; }

  /// Holds the window's repaints while it lives; one repaint follows when any was asked for.
  class PaintHold {
   public:
    explicit PaintHold(CDrawEditor& editor) : m_editor(editor) { ++m_editor.m_paintHold; }
    ~PaintHold();
    PaintHold(const PaintHold&) = delete;
    PaintHold& operator=(const PaintHold&) = delete;

   private:
    CDrawEditor& m_editor;
  };

 private:
  struct Area {
    double left, top, right, bottom;  // hundredths
  };
  Area RestraintArea() const;
  void RecordState();
  /// The drag's undo step, taken before its first change.
  void EnsureDragSnapshot();
  void StopPanning();
  /// Scrolls while a drag leaves the client area; the amounts scrolled.
  platform::Point AutoScroll(platform::Point p);
  void MoveSelection(platform::Point q);
  void ResizeSelection(platform::Point q);
  void FinishDrag(platform::Point p);
  /// Escape, a right press or a command that removes objects in the middle of a drag: what
  /// was moved stays moved, and no pointer to an object outlives the drag.
  void InterruptDrag();
  void ShiftByArrow(double dx, double dy);
  void ResizeByArrow(double dx, double dy);
  void Align(int32_t how);
  CDrawEntity* OnlySelected() const;
  void Restack(int32_t command);
  /// What the drawing depends on besides its overlays: the client size, scrolling, zoom,
  /// paper, grid and margins, the template's change count, and a digest of every object's
  /// place, values and selection in drawing order.
  std::vector<uint64_t> DrawingKey(platform::Size client) const;
  /// The outside, then the page and its objects; false when a program asked to end stopped
  /// the drawing.
  bool PaintDrawing(ui::Surface& surface, platform::Size client);
  /// The pan marker and the rubber band, over the drawing.
  void PaintOverlays(ui::Surface& surface);

  CCanvasPeer* m_peer = nullptr;
  CDrawEntityContainer* m_container = nullptr;
  std::unique_ptr<CDrawEntityContainer> m_ownContainer;
  double m_zoom = 1.0;
  double m_zoomStep = 0.01;
  double m_zoomMax = 10.0;
  double m_zoomMin = 0.0;
  int32_t m_mode = Idle;
  int32_t m_handle = 0;
  CDrawEntity* m_resizeTarget = nullptr;
  CDrawEntity* m_grab = nullptr;
  platform::Point m_grabOffset{};
  platform::Point m_press{};
  platform::Point m_lastPoint{};
  platform::Rect m_band{};
  bool m_insertPending = false;
  bool m_dragSnapshotTaken = false;
  std::unique_ptr<CDrawEntity> m_insertTemplate;
  platform::Point m_pastePoint{};
  ui::Color m_paperColor = 0xFFFFFF;
  ui::Color m_outsideColor = 0x808080;
  bool m_gridShown = true;
  ui::Color m_gridColor = 0xC0C0C0;
  double m_gridSize = 800.0;
  bool m_snap = false;
  bool m_marginsShown = false;
  ui::Color m_marginColor = 0xFF8080;
  double m_marginLeft = 800, m_marginTop = 800, m_marginRight = 800, m_marginBottom = 1600;
  int32_t m_restraint = 0;
  platform::Size m_handleSize{8, 8};
  int32_t m_wheelMode = 0;
  bool m_panning = false;
  platform::Point m_panAnchor{};
  int32_t m_paintHold = 0;
  bool m_paintPending = false;
  bool m_inLayout = false;
  bool m_layoutAgain = false;
  std::unique_ptr<CDrawMenu> m_menu;
  /// The drawing kept between paints, and what it was drawn from.
  struct KeptDrawing {
    std::unique_ptr<ui::Surface> bitmap;
    platform::Size size{};
    std::vector<uint64_t> key;
  };
  std::unique_ptr<KeptDrawing> m_kept;
};

/// The canvas of the designer's view: it tells the view of every scroll, zoom, mouse move
/// and move of the selected object, so the rulers follow.
class CReportEditor : public CDrawEditor {
 public:
  struct Listener {
    /// The position the bar took.
    std::function<void(int32_t)> horizontalScroll;
    std::function<void(int32_t)> verticalScroll;
    /// zoom × 10000, truncated.
    std::function<void(int32_t)> zoom;
    /// The pointer in client coordinates during a drag or a pending insert; null when idle.
    std::function<void(const platform::Point*)> mouse;
    /// The top-most selected object's whole-pixel bounds, after every mouse move.
    std::function<void(const platform::Rect&)> selectedObjectMoving;
    /// A property dialog chose the unit sizes are shown in (0 pixels, 1 inches, 2 centimetres).
    std::function<void(int32_t)> measurement;
  };

  void SetListener(Listener listener) { m_listener = std::move(listener); }
  void SetZoom(double zoom) override;
  void OnMouseMove(platform::Point p, ui::Modifiers mods) override;
  int32_t SetHorizontalScroll(int32_t pos) override;
  int32_t SetVerticalScroll(int32_t pos) override;
  /// The unit chosen for the rulers, the corner box and the objects' defaults.
  void ChooseMeasurement(int32_t unit) {
    if (m_listener.measurement) m_listener.measurement(unit);
  }

 private:
  Listener m_listener;
};

/// The canvas's window: hands its events to the canvas and serves it as its peer.
class CCanvasWindow : public ui::CustomWindow, public CCanvasPeer {
 public:
  explicit CCanvasWindow(CDrawEditor& editor) : m_editor(editor) {}

  void RepaintCanvas() override;
  void InvalidateCanvas() override { Refresh(); }
  platform::Size CanvasClientSize() const override { return GetClientSize(); }
  void ApplyScrollBar(ui::ScrollBar bar, bool shown, int32_t range, int32_t page) override;
  ui::ScrollBarState ReadScrollBar(ui::ScrollBar bar) const override { return GetScrollBar(bar); }
  int32_t MoveScrollBar(ui::ScrollBar bar, int32_t pos) override { return SetScrollPos(bar, pos); }
  void CaptureMouse(bool capture) override;
  void TakeFocus() override { SetFocus(); }
  void ShowCursor(ui::Cursor cursor) override { SetCursor(cursor); }
  void StartTimer(uint32_t id, uint32_t ms) override { SetTimer(id, ms); }
  void StopTimer(uint32_t id) override { KillTimer(id); }
  platform::Point PointerPos() const override { return GetPointerPos(); }
  platform::Point ToScreen(platform::Point client) const override { return ClientToScreen(client); }
  ui::Window* OwnerWindow() override { return this; }
  CDrawEditor& GetEditor() const { return m_editor; }
  /// The canvas types nothing: "+" and "-" are the window's zoom keys.
  bool TakesChars() const override { return false; }
  bool KeepsDrawing() const override { return true; }

 protected:
  void OnPaint(ui::Surface& surface) override { m_editor.Paint(surface); }
  void OnMouse(const ui::MouseEvent& event) override;
  void OnWheel(const ui::WheelEvent& event) override;
  void OnKeyDown(const ui::KeyEvent& event) override;
  void OnScroll(const ui::ScrollEvent& event) override { m_editor.OnScroll(event); }
  void OnSize(platform::Size) override { m_editor.OnSize(); }
  void OnFocus(bool gained) override;
  void OnCaptureLost() override { m_editor.OnCaptureLost(); }
  void OnTimer(uint32_t id) override { m_editor.OnTimer(id); }

 private:
  CDrawEditor& m_editor;
};
