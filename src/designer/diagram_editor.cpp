/*
 * Turns mouse, key, wheel and menu input into changes of the drawing objects in a container, and
 * paints the page with them. CCanvasWindow passes its events to the editor, which acts on the
 * window through m_peer and works without one. A left press chooses a mode, moves act by that
 * mode, and FinishDrag returns to Idle. Editing commands call RecordState before they touch the
 * objects; a drag does so at its first real change. Objects lie in page pixels, page size, margins
 * and grid in hundredths of them; the screen position is page times zoom minus scroll.
 */
#include "designer/diagram_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "designer/lumadrex_texts.h"
#include "designer/report_entity_settings.h"
#include "ui/services.h"

namespace {

// Objects drawn or read between two looks at whether the program is asked to end.
constexpr int32_t kObjectsBetweenEndChecks = 1024;

// A real as the canvas rounds it: + 0.5, truncated toward zero, held within 32 bits.
int32_t DiagramEditorRound(double v) {
  // 2.6 becomes 3.1 and then 3. Below zero the truncation pulls toward zero as well: -1.2 becomes
  // -0.7 and then 0.
  const double r = v + 0.5;
  // The negated test is also true for NaN, which the inner test turns into 0. The limits come
  // before the cast because casting a double outside the range of int32_t is undefined.
  if (!(r > INT32_MIN)) return r == r ? INT32_MIN : 0;
  if (r >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// A real truncated toward zero, held within 32 bits.
int32_t Truncate(double v) {
  // Same guard as in DiagramEditorRound, without the half: 7.9 gives 7, -7.9 gives -7 and NaN
  // gives 0.
  if (!(v > INT32_MIN)) return v == v ? INT32_MIN : 0;
  if (v >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Orders the edges of a rectangle that was dragged up or to the left: left 10, right 2 becomes
// left 2, right 10.
platform::Rect DiagramEditorNormalised(const platform::Rect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// The wheel's distance not yet turned into scrolling; one for every canvas of the program.
int32_t g_wheelRest = 0;

constexpr uint32_t kPanPeriodMs = 10;
// Radius of the pan marker in screen pixels, and the distance past which ChooseCursor shows a
// horizontal, vertical or diagonal direction. OnTimer has a 16 of its own as divisor.
constexpr int32_t kPanDeadZone = 16;
// Screen pixels that one mouse move beyond the client area scrolls during a drag.
constexpr int32_t kAutoScrollStep = 10;

// Values for the `how` of Align; ALIGN_SAME_SIZE is handled by the default branch there.
enum { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_TOP, ALIGN_BOTTOM, ALIGN_SAME_SIZE };

// Which edges a handle moves.
bool MovesLeft(int32_t h) {
  // A corner handle answers true to two of these four tests, a middle handle to one: HIT_TOP_LEFT
  // moves the left and the top edge, HIT_LEFT_MIDDLE the left edge alone.
  return h == HIT_TOP_LEFT || h == HIT_BOTTOM_LEFT || h == HIT_LEFT_MIDDLE;
}
bool MovesRight(int32_t h) {
  return h == HIT_TOP_RIGHT || h == HIT_BOTTOM_RIGHT || h == HIT_RIGHT_MIDDLE;
}
bool MovesTop(int32_t h) { return h == HIT_TOP_LEFT || h == HIT_TOP_MIDDLE || h == HIT_TOP_RIGHT; }
bool MovesBottom(int32_t h) {
  return h == HIT_BOTTOM_LEFT || h == HIT_BOTTOM_MIDDLE || h == HIT_BOTTOM_RIGHT;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The canvas menu

ui::Menu& CDrawMenu::GetCanvasMenu(const CDrawEditor& canvas) {
  // The items are added at the first call and kept, so their texts are those loaded then. What is
  // enabled is worked out anew at each call, just before the menu opens.
  if (m_menu.IsEmpty()) {
    m_menu.AppendItem(ID_EDIT_CUT, LoadResourceText(10011, "Cut"));
    m_menu.AppendItem(ID_EDIT_COPY, LoadResourceText(10012, "Copy"));
    m_menu.AppendItem(ID_EDIT_PASTE, LoadResourceText(10013, "Paste"));
    m_menu.AppendItem(ID_EDIT_PASTE_AT_POINT, LoadResourceText(10015, "Paste to position"));
    m_menu.AppendSeparator();
    m_menu.AppendItem(ID_EDIT_GROUP, LoadResourceText(10016, "Group"));
    m_menu.AppendItem(ID_EDIT_UNGROUP, LoadResourceText(10017, "Ungroup"));
  }
  const int32_t selected = canvas.CountSelected();
  CDrawEntityContainer* container = canvas.GetContainer();
  // The clipboard belongs to the container, so without a container nothing can be pasted.
  const bool canPaste = container != nullptr && container->GetClipboardCount() > 0;
  m_menu.EnableItem(ID_EDIT_CUT, selected > 0);
  m_menu.EnableItem(ID_EDIT_COPY, selected > 0);
  m_menu.EnableItem(ID_EDIT_PASTE, canPaste);
  m_menu.EnableItem(ID_EDIT_PASTE_AT_POINT, canPaste);
  m_menu.EnableItem(ID_EDIT_GROUP, selected >= 2);
  m_menu.EnableItem(ID_EDIT_UNGROUP, selected >= 2);
  return m_menu;
}

// ---------------------------------------------------------------------------------------------
// State and settings

CDrawEditor::CDrawEditor() = default;

CDrawEditor::~CDrawEditor() = default;

void CDrawEditor::CreateCanvas(CCanvasPeer* peer, CDrawEntityContainer* container) {
  m_peer = peer;
  // A container from the caller is used but not owned. The editor makes one of its own when it is
  // given none and has none yet, so m_container is set from here on.
  if (container != nullptr) {
    SetContainer(container);
  } else if (m_container == nullptr) {
    m_ownContainer = std::make_unique<CDrawEntityContainer>();
    m_container = m_ownContainer.get();
  }
  const platform::Size page = m_container->GetPageSize();
  // An unset page takes the size of the client area. The factor 100 turns pixels into the page's
  // hundredths: a client area of 800 by 600 gives a page of 80000 by 60000.
  if (page.cx == 0 && page.cy == 0 && m_peer != nullptr) {
    const platform::Size client = m_peer->CanvasClientSize();
    m_container->SetPageSize(client.cx * 100, client.cy * 100);
  }
  UpdateScrollBars();
}

void CDrawEditor::SetContainer(CDrawEntityContainer* container) {
  // Must come before the switch: finishing a drag still works on the objects of the present
  // container.
  InterruptDrag();
  m_container = container;
  // The editor's own container is freed when another one, or none, takes its place; handing the
  // own one in again keeps it.
  if (m_ownContainer && m_ownContainer.get() != container) m_ownContainer.reset();
  // These point into the former container, whose objects may just have been freed.
  m_grab = nullptr;
  m_resizeTarget = nullptr;
}

void CDrawEditor::ResetCanvas() {
  // Drops the mode and the band without finishing a drag. ClearAll therefore calls InterruptDrag
  // first, while mode and grabbed object are still known.
  m_band = {};
  m_zoom = 1.0;
  m_mode = Idle;
  m_handle = 0;
  m_resizeTarget = nullptr;
  m_grab = nullptr;
  m_insertPending = false;
  m_pastePoint = {};
  StopPanning();
  m_insertTemplate.reset();
  if (m_peer != nullptr) {
    // The bars are laid out for zoom 1 before they are moved to 0, so the move meets the new
    // ranges.
    UpdateScrollBars();
    m_peer->MoveScrollBar(ui::ScrollBar::Horizontal, 0);
    m_peer->MoveScrollBar(ui::ScrollBar::Vertical, 0);
    Repaint();
  }
}

void CDrawEditor::ClearAll() {
  // Holds back the paint that ResetCanvas asks for, which would still show the objects about to be
  // cleared. The hold ends after the last line, and one paint follows.
  PaintHold hold(*this);
  InterruptDrag();
  ResetCanvas();
  if (m_container != nullptr) m_container->ClearTemplate();
  Repaint();
}

void CDrawEditor::Repaint() {
  // While a PaintHold lives the request is just noted, however many come; the last hold to end
  // carries it out.
  if (m_paintHold > 0) {
    m_paintPending = true;
    return;
  }
  m_paintPending = false;
  if (m_peer != nullptr) m_peer->RepaintCanvas();
}

CDrawEditor::PaintHold::~PaintHold() {
  // Holds nest, and the outermost one paints. With SetZoom inside ZoomToFit the count goes 2, 1,
  // 0, and the paint comes at 0.
  if (--m_editor.m_paintHold == 0 && m_editor.m_paintPending) m_editor.Repaint();
}

void CDrawEditor::SetZoom(double zoom) {
  // One paint, with the bars as the new zoom wants them.
  PaintHold hold(*this);
  // The minimum wins when the limits cross.
  if (zoom > m_zoomMax) zoom = m_zoomMax;
  // Tested after the maximum on purpose: with a minimum of 2 and a maximum of 1, a zoom of 5
  // becomes 1 and then 2.
  if (zoom < m_zoomMin) zoom = m_zoomMin;
  m_zoom = zoom;
  // Because of the hold this only marks a paint as due; it happens after the scroll bars are laid
  // out.
  Repaint();
  UpdateScrollBars();
}

platform::Size CDrawEditor::GetPageSize() const {
  platform::Size size = m_container != nullptr ? m_container->GetPageSize() : platform::Size{};
  const platform::Size client = m_peer != nullptr ? m_peer->CanvasClientSize() : platform::Size{};
  // An axis without a size follows the client area, each axis for itself. The value is not stored,
  // so it changes with the window.
  if (size.cx == 0) size.cx = client.cx * 100;
  if (size.cy == 0) size.cy = client.cy * 100;
  return size;
}

void CDrawEditor::SetPageSize(int32_t width, int32_t height) {
  if (m_container == nullptr) return;
  // The same size again causes neither a layout of the bars nor a paint.
  if (m_container->GetPageSize() == platform::Size{width, height}) return;
  m_container->SetPageSize(width, height);
  UpdateScrollBars();
  Repaint();
}

void CDrawEditor::ResizePage(int32_t width, int32_t height) {
  SetPageSize(width, height);
  // Set even when SetPageSize found the size unchanged and returned early.
  SetModified(true);
}

void CDrawEditor::SetPaperColor(ui::Color color) {
  m_paperColor = color;
  Repaint();
}
void CDrawEditor::SetOutsideColor(ui::Color color) {
  m_outsideColor = color;
  Repaint();
}
void CDrawEditor::SetGridShown(bool shown) {
  m_gridShown = shown;
  Repaint();
}
void CDrawEditor::SetGridColor(ui::Color color) {
  m_gridColor = color;
  Repaint();
}
void CDrawEditor::SetGridSize(double size) {
  m_gridSize = size;
  Repaint();
}
void CDrawEditor::SetMarginsShown(bool shown) {
  m_marginsShown = shown;
  Repaint();
}
void CDrawEditor::SetMarginColor(ui::Color color) {
  m_marginColor = color;
  Repaint();
}
void CDrawEditor::SetMargins(double left, double top, double right, double bottom) {
  m_marginLeft = left;
  m_marginTop = top;
  m_marginRight = right;
  m_marginBottom = bottom;
}

void CDrawEditor::SetModified(bool modified) {
  if (m_container != nullptr) m_container->SetModified(modified);
}

// ---------------------------------------------------------------------------------------------
// Objects and selection

int32_t CDrawEditor::GetObjectCount() const {
  return m_container != nullptr ? m_container->GetObjectCount() : 0;
}

int32_t CDrawEditor::CountSelected() const {
  return m_container != nullptr ? m_container->CountSelected() : 0;
}

CDrawEntity* CDrawEditor::GetLastSelected() const {
  if (m_container == nullptr) return nullptr;
  // Goes from the end because later objects are painted over earlier ones: the answer is the
  // topmost selected object.
  for (int32_t i = m_container->GetObjectCount() - 1; i >= 0; --i) {
    CDrawEntity* object = m_container->GetObjectAt(i);
    if (object->GetSelected()) return object;
  }
  return nullptr;
}

CDrawEntity* CDrawEditor::OnlySelected() const {
  // Null for none and for several selected objects, so callers need no count of their own.
  return CountSelected() == 1 ? GetLastSelected() : nullptr;
}

void CDrawEditor::AddNewObject(std::unique_ptr<CDrawEntity> object) {
  // Ownership passes to the container. Without a container the object is destroyed when this call
  // ends.
  if (m_container != nullptr) m_container->AddObject(std::move(object));
}

void CDrawEditor::MoveObjectTo(CDrawEntity& object, const platform::Rect& rect) {
  object.SetPixelBounds(rect);
}

void CDrawEditor::SelectObject(CDrawEntity* object, bool selected) {
  if (m_container != nullptr) m_container->SelectObject(object, selected);
}

void CDrawEditor::SelectAll() {
  if (m_container == nullptr) return;
  m_container->SelectAllObjects();
  Repaint();
}

void CDrawEditor::UnselectAll() {
  if (m_container == nullptr) return;
  // Goes through SelectObject for each object and does not paint; callers repaint when they have
  // finished their own change.
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    SelectObject(m_container->GetObjectAt(i), false);
  }
}

void CDrawEditor::StartInsert(std::unique_ptr<CDrawEntity> model) {
  // The model is kept as a pattern; the next left press in OnLButtonDown adds a copy of it. A null
  // model ends a waiting insert and brings the arrow back.
  m_insertTemplate = std::move(model);
  m_insertPending = m_insertTemplate != nullptr;
  m_mode = m_insertTemplate ? Inserting : Idle;
  if (m_peer != nullptr) {
    m_peer->ShowCursor(m_insertTemplate ? ui::Cursor::Cross : ui::Cursor::Arrow);
  }
}

void CDrawEditor::SetInteractionState(int32_t mode, int32_t handle) {
  m_mode = mode;
  m_handle = handle;
}

void CDrawEditor::HideUnselectedProperties() {
  if (m_container == nullptr) return;
  ui::Window* owner = m_peer != nullptr ? m_peer->OwnerWindow() : nullptr;
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    CDrawEntity* object = m_container->GetObjectAt(i);
    // The null test of the window was made above, so an editor without a peer passes a null owner
    // here.
    if (!object->GetSelected()) object->ShowPropertyDialog(owner, false);
  }
}

void CDrawEditor::ShowSelectionProperties() {
  if (CDrawEntity* object = OnlySelected()) {
    object->ShowPropertyDialog(m_peer != nullptr ? m_peer->OwnerWindow() : nullptr, true);
  }
}

void CDrawEditor::RecordState() {
  if (m_container != nullptr) m_container->RecordState();
}

void CDrawEditor::EnsureDragSnapshot() {
  // OnLButtonDown clears the flag and the first real change of the drag sets it. A drag of a
  // hundred moves is thus one undo step, recorded before anything moved.
  if (m_dragSnapshotTaken) return;
  m_dragSnapshotTaken = true;
  RecordState();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CDrawEditor::DeleteSelection() {
  if (m_container == nullptr || CountSelected() == 0) return;
  // Finishes a running drag first, so that the state recorded next holds the dragged objects where
  // the drag left them.
  InterruptDrag();
  RecordState();
  m_container->RemoveSelectedObjects();
  Repaint();
}

void CDrawEditor::Cut() {
  if (m_container == nullptr || CountSelected() == 0) return;
  // Before RecordState, for the same reason as in DeleteSelection.
  InterruptDrag();
  // One step: the state before the cut.
  RecordState();
  m_container->CopySelection();
  m_container->RemoveSelectedObjects();
  Repaint();
}

void CDrawEditor::Copy() {
  // Nothing changes in the template: no undo step.
  if (m_container == nullptr || CountSelected() == 0) return;
  m_container->CopySelection();
}

void CDrawEditor::Paste() {
  if (m_container == nullptr || m_container->GetClipboardCount() == 0) return;
  // Unselecting, pasting and repainting end in a single paint when the hold goes.
  PaintHold hold(*this);
  RecordState();
  UnselectAll();
  m_container->PasteClipboard();
  Repaint();
}

void CDrawEditor::PasteAtPoint(platform::Point page) {
  if (m_container == nullptr || m_container->GetClipboardCount() == 0) return;
  // A change like any paste: it can be undone, and closing asks to save it.
  RecordState();
  UnselectAll();
  // The point is in page pixels. OnCommand passes the place of the last right press, converted
  // when the button went down.
  m_container->PasteClipboardAt(page);
  m_container->SetModified(true);
  Repaint();
}

void CDrawEditor::Undo() {
  if (m_container == nullptr) return;
  // Ends the drag before the history changes the objects, and with it m_grab and m_resizeTarget,
  // which point at some of them.
  InterruptDrag();
  m_container->UndoLastChange();
  Repaint();
}

void CDrawEditor::Redo() {
  if (m_container == nullptr) return;
  // The drag ends first here for the same reason as in Undo.
  InterruptDrag();
  m_container->RedoLastChange();
  Repaint();
}

void CDrawEditor::GroupSelection() {
  if (m_container == nullptr || CountSelected() == 0) return;
  PaintHold hold(*this);
  RecordState();
  m_container->GroupSelection();
  Repaint();
}

void CDrawEditor::UngroupSelection() {
  if (m_container == nullptr || CountSelected() == 0) return;
  PaintHold hold(*this);
  RecordState();
  m_container->UngroupSelection();
  Repaint();
}

void CDrawEditor::DuplicateSelection() {
  // A non-null answer also proves that there is a container, since without one the count of
  // selected objects is 0. That is why m_container is used below without a test.
  CDrawEntity* object = OnlySelected();
  if (object == nullptr) return;
  RecordState();
  m_container->DuplicateObject(object);
  // The original leaves the selection after the copy was made from it.
  object->SetSelected(false);
  Repaint();
}

void CDrawEditor::Restack(int32_t command) {
  CDrawEntity* object = OnlySelected();
  if (object == nullptr) return;
  // Index 0 is painted first and lies at the bottom. Of five objects, index 4 cannot rise and
  // index 0 cannot sink, and both cases return before a step is recorded.
  const int32_t index = m_container->IndexOfObject(object);
  const int32_t last = m_container->GetObjectCount() - 1;
  const bool up = command == OBJECT_UP || command == OBJECT_FRONT;
  // A move that leaves the order as it was is no step of the history.
  if (up ? index >= last : index <= 0) return;
  RecordState();
  switch (command) {
    case OBJECT_UP:
      m_container->RaiseObject(object);
      break;
    case OBJECT_DOWN:
      m_container->LowerObject(object);
      break;
    case OBJECT_FRONT:
      m_container->BringObjectToTop(object);
      break;
    // Takes OBJECT_BACK, the one command left of the four that callers pass.
    default:
      m_container->SendObjectToBottom(object);
      break;
  }
  Repaint();
}

void CDrawEditor::RaiseSelection() { Restack(OBJECT_UP); }
void CDrawEditor::LowerSelection() { Restack(OBJECT_DOWN); }
void CDrawEditor::BringSelectionToTop() { Restack(OBJECT_FRONT); }
void CDrawEditor::SendSelectionToBottom() { Restack(OBJECT_BACK); }

void CDrawEditor::Align(int32_t how) {
  // One object has nothing to be aligned to, so at least two are needed; this also means that
  // GetLastSelected below is not null.
  if (m_container == nullptr || CountSelected() < 2) return;
  RecordState();
  // The topmost selected object is the reference. The loop visits it too, but aligning it to
  // itself leaves its edges where they are.
  const CDrawEntity& ref = *GetLastSelected();
  const double rl = ref.GetLeft(), rt = ref.GetTop(), rr = ref.GetRight(), rb = ref.GetBottom();
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    CDrawEntity* o = m_container->GetObjectAt(i);
    if (!o->GetSelected()) continue;
    double l = o->GetLeft(), t = o->GetTop(), r = o->GetRight(), b = o->GetBottom();
    // Width and height are taken before the switch, because moving an edge must carry the opposite
    // one along. Aligned right to a reference ending at 200, an object from 30 to 80 goes to 150
    // to 200.
    const double w = r - l, h = b - t;
    switch (how) {
      case ALIGN_LEFT:
        l = rl, r = rl + w;
        break;
      case ALIGN_RIGHT:
        r = rr, l = rr - w;
        break;
      case ALIGN_TOP:
        t = rt, b = rt + h;
        break;
      case ALIGN_BOTTOM:
        b = rb, t = rb - h;
        break;
      default:
        // Keeps the object's own left and top and takes width and height from the reference.
        r = l + (rr - rl), b = t + (rb - rt);
        break;
    }
    o->SetBounds(l, t, r, b);
  }
  m_container->SetModified(true);
  Repaint();
}

void CDrawEditor::AlignLeft() { Align(ALIGN_LEFT); }
void CDrawEditor::AlignRight() { Align(ALIGN_RIGHT); }
void CDrawEditor::AlignTop() { Align(ALIGN_TOP); }
void CDrawEditor::AlignBottom() { Align(ALIGN_BOTTOM); }
void CDrawEditor::MakeSameSize() { Align(ALIGN_SAME_SIZE); }

bool CDrawEditor::HandleObjectCommand(int32_t command) {
  // Numbers outside 100 to 200 are not object commands; false tells the caller that nobody handled
  // this one.
  if (command < 100 || command > 200) return false;
  // An object command counts as handled even when there is nothing to carry it out on.
  if (m_container == nullptr) return true;
  switch (command) {
    case OBJECT_COPY:
      Copy();
      return true;  // no change, no undo step
    case OBJECT_PROPERTIES:
      // The dialog's OK takes the undo step when it changes the object.
      ShowSelectionProperties();
      return true;
    case OBJECT_SELECT_GROUP:
      // Changes the selection and not the objects, so no undo step is recorded.
      break;
    case OBJECT_UP:
    case OBJECT_DOWN:
    case OBJECT_FRONT:
    case OBJECT_BACK: {
      // The first selected object carries it out; a move that changes nothing is no step.
      CDrawEntity* first = nullptr;
      // Takes the lowest selected object and accepts several selected ones, unlike Restack, which
      // needs exactly one.
      for (int32_t i = 0; i < m_container->GetObjectCount() && first == nullptr; ++i) {
        if (m_container->GetObjectAt(i)->GetSelected()) first = m_container->GetObjectAt(i);
      }
      if (first == nullptr) return true;
      const int32_t index = m_container->IndexOfObject(first);
      const bool up = command == OBJECT_UP || command == OBJECT_FRONT;
      // The same end-of-stack test as in Restack: the topmost object cannot rise and the lowest
      // cannot sink.
      if (up ? index >= m_container->GetObjectCount() - 1 : index <= 0) return true;
      RecordState();
      break;
    }
    default:
      // Without a selection the command would reach no object, so the history stays as it is.
      if (CountSelected() == 0) return true;
      RecordState();
      break;
  }
  const bool modify =
      command != OBJECT_COPY && command != OBJECT_PROPERTIES && command != OBJECT_SELECT_GROUP;
  InterruptDrag();
  m_container->SendCommandToObjects(command, true, nullptr, modify);
  Repaint();
  return true;
}

bool CDrawEditor::OnCommand(int32_t command) {
  switch (command) {
    case ID_EDIT_CUT:
      Cut();
      return true;
    case ID_EDIT_COPY:
      Copy();
      return true;
    case ID_EDIT_PASTE:
      Paste();
      return true;
    case ID_EDIT_PASTE_AT_POINT:
      // m_pastePoint was set when the right button went down, so the objects land where the menu
      // was asked for and not where its item was clicked.
      PasteAtPoint(m_pastePoint);
      return true;
    case ID_EDIT_GROUP:
      GroupSelection();
      return true;
    case ID_EDIT_UNGROUP:
      UngroupSelection();
      return true;
    default:
      // Identifiers not listed above may still be object commands; the result tells whether one
      // took it.
      return HandleObjectCommand(command);
  }
}

void CDrawEditor::ZoomToFit() {
  if (m_peer == nullptr || m_container == nullptr) return;
  PaintHold hold(*this);
  const platform::Size client = m_peer->CanvasClientSize();
  const platform::Point topLeft = m_container->GetObjectsTopLeft();
  const platform::Size extent = m_container->GetObjectsExtent();
  if (m_container->GetObjectCount() > 0 && extent.cx != 0 && extent.cy != 0) {
    // Leaves room for one handle on both sides of the objects' box. The extents are nonzero here,
    // as tested above, so the divisions below are sound.
    const double w = extent.cx + 2.0 * m_handleSize.cx;
    const double h = extent.cy + 2.0 * m_handleSize.cy;
    // The smaller ratio lets both directions fit: for a client area of 800 by 600 and a box of 400
    // by 200 the ratios are 2 and 3, and the zoom becomes 2.
    SetZoom(std::min(client.cy / h, client.cx / w));
    // After SetZoom, which lays out the bars and may hold the zoom within its limits; hence m_zoom
    // and not the ratio. With the box at 105, a handle of 5 and zoom 2 the position is 200.
    SetHorizontalScroll(DiagramEditorRound((topLeft.x - m_handleSize.cx) * m_zoom));
    SetVerticalScroll(DiagramEditorRound((topLeft.y - m_handleSize.cy) * m_zoom));
  }
  Repaint();
}

void CDrawEditor::WriteTemplateLines(std::vector<std::string>& lines) {
  if (m_container == nullptr) return;
  // The paper line comes first, then the objects from bottom to top, so the order of the lines
  // carries the stacking.
  lines.push_back(m_container->FormatPaperLine());
  AppendObjectLines(lines);
  // The flag falls as soon as the lines exist, before the caller has put them anywhere.
  m_container->SetModified(false);
}

void CDrawEditor::AppendObjectLines(std::vector<std::string>& lines) const {
  if (m_container == nullptr) return;
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    lines.push_back(m_container->GetObjectAt(i)->WriteLine());
  }
}

bool CDrawEditor::ForwardPageLine(const std::string& folder, std::string_view line) {
  // False without a container, as for a line the container does not take.
  return m_container != nullptr && m_container->ReadPageLine(folder, line);
}

// ---------------------------------------------------------------------------------------------
// Geometry

int32_t CDrawEditor::Snap(int32_t v) const {
  // The grid size is in hundredths: 1000 means every 10 pixels. A value of 37 is 3.7 steps, rounds
  // to 4 and gives 40.
  const double g = m_gridSize / 100.0;
  // A grid of zero, a negative one or NaN leaves the value alone instead of dividing by it.
  if (!(g > 0)) return v;
  const int32_t steps = DiagramEditorRound(v / g);
  return DiagramEditorRound(g * steps);
}

CDrawEditor::Area CDrawEditor::RestraintArea() const {
  const platform::Size page = GetPageSize();
  // Restraint 2 is the page inside the margins; other values give the whole page. The area is in
  // hundredths of a page pixel, and callers test for 0, no restraint, themselves.
  if (m_restraint == 2) {
    return {m_marginLeft, m_marginTop, page.cx - m_marginRight, page.cy - m_marginBottom};
  }
  return {0, 0, static_cast<double>(page.cx), static_cast<double>(page.cy)};
}

bool CDrawEditor::IsOutsideRestraint(platform::Point page) const {
  if (m_restraint == 0) return false;
  const Area a = RestraintArea();
  // Brings the point to the hundredths of the area. A point exactly on an edge counts as inside.
  const double x = page.x * 100.0, y = page.y * 100.0;
  return x < a.left || y < a.top || x > a.right || y > a.bottom;
}

void CDrawEditor::RestrainDelta(double& dx, double& dy) const {
  if (m_restraint == 0 || m_container == nullptr) return;
  const Area a = RestraintArea();
  // Collects one box around all selected objects as they would lie after the move, in hundredths.
  // The start values lie beyond expected positions, so the first object replaces them. Edges are
  // compared through min and max because a line may run backwards.
  double left = 4294967295.0, top = 4294967295.0, right = 0, bottom = 0;
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    const CDrawEntity* o = m_container->GetObjectAt(i);
    if (!o->GetSelected()) continue;
    left = std::min(left, (std::min(o->GetLeft(), o->GetRight()) + dx) * 100);
    top = std::min(top, (std::min(o->GetTop(), o->GetBottom()) + dy) * 100);
    right = std::max(right, (std::max(o->GetLeft(), o->GetRight()) + dx) * 100);
    bottom = std::max(bottom, (std::max(o->GetTop(), o->GetBottom()) + dy) * 100);
  }
  // Left and top first, then right and bottom against the box so moved: a box larger than
  // the area ends flush with its right and bottom.
  if (a.left > left) {
    // The box is in hundredths and dx in pixels: a box that would begin at -300 in an area from 0
    // adds 3 to dx. The right edge moves along, so that the test against the right side sees the
    // corrected box.
    dx += (a.left - left) / 100;
    right += a.left - left;
  }
  if (a.top > top) {
    dy += (a.top - top) / 100;
    bottom += a.top - top;
  }
  if (a.right < right) dx -= (right - a.right) / 100;
  if (a.bottom < bottom) dy -= (bottom - a.bottom) / 100;
}

void CDrawEditor::RestrainRect(double& left, double& top, double& right, double& bottom) const {
  if (m_restraint == 0) return;
  const Area a = RestraintArea();
  // Works in page pixels, unlike RestrainDelta, which compares in hundredths.
  const double al = a.left / 100, at = a.top / 100, ar = a.right / 100, ab = a.bottom / 100;
  const double w = std::abs(right - left), h = std::abs(bottom - top);
  // A line's start may lie right of or below its end: its partner sits on the other side.
  const double sx = right >= left ? 1 : -1, sy = bottom >= top ? 1 : -1;
  // Each correction moves both edges, so the size stays. In an area ending at 500, a span from 480
  // to 530 becomes 450 to 500; a line running back from 530 to 480 becomes 500 to 450. The right
  // and bottom tests come last and win when the object is larger than the area.
  if (left < al) left = al, right = al + sx * w;
  if (top < at) top = at, bottom = at + sy * h;
  if (right < al) right = al, left = al - sx * w;
  if (bottom < at) bottom = at, top = at - sy * h;
  if (right > ar) right = ar, left = ar - sx * w;
  if (bottom > ab) bottom = ab, top = ab - sy * h;
  if (left > ar) left = ar, right = ar + sx * w;
  if (top > ab) top = ab, bottom = ab + sy * h;
}

void CDrawEditor::RestrainPoint(double& x, double& y) const {
  if (m_restraint == 0) return;
  const Area a = RestraintArea();
  // std::clamp needs its lower bound not above the upper one. With margins that cross, say a left
  // bound of 30 and a right one of 20, the max makes both 30.
  x = std::clamp(x, a.left / 100, std::max(a.left, a.right) / 100);
  y = std::clamp(y, a.top / 100, std::max(a.top, a.bottom) / 100);
}

int32_t CDrawEditor::GetScrollPos(ui::ScrollBar bar) const {
  if (m_peer == nullptr) return 0;
  const ui::ScrollBarState state = m_peer->ReadScrollBar(bar);
  // A hidden bar counts as 0 whatever position it still holds, since then the page is drawn from
  // its corner.
  return state.shown ? state.pos : 0;
}

platform::Point CDrawEditor::ClientToPage(platform::Point client) const {
  // No division by a zoom of zero, below zero or NaN; the page origin stands in.
  if (!(m_zoom > 0)) return {};
  // Undoes the scroll and then the zoom: client 150 with scroll 50 and zoom 2 is page 100. The sum
  // is made in 64 bits so that it cannot overflow.
  return {DiagramEditorRound((int64_t{client.x} + GetScrollPos(ui::ScrollBar::Horizontal)) / m_zoom),
          DiagramEditorRound((int64_t{client.y} + GetScrollPos(ui::ScrollBar::Vertical)) / m_zoom)};
}

platform::Rect CDrawEditor::PageToClient(const platform::Rect& page) const {
  const platform::Rect r = DiagramEditorNormalised(page);
  const int32_t h = GetScrollPos(ui::ScrollBar::Horizontal);
  const int32_t v = GetScrollPos(ui::ScrollBar::Vertical);
  // The reverse of ClientToPage: page 100 at zoom 2 with scroll 50 is client 150.
  return {DiagramEditorRound(r.left * m_zoom - h), DiagramEditorRound(r.top * m_zoom - v), DiagramEditorRound(r.right * m_zoom - h),
          DiagramEditorRound(r.bottom * m_zoom - v)};
}

platform::Rect CDrawEditor::ScreenRectOf(const CDrawEntity& o) const {
  const int32_t h = GetScrollPos(ui::ScrollBar::Horizontal);
  const int32_t v = GetScrollPos(ui::ScrollBar::Vertical);
  // The edges are not put in order, unlike PageToClient, so a line that runs to the left keeps its
  // direction for the hit test. It also uses the real bounds: left 100 at zoom 1.5 with scroll 20
  // is 130.5 and gives 130.
  return {DiagramEditorRound(o.GetLeft() * m_zoom - h), DiagramEditorRound(o.GetTop() * m_zoom - v),
          DiagramEditorRound(o.GetRight() * m_zoom - h),
          DiagramEditorRound(o.GetBottom() * m_zoom - v)};
}

platform::Size CDrawEditor::PageSizeOnScreen() const {
  const platform::Size page = GetPageSize();
  // The 100 turns the page's hundredths into pixels: 80000 at zoom 0.5 is 400 on the screen.
  return {DiagramEditorRound(page.cx * m_zoom / 100), DiagramEditorRound(page.cy * m_zoom / 100)};
}

int32_t CDrawEditor::SetHorizontalScroll(int32_t pos) {
  if (m_peer == nullptr) return 0;
  // Negative positions are cut here and the upper end is left to the peer. The result is the
  // peer's answer, which CReportEditor hands to its listener.
  return m_peer->MoveScrollBar(ui::ScrollBar::Horizontal, std::max(pos, 0));
}

int32_t CDrawEditor::SetVerticalScroll(int32_t pos) {
  if (m_peer == nullptr) return 0;
  return m_peer->MoveScrollBar(ui::ScrollBar::Vertical, std::max(pos, 0));
}

void CDrawEditor::UpdateScrollBars() {
  if (m_peer == nullptr) return;
  // A bar that comes or goes changes the client area, and the window's size event lays the
  // bars out again: that pass runs here, after this one.
  if (m_inLayout) {
    // Reached when setting a bar below leads back here through OnSize. The outer call sees the
    // flag and makes one more pass.
    m_layoutAgain = true;
    return;
  }
  m_inLayout = true;
  // One bar can call for the other: a page 790 wide fits a client area of 800, but not the 785
  // left beside a vertical bar 15 wide. The limit of four passes ends a layout that would go back
  // and forth.
  for (int pass = 0; pass < 4; ++pass) {
    m_layoutAgain = false;
    const platform::Size client = m_peer->CanvasClientSize();
    const platform::Size page = PageSizeOnScreen();
    const bool wide = page.cx > client.cx;
    const bool tall = page.cy > client.cy;
    // The page on the screen is one pixel wider than its size: positions reach its last column.
    m_peer->ApplyScrollBar(ui::ScrollBar::Horizontal, wide, wide ? page.cx + 1 : 0,
                           wide ? client.cx : 0);
    m_peer->ApplyScrollBar(ui::ScrollBar::Vertical, tall, tall ? page.cy + 1 : 0,
                           tall ? client.cy : 0);
    // Settled when no nested call came in and the bars just set left the client area as it was
    // measured.
    if (!m_layoutAgain && m_peer->CanvasClientSize() == client) break;
  }
  m_inLayout = false;
}

// ---------------------------------------------------------------------------------------------
// Painting

void CDrawEditor::Paint(ui::Surface& surface) {
  const platform::Size client = m_peer != nullptr ? m_peer->CanvasClientSize() : surface.GetSize();
  // The drawing is kept as a bitmap just for an ordinary screen surface with its origin at zero.
  // Printing, mapped or shifted surfaces are drawn directly, as the bitmap holds client pixels.
  const bool keep = m_peer != nullptr && m_peer->KeepsDrawing() && !surface.IsPrinting() &&
                    !surface.IsMapped() && surface.GetWindowOrg() == platform::Point{} &&
                    client.cx > 0 && client.cy > 0;
  if (!keep) {
    // Dropped because this paint does not bring it up to date.
    m_kept.reset();
    PaintDrawing(surface, client);
    PaintOverlays(surface);
    return;
  }
  // When the key is the same, the bitmap is copied and no object is drawn. The rubber band and the
  // pan marker are not in the key: they go on top, so moving them costs no redrawing of the
  // template.
  std::vector<uint64_t> key = DrawingKey(client);
  if (!m_kept || m_kept->size != client || m_kept->key != key) {
    // A new bitmap is needed for a new size alone; after other changes the present one is painted
    // over.
    if (!m_kept || m_kept->size != client) {
      m_kept = std::make_unique<KeptDrawing>();
      m_kept->bitmap = surface.CreateCompatible(client.cx, client.cy);
      // Only a bitmap of pixels is worth keeping (a recording of the calls is not).
      if (m_kept->bitmap != nullptr && !m_kept->bitmap->GetPixel({0, 0})) m_kept->bitmap.reset();
      m_kept->size = client;
    }
    // Stays empty until the painting is complete, so a half-painted bitmap never carries a key
    // that matches.
    m_kept->key.clear();
    if (m_kept->bitmap == nullptr || !PaintDrawing(*m_kept->bitmap, client)) {
      // A drawing cut short is shown as far as it went, and never kept.
      if (m_kept->bitmap == nullptr) PaintDrawing(surface, client);
      if (m_kept->bitmap != nullptr) surface.BitBlt({0, 0, client.cx, client.cy}, *m_kept->bitmap, {});
      m_kept.reset();
      PaintOverlays(surface);
      return;
    }
    m_kept->key = std::move(key);
  }
  // If the copy fails the bitmap is given up and this paint draws straight to the surface; the
  // next one tries a bitmap again.
  if (!surface.BitBlt({0, 0, client.cx, client.cy}, *m_kept->bitmap, {})) {
    m_kept.reset();
    PaintDrawing(surface, client);
  }
  PaintOverlays(surface);
}

// Returns false when PaintObjects stopped early, which keeps Paint from storing the result.
bool CDrawEditor::PaintDrawing(ui::Surface& surface, platform::Size client) {
  const int32_t h = GetScrollPos(ui::ScrollBar::Horizontal);
  const int32_t v = GetScrollPos(ui::ScrollBar::Vertical);
  const platform::Size page = PageSizeOnScreen();
  const platform::Point origin = surface.GetWindowOrg();
  // Filled before the origin is shifted, because its rectangle is in client pixels; what follows
  // counts from the corner of the page.
  PaintOutside(surface, {0, 0, client.cx, client.cy});
  surface.SetWindowOrg({origin.x + h, origin.y + v});
  // One pixel more than the page, as in the ranges UpdateScrollBars sets.
  const platform::Rect rect{0, 0, page.cx + 1, page.cy + 1};
  PaintBackground(surface, rect);
  if (m_gridShown) PaintGrid(surface, rect);
  if (m_marginsShown) PaintMargins(surface, rect);
  const bool complete = PaintObjects(surface, m_zoom);
  surface.SetWindowOrg(origin);
  return complete;
}

void CDrawEditor::PaintOverlays(ui::Surface& surface) {
  if (m_panning) {
    const platform::Point origin = surface.GetWindowOrg();
    // PaintPanMarker adds the scroll positions to its anchor, so the origin is shifted by the same
    // amount around the call and then put back.
    surface.SetWindowOrg({origin.x + GetScrollPos(ui::ScrollBar::Horizontal),
                          origin.y + GetScrollPos(ui::ScrollBar::Vertical)});
    PaintPanMarker(surface);
    surface.SetWindowOrg(origin);
  }
  if (m_mode == RubberBand) {
    // GTK cannot invert pixels: the band is drawn with the page, dotted.
    const ui::Pen pen = surface.SelectPen({0x000000, 1, ui::PenStyle::Dot});
    const ui::Brush brush = surface.SelectBrush({0xFFFFFF, true, nullptr});
    // The band is in client pixels and may have been dragged up or to the left; it is drawn with
    // the unshifted origin.
    platform::Rect band = DiagramEditorNormalised(m_band);
    band.right += 1;
    band.bottom += 1;
    surface.DrawRectangle(band);
    surface.SelectPen(pen);
    surface.SelectBrush(brush);
  }
}

std::vector<uint64_t> CDrawEditor::DrawingKey(platform::Size client) const {
  // The objects are folded into one number, so the key keeps its length however many there are.
  // The order counts: two objects that change places give another digest.
  uint64_t digest = 1469598103934665603ULL;
  auto mix = [&digest](uint64_t word) {
    digest ^= word;
    digest *= 1099511628211ULL;
    digest ^= digest >> 29;
  };
  auto mixReal = [&mix](double v) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    // Takes the bits and not the value, so 1.0 and 1.25 stay different where a cast to an integer
    // would make them equal.
    std::memcpy(&bits, &v, sizeof v);
    mix(bits);
  };
  auto mixText = [&mix](const std::string& text) {
    // The length goes in first. An empty text adds no word, so without it an empty name with title
    // "x" would give the same words as name "x" with an empty title.
    mix(text.size());
    for (size_t i = 0; i < text.size(); i += 8) {
      uint64_t word = 0;
      // Eight bytes at a time, the last word filled up with zeros: ten characters make one full
      // word and one with two of them.
      std::memcpy(&word, text.data() + i, std::min<size_t>(8, text.size() - i));
      mix(word);
    }
  };
  auto mixLine = [&](const CBorderLine& line) {
    mix(static_cast<uint32_t>(line.on));
    mix(static_cast<uint32_t>(line.style));
    mix(static_cast<uint32_t>(line.colour));
    mixReal(line.width);
  };
  if (m_container != nullptr) {
    for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
      const CDrawEntity& e = *m_container->GetObjectAt(i);
      mix(reinterpret_cast<uintptr_t>(&e));
      // The kind takes the low 32 bits and the selection bit 32, so the two cannot mix.
      mix(static_cast<uint32_t>(e.GetKind()) | (e.GetSelected() ? 1ULL << 32 : 0));
      mixReal(e.GetLeft());
      mixReal(e.GetTop());
      mixReal(e.GetRight());
      mixReal(e.GetBottom());
      const CDrawObjectFields& f = e.Object().Fields();
      mixText(f.name);
      mixText(f.title);
      mixText(f.face);
      mixText(f.text);
      mixLine(f.border);
      mixLine(f.columnLine);
      mixLine(f.rowLine);
      // A new field that changes how an object looks belongs in this digest too, or Paint may go
      // on showing the bitmap from before the change.
      for (int32_t value : {f.filled, f.fillColour, f.size, f.bold, f.italic, f.underline,
                            f.strikeOut, f.colour, f.justification, f.escapement, f.charset}) {
        mix(static_cast<uint32_t>(value));
      }
    }
  }
  uint64_t zoomBits = 0, gridBits = 0;
  std::memcpy(&zoomBits, &m_zoom, sizeof m_zoom);
  std::memcpy(&gridBits, &m_gridSize, sizeof m_gridSize);
  const platform::Size page = PageSizeOnScreen();
  const CDrawEntityContainer* c = m_container;
  // Besides the digest, what PaintDrawing depends on stands here word by word. The margins are
  // given as the screen pixels where their lines fall, with four bits for which are not zero: a
  // tiny margin may round to 0 pixels and still have a line.
  return {digest,
          reinterpret_cast<uintptr_t>(c),
          c != nullptr ? c->GetChangeCount() : 0,
          c != nullptr && c->GetBackgroundPicture() ? reinterpret_cast<uintptr_t>(&*c->GetBackgroundPicture()) : 0,
          static_cast<uint32_t>(client.cx), static_cast<uint32_t>(client.cy),
          static_cast<uint32_t>(page.cx), static_cast<uint32_t>(page.cy),
          static_cast<uint32_t>(GetScrollPos(ui::ScrollBar::Horizontal)),
          static_cast<uint32_t>(GetScrollPos(ui::ScrollBar::Vertical)),
          zoomBits, gridBits,
          static_cast<uint32_t>(GetReferenceResolution()),
          m_paperColor, m_outsideColor, m_gridColor, m_marginColor,
          static_cast<uint64_t>(m_gridShown) | static_cast<uint64_t>(m_marginsShown) << 1,
          static_cast<uint64_t>(DiagramEditorRound(m_marginLeft * m_zoom / 100)),
          static_cast<uint64_t>(DiagramEditorRound(m_marginTop * m_zoom / 100)),
          static_cast<uint64_t>(DiagramEditorRound(m_marginRight * m_zoom / 100)),
          static_cast<uint64_t>(DiagramEditorRound(m_marginBottom * m_zoom / 100)),
          static_cast<uint64_t>(m_marginLeft != 0) | static_cast<uint64_t>(m_marginTop != 0) << 1 |
              static_cast<uint64_t>(m_marginRight != 0) << 2 |
              static_cast<uint64_t>(m_marginBottom != 0) << 3};
}

void CDrawEditor::PaintOutside(ui::Surface& surface, const platform::Rect& rect) {
  surface.FillSolidRect(rect, m_outsideColor);
}

void CDrawEditor::PaintPage(ui::Surface& surface, const platform::Rect& page) {
  // From back to front: background, grid, margins, objects and marker. The caller sets the window
  // origin, and the kept bitmap plays no part.
  PaintBackground(surface, page);
  if (m_gridShown) PaintGrid(surface, page);
  if (m_marginsShown) PaintMargins(surface, page);
  static_cast<void>(PaintObjects(surface, m_zoom));
  if (m_panning) PaintPanMarker(surface);
}

void CDrawEditor::PrintPage(ui::Surface& surface, const platform::Rect& target, double zoom) {
  // The selection is dropped for the print and not put back afterwards. Grid, margins and overlays
  // are left out.
  UnselectAll();
  PaintBackground(surface, target);
  static_cast<void>(PaintObjects(surface, zoom));
}

void CDrawEditor::PaintBackground(ui::Surface& surface, const platform::Rect& page) {
  const ui::Picture* picture = nullptr;
  if (m_container != nullptr && m_container->GetBackgroundPicture()) {
    // Points into the container's optional, so it is valid while the container keeps this picture;
    // it is used within this call alone.
    picture = &*m_container->GetBackgroundPicture();
  }
  if (picture == nullptr) {
    surface.FillSolidRect(page, m_paperColor);
    return;
  }
  if (surface.IsPrinting()) {
    // A printed background covers the whole surface and not just the rectangle of the page.
    const platform::Size size = surface.GetSize();
    surface.DrawPictureStretched({0, 0, size.cx, size.cy}, *picture);
  } else {
    surface.DrawPictureStretched(page, *picture);
  }
}

void CDrawEditor::PaintGrid(ui::Surface& surface, const platform::Rect& page) {
  const double g = m_gridSize;
  // Guards the divisions below against a grid of zero, and the loops against a negative count.
  if (!(g > 0)) return;
  const platform::Size size = GetPageSize();
  // A page 80000 wide with a grid of 2500 has 32 steps; with `<=` in the loop that makes 33 lines,
  // both borders included.
  const int32_t nx = DiagramEditorRound(size.cx / g);
  const int32_t ny = DiagramEditorRound(size.cy / g);
  const ui::Pen old = surface.SelectPen({m_gridColor, 1, ui::PenStyle::Solid});
  for (int32_t i = 0; i <= nx; ++i) {
    // Each position is computed from its index and not from the line before, so rounding errors do
    // not add up across the page.
    const int32_t x = DiagramEditorRound(i * g * m_zoom / 100);
    surface.DrawLine({x, 0}, {x, page.Height()});
  }
  for (int32_t j = 0; j <= ny; ++j) {
    const int32_t y = DiagramEditorRound(j * g * m_zoom / 100);
    surface.DrawLine({0, y}, {page.Width(), y});
  }
  surface.SelectPen(old);
}

void CDrawEditor::PaintMargins(ui::Surface& surface, const platform::Rect& page) {
  const ui::Pen old = surface.SelectPen({m_marginColor, 1, ui::PenStyle::Solid});
  const int32_t l = page.left + DiagramEditorRound(m_marginLeft * m_zoom / 100);
  const int32_t t = page.top + DiagramEditorRound(m_marginTop * m_zoom / 100);
  // The right side of the rectangle lies one past its last pixel, hence the -1. A page 400 wide
  // has its right side at 401, and a margin of 20 pixels puts the line at 380.
  const int32_t r = page.right - DiagramEditorRound(m_marginRight * m_zoom / 100) - 1;
  const int32_t b = page.bottom - DiagramEditorRound(m_marginBottom * m_zoom / 100) - 1;
  // A margin of zero has no line, though its position still bounds the lines that cross it.
  if (m_marginLeft != 0) surface.DrawLine({l, t}, {l, b});
  if (m_marginRight != 0) surface.DrawLine({r, t}, {r, b});
  if (m_marginTop != 0) surface.DrawLine({l, t}, {r, t});
  if (m_marginBottom != 0) surface.DrawLine({l, b}, {r, b});
  surface.SelectPen(old);
}

bool CDrawEditor::PaintObjects(ui::Surface& surface, double zoom) {
  if (m_container == nullptr) return true;
  // Index order is stacking order, later objects over earlier ones. The first look at a closing
  // program comes before index 1023, so smaller templates are drawn without the question.
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    // A template of many objects takes long to draw: a program asked to end stops drawing, so
    // that its windows close and its templates are kept at once.
    if (i % kObjectsBetweenEndChecks == kObjectsBetweenEndChecks - 1 && ui::IsClosingForQuestions())
      return false;
    m_container->GetObjectAt(i)->PaintZoomed(surface, zoom);
  }
  return true;
}

void CDrawEditor::PaintPanMarker(ui::Surface& surface) {
  // The window origin is at the scroll positions: the marker stays at the anchor on screen.
  const int32_t x = m_panAnchor.x + GetScrollPos(ui::ScrollBar::Horizontal);
  const int32_t y = m_panAnchor.y + GetScrollPos(ui::ScrollBar::Vertical);
  const ui::Pen pen = surface.SelectPen({0x808080, 1, ui::PenStyle::Solid});
  const ui::Brush brush = surface.SelectBrush({0xFFFFFF, false, nullptr});
  platform::Rect outer{x - kPanDeadZone, y - kPanDeadZone, x + kPanDeadZone, y + kPanDeadZone};
  surface.DrawEllipse(outer);
  surface.SelectBrush({0xC0C0C0, false, nullptr});
  outer.Deflate(12);
  surface.DrawEllipse(outer);
  surface.SelectPen(pen);
  surface.SelectBrush(brush);
}

std::optional<ui::Cursor> CDrawEditor::ChooseCursor(platform::Point client) const {
  if (m_panning) {
    const int32_t dx = client.x - m_panAnchor.x, dy = client.y - m_panAnchor.y;
    // Past the dead zone in both directions gives a diagonal: 20 to the right and 30 down shows
    // SizeNWSE. Past it sideways alone gives SizeWE.
    if (dx > kPanDeadZone) {
      if (dy > kPanDeadZone) return ui::Cursor::SizeNWSE;
      if (dy < -kPanDeadZone) return ui::Cursor::SizeNESW;
      return ui::Cursor::SizeWE;
    }
    // Neither clearly left nor right: the vertical arrow is shown, also with the pointer right at
    // the anchor.
    if (dx >= -kPanDeadZone) return ui::Cursor::SizeNS;
    if (dy > kPanDeadZone) return ui::Cursor::SizeNESW;
    if (dy < -kPanDeadZone) return ui::Cursor::SizeNWSE;
    return ui::Cursor::SizeWE;
  }
  if (m_mode == Inserting) return ui::Cursor::Cross;
  // No choice of cursor; CCanvasWindow::OnMouse then shows the arrow.
  if (m_container == nullptr) return std::nullopt;
  std::optional<ui::Cursor> cursor;
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    const CDrawEntity* o = m_container->GetObjectAt(i);
    if (!o->GetSelected()) continue;
    const int32_t hit = o->HitTestInRect(client, ScreenRectOf(*o));
    // The loop goes on after a hit, so where selected objects overlap the upper one decides.
    if (hit >= HIT_TOP_LEFT) cursor = o->CursorForHit(hit);
  }
  return cursor;
}

// ---------------------------------------------------------------------------------------------
// The mouse

void CDrawEditor::StopPanning() {
  if (!m_panning) return;
  m_panning = false;
  if (m_peer != nullptr) m_peer->StopTimer(kPanTimer);
}

void CDrawEditor::OnLButtonDown(platform::Point p, ui::Modifiers mods) {
  // Remembered because StopPanning clears the flag, and without a container the marker still has
  // to be painted away.
  const bool wasPanning = m_panning;
  StopPanning();
  m_press = p;
  m_lastPoint = p;
  // Opens a new undo step for the drag that may follow.
  m_dragSnapshotTaken = false;
  if (m_container == nullptr) {
    if (wasPanning) Repaint();
    return;
  }
  platform::Point q = ClientToPage(p);
  if (m_peer != nullptr) {
    m_peer->TakeFocus();
    // Keeps the moves and the release coming while the pointer is outside the canvas.
    m_peer->CaptureMouse(true);
  }
  // A waiting insert survives the press, as the press is what it waits for; other modes start
  // afresh.
  if (m_mode != Inserting) {
    m_mode = Idle;
    m_handle = 0;
    m_resizeTarget = nullptr;
  }
  m_grab = nullptr;

  auto grabOffset = [&](const CDrawEntity& o) {
    const platform::Rect r = ScreenRectOf(o);
    // Distance from the object's corner to the press in screen pixels. MoveSelection takes it off
    // again, so the object does not jump its corner to the pointer.
    m_grabOffset = {p.x - r.left, p.y - r.top};
  };

  // A plain press on one of several selected objects moves them all. It has to be decided here,
  // since the code below starts by unselecting.
  if (CountSelected() > 1 && !mods.ctrl) {
    for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
      CDrawEntity* o = m_container->GetObjectAt(i);
      if (o->GetSelected() && o->HitTest(q) == HIT_BODY) {
        // No break: where selected objects overlap, the topmost one under the pointer is grabbed.
        m_grab = o;
        m_mode = Moving;
      }
    }
    if (m_mode == Moving) {
      grabOffset(*m_grab);
      if (m_peer != nullptr) m_peer->ShowCursor(m_grab->CursorForHit(HIT_BODY).value_or(ui::Cursor::Move));
    }
  }

  if (m_mode == Inserting) {
    if (IsOutsideRestraint(q)) {
      // A press outside the allowed area gives up the insert and adds nothing.
      m_mode = Idle;
      m_insertPending = false;
      if (m_peer != nullptr) m_peer->CaptureMouse(false);
      return;
    }
    // Set by hand since the state is recorded right here; the sizing that follows then belongs to
    // the same undo step as the insert.
    m_dragSnapshotTaken = true;
    RecordState();
    UnselectAll();
    std::unique_ptr<CDrawEntity> copy = m_insertTemplate->CreateCopy();
    if (m_snap) q = {Snap(q.x), Snap(q.y)};
    // The new object starts without any size at the press and the drag pulls its bottom right
    // corner, as if that handle had been grabbed.
    copy->SetPixelBounds({q.x, q.y, q.x, q.y});
    // The address is taken before the pointer is moved away; from then on the container owns the
    // object.
    CDrawEntity* added = copy.get();
    copy->SetSelected(true);
    AddNewObject(std::move(copy));
    m_mode = Resizing;
    m_handle = HIT_BOTTOM_RIGHT;
    m_resizeTarget = added;
  }

  if (m_mode == Idle) {
    CDrawEntity* only = OnlySelected();
    if (only != nullptr) {
      // The handles of a single selected object are tried before the objects themselves, so they
      // can be grabbed even where another object lies on top.
      const int32_t hit = only->HitTestInRect(p, ScreenRectOf(*only));
      if (hit >= HIT_TOP_LEFT && hit <= HIT_RIGHT_MIDDLE) {
        m_mode = Resizing;
        m_handle = hit;
        m_resizeTarget = only;
      }
    }
    if (m_mode == Idle) {
      if (!mods.ctrl) UnselectAll();
      // From the top down, so the press meets the object that is seen there; the break below ends
      // at the first hit.
      for (int32_t i = m_container->GetObjectCount() - 1; i >= 0; --i) {
        CDrawEntity* o = m_container->GetObjectAt(i);
        const int32_t hit = o->HitTestInRect(p, ScreenRectOf(*o));
        if (hit == HIT_OUTSIDE) continue;
        if (!mods.ctrl) {
          UnselectAll();
          SelectObject(o, true);
          if (hit == HIT_BODY) {
            if (m_peer != nullptr) m_peer->ShowCursor(o->CursorForHit(HIT_BODY).value_or(ui::Cursor::Move));
            m_mode = Moving;
            grabOffset(*o);
            // Selecting one object can leave several selected. With m_grab set, MoveSelection then
            // moves them all.
            if (CountSelected() > 1) m_grab = o;
          } else {
            m_mode = Resizing;
            m_handle = hit;
            m_resizeTarget = o;
          }
        } else {
          // Ctrl adds to the selection or takes away from it. The mode stays Idle, so no drag
          // begins.
          SelectObject(o, !o->GetSelected());
        }
        break;
      }
      // The press met no object: a rubber band starts, empty at first, in client pixels.
      if (m_mode == Idle && CountSelected() == 0 && !mods.ctrl) {
        m_band = {p.x, p.y, p.x, p.y};
        m_mode = RubberBand;
      }
    }
  }
  HideUnselectedProperties();
  // A Ctrl+click changes the selection only: nothing stays captured.
  if (m_mode == Idle && m_peer != nullptr) m_peer->CaptureMouse(false);
  Repaint();
}

platform::Point CDrawEditor::AutoScroll(platform::Point p) {
  platform::Point scrolled{};
  if (m_peer == nullptr) return scrolled;
  const platform::Size client = m_peer->CanvasClientSize();
  const platform::Size page = PageSizeOnScreen();
  auto axis = [&](ui::ScrollBar bar, int32_t at, int32_t extent, int32_t pageExtent) {
    int32_t s = 0;
    if (at >= extent) s = kAutoScrollStep;
    if (at < 0) s = -kAutoScrollStep;
    // No scrolling with the pointer inside, with a page that fits or with a hidden bar.
    if (s == 0 || pageExtent <= extent || !m_peer->ReadScrollBar(bar).shown) return 0;
    const int32_t old = GetScrollPos(bar);
    if (bar == ui::ScrollBar::Horizontal) {
      SetHorizontalScroll(old + s);
    } else {
      SetVerticalScroll(old + s);
    }
    const int32_t now = GetScrollPos(bar);
    if (now != old) Repaint();
    // What the bar really moved and not what was asked: from position 4 a step of -10 ends at 0
    // and returns -4. OnMouseMove needs the true distance for the start of the band.
    return now - old;
  };
  scrolled.x = axis(ui::ScrollBar::Horizontal, p.x, client.cx, page.cx);
  scrolled.y = axis(ui::ScrollBar::Vertical, p.y, client.cy, page.cy);
  return scrolled;
}

void CDrawEditor::MoveSelection(platform::Point q) {
  // m_grab is set when several objects move together; otherwise the one selected object is meant.
  CDrawEntity* moved = m_grab != nullptr ? m_grab : GetLastSelected();
  if (moved == nullptr) return;
  // The offset was measured on the screen: 30 pixels at zoom 2 are 15 on the page.
  const platform::Point o{DiagramEditorRound(m_grabOffset.x / m_zoom),
                          DiagramEditorRound(m_grabOffset.y / m_zoom)};
  platform::Point at{q.x - o.x, q.y - o.y};
  if (m_snap) at = {Snap(at.x), Snap(at.y)};
  if (m_grab != nullptr) {
    // Measured from where the object lies now, not from the start of the drag, so each move makes
    // up whatever is still missing.
    double dx = at.x - m_grab->GetLeft(), dy = at.y - m_grab->GetTop();
    RestrainDelta(dx, dy);
    // Without a change no undo step is taken; a press that never moves anything leaves no trace in
    // the history.
    if (dx == 0 && dy == 0) return;
    EnsureDragSnapshot();
    for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
      CDrawEntity* e = m_container->GetObjectAt(i);
      if (e == m_grab) {
        e->SetBounds(e->GetLeft() + dx, e->GetTop() + dy, e->GetRight() + dx, e->GetBottom() + dy);
      } else if (e->GetSelected()) {
        e->Shift(dx, dy);
      }
    }
    return;
  }
  double left = at.x, top = at.y;
  // Width and height are carried over with their sign, so a line keeps its direction.
  double right = left + (moved->GetRight() - moved->GetLeft());
  double bottom = top + (moved->GetBottom() - moved->GetTop());
  RestrainRect(left, top, right, bottom);
  if (left == moved->GetLeft() && top == moved->GetTop() && right == moved->GetRight() &&
      bottom == moved->GetBottom()) {
    return;
  }
  EnsureDragSnapshot();
  moved->SetBounds(left, top, right, bottom);
}

void CDrawEditor::ResizeSelection(platform::Point q) {
  // The pointer is snapped, so the moved edge lands on the grid unless the limits below push it
  // off.
  if (m_snap) q = {Snap(q.x), Snap(q.y)};
  CDrawEntity* target = m_resizeTarget != nullptr ? m_resizeTarget : GetLastSelected();
  if (target == nullptr) return;
  // In both sizes -1 means no limit for that axis.
  const platform::Size least = target->GetSizeFloor();
  const platform::Size most = target->GetSizeCeiling();
  double l = target->GetLeft(), t = target->GetTop(), r = target->GetRight(),
         b = target->GetBottom();
  const int32_t h = m_handle;
  double x = q.x, y = q.y;
  // The least and then the most size, against the edges that stay.
  if (MovesLeft(h)) {
    // With the right edge at 100 and a least width of 20, the left edge cannot pass 80. The most
    // size is applied after the least and wins if the two contradict each other.
    if (least.cx != -1) x = std::min(x, r - least.cx);
    if (most.cx != -1) x = std::max(x, r - most.cx);
  }
  if (MovesRight(h)) {
    if (least.cx != -1) x = std::max(x, l + least.cx);
    if (most.cx != -1) x = std::min(x, l + most.cx);
  }
  if (MovesTop(h)) {
    if (least.cy != -1) y = std::min(y, b - least.cy);
    if (most.cy != -1) y = std::max(y, b - most.cy);
  }
  if (MovesBottom(h)) {
    if (least.cy != -1) y = std::max(y, t + least.cy);
    if (most.cy != -1) y = std::min(y, t + most.cy);
  }
  // After the size limits, so the allowed area has the last word.
  RestrainPoint(x, y);
  if (MovesLeft(h)) l = x;
  if (MovesRight(h)) r = x;
  if (MovesTop(h)) t = y;
  if (MovesBottom(h)) b = y;
  // Taken before SetBounds, to learn by how many whole pixels the edges move.
  const platform::Rect before = target->GetPixelBounds();
  if (l == target->GetLeft() && t == target->GetTop() && r == target->GetRight() &&
      b == target->GetBottom()) {
    return;
  }
  EnsureDragSnapshot();
  target->SetBounds(l, t, r, b);
  const platform::Rect after = target->GetPixelBounds();
  if (after == before) return;
  // Every other selected object changes alike.
  const double dl = after.left - before.left, dt = after.top - before.top;
  const double dr = after.right - before.right, db = after.bottom - before.bottom;
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    CDrawEntity* e = m_container->GetObjectAt(i);
    if (e == target || !e->GetSelected()) continue;
    e->SetBounds(e->GetLeft() + dl, e->GetTop() + dt, e->GetRight() + dr, e->GetBottom() + db);
  }
}

void CDrawEditor::OnMouseMove(platform::Point p, ui::Modifiers mods) {
  (void)mods;
  m_lastPoint = p;
  if (m_mode == Idle || m_mode == Inserting || m_container == nullptr) return;
  // Scrolling and changing the objects ask for several paints; the hold makes them one.
  PaintHold hold(*this);
  const platform::Point q = ClientToPage(p);
  if (m_mode == RubberBand) {
    const platform::Point scrolled = AutoScroll(p);
    // The band is in client pixels. When the view scrolls by 10 its start goes 10 the other way,
    // so it stays on the same spot of the page.
    m_band.left -= scrolled.x;
    m_band.top -= scrolled.y;
    m_band.right = p.x;
    m_band.bottom = p.y;
    Repaint();
    return;
  }
  if (m_mode == Moving) MoveSelection(q);
  if (m_mode == Resizing) ResizeSelection(q);
  // After the move, whose point was converted with the old scroll position; the objects catch up
  // with the scrolling at the next move.
  AutoScroll(p);
  Repaint();
}

void CDrawEditor::FinishDrag(platform::Point p) {
  if (m_peer != nullptr) m_peer->CaptureMouse(false);
  if (m_container != nullptr) {
    // A press released where it began does not snap, so a mere click leaves an object off the grid
    // where it is.
    const bool snapNow = m_snap && !(p == m_press);
    if (m_mode == Moving || m_mode == Resizing) {
      // Every selected object ends on whole pixels.
      std::vector<std::pair<CDrawEntity*, platform::Rect>> placed;
      for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
        CDrawEntity* o = m_container->GetObjectAt(i);
        if (!o->GetSelected()) continue;
        platform::Rect r = o->GetPixelBounds();
        if (snapNow && m_mode == Moving) {
          // A move snaps the top left corner and shifts the whole rectangle by that much: with a
          // grid of 10 pixels, 37 to 87 becomes 40 to 90.
          const int32_t dx = Snap(r.left) - r.left, dy = Snap(r.top) - r.top;
          r.Offset(dx, dy);
        } else if (snapNow) {
          // Sizing snaps just the edges that the handle moves; the others stay put even if they
          // are off the grid.
          if (MovesLeft(m_handle)) r.left = Snap(r.left);
          if (MovesRight(m_handle)) r.right = Snap(r.right);
          if (MovesTop(m_handle)) r.top = Snap(r.top);
          if (MovesBottom(m_handle)) r.bottom = Snap(r.bottom);
        }
        // The final places are collected first and applied after the comparison, because the undo
        // state has to be recorded before any object changes.
        placed.emplace_back(o, r);
      }
      bool changes = false;
      for (const auto& [o, r] : placed) {
        // Compares whole pixels with the real coordinates, so an object ending between pixels
        // counts as a change.
        changes = changes || r.left != o->GetLeft() || r.top != o->GetTop() ||
                  r.right != o->GetRight() || r.bottom != o->GetBottom();
      }
      if (changes) EnsureDragSnapshot();
      for (const auto& [o, r] : placed) MoveObjectTo(*o, r);
      m_container->SetModified(true);
    } else if (m_mode == RubberBand) {
      UnselectAll();
      // Converted with the present scroll position; OnMouseMove has kept the start of the band in
      // step with the scrolling.
      platform::Point a = ClientToPage({m_band.left, m_band.top});
      platform::Point b = ClientToPage({m_band.right, m_band.bottom});
      platform::Rect r = DiagramEditorNormalised({a.x, a.y, b.x, b.y});
      // An empty band, as from a click on free paper, is widened by one pixel on all sides so that
      // it still has an area to meet objects with.
      if (r.left == r.right && r.top == r.bottom)
        r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
      // The objects met first, then their groups in one pass.
      for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
        CDrawEntity* o = m_container->GetObjectAt(i);
        if (o->IntersectsRect(r)) o->SetSelected(true, false);
      }
      m_container->SelectGroupsOfSelection();
    }
  }
  // Cleared after every kind of drag, also without a container. The pointers must not outlive it,
  // as the next command may remove the objects they name.
  m_mode = Idle;
  m_insertPending = false;
  m_handle = 0;
  m_resizeTarget = nullptr;
  m_grab = nullptr;
  m_band = {};
  Repaint();
}

void CDrawEditor::OnLButtonUp(platform::Point p, ui::Modifiers mods) {
  if (m_mode == Inserting) {
    m_lastPoint = p;
    if (m_peer != nullptr) m_peer->CaptureMouse(false);
    return;  // an insert waits for its press
  }
  // The toolkit may merge away the last moves while it paints: the drag ends where the button
  // was let go, not where the last move it passed on left it.
  if ((m_mode == Moving || m_mode == Resizing || m_mode == RubberBand) && !(p == m_lastPoint)) {
    // Runs with the mode still set, so the last stretch is moved, sized or drawn like any other.
    OnMouseMove(p, mods);
  }
  m_lastPoint = p;
  FinishDrag(p);
}

void CDrawEditor::InterruptDrag() {
  // Objects already moved or resized stay so, as a change of the template; a band just goes.
  if (m_mode == Moving || m_mode == Resizing) {
    // Uses the last point seen, since the caller has no pointer position. Inserting is left alone:
    // nothing has been added yet.
    FinishDrag(m_lastPoint);
  } else if (m_mode == RubberBand) {
    m_mode = Idle;
    m_band = {};
    if (m_peer != nullptr) m_peer->CaptureMouse(false);
  }
}

void CDrawEditor::OnCaptureLost() {
  // Ends like a release at the last known point, so a rubber band still selects, whereas
  // InterruptDrag throws it away.
  if (m_mode != Idle && m_mode != Inserting) FinishDrag(m_lastPoint);
}

void CDrawEditor::OnLButtonDblClk(platform::Point p, ui::Modifiers mods) {
  (void)p;
  (void)mods;
  ShowSelectionProperties();
}

void CDrawEditor::OnRButtonDown(platform::Point p, ui::Modifiers mods) {
  (void)mods;
  StopPanning();
  InterruptDrag();
  // Kept now because the menu opens later and the pointer moves on to its items.
  m_pastePoint = ClientToPage(p);
  if (m_container != nullptr) {
    for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
      CDrawEntity* o = m_container->GetObjectAt(i);
      // A press on an object already selected keeps the whole selection for the menu. Otherwise
      // the loop runs on upward, and the topmost object under the pointer ends up selected.
      if (o->HitTest(m_pastePoint) == HIT_BODY && !o->GetSelected()) {
        UnselectAll();
        SelectObject(o, true);
      }
    }
  }
  // Also ends a waiting insert, which InterruptDrag leaves alone.
  m_mode = Idle;
  m_insertPending = false;
  m_band = {};
  if (m_peer != nullptr) m_peer->ShowCursor(ui::Cursor::Arrow);
  Repaint();
}

void CDrawEditor::OnRButtonUp(platform::Point p, ui::Modifiers mods) {
  (void)mods;
  if (m_peer == nullptr) return;
  const platform::Point screen = m_peer->ToScreen(p);
  CDrawEntity* only = OnlySelected();
  // A single selected object under the pointer opens its own menu; elsewhere, or with several
  // selected, the menu of the canvas opens.
  if (only != nullptr && only->HitTest(ClientToPage(p)) == HIT_BODY) {
    const int32_t command = only->OpenContextMenu(screen, m_peer->OwnerWindow());
    // 0 means that the menu was closed without a choice.
    if (command != 0) HandleObjectCommand(command);
    return;
  }
  // Made at the first use and kept, as are the items inside it.
  if (!m_menu) m_menu = std::make_unique<CDrawMenu>();
  const int32_t command =
      ui::TrackPopupMenu(m_menu->GetCanvasMenu(*this), screen, m_peer->OwnerWindow());
  if (command != 0) OnCommand(command);
}

void CDrawEditor::OnMButtonDown(platform::Point p, ui::Modifiers mods) {
  (void)mods;
  // The middle button switches panning on and off by presses, not by holding. It starts only if at
  // least one bar is shown, since otherwise there is nothing to scroll.
  if (m_panning) {
    StopPanning();
  } else if (m_peer != nullptr && (m_peer->ReadScrollBar(ui::ScrollBar::Horizontal).shown ||
                                   m_peer->ReadScrollBar(ui::ScrollBar::Vertical).shown)) {
    m_panAnchor = p;
    m_panning = true;
    m_peer->StartTimer(kPanTimer, kPanPeriodMs);
  }
  Repaint();
}

void CDrawEditor::OnTimer(uint32_t id) {
  if (id != kPanTimer || !m_panning || m_peer == nullptr) return;
  // Stopped while scrolling and painting and started again at the end, so that slow paints do not
  // let ticks pile up.
  m_peer->StopTimer(kPanTimer);
  const platform::Point at = m_peer->PointerPos();
  // The farther from the anchor, the faster: 40 pixels away scrolls by 2 at each tick. Under 16
  // pixels the division gives 0 and the page rests.
  const int32_t dx = (at.x - m_panAnchor.x) / 16;
  const int32_t dy = (at.y - m_panAnchor.y) / 16;
  SetHorizontalScroll(GetScrollPos(ui::ScrollBar::Horizontal) + dx);
  SetVerticalScroll(GetScrollPos(ui::ScrollBar::Vertical) + dy);
  Repaint();
  m_peer->StartTimer(kPanTimer, kPanPeriodMs);
}

void CDrawEditor::OnKillFocus() { StopPanning(); }

void CDrawEditor::OnMouseWheel(int32_t delta, ui::Modifiers mods) {
  if (m_wheelMode == 1) {
    // Shift makes the zoom step five times as large; SetZoom keeps the result within the limits.
    const double step = mods.shift ? 5 * m_zoomStep : m_zoomStep;
    SetZoom(delta > 0 ? m_zoom + step : m_zoom - step);
    return;
  }
  // Fine wheels send less than a notch at a time. Three events of 50 add up to 150: the third
  // makes one notch, and 30 stays for later.
  g_wheelRest += delta;
  const int32_t notches = g_wheelRest / 120;
  if (m_peer == nullptr) return;
  const ui::ScrollBarState bar = m_peer->ReadScrollBar(ui::ScrollBar::Vertical);
  if (!bar.shown || bar.range == 0) return;  // kept for later
  // Taken off only once the scrolling can happen; the return above leaves the distance in place.
  g_wheelRest -= notches * 120;
  // A positive delta lowers the position and so moves toward the top of the page.
  SetVerticalScroll(GetScrollPos(ui::ScrollBar::Vertical) - notches);
  Repaint();
}

void CDrawEditor::OnScroll(const ui::ScrollEvent& event) {
  if (m_peer == nullptr) return;
  const ui::ScrollBarState bar = m_peer->ReadScrollBar(event.bar);
  // The last position shows the end of the page: a page 400 wide has range 401, and with 300
  // visible the last position is 101.
  const int32_t last = std::max(bar.range - bar.page, 0);
  int32_t pos = bar.pos;
  switch (event.action) {
    case ui::ScrollAction::LineUp:
      pos = std::max(pos - 1, 0);
      break;
    case ui::ScrollAction::LineDown:
      pos = std::min(pos + 1, last);
      break;
    case ui::ScrollAction::PageUp:
      pos = std::max(pos - bar.page, 0);
      break;
    case ui::ScrollAction::PageDown:
      pos = std::min(pos + bar.page, last);
      break;
    case ui::ScrollAction::ThumbTrack:
    case ui::ScrollAction::ThumbPosition:
      // The event carries the place of the thumb; the other actions reckon from the present
      // position.
      pos = event.pos;
      break;
    case ui::ScrollAction::Top:
      pos = 0;
      break;
    case ui::ScrollAction::Bottom:
      pos = last;
      break;
    case ui::ScrollAction::EndScroll:
      // The end of a scroll brings no new position, so neither bar nor drawing is touched.
      return;
  }
  if (event.bar == ui::ScrollBar::Horizontal) {
    SetHorizontalScroll(pos);
  } else {
    SetVerticalScroll(pos);
  }
  Repaint();
}

void CDrawEditor::OnSize() {
  {
    PaintHold hold(*this);
    UpdateScrollBars();
    // More than this function's own hold means that a caller further out is still changing things.
    // Its hold will paint at the end, so no repaint is asked of the window here.
    if (m_paintHold > 1) {
      m_paintPending = true;
      return;
    }
    // Cancels what the layout of the bars may have asked for, before this hold ends and would
    // paint at once.
    m_paintPending = false;
  }
  // The window system paints a window it resized: painting here as well would draw the whole
  // template twice (a tab opening is resized as it is laid out).
  if (m_peer != nullptr) m_peer->InvalidateCanvas();
}

// ---------------------------------------------------------------------------------------------
// Keys

void CDrawEditor::ShiftByArrow(double dx, double dy) {
  if (CountSelected() == 0) return;
  // Restrains the selection as one box, so the objects keep their distances at the edge of the
  // area.
  RestrainDelta(dx, dy);
  if (dx == 0 && dy == 0) return;
  RecordState();
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    CDrawEntity* o = m_container->GetObjectAt(i);
    if (!o->GetSelected()) continue;
    double left = o->GetLeft() + dx, top = o->GetTop() + dy;
    if (m_snap) {
      // Snapping can move an object beyond the distance that was restrained above, which is why
      // RestrainRect follows for each object.
      left = Snap(Truncate(left));
      top = Snap(Truncate(top));
    }
    // The size comes from the present bounds, since SetBounds has not been called yet.
    double right = left + (o->GetRight() - o->GetLeft());
    double bottom = top + (o->GetBottom() - o->GetTop());
    RestrainRect(left, top, right, bottom);
    MoveObjectTo(*o, {DiagramEditorRound(left), DiagramEditorRound(top), DiagramEditorRound(right),
                      DiagramEditorRound(bottom)});
  }
  m_container->SetModified(true);
}

void CDrawEditor::ResizeByArrow(double dx, double dy) {
  if (CountSelected() == 0) return;
  RecordState();
  RestrainDelta(dx, dy);
  for (int32_t i = 0; i < m_container->GetObjectCount(); ++i) {
    CDrawEntity* o = m_container->GetObjectAt(i);
    if (!o->GetSelected()) continue;
    // Only the right and bottom edges move; the top left corner stays where it is.
    double right = o->GetRight() + dx, bottom = o->GetBottom() + dy;
    if (m_snap) {
      right = Snap(Truncate(right));
      bottom = Snap(Truncate(bottom));
    }
    o->SetBounds(o->GetLeft(), o->GetTop(), right, bottom);
  }
  m_container->SetModified(true);
}

bool CDrawEditor::OnKeyDown(int32_t key, ui::Modifiers mods) {
  StopPanning();
  switch (key) {
    case ui::VK_ESCAPE:
      // Escape does not take a drag back: objects stay where they were dragged, and undo can
      // return them. A rubber band vanishes without selecting.
      InterruptDrag();
      m_mode = Idle;
      m_insertPending = false;
      if (m_peer != nullptr) m_peer->ShowCursor(ui::Cursor::Arrow);
      Repaint();
      return true;
    case ui::VK_ADD:
      SetZoom(m_zoom + m_zoomStep);
      return true;
    case ui::VK_SUBTRACT:
      SetZoom(m_zoom - m_zoomStep);
      return true;
    default:
      break;
  }
  if (m_container == nullptr) return false;
  // Only keys no command of the window carries arrive here.
  if (m_mode != Idle && m_mode != Inserting) return true;  // not in the middle of a drag
  const bool arrow =
      key == ui::VK_LEFT || key == ui::VK_RIGHT || key == ui::VK_UP || key == ui::VK_DOWN;
  if (arrow) {
    // One pixel on the screen, or one grid step divided by the zoom, in page pixels. Without
    // snapping zoom 0.5 gives 2; zoom 4 gives 0.25, which the next line raises to 1.
    double step = m_snap ? (m_gridSize / 100.0) / m_zoom : 1.0 / m_zoom;
    if (!(step >= 1)) step = 1;
    double dx = 0, dy = 0;
    if (key == ui::VK_LEFT) dx = -step;
    if (key == ui::VK_RIGHT) dx = step;
    if (key == ui::VK_UP) dy = -step;
    if (key == ui::VK_DOWN) dy = step;
    if (mods.shift) {
      ResizeByArrow(dx, dy);
    } else {
      ShiftByArrow(dx, dy);
    }
  } else if (key == ui::VK_RETURN && mods.ctrl) {
    ShowSelectionProperties();
  } else if (key == ui::VK_PRIOR) {
    // Page Up and Page Down restack by one place, with Ctrl all the way. Restack repaints itself
    // and does nothing unless exactly one object is selected.
    Restack(mods.ctrl ? OBJECT_FRONT : OBJECT_UP);
  } else if (key == ui::VK_NEXT) {
    Restack(mods.ctrl ? OBJECT_BACK : OBJECT_DOWN);
  } else {
    // Not used here; false returns the key to the caller.
    return false;
  }
  Repaint();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The view's canvas

void CReportEditor::SetZoom(double zoom) {
  CDrawEditor::SetZoom(zoom);
  // Reports the zoom after the limits were applied, as a whole number of ten-thousandths: 1.5 is
  // sent as 15000.
  if (m_listener.zoom) m_listener.zoom(Truncate(GetZoom() * 10000));
}

void CReportEditor::OnMouseMove(platform::Point p, ui::Modifiers mods) {
  CDrawEditor::OnMouseMove(p, mods);
  // Gets the position during an interaction and null otherwise. It points at this call's
  // parameter, so it is valid for the length of the call.
  if (m_listener.mouse) m_listener.mouse(GetInteractionMode() != Idle ? &p : nullptr);
  if (m_listener.selectedObjectMoving) {
    // Sent with every mouse move while something is selected, whether or not a drag is under way.
    if (const CDrawEntity* top = GetLastSelected()) {
      m_listener.selectedObjectMoving(top->GetPixelBounds());
    }
  }
}

int32_t CReportEditor::SetHorizontalScroll(int32_t pos) {
  const int32_t taken = CDrawEditor::SetHorizontalScroll(pos);
  // The listener hears the position the bar took and not the one asked for, so whatever follows it
  // stays in line at the ends.
  if (m_listener.horizontalScroll) m_listener.horizontalScroll(taken);
  return taken;
}

int32_t CReportEditor::SetVerticalScroll(int32_t pos) {
  const int32_t taken = CDrawEditor::SetVerticalScroll(pos);
  if (m_listener.verticalScroll) m_listener.verticalScroll(taken);
  return taken;
}

// ---------------------------------------------------------------------------------------------
// The canvas's window

void CCanvasWindow::RepaintCanvas() {
  Refresh();
  Update();
}

void CCanvasWindow::ApplyScrollBar(ui::ScrollBar bar, bool shown, int32_t range, int32_t page) {
  SetScrollRange(bar, range, page);
  ShowScrollBar(bar, shown);
}

void CCanvasWindow::CaptureMouse(bool capture) {
  if (capture) {
    // Releases only a capture that is held, so FinishDrag and InterruptDrag can ask for it without
    // knowing.
    SetCapture();
  } else if (HasCapture()) {
    ReleaseCapture();
  }
}

void CCanvasWindow::OnMouse(const ui::MouseEvent& event) {
  // The handlers can open menus and dialogs that run before they return; hence the window is asked
  // again whether it is open before the cursor is set.
  switch (event.action) {
    case ui::MouseAction::Move:
      m_editor.OnMouseMove(event.at, event.mods);
      break;
    case ui::MouseAction::LeftDown:
      m_editor.OnLButtonDown(event.at, event.mods);
      break;
    case ui::MouseAction::LeftUp:
      m_editor.OnLButtonUp(event.at, event.mods);
      break;
    case ui::MouseAction::LeftDoubleClick:
      m_editor.OnLButtonDblClk(event.at, event.mods);
      break;
    case ui::MouseAction::RightDown:
      m_editor.OnRButtonDown(event.at, event.mods);
      break;
    case ui::MouseAction::RightUp:
      m_editor.OnRButtonUp(event.at, event.mods);
      break;
    case ui::MouseAction::MiddleDown:
      m_editor.OnMButtonDown(event.at, event.mods);
      break;
  }
  // The cursor follows the pointer as the window system's own cursor question would have it;
  // that question is not asked while the canvas holds the mouse for a drag.
  if (IsOpen() && !HasCapture())
    SetCursor(m_editor.ChooseCursor(event.at).value_or(ui::Cursor::Arrow));
}

void CCanvasWindow::OnWheel(const ui::WheelEvent& event) {
  m_editor.OnMouseWheel(event.delta, event.mods);
}

void CCanvasWindow::OnKeyDown(const ui::KeyEvent& event) {
  m_editor.OnKeyDown(event.key, event.mods);
}

void CCanvasWindow::OnFocus(bool gained) {
  // Gaining the focus needs no action; losing it ends panning, whose timer would otherwise go on
  // scrolling.
  if (!gained) m_editor.OnKillFocus();
}
