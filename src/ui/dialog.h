#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/geometry.h"
#include "ui/list_control.h"
#include "ui/picture.h"
#include "ui/tree_control.h"
#include "ui/ui_types.h"
#include "ui/window.h"

namespace ui {

enum class ControlKind {
  Static,
  Edit,
  CheckBox,
  RadioButton,
  PushButton,
  DefPushButton,
  GroupBox,
  ComboDropList,  // choose from the list only
  ComboEdit,      // type or choose
  ListBox,
  Spin,
  Progress,
  Slider,
  DatePicker,
  TimePicker,
  Picture,
  ListControl,
  PaintArea,  // drawn by the dialog itself; tells it of pointer moves and clicks
  Tree,    // a tree with buttons and lines, filled level by level (see TreeControl)
  WebView  // a web page; its text is the address shown
};

/// What the pointer did over a painted area.
enum class AreaMouse { Move, LeftDown, RightDown };

/// What the left button did over a list box: pressed, moved while held, released.
enum class ListMouse { LeftDown, Move, LeftUp };

class Surface;

// Control style bits of a template entry.
inline constexpr uint32_t CS_GROUP = 0x0001;      // starts a group (of radio buttons)
inline constexpr uint32_t CS_MULTILINE = 0x0002;  // edit: several lines
inline constexpr uint32_t CS_PASSWORD = 0x0004;   // edit: typed characters masked
inline constexpr uint32_t CS_READONLY = 0x0008;   // edit: shown, not typed into
inline constexpr uint32_t CS_CENTER = 0x0010;     // text centred
inline constexpr uint32_t CS_RIGHT = 0x0020;      // text right-aligned
inline constexpr uint32_t CS_NUMBER = 0x0040;     // edit: digits only
inline constexpr uint32_t CS_DISABLED = 0x0080;   // starts disabled
inline constexpr uint32_t CS_HIDDEN = 0x0100;     // starts hidden
inline constexpr uint32_t CS_SORT = 0x0200;       // combo or list box: items kept sorted
inline constexpr uint32_t CS_MULTISEL = 0x0400;   // list control: several rows selectable
inline constexpr uint32_t CS_3STATE = 0x0800;     // check box: clear, ticked, partly
inline constexpr uint32_t CS_EXPAND = 0x1000;     // grows with the dialog
inline constexpr uint32_t CS_GREYED = 0x2000;     // static: greyed text
inline constexpr uint32_t CS_WANTTAB = 0x4000;    // edit: Tab is a key of the edit, not a move
// Keeps the size of its template rectangle whatever it shows, hidden too (a text rewritten while
// the user works: the controls around it stay where the user aims); a longer text wraps inside.
inline constexpr uint32_t CS_FIXEDSIZE = 0x8000;

/// One control of a dialog template. Layout for the window system: cell (row, col) of a grid,
/// spanning `colSpan` columns; a group box frames the `rowSpan` rows starting at its own row, and a
/// list box runs down `rowSpan` rows.
/// `rect` keeps the original's place in dialog units for code that reads control positions.
struct ControlDesc {
  ControlKind kind = ControlKind::Static;
  int32_t id = -1;  // -1: not addressed (static texts)
  std::string text{};
  uint32_t style = 0;
  int32_t row = 0;
  int32_t col = 0;
  int32_t colSpan = 1;
  int32_t rowSpan = 1;
  platform::Rect rect{};
};

/// How the window system lays out a dialog's controls.
enum class DialogLayout {
  Grid,       // rows and columns of the controls' cells
  MessageBox  // an icon left of a wrapped text, a check box below it, one row of buttons
};

/// A dialog as the program declares it: template number, caption, size in dialog units,
/// controls in tab order.
struct DialogTemplate {
  int32_t id = 0;
  std::string caption{};
  platform::Size size{};
  std::vector<ControlDesc> controls;
  bool resizable = false;
  bool closeBox = true;  // false: the close box and the system menu's Close are off
  DialogLayout layout = DialogLayout::Grid;
  // Message-box layout: the icon, the width in pixels at which the text wraps before the icon
  // takes its part, bold text, the row of buttons right-aligned instead of centred, and texts
  // that every button must be wide enough for (labels it will show later).
  MessageIcon icon = MessageIcon::None;
  int32_t wrapWidth = 0;
  bool boldText = false;
  bool buttonsRight = false;
  std::vector<std::string> buttonFitTexts{};
  /// The text read right to left; the box brought in front of every window when it opens.
  bool rightToLeft = false;
  bool foreground = false;
  /// Minimise and maximise boxes on the caption.
  bool minMaxBoxes = false;
  /// A modeless window shown (and shown again) without taking the focus from the window the
  /// user works in: a status window that appears by itself.
  bool showWithoutActivating = false;
  /// A window that never keeps the keyboard: a click on it (on a button, beside them, on its
  /// text) gives the keyboard back to its owner at once, and it stays in sight above it.
  bool keepsNoKeyboard = false;
  /// A tool window: small caption, no entry in the task bar.
  bool toolWindow = false;
  /// A pop-up window without caption or border.
  bool popup = false;
  /// The colour the dialog's own area is filled with (none: the window system's).
  std::optional<Color> backColor{};
};

/// Why the client area changed size.
enum class SizeKind { Restored, Minimized, Maximized, MaxShow, MaxHide };

/// Limits of the window's size in pixels; 0,0 leaves a limit to the window system.
struct MinMaxInfo {
  platform::Size minTrack{};
  platform::Size maxTrack{};
  /// Size of the maximised window.
  platform::Size maxSize{};
};

/// What a dialog that asks a question shows; a backend without a display answers it as it
/// answers a message box.
struct QuestionDesc {
  std::string text;
  std::string caption;
  uint32_t style = 0;
  std::vector<int> buttons;
};

/// What changed in a control, for the backend's widget.
enum class ControlAspect {
  Text,
  Check,
  Enabled,
  Visible,
  Items,
  Selection,
  Range,
  Pos,
  DateTime,
  ReadOnly,
  EditSel,
  Password,
  Look,
  Paint  // a painted area is to be drawn again
};

/// How the items of a combo or list box changed, for the backend's widget: the widget makes
/// the same change rather than taking the whole list again.
struct ItemsChange {
  enum class Kind {
    Reset,   // the list is new as a whole: emptied, or changed within an update
    Insert,  // `count` items now stand from `index` on
    Delete   // the item at `index` went
  };
  Kind kind = Kind::Reset;
  int32_t index = 0;
  int32_t count = 0;
};

/// Shape of the pointer over a dialog's own surface.
enum class DialogCursor { Arrow, Hand, NoEntry };

/// Side of a button's picture next to its caption.
enum class PictureSide { Left, Top, Right };

/// How a control looks beyond its kind: own colours and font, tooltip, pictures. The control
/// classes of the program set it; the backend shows it with the toolkit's own looks.
struct ControlLook {
  std::optional<Color> textColor{};
  std::optional<Color> backColor{};
  bool bold = false;
  bool underline = false;
  int32_t points = 0;  // 0: the dialog's font size
  std::string tooltip{};
  // Buttons: the picture at rest, and the one shown hot or pressed (empty: the rest one).
  Picture picture{};
  Picture hotPicture{};
  PictureSide pictureSide = PictureSide::Left;
  bool flat = false;
  bool pushLike = false;  // a push button that stays pressed while checked
  bool handCursor = false;
  bool clickable = false;  // a static text that hears clicks (a link)
  // A colour swatch: the control filled with the colour, outlined in black.
  bool swatch = false;
  Color swatchColor = 0;
  // An edit with a picture button at its right end.
  Picture editIcon{};
  std::string editIconTooltip{};
  // A drop-down list with dotted lines under some rows (see SeparatorLineRows).
  std::vector<int32_t> separators{};
  int32_t itemHeightExtra = 0;
  // A list box whose lines hold tabs: where each tab brings the text, in dialog units from
  // the line's left edge (none: the toolkit's own tabs).
  std::vector<int32_t> tabStops{};
};

/// A line with tabs as a list with tab stops shows it: each tab becomes the blanks that bring
/// the text at least to the next stop (pixels from the line's left edge, ascending), as
/// `measure` gives the width of a text; a tab past the last stop becomes one blank.
std::string ExpandTabStops(std::string_view line, const std::vector<int32_t>& stops,
                           const std::function<int32_t(std::string_view)>& measure);

/// The rows of a list of `count` items that get a separator line under them: each separator
/// counts from the start, or from the end when negative (-1: the item before the last). No line
/// goes under the last item. In the order of the separators.
std::vector<int32_t> SeparatorLineRows(const std::vector<int32_t>& separators, int32_t count);

/// State of one control of an open dialog.
struct ControlState {
  ControlDesc desc;
  std::string text{};
  int32_t check = 0;  // 0 clear, 1 ticked, 2 partly
  bool enabled = true;
  bool visible = true;
  bool readOnly = false;
  bool password = false;
  std::vector<std::string> items;
  std::vector<intptr_t> itemData;
  int32_t selection = -1;
  int32_t rangeMin = 0;
  int32_t rangeMax = 100;
  int32_t pos = 0;
  platform::LocalTime dateTime{};
  int32_t selStart = 0;
  int32_t selEnd = 0;
  platform::Rect rect{};
  int32_t radioGroup = -1;  // index of the group's first radio
  std::unique_ptr<ListControl> list;
  std::unique_ptr<TreeControl> tree;
  ControlLook look{};
  // Open updates of the items; what changes meanwhile reaches the widget when the last ends.
  int32_t itemsUpdates = 0;
  bool itemsPending = false;
};

/// The backend's side of an open dialog.
class DialogPeer : public WindowPeer {
 public:
  virtual void ControlChanged(int32_t id, ControlAspect what) = 0;
  /// The items of a combo or list box changed; the state holds the items, selection and text
  /// after the change.
  virtual void ItemsChanged(int32_t id, const ItemsChange& change) {
    (void)change;
    ControlChanged(id, ControlAspect::Items);
  }
  virtual void CaptionChanged() = 0;
  virtual void FocusChanged(int32_t id) = 0;
  virtual void DefaultButtonChanged(int32_t id) = 0;
  /// The dialog ended: a modal loop returns, a modeless window hides.
  virtual void Ended(int32_t code) = 0;
  virtual platform::Rect GetWindowRect() const = 0;
  virtual void MoveWindow(const platform::Rect& rect) = 0;
  virtual void EnableWindow(bool enable) = 0;
  /// A modeless window shown or hidden again.
  virtual void ShowWindow(bool show) { (void)show; }
  /// Kept above every other window, or not (neither moved nor sized).
  virtual void SetTopmost(bool topmost) { (void)topmost; }
  /// Whole-window opacity, 0 (invisible) to 255 (opaque).
  virtual void SetOpacity(uint8_t alpha) { (void)alpha; }
  /// Rectangle of a control's widget in client pixels; false when it has no widget.
  virtual bool GetControlRect(int32_t id, platform::Rect& rect) const {
    (void)id;
    (void)rect;
    return false;
  }
  virtual void MoveControl(int32_t id, const platform::Rect& rect) {
    (void)id;
    (void)rect;
  }
  /// The same for a control by its place in the template (controls without an id).
  virtual bool GetControlRectAt(size_t index, platform::Rect& rect) const {
    (void)index;
    (void)rect;
    return false;
  }
  virtual void MoveControlAt(size_t index, const platform::Rect& rect) {
    (void)index;
    (void)rect;
  }
  /// Size of the client area in pixels; false when unknown.
  virtual bool GetClientSize(platform::Size& size) const {
    (void)size;
    return false;
  }
  /// The resizing frame, the boxes or the size limits changed (the dialog says which now).
  virtual void FrameChanged() {}
  /// Screen position of the client area's top-left corner.
  virtual platform::Point GetClientOrigin() const {
    const platform::Rect r = GetWindowRect();
    return {r.left, r.top};
  }
  /// Where a control's widget lies in the client area; nothing when it has none.
  virtual std::optional<platform::Rect> GetControlClientRect(int32_t id) const {
    (void)id;
    return std::nullopt;
  }
  /// Pixels of a size in the dialog's units in its font; nothing leaves the fixed measure.
  virtual std::optional<platform::Size> DialogUnitsToPixels(platform::Size units) const {
    (void)units;
    return std::nullopt;
  }
  /// The dialog asked for another pointer shape over its surface.
  virtual void CursorChanged() {}
  /// The window's icon changed (the dialog holds it).
  virtual void IconChanged() {}
  /// A control's hover watchers want to hear the pointer come over it and leave it.
  virtual void HoverWatched(int32_t id) { (void)id; }
};

/// Base of every dialog of the program. The dialog declares its controls in a template,
/// reads and writes them by id, and handles their notifications by id. The same code runs
/// without a display (tests) and with real windows.
class Dialog : public Window {
 public:
  using Handler = std::function<void()>;

  explicit Dialog(DialogTemplate tmpl);
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Life cycle.
  /// Opens the dialog modally; returns the code given to EndDialog (IDOK, IDCANCEL, ...).
  int DoModal(Window* parent = nullptr);
  /// Opens the dialog modeless; false when it cannot be created.
  bool Create(Window* parent = nullptr);
  /// Closes a modeless dialog (a modal one ends with IDCANCEL).
  void DestroyWindow();
  /// Ends the dialog with a code: DoModal returns it, a modeless dialog hides.
  void EndDialog(int32_t code);
  bool IsOpen() const { return m_open; }
  bool IsModal() const { return m_modal; }
  bool HasEnded() const { return m_ended; }
  int32_t GetEndCode() const { return m_endCode; }
  const DialogTemplate& GetTemplate() const { return m_template; }
  WindowPeer* GetPeer() const override { return m_peer.get(); }
  Window* GetParent() const { return m_parent; }
  /// The question the dialog asks, for dialogs that ask one; null for the others.
  virtual const QuestionDesc* GetQuestion() const { return nullptr; }

  // Caption, place and state of the window.
  void SetWindowText(const std::string& caption);
  const std::string& GetWindowText() const { return m_caption; }
  platform::Rect GetWindowRect() const;
  void MoveWindow(const platform::Rect& rect);
  /// Centres the window on the screen's work area.
  void CenterWindow();
  void EnableWindow(bool enable) override;
  bool IsWindowEnabled() const override { return m_windowEnabled; }
  /// Shows or hides a modeless dialog; showing it again makes it usable again after it ended.
  void ShowWindow(bool show);
  bool IsWindowVisible() const { return m_open && m_visible; }
  /// Keeps the window above the others, or not.
  void SetTopmost(bool topmost);
  bool IsTopmost() const { return m_topmost; }
  /// Opacity of the whole window, 0 to 255.
  void SetOpacity(uint8_t alpha);
  uint8_t GetOpacity() const { return m_opacity; }
  /// The window's icon: on its caption, in the task bar and the window switcher.
  void SetIcon(const Picture& icon);
  const Picture& GetIcon() const { return m_icon; }

  // Controls by id.
  bool HasControl(int32_t id) const { return Find(id) != nullptr; }
  void SetItemText(int32_t id, const std::string& text);
  std::string GetItemText(int32_t id) const;
  void SetItemInt(int32_t id, int32_t value);
  /// The text read as a whole number; `ok` false (and 0 returned) when it is none.
  int32_t GetItemInt(int32_t id, bool* ok = nullptr) const;
  void CheckButton(int32_t id, int32_t state);
  int32_t GetCheck(int32_t id) const;
  /// Ticks `checkId` among the radios `first`..`last` and clears the others.
  void CheckRadioButton(int32_t first, int32_t last, int32_t checkId);
  /// Id of the ticked radio among `first`..`last`, 0 when none.
  int32_t GetCheckedRadioButton(int32_t first, int32_t last) const;
  void EnableItem(int32_t id, bool enable);
  bool IsItemEnabled(int32_t id) const;
  void ShowItem(int32_t id, bool show);
  bool IsItemVisible(int32_t id) const;
  void SetReadOnly(int32_t id, bool readOnly);
  bool IsReadOnly(int32_t id) const;
  void SetPasswordMode(int32_t id, bool password);
  bool IsPasswordMode(int32_t id) const;
  /// Selects characters `start`..`end` of an edit (-1 as end: to the end of the text).
  void SetEditSel(int32_t id, int32_t start, int32_t end);
  platform::Point GetEditSel(int32_t id) const;
  /// A control's rectangle in the client area, in pixels.
  platform::Rect GetControlRect(int32_t id) const;
  /// Where the control lies on screen now, in the client coordinates of the dialog.
  platform::Rect GetControlClientRect(int32_t id) const;
  platform::Point ClientToScreen(platform::Point p) const override;
  void MoveControl(int32_t id, const platform::Rect& rect);
  /// The same by a control's place in the template: controls without an id (labels, group
  /// boxes) are laid out too.
  platform::Rect GetControlRectAt(size_t index) const;
  void MoveControlAt(size_t index, const platform::Rect& rect);

  /// Pixels of a size in dialog units, in the dialog's font as the window shows it.
  platform::Size MapDialogUnits(platform::Size units) const;

  // Size of the window.
  /// Size of the client area in pixels.
  platform::Size GetClientSize() const;
  /// Adds or removes the resizing frame and, with `boxes`, the minimise and maximise boxes.
  void SetFrameStyle(bool resizable, bool boxes);
  bool HasResizingFrame() const { return m_frameResizable; }
  bool HasMaximizeBox() const { return m_frameBoxes; }
  bool IsMaximized() const { return m_maximized; }
  /// The size limits as the dialog gives them (OnGetMinMaxInfo).
  MinMaxInfo QueryMinMaxInfo();
  /// The limits OnGetMinMaxInfo gives changed: the window takes them.
  void SizeLimitsChanged();
  /// The dialog places its controls itself on size changes (the window lays them out once).
  void SetPlacesControls(bool places) { m_placesControls = places; }
  bool PlacesControls() const { return m_placesControls; }

  // Combo boxes and list boxes.
  int32_t AddString(int32_t id, const std::string& text);
  int32_t InsertString(int32_t id, int32_t index, const std::string& text);
  bool DeleteString(int32_t id, int32_t index);
  void ResetContent(int32_t id);
  int32_t GetCount(int32_t id) const;
  std::string GetString(int32_t id, int32_t index) const;
  bool SetItemData(int32_t id, int32_t index, intptr_t data);
  intptr_t GetItemData(int32_t id, int32_t index) const;
  /// Selects an item (-1: none); false when the index does not exist.
  bool SetCurSel(int32_t id, int32_t index);
  int32_t GetCurSel(int32_t id) const;
  int32_t FindStringExact(int32_t id, const std::string& text) const;
  /// Holds back the window's list of `id` while many items change: it takes the whole list
  /// once, when the last open update ends. Updates nest; see ItemsUpdate. The items are
  /// read and written as usual meanwhile.
  void BeginItemsUpdate(int32_t id);
  void EndItemsUpdate(int32_t id);

  // Spin, progress bar and slider; date and time pickers.
  void SetRange(int32_t id, int32_t lower, int32_t upper);
  platform::Point GetRange(int32_t id) const;
  void SetPos(int32_t id, int32_t pos);
  int32_t GetPos(int32_t id) const;
  void SetDateTime(int32_t id, const platform::LocalTime& value);
  platform::LocalTime GetDateTime(int32_t id) const;

  /// The list control of a ListControl entry (throws std::out_of_range when there is none).
  ListControl& GetList(int32_t id);
  /// The tree of a Tree entry (throws std::out_of_range when there is none).
  TreeControl& GetTree(int32_t id);

  // Web views: the text of the control is the address shown.
  /// Shows the page at `address`.
  void Navigate(int32_t id, const std::string& address);

  // Focus and default button.
  void SetFocusItem(int32_t id);
  int32_t GetFocusItem() const { return m_focus; }
  void SetDefaultButton(int32_t id);
  int32_t GetDefaultButton() const { return m_defaultButton; }

  // Timers of the dialog: OnTimer(id) runs every `ms` until killed or the dialog closes.
  void SetTimer(uint32_t id, uint32_t ms);
  void KillTimer(uint32_t id);

  // Handlers by control id, registered in the constructor of the derived dialog.
  void On(int32_t id, Notify code, Handler handler);
  void OnClicked(int32_t id, Handler handler) { On(id, Notify::Clicked, std::move(handler)); }

  // The user's actions: from the widgets, or from a test that plays the user. Each returns
  // false when the user could not do it (no such control, disabled or hidden).
  bool UserClick(int32_t id);
  /// A click whose event says Ctrl was held (or not); handlers read it with IsClickCtrlDown.
  bool UserClick(int32_t id, bool ctrl);
  /// A click whose event says which of Ctrl and Shift were held.
  bool UserClick(int32_t id, bool ctrl, bool shift);
  /// Whether the click being handled came with Ctrl held, as its event said: the key state
  /// read apart from the event is unreliable under some window systems.
  bool IsClickCtrlDown() const { return m_clickCtrl; }
  /// Whether the click being handled came with Shift held, as its event said.
  bool IsClickShiftDown() const { return m_clickShift; }
  bool UserDoubleClick(int32_t id);
  bool UserType(int32_t id, const std::string& text);
  bool UserSelect(int32_t id, int32_t index);
  bool UserFocus(int32_t id);
  bool UserSetPos(int32_t id, int32_t pos);
  bool UserSetDateTime(int32_t id, const platform::LocalTime& value);
  /// A web view is about to follow a link (a click, a script, a refresh of the page): true
  /// when OnBeforeNavigate lets it, the control's address then being the link.
  bool UserNavigate(int32_t id, const std::string& address);
  /// Drags the frame to a client size, kept within the size limits; false without a frame.
  bool UserResize(int32_t cx, int32_t cy);
  /// Maximises (true) or restores (false); false without a maximise box or nothing to do.
  bool UserMaximize(bool maximize);
  /// Enter: the focused push button, else the default button, else IDOK.
  bool PressEnter();
  /// Escape or the close box: IDCANCEL.
  bool PressEscape();

  // Control classes attached to a control by id.
  /// Sets the control's looks; the window follows.
  void SetControlLook(int32_t id, ControlLook look);
  const ControlLook& GetControlLook(int32_t id) const { return Get(id).look; }
  /// Sees the control's notifications before the dialog; true consumes one. Returns a cookie
  /// for RemoveNotifyFilter.
  using NotifyFilter = std::function<bool(Notify)>;
  int32_t AddNotifyFilter(int32_t id, NotifyFilter filter);
  void RemoveNotifyFilter(int32_t cookie);
  /// Sees the keys pressed in the control before its own handling; true consumes the key.
  using KeyHook = std::function<bool(int32_t key)>;
  void SetKeyHook(int32_t id, KeyHook hook);
  /// Hears the pointer come over the control (true) and leave it (false), at a point of the
  /// screen: a tooltip the program draws itself. Returns a cookie for RemoveHoverWatcher.
  using HoverWatcher = std::function<void(bool inside, platform::Point at)>;
  int32_t AddHoverWatcher(int32_t id, HoverWatcher watcher);
  void RemoveHoverWatcher(int32_t cookie);
  /// Runs the control's key hook; true when it consumed the key.
  bool RunKeyHook(int32_t id, int32_t key);
  /// Hears the left button of a list box: the press (after the list selected the row under the
  /// pointer), the moves while it is held and the release, with the row under the pointer (-1
  /// below the rows or outside the list). A list that rows are dragged in uses it.
  using ListMouseHook = std::function<void(ListMouse what, int32_t row)>;
  void SetListMouseHook(int32_t id, ListMouseHook hook);
  bool HasListMouseHook(int32_t id) const;
  /// The left button over a list box, as a person uses it; a press on a row selects it first.
  bool UserListMouse(int32_t id, ListMouse what, int32_t row);
  /// A key pressed in the control: the key hook, then the edit's own handling of Backspace and
  /// Delete (the selection, else one character, goes away).
  bool UserKey(int32_t id, int32_t key);
  /// A click on the picture button at the right end of an edit.
  bool UserClickIcon(int32_t id);
  /// The pointer moved, or the left button went down, on the dialog's own surface (between the
  /// controls), at a point of the client area; `ctrl` is what the event says of the Ctrl key
  /// (the key state read apart from the event is unreliable under some window systems).
  bool UserMouseMove(platform::Point at, bool ctrl);
  bool UserLButtonDown(platform::Point at, bool ctrl);
  /// The pointer came over a control (true) or left it (false), at a point of the screen; the
  /// control's hover watchers hear it. The pointer comes over no hidden or disabled control.
  bool UserHover(int32_t id, bool inside, platform::Point at);
  /// The window's menu was asked for at a point of the screen: the right button, the menu key
  /// or Shift+F10.
  bool UserContextMenu(platform::Point at);
  /// The pointer shape over the dialog's surface; a picture, when given, is drawn instead of the
  /// shape, its hot spot at `hotSpot`.
  void SetDialogCursor(DialogCursor cursor, const Picture& picture = {}, platform::Point hotSpot = {});
  DialogCursor GetDialogCursor() const { return m_cursor; }
  const Picture& GetDialogCursorPicture() const { return m_cursorPicture; }
  platform::Point GetDialogCursorHotSpot() const { return m_cursorHotSpot; }

  // Painted areas.
  /// Draws a painted area through OnPaintArea; the surface's origin is the area's top-left corner.
  void PaintArea(int32_t id, Surface& surface);
  /// The area is drawn again as soon as the window system gets to it.
  void InvalidateArea(int32_t id);
  /// The pointer moved or was pressed over a painted area, at a point of the area.
  bool UserAreaMouse(int32_t id, AreaMouse what, platform::Point at);

  // Backend side.
  /// The window was moved by the user: the input observers hear of it.
  void ReportMoved();
  /// Builds the controls' state from the template; the backend calls it before showing.
  void CreateControls();
  /// Runs OnInitDialog once the controls exist.
  void InitDialog();
  void AttachPeer(std::unique_ptr<DialogPeer> peer);
  std::unique_ptr<DialogPeer> DetachPeer();
  void SetOpen(bool open, bool modal, Window* parent);
  const std::vector<ControlState>& GetControls() const { return m_controls; }
  ControlState* Find(int32_t id);
  const ControlState* Find(int32_t id) const;
  // The widget changed a value: the state takes it over without telling the widget back.
  void SyncTextFromWidget(int32_t id, const std::string& text);
  void SyncCheckFromWidget(int32_t id, int32_t state);
  void SyncSelFromWidget(int32_t id, int32_t index);
  void SyncPosFromWidget(int32_t id, int32_t pos);
  void SyncDateTimeFromWidget(int32_t id, const platform::LocalTime& value);
  void SyncFocusFromWidget(int32_t id);
  void SyncEditSelFromWidget(int32_t id, int32_t start, int32_t end);
  /// The client area has a new size: the state takes it over and OnSize runs.
  void SizeFromWidget(SizeKind kind, platform::Size client);
  /// Sends a notification as the control would.
  void SendNotify(int32_t id, Notify code);
  /// Sends a button's click with the Ctrl and Shift states its event carried.
  void SendClick(int32_t id, bool ctrl, bool shift = false);

 protected:
  /// After the controls exist; false keeps the focus where the dialog put it.
  virtual bool OnInitDialog() { return true; }
  /// A web view is about to follow a link; false cancels the navigation.
  virtual bool OnBeforeNavigate(int32_t id, const std::string& address) {
    (void)id;
    (void)address;
    return true;
  }
  /// OK button or Enter: ends with IDOK unless a check keeps the dialog open.
  virtual void OnOK() { EndDialog(IDOK); }
  /// Cancel button, Escape or the close box: ends with IDCANCEL.
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  /// Every notification; the default runs the registered handler, then OK and Cancel.
  virtual bool OnCommand(int32_t id, Notify code);
  virtual void OnTimer(uint32_t id) { (void)id; }
  /// The window is about to close.
  virtual void OnDestroy() {}
  /// The client area changed size (pixels).
  virtual void OnSize(SizeKind kind, int32_t cx, int32_t cy) {
    (void)kind;
    (void)cx;
    (void)cy;
  }
  /// The pointer over the dialog's surface (client pixels), with Ctrl held or not.
  virtual void OnMouseMove(platform::Point at, bool ctrl) {
    (void)at;
    (void)ctrl;
  }
  virtual void OnLButtonDown(platform::Point at, bool ctrl) {
    (void)at;
    (void)ctrl;
  }
  /// The window's menu was asked for (a point of the screen); the default shows none.
  virtual void OnContextMenu(platform::Point at) { (void)at; }
  /// Gives the size limits; the default sets none.
  virtual void OnGetMinMaxInfo(MinMaxInfo& info) { (void)info; }
  /// Draws a painted area (coordinates of the area); the default leaves it blank.
  virtual void OnPaintArea(int32_t id, Surface& surface) {
    (void)id;
    (void)surface;
  }
  /// The pointer over a painted area (coordinates of the area).
  virtual void OnAreaMouse(int32_t id, AreaMouse what, platform::Point at) {
    (void)id;
    (void)what;
    (void)at;
  }
  /// Replaces the template of a dialog built at run time, before it opens.
  void SetTemplate(DialogTemplate tmpl);

 private:
  struct FilterEntry {
    int32_t cookie;
    int32_t id;
    NotifyFilter filter;
  };
  struct HoverEntry {
    int32_t cookie;
    int32_t id;
    HoverWatcher watcher;
  };
  struct HandlerEntry {
    int32_t id;
    Notify code;
    Handler handler;
  };

  ControlState& Get(int32_t id);
  const ControlState& Get(int32_t id) const;
  void Changed(int32_t id, ControlAspect what);
  void ItemsChanged(ControlState& c, const ItemsChange& change);
  bool CanAct(int32_t id) const;
  void ApplyCheck(ControlState& c, int32_t state);
  void MoveFocus(int32_t id);
  /// What a click on the control does: the focus, the check, the notification.
  void ClickControl(int32_t id);

  DialogTemplate m_template;
  std::string m_caption;
  std::vector<ControlState> m_controls;
  std::vector<HandlerEntry> m_handlers;
  std::unique_ptr<DialogPeer> m_peer;
  Window* m_parent = nullptr;
  platform::Rect m_windowRect{};
  int32_t m_focus = -1;
  int32_t m_defaultButton = -1;
  int32_t m_endCode = 0;
  bool m_open = false;
  bool m_modal = false;
  bool m_ended = false;
  bool m_windowEnabled = true;
  bool m_visible = true;
  bool m_topmost = false;
  uint8_t m_opacity = 255;
  std::vector<uint32_t> m_timers;
  std::vector<FilterEntry> m_filters;
  std::vector<std::pair<int32_t, KeyHook>> m_keyHooks;
  std::vector<std::pair<int32_t, ListMouseHook>> m_listMouseHooks;
  std::vector<HoverEntry> m_hoverWatchers;
  Picture m_icon{};
  int32_t m_nextCookie = 1;
  platform::Size m_clientSize{};
  platform::Size m_restoredClient{};
  bool m_frameResizable = false;
  bool m_frameBoxes = false;
  bool m_maximized = false;
  bool m_placesControls = false;
  bool m_clickCtrl = false;
  bool m_clickShift = false;
  DialogCursor m_cursor = DialogCursor::Arrow;
  Picture m_cursorPicture{};
  platform::Point m_cursorHotSpot{};
};

/// A fill of many items shown as one change of the window's list, however many items it adds.
class ItemsUpdate {
 public:
  ItemsUpdate(Dialog& dlg, int32_t id) : m_dlg(dlg), m_id(id) { m_dlg.BeginItemsUpdate(m_id); }
  ~ItemsUpdate() { m_dlg.EndItemsUpdate(m_id); }
  ItemsUpdate(const ItemsUpdate&) = delete;
  ItemsUpdate& operator=(const ItemsUpdate&) = delete;

 private:
  Dialog& m_dlg;
  int32_t m_id;
};

}  // namespace ui
