/*
 * Holds the state of a dialog and its controls, built from a template, and mirrors it to a peer
 * that shows the real widgets. Program calls change a ControlState first and then tell the peer,
 * mostly through Changed or ItemsChanged; without a peer the state alone answers. The User methods
 * play what a user does: they check that the action is possible, update focus and state, and send
 * a notification, which passes the filters, then the handlers, then OnOK or OnCancel. The Sync
 * methods take values from the widgets without sending them back. CreateControls makes the
 * controls anew, which ends pointers and references to the old ones.
 */
#include "ui/dialog.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "ui/backend.h"
#include "ui/services.h"

namespace ui {

namespace {

bool IsButtonKind(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton;
}

// A control whose text is a caption the program alone writes: what the widget shows.
bool IsCaptionKind(ControlKind kind) {
  return IsButtonKind(kind) || kind == ControlKind::Static || kind == ControlKind::GroupBox ||
         kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// List controls and trees are left out: they keep their content in their own objects, not in
// ControlState::items.
bool HasItems(ControlKind kind) {
  return kind == ControlKind::ComboDropList || kind == ControlKind::ComboEdit ||
         kind == ControlKind::ListBox;
}

// Kinds not listed here take the focus, so a new kind that only displays something has to be added
// to the cases.
bool TakesFocus(const ControlState& c) {
  switch (c.desc.kind) {
    case ControlKind::Static:
    case ControlKind::GroupBox:
    case ControlKind::Progress:
    case ControlKind::Picture:
    case ControlKind::PaintArea:
      return false;
    default:
      return true;
  }
}

// Pixels of dialog units for a dialog font of 8 points (average character 6 x 13 pixels).
platform::Size DialogUnitsToPixels(platform::Size size) {
  // Integer division drops fractions: 50 x 14 units become 75 x 22 pixels.
  return {size.cx * 6 / 4, size.cy * 13 / 8};
}

// Converts the corners, not the size, so controls that share an edge in units share it in pixels.
// Left 1 and right 4 give 1 and 6, a width of 5, where the width of 3 units converted alone would
// give 4.
platform::Rect DialogUnitsToPixels(const platform::Rect& r) {
  platform::Size tl = DialogUnitsToPixels(platform::Size{r.left, r.top});
  platform::Size br = DialogUnitsToPixels(platform::Size{r.right, r.bottom});
  return {tl.cx, tl.cy, br.cx, br.cy};
}

}  // namespace

Dialog::Dialog(DialogTemplate tmpl) : m_template(std::move(tmpl)), m_caption(m_template.caption) {
  CreateControls();
}

// Discards what the controls held (texts, items, checks) along with the focus and the default
// button. Handlers, filters and hooks stay, as they are kept by control id outside the controls.
void Dialog::SetTemplate(DialogTemplate tmpl) {
  m_template = std::move(tmpl);
  CreateControls();
}

Dialog::~Dialog() {
  // The timer calls hold a pointer to this dialog, so they must be gone before it is.
  GetBackend().KillTimers(this);
  m_peer.reset();
}

int Dialog::DoModal(Window* parent) {
  const QuestionDesc* question = GetQuestion();
  // The check gets a readable name for the dialog, with the question's text if it asks one, and
  // runs before anything is opened.
  CheckModalOutsideCompetition("dialog " + std::to_string(GetTemplate().id) + " \"" +
                               GetTemplate().caption + "\"" +
                               (question != nullptr ? ": " + question->text : std::string()));
  return GetBackend().RunModal(*this, parent);
}

bool Dialog::Create(Window* parent) { return GetBackend().CreateModeless(*this, parent); }

void Dialog::DestroyWindow() {
  if (!m_open) return;
  if (m_modal) {
    // A modal dialog is only marked as ended here; its window and state are left to the code that
    // runs the modal loop.
    EndDialog(IDCANCEL);
    return;
  }
  // The hook runs while the dialog still counts as open and has its peer, so it can read the
  // controls. Clearing m_open before the peer goes makes SendNotify drop whatever the vanishing
  // widgets report.
  OnDestroy();
  GetBackend().KillTimers(this);
  m_timers.clear();
  m_open = false;
  m_peer.reset();
}

// Records the code and tells the peer, but does not close the window itself. From here on CanAct
// refuses the user's actions, while the program can still read the controls.
void Dialog::EndDialog(int32_t code) {
  m_endCode = code;
  m_ended = true;
  if (m_peer) m_peer->Ended(code);
}

void Dialog::SetWindowText(const std::string& caption) {
  m_caption = caption;
  if (m_peer) m_peer->CaptionChanged();
}

platform::Rect Dialog::GetWindowRect() const {
  return m_peer ? m_peer->GetWindowRect() : m_windowRect;
}

void Dialog::MoveWindow(const platform::Rect& rect) {
  // Compared before m_windowRect is overwritten; afterwards the old size is lost.
  const bool resized =
      rect.Width() != m_windowRect.Width() || rect.Height() != m_windowRect.Height();
  m_windowRect = rect;
  if (m_peer) {
    m_peer->MoveWindow(rect);
  } else if (resized && m_open) {
    // Without a frame the client area is the whole window.
    SizeFromWidget(SizeKind::Restored, {rect.Width(), rect.Height()});
  }
  if (m_open) ReportMoved();
}

void Dialog::ReportMoved() {
  const platform::Rect r = GetWindowRect();
  // A move travels the same way as input, as a WM_MOVE event with the window's top left corner, so
  // observers hear it in order with the clicks and keys.
  GetBackend().RunInputObservers({WM_MOVE, {r.left, r.top}, this});
}

void Dialog::CenterWindow() {
  platform::Rect area = GetWorkArea();
  platform::Rect r = GetWindowRect();
  // An area 1000 wide and a window 400 wide give a left offset of 300. A window wider than the
  // area gets a negative offset and sticks out equally on both sides.
  r.MoveTo(area.left + (area.Width() - r.Width()) / 2, area.top + (area.Height() - r.Height()) / 2);
  MoveWindow(r);
}

void Dialog::ShowWindow(bool show) {
  m_visible = show;
  // A modeless dialog that was ended and is shown again must accept the user's actions again,
  // which CanAct refuses while m_ended is set.
  if (show && !m_modal) m_ended = false;
  if (m_peer) m_peer->ShowWindow(show);
}

void Dialog::SetTopmost(bool topmost) {
  m_topmost = topmost;
  if (m_peer) m_peer->SetTopmost(topmost);
}

void Dialog::SetOpacity(uint8_t alpha) {
  m_opacity = alpha;
  if (m_peer) m_peer->SetOpacity(alpha);
}

void Dialog::SetIcon(const Picture& icon) {
  m_icon = icon;
  if (m_peer) m_peer->IconChanged();
}

void Dialog::EnableWindow(bool enable) {
  m_windowEnabled = enable;
  if (m_peer) m_peer->EnableWindow(enable);
}

ControlState* Dialog::Find(int32_t id) {
  // The id -1 is shared by controls that are not addressed by id; those are reached by index, as
  // in GetControlRectAt. For other ids used twice the first control wins.
  if (id == -1) return nullptr;
  for (ControlState& c : m_controls) {
    if (c.desc.id == id) return &c;
  }
  return nullptr;
}

const ControlState* Dialog::Find(int32_t id) const { return const_cast<Dialog*>(this)->Find(id); }

// Throws for an unknown id, so a wrong id in a getter or setter shows at once. Code that may run
// after the controls were made anew uses Find and tests for null.
ControlState& Dialog::Get(int32_t id) {
  ControlState* c = Find(id);
  if (!c) {
    throw std::out_of_range("dialog " + std::to_string(m_template.id) + " has no control " +
                            std::to_string(id));
  }
  return *c;
}

const ControlState& Dialog::Get(int32_t id) const { return const_cast<Dialog*>(this)->Get(id); }

// Tells the peer that one aspect of a control changed; the peer gets no value, just the id and the
// aspect. Between BeginItemsUpdate and EndItemsUpdate items and selection are held back, while
// other aspects go through at once.
void Dialog::Changed(int32_t id, ControlAspect what) {
  if (!m_peer) return;
  // The selection of a list held back waits for its items: the widget may not have it yet.
  if (what == ControlAspect::Selection || what == ControlAspect::Items) {
    if (ControlState* c = Find(id); c != nullptr && c->itemsUpdates > 0) {
      c->itemsPending = true;
      return;
    }
  }
  m_peer->ControlChanged(id, what);
}

void Dialog::ItemsChanged(ControlState& c, const ItemsChange& change) {
  // While updates are held, the details of the single change are dropped: EndItemsUpdate sends one
  // general change in their place.
  if (c.itemsUpdates > 0) {
    c.itemsPending = true;
    return;
  }
  if (m_peer) m_peer->ItemsChanged(c.desc.id, change);
}

// Calls nest: each one needs its own EndItemsUpdate before the peer hears of the items again.
void Dialog::BeginItemsUpdate(int32_t id) { ++Get(id).itemsUpdates; }

void Dialog::EndItemsUpdate(int32_t id) {
  // The controls may have been made anew from the template meanwhile: nothing is open then.
  ControlState* c = Find(id);
  // The count falls only if it is above zero, and the work goes on only when it reaches zero.
  // After two begins the first end takes it from 2 to 1 and returns; the second takes it to 0 and
  // reports, provided something changed.
  if (c == nullptr || c->itemsUpdates <= 0 || --c->itemsUpdates > 0 || !c->itemsPending) return;
  c->itemsPending = false;
  if (m_peer) m_peer->ItemsChanged(id, ItemsChange{});
}

void Dialog::SetItemText(int32_t id, const std::string& text) {
  ControlState& c = Get(id);
  // A caption set to what it shows already changes nothing on screen: a window that sets its
  // counter and its buttons again after each key would have the toolkit measure them and draw
  // the window again each time. An edit or a list is told still (its caret and selection go
  // where the text is set).
  if (c.text == text && IsCaptionKind(c.desc.kind)) return;
  c.text = text;
  if (c.desc.kind == ControlKind::ComboDropList) {
    // A drop-down list shows only its items: the text selects the item of that text.
    auto it = std::find(c.items.begin(), c.items.end(), text);
    // With equal items the first is chosen. A text that no item has leaves nothing selected, and
    // the text is emptied so that it agrees with the list.
    c.selection = it == c.items.end() ? -1 : static_cast<int32_t>(it - c.items.begin());
    if (c.selection < 0) c.text.clear();
    Changed(id, ControlAspect::Selection);
    return;
  }
  Changed(id, ControlAspect::Text);
}

std::string Dialog::GetItemText(int32_t id) const { return Get(id).text; }

void Dialog::SetItemInt(int32_t id, int32_t value) { SetItemText(id, std::to_string(value)); }

// Reads a whole number with an optional sign and blanks around it: " -12 " gives -12. Other
// characters, as in "12a", give 0 and set ok to false, so a caller that must tell this from a real
// 0 has to pass ok, which may be null.
int32_t Dialog::GetItemInt(int32_t id, bool* ok) const {
  const std::string& text = Get(id).text;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    // Ends the loop long before the 64-bit value could overflow. The bound is one above INT32_MAX
    // so that "-2147483648" still gets through. The break leaves i on a digit, so the test for the
    // end of the text then fails.
    if (value > 0x80000000LL) break;
    ++i;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool good = i > digits && i == text.size();
  if (good && text[start] == '-') value = -value;
  // Catches what the loop lets pass: 2147483648 without a minus sign is one too large.
  good = good && value >= INT32_MIN && value <= INT32_MAX;
  if (ok) *ok = good;
  return good ? static_cast<int32_t>(value) : 0;
}

// Sets a check as a click does: a radio button that is switched on switches off the others of its
// group. Each button that really changes is reported by itself.
void Dialog::ApplyCheck(ControlState& c, int32_t state) {
  c.check = state;
  Changed(c.desc.id, ControlAspect::Check);
  if (c.desc.kind == ControlKind::RadioButton && state != 0) {
    for (ControlState& other : m_controls) {
      if (&other != &c && other.desc.kind == ControlKind::RadioButton &&
          other.radioGroup == c.radioGroup && other.check != 0) {
        other.check = 0;
        Changed(other.desc.id, ControlAspect::Check);
      }
    }
  }
}

// Sets this one control and leaves the other radio buttons of its group as they are;
// CheckRadioButton sets a whole range of ids.
void Dialog::CheckButton(int32_t id, int32_t state) {
  ControlState& c = Get(id);
  c.check = state;
  Changed(id, ControlAspect::Check);
}

int32_t Dialog::GetCheck(int32_t id) const { return Get(id).check; }

// Goes by id alone, not by kind or radio group, so the range should hold nothing but the buttons
// meant. A checkId outside the range clears them all.
void Dialog::CheckRadioButton(int32_t first, int32_t last, int32_t checkId) {
  for (ControlState& c : m_controls) {
    int32_t id = c.desc.id;
    if (id >= first && id <= last && id != -1) {
      int32_t state = id == checkId ? 1 : 0;
      if (c.check != state) {
        c.check = state;
        Changed(id, ControlAspect::Check);
      }
    }
  }
}

// The first checked control in the order of the template counts; 0 means that none is checked.
int32_t Dialog::GetCheckedRadioButton(int32_t first, int32_t last) const {
  for (const ControlState& c : m_controls) {
    if (c.desc.id >= first && c.desc.id <= last && c.desc.id != -1 && c.check != 0) {
      return c.desc.id;
    }
  }
  return 0;
}

void Dialog::EnableItem(int32_t id, bool enable) {
  ControlState& c = Get(id);
  c.enabled = enable;
  // List controls and trees keep an enabled flag of their own, which has to follow the control's.
  if (c.list) c.list->SetEnabled(enable);
  if (c.tree) c.tree->SetEnabled(enable);
  Changed(id, ControlAspect::Enabled);
  if (!enable && m_focus == id) {
    // A disabled control cannot keep the keyboard: it goes to the next tab stop, or to the
    // dialog itself when there is none.
    size_t self = static_cast<size_t>(&c - m_controls.data());
    int32_t next = -1;
    // Walks once around the controls, beginning after this one: with four controls and self at 2
    // it tries 3, 0 and 1.
    for (size_t step = 1; step < m_controls.size(); ++step) {
      const ControlState& other = m_controls[(self + step) % m_controls.size()];
      if (TakesFocus(other) && other.enabled && other.visible && other.desc.id != -1) {
        next = other.desc.id;
        break;
      }
    }
    if (next != -1) {
      SetFocusItem(next);
    } else {
      MoveFocus(-1);
    }
  }
}

bool Dialog::IsItemEnabled(int32_t id) const { return Get(id).enabled; }

void Dialog::ShowItem(int32_t id, bool show) {
  Get(id).visible = show;
  Changed(id, ControlAspect::Visible);
}

bool Dialog::IsItemVisible(int32_t id) const { return Get(id).visible; }

void Dialog::SetReadOnly(int32_t id, bool readOnly) {
  Get(id).readOnly = readOnly;
  Changed(id, ControlAspect::ReadOnly);
}

bool Dialog::IsReadOnly(int32_t id) const { return Get(id).readOnly; }

void Dialog::SetPasswordMode(int32_t id, bool password) {
  Get(id).password = password;
  Changed(id, ControlAspect::Password);
}

bool Dialog::IsPasswordMode(int32_t id) const { return Get(id).password; }

void Dialog::SetEditSel(int32_t id, int32_t start, int32_t end) {
  ControlState& c = Get(id);
  int32_t length = static_cast<int32_t>(c.text.size());
  c.selStart = std::clamp(start, 0, length);
  // A negative end means the end of the text, so 0 and -1 select everything. An end before the
  // start is raised to it: 5 and 2 give an empty selection at 5.
  c.selEnd = end < 0 ? length : std::clamp(end, c.selStart, length);
  Changed(id, ControlAspect::EditSel);
}

platform::Point Dialog::GetEditSel(int32_t id) const {
  const ControlState& c = Get(id);
  return {c.selStart, c.selEnd};
}

platform::Rect Dialog::GetControlRect(int32_t id) const {
  const ControlState& c = Get(id);
  platform::Rect rect;
  // The peer knows where the widget really is; the remembered rectangle serves when there is no
  // peer or it cannot tell.
  if (m_peer && m_peer->GetControlRect(id, rect)) return rect;
  return c.rect;
}

void Dialog::MoveControl(int32_t id, const platform::Rect& rect) {
  Get(id).rect = rect;
  if (m_peer) m_peer->MoveControl(id, rect);
}

// Reaches controls by their place in the template, which also works for those with id -1. An index
// past the end gives an empty rectangle and does not throw, unlike an unknown id in
// GetControlRect.
platform::Rect Dialog::GetControlRectAt(size_t index) const {
  platform::Rect rect;
  if (m_peer && m_peer->GetControlRectAt(index, rect)) return rect;
  return index < m_controls.size() ? m_controls[index].rect : platform::Rect{};
}

void Dialog::MoveControlAt(size_t index, const platform::Rect& rect) {
  if (index >= m_controls.size()) return;
  m_controls[index].rect = rect;
  if (m_peer) m_peer->MoveControlAt(index, rect);
}

platform::Size Dialog::GetClientSize() const {
  platform::Size size;
  if (m_peer && m_peer->GetClientSize(size)) return size;
  return m_clientSize;
}

void Dialog::SetFrameStyle(bool resizable, bool boxes) {
  m_frameResizable = resizable;
  // With boxes false the minimize and maximize boxes stay as they were; with true they follow
  // resizable.
  if (boxes) m_frameBoxes = resizable;
  if (m_peer) m_peer->FrameChanged();
}

// Asks the dialog anew at each call, so limits that depend on its present state are up to date.
// UserResize takes a limit of 0 as no limit.
MinMaxInfo Dialog::QueryMinMaxInfo() {
  MinMaxInfo info;
  OnGetMinMaxInfo(info);
  return info;
}

void Dialog::SizeLimitsChanged() {
  if (m_peer) m_peer->FrameChanged();
}

bool Dialog::UserResize(int32_t cx, int32_t cy) {
  if (!m_open || !m_frameResizable || m_maximized) return false;
  MinMaxInfo info = QueryMinMaxInfo();
  // Without a frame around the client area the window's limits are the client's.
  if (info.minTrack.cx > 0) cx = std::max(cx, info.minTrack.cx);
  // The upper limits are applied after the lower ones and win if the two conflict. With limits of
  // 300 and 500, a height of 200 becomes 300 and one of 600 becomes 500.
  if (info.minTrack.cy > 0) cy = std::max(cy, info.minTrack.cy);
  if (info.maxTrack.cx > 0) cx = std::min(cx, info.maxTrack.cx);
  if (info.maxTrack.cy > 0) cy = std::min(cy, info.maxTrack.cy);
  SizeFromWidget(SizeKind::Restored, {cx, cy});
  return true;
}

bool Dialog::UserMaximize(bool maximize) {
  if (!m_open || maximize == m_maximized) return false;
  if (maximize) {
    // The boxes are needed for maximizing only; a maximized dialog can be restored even if they
    // were taken away meanwhile.
    if (!m_frameBoxes) return false;
    MinMaxInfo info = QueryMinMaxInfo();
    platform::Rect area = GetWorkArea();
    platform::Size size = info.maxSize.cx > 0 && info.maxSize.cy > 0
                              ? info.maxSize
                              : platform::Size{area.Width(), area.Height()};
    // Saved before SizeFromWidget overwrites m_clientSize; restoring goes back to this size.
    m_restoredClient = m_clientSize;
    m_maximized = true;
    SizeFromWidget(SizeKind::Maximized, size);
  } else {
    m_maximized = false;
    SizeFromWidget(SizeKind::Restored, m_restoredClient);
  }
  return true;
}

void Dialog::SizeFromWidget(SizeKind kind, platform::Size client) {
  if (kind == SizeKind::Maximized) m_maximized = true;
  if (kind == SizeKind::Restored) m_maximized = false;
  // Minimizing, and the kinds that tell of another window's maximizing, do not change the size
  // kept here, though OnSize hears of them too. Without a peer the window rectangle follows the
  // client size, with its top left corner in place.
  if (kind != SizeKind::MaxShow && kind != SizeKind::MaxHide && kind != SizeKind::Minimized) {
    m_clientSize = client;
    if (!m_peer) {
      m_windowRect.right = m_windowRect.left + client.cx;
      m_windowRect.bottom = m_windowRect.top + client.cy;
    }
  }
  OnSize(kind, client.cx, client.cy);
}
platform::Rect Dialog::GetControlClientRect(int32_t id) const {
  const ControlState& c = Get(id);
  if (m_peer) {
    // The peer can leave out a widget's borders; without its answer the whole rectangle of the
    // control is used.
    if (std::optional<platform::Rect> r = m_peer->GetControlClientRect(id)) return *r;
  }
  return c.rect;
}

platform::Size Dialog::MapDialogUnits(platform::Size units) const {
  if (m_peer) {
    // The peer may convert by the font it really shows; otherwise the fixed 6 x 13 pixel character
    // applies.
    if (std::optional<platform::Size> px = m_peer->DialogUnitsToPixels(units)) return *px;
  }
  return DialogUnitsToPixels(units);
}

// Replaces each tab with blanks that reach the next stop. The stops must be in ascending order, as
// they are searched by halving. With text 50 wide, a stop at 80 and blanks 4 wide, (80 - 50 + 3) /
// 4 gives 8 blanks, which end at 82. Behind the last stop a tab becomes one blank.
std::string ExpandTabStops(std::string_view line, const std::vector<int32_t>& stops,
                           const std::function<int32_t(std::string_view)>& measure) {
  std::string out;
  out.reserve(line.size());
  int32_t blank = 0;
  for (const char ch : line) {
    if (ch != '\t') {
      out += ch;
      continue;
    }
    // Measures the text written so far, with the blanks of earlier tabs, so rounding at one stop
    // does not add up over the line.
    const int32_t width = measure(out);
    // Finds the first stop strictly beyond the text: text that ends exactly on a stop moves on to
    // the next one.
    const auto next = std::upper_bound(stops.begin(), stops.end(), width);
    // Measured once, at the first tab, and kept at 1 or more because it is divided by below.
    if (blank <= 0) blank = std::max(measure(" "), 1);
    // Enough blanks to reach the stop, never none: the tab still parts the two texts.
    const int32_t blanks = next == stops.end() ? 1 : std::max((*next - width + blank - 1) / blank, 1);
    out.append(static_cast<size_t>(blanks), ' ');
  }
  return out;
}

platform::Point Dialog::ClientToScreen(platform::Point p) const {
  platform::Point origin{m_windowRect.left, m_windowRect.top};
  // Without a peer there is no frame, so the window's corner is the client area's corner too.
  if (m_peer) origin = m_peer->GetClientOrigin();
  return {origin.x + p.x, origin.y + p.y};
}


int32_t Dialog::AddString(int32_t id, const std::string& text) {
  ControlState& c = Get(id);
  int32_t index = static_cast<int32_t>(c.items.size());
  if (c.desc.style & CS_SORT) {
    // Goes behind equal items, so those keep the order they were added in. The comparison is by
    // character code, capitals before small letters, and expects items already in order;
    // InsertString at a chosen index does not keep that order.
    auto it = std::upper_bound(c.items.begin(), c.items.end(), text);
    index = static_cast<int32_t>(it - c.items.begin());
  }
  return InsertString(id, index, text);
}

int32_t Dialog::InsertString(int32_t id, int32_t index, const std::string& text) {
  ControlState& c = Get(id);
  if (!HasItems(c.desc.kind)) return -1;
  int32_t count = static_cast<int32_t>(c.items.size());
  if (index < 0 || index > count) index = count;
  c.items.insert(c.items.begin() + index, text);
  // The data list must stay as long as the items, since both are used with the same index; a new
  // item starts with 0.
  c.itemData.insert(c.itemData.begin() + index, 0);
  // Keeps the same item selected: with 2 selected, an insertion at 2 or before moves the selection
  // to 3.
  if (c.selection >= index) ++c.selection;
  ItemsChanged(c, {ItemsChange::Kind::Insert, index, 1});
  return index;
}

bool Dialog::DeleteString(int32_t id, int32_t index) {
  ControlState& c = Get(id);
  if (index < 0 || index >= static_cast<int32_t>(c.items.size())) return false;
  c.items.erase(c.items.begin() + index);
  c.itemData.erase(c.itemData.begin() + index);
  // Deleting the selected item leaves none selected; deleting one before it moves the index down,
  // so 3 becomes 2 when item 1 goes.
  if (c.selection == index) {
    c.selection = -1;
  } else if (c.selection > index) {
    --c.selection;
  }
  ItemsChanged(c, {ItemsChange::Kind::Delete, index, 0});
  return true;
}

void Dialog::ResetContent(int32_t id) {
  ControlState& c = Get(id);
  c.items.clear();
  c.itemData.clear();
  c.selection = -1;
  // The text of a drop-down list is one of its items and goes with them; what was typed into an
  // editable combo box stays.
  if (c.desc.kind == ControlKind::ComboDropList) c.text.clear();
  ItemsChanged(c, {});
}

int32_t Dialog::GetCount(int32_t id) const { return static_cast<int32_t>(Get(id).items.size()); }

std::string Dialog::GetString(int32_t id, int32_t index) const {
  const ControlState& c = Get(id);
  if (index < 0 || index >= static_cast<int32_t>(c.items.size())) return {};
  return c.items[index];
}

// The data is the program's own value beside an item and is not shown, so the peer is not told.
bool Dialog::SetItemData(int32_t id, int32_t index, intptr_t data) {
  ControlState& c = Get(id);
  if (index < 0 || index >= static_cast<int32_t>(c.itemData.size())) return false;
  c.itemData[index] = data;
  return true;
}

// Gives 0 for a wrong index as well as for an item without data; the two look the same to the
// caller.
intptr_t Dialog::GetItemData(int32_t id, int32_t index) const {
  const ControlState& c = Get(id);
  if (index < 0 || index >= static_cast<int32_t>(c.itemData.size())) return 0;
  return c.itemData[index];
}

bool Dialog::SetCurSel(int32_t id, int32_t index) {
  ControlState& c = Get(id);
  // An index of -1 is valid and means no selection. Others out of range clear the selection and
  // return false.
  if (index < -1 || index >= static_cast<int32_t>(c.items.size())) {
    c.selection = -1;
    Changed(id, ControlAspect::Selection);
    return false;
  }
  c.selection = index;
  if (c.desc.kind == ControlKind::ComboDropList || c.desc.kind == ControlKind::ComboEdit) {
    c.text = index >= 0 ? c.items[index] : std::string();
  }
  Changed(id, ControlAspect::Selection);
  return true;
}

int32_t Dialog::GetCurSel(int32_t id) const { return Get(id).selection; }

// Compares whole strings, with upper and lower case distinct, and returns the first match or -1.
int32_t Dialog::FindStringExact(int32_t id, const std::string& text) const {
  const ControlState& c = Get(id);
  auto it = std::find(c.items.begin(), c.items.end(), text);
  return it == c.items.end() ? -1 : static_cast<int32_t>(it - c.items.begin());
}

// The lower bound may be the larger number, since SetPos sorts the two. The present position is
// not adjusted here.
void Dialog::SetRange(int32_t id, int32_t lower, int32_t upper) {
  ControlState& c = Get(id);
  c.rangeMin = lower;
  c.rangeMax = upper;
  Changed(id, ControlAspect::Range);
}

platform::Point Dialog::GetRange(int32_t id) const {
  const ControlState& c = Get(id);
  return {c.rangeMin, c.rangeMax};
}

void Dialog::SetPos(int32_t id, int32_t pos) {
  ControlState& c = Get(id);
  // A spin or slider stays within its range; a progress bar shows what it is given.
  if (c.desc.kind != ControlKind::Progress) {
    // std::clamp needs its bounds in order, and the range may run downwards: with 10 to 0, a
    // position of 12 becomes 10.
    pos = std::clamp(pos, std::min(c.rangeMin, c.rangeMax), std::max(c.rangeMin, c.rangeMax));
  }
  c.pos = pos;
  Changed(id, ControlAspect::Pos);
}

int32_t Dialog::GetPos(int32_t id) const { return Get(id).pos; }

void Dialog::SetDateTime(int32_t id, const platform::LocalTime& value) {
  Get(id).dateTime = value;
  Changed(id, ControlAspect::DateTime);
}

platform::LocalTime Dialog::GetDateTime(int32_t id) const { return Get(id).dateTime; }

// Throws for an unknown id and for a control of another kind, so the returned reference always
// belongs to a real list control.
ListControl& Dialog::GetList(int32_t id) {
  ControlState& c = Get(id);
  if (!c.list) throw std::out_of_range("control " + std::to_string(id) + " is no list control");
  return *c.list;
}

TreeControl& Dialog::GetTree(int32_t id) {
  ControlState& c = Get(id);
  if (!c.tree) throw std::out_of_range("control " + std::to_string(id) + " is no tree");
  return *c.tree;
}

// The program's own navigation does not ask OnBeforeNavigate here; UserNavigate does, for links
// that the user follows.
void Dialog::Navigate(int32_t id, const std::string& address) {
  ControlState& c = Get(id);
  c.text = address;
  Changed(id, ControlAspect::Text);
}

// Moves the focus in the state alone; callers that start the move tell the peer afterwards. An id
// of -1 means the dialog itself. Nothing happens if the focus is already there, so a report from
// the widget about a move made here ends at once.
void Dialog::MoveFocus(int32_t id) {
  if (id == m_focus) return;
  int32_t previous = m_focus;
  // Set before the notifications, so a KillFocus handler already sees the new focus. If that
  // handler moves the focus elsewhere, the test below keeps the first target from getting a
  // SetFocus that is no longer true.
  m_focus = id;
  if (previous != -1 && HasControl(previous)) SendNotify(previous, Notify::KillFocus);
  if (id != -1 && m_focus == id) SendNotify(id, Notify::SetFocus);
}

void Dialog::SetFocusItem(int32_t id) {
  // Called for its check alone: an unknown id throws before the focus moves.
  Get(id);
  MoveFocus(id);
  // A handler may have moved the focus on meanwhile; the peer must not be sent back to the old
  // target.
  if (m_peer && m_focus == id) m_peer->FocusChanged(id);
}

void Dialog::SetDefaultButton(int32_t id) {
  m_defaultButton = id;
  if (m_peer) m_peer->DefaultButtonChanged(id);
}

void Dialog::SetTimer(uint32_t id, uint32_t ms) {
  if (std::find(m_timers.begin(), m_timers.end(), id) == m_timers.end()) m_timers.push_back(id);
  // Repeats every ms until killed. The call holds this dialog, which is why closing and destroying
  // it end its timers.
  GetBackend().SetTimer(this, id, ms, true, [this, id] { OnTimer(id); });
}

void Dialog::KillTimer(uint32_t id) {
  std::erase(m_timers, id);
  GetBackend().KillTimer(this, id);
}

// Handlers are searched in the order they were added and the first match ends the search, so a
// second one for the same id and code is not reached.
void Dialog::On(int32_t id, Notify code, Handler handler) {
  m_handlers.push_back({id, code, std::move(handler)});
}

bool Dialog::OnCommand(int32_t id, Notify code) {
  for (const HandlerEntry& h : m_handlers) {
    if (h.id == id && h.code == code) {
      h.handler();
      return true;
    }
  }
  // OnOK and OnCancel run only when no handler was set for the button: a handler for IDOK replaces
  // OnOK and has to end the dialog itself if that is wanted.
  if (code == Notify::Clicked && id == IDOK) {
    OnOK();
    return true;
  }
  if (code == Notify::Clicked && id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::SendNotify(int32_t id, Notify code) {
  if (!m_open) return;
  // A filter may remove itself or add others while it runs: walk a copy.
  std::vector<NotifyFilter> filters;
  for (const FilterEntry& f : m_filters) {
    if (f.id == id) filters.push_back(f.filter);
  }
  for (const NotifyFilter& filter : filters) {
    // A filter that returns true swallows the notification: neither later filters nor the dialog's
    // handlers hear it.
    if (filter(code)) return;
  }
  OnCommand(id, code);
}

void Dialog::SendClick(int32_t id, bool ctrl, bool shift) {
  const bool ctrlBefore = m_clickCtrl;
  const bool shiftBefore = m_clickShift;
  m_clickCtrl = ctrl;
  m_clickShift = shift;
  SendNotify(id, Notify::Clicked);
  // Puts back the earlier values and does not just clear them, because a handler may play another
  // click while the outer one is still being handled.
  m_clickCtrl = ctrlBefore;
  m_clickShift = shiftBefore;
}

bool Dialog::UserClick(int32_t id, bool ctrl) { return UserClick(id, ctrl, false); }

bool Dialog::UserClick(int32_t id, bool ctrl, bool shift) {
  const bool ctrlBefore = m_clickCtrl;
  const bool shiftBefore = m_clickShift;
  m_clickCtrl = ctrl;
  m_clickShift = shift;
  const bool done = UserClick(id);
  m_clickCtrl = ctrlBefore;
  m_clickShift = shiftBefore;
  return done;
}

void Dialog::SetControlLook(int32_t id, ControlLook look) {
  Get(id).look = std::move(look);
  Changed(id, ControlAspect::Look);
}

int32_t Dialog::AddNotifyFilter(int32_t id, NotifyFilter filter) {
  // Filters and hover watchers draw from one counter, so a cookie stands for one entry across both
  // lists.
  int32_t cookie = m_nextCookie++;
  m_filters.push_back({cookie, id, std::move(filter)});
  return cookie;
}

void Dialog::RemoveNotifyFilter(int32_t cookie) {
  std::erase_if(m_filters, [cookie](const FilterEntry& f) { return f.cookie == cookie; });
}

void Dialog::SetKeyHook(int32_t id, KeyHook hook) {
  // A control has at most one key hook: a new one replaces the old, an empty one just removes it.
  std::erase_if(m_keyHooks, [id](const auto& h) { return h.first == id; });
  if (hook) m_keyHooks.emplace_back(id, std::move(hook));
}

bool Dialog::RunKeyHook(int32_t id, int32_t key) {
  for (const auto& h : m_keyHooks) {
    if (h.first == id) {
      // Runs a copy, since the hook may replace or remove itself through SetKeyHook, which would
      // destroy the function while it runs.
      KeyHook hook = h.second;
      return hook(key);
    }
  }
  return false;
}

void Dialog::SetListMouseHook(int32_t id, ListMouseHook hook) {
  std::erase_if(m_listMouseHooks, [id](const auto& h) { return h.first == id; });
  if (hook) m_listMouseHooks.emplace_back(id, std::move(hook));
}

bool Dialog::HasListMouseHook(int32_t id) const {
  return std::any_of(m_listMouseHooks.begin(), m_listMouseHooks.end(),
                     [id](const auto& h) { return h.first == id; });
}

bool Dialog::UserListMouse(int32_t id, ListMouse what, int32_t row) {
  if (!CanAct(id) || Get(id).desc.kind != ControlKind::ListBox) return false;
  if (what == ListMouse::LeftDown) {
    MoveFocus(id);
    if (m_peer && m_focus == id) m_peer->FocusChanged(id);
    // The row is selected before the hook hears of the press, so the hook finds the new selection.
    // A press beside the items leaves the selection as it was.
    if (row >= 0 && row < GetCount(id) && GetCurSel(id) != row) SetCurSel(id, row);
  }
  for (const auto& h : m_listMouseHooks) {
    if (h.first == id) {
      ListMouseHook hook = h.second;
      hook(what, row);
      break;
    }
  }
  return true;
}

bool Dialog::UserKey(int32_t id, int32_t key) {
  if (!CanAct(id)) return false;
  ControlState& c = Get(id);
  if (TakesFocus(c)) {
    MoveFocus(id);
    if (m_peer && m_focus == id) m_peer->FocusChanged(id);
  }
  if (RunKeyHook(id, key)) return true;
  // Looked up again, because the hook may have made the controls anew. Read-only controls and
  // kinds without editable text took the key but do not change.
  ControlState* edit = Find(id);
  if (!edit || edit->readOnly ||
      (edit->desc.kind != ControlKind::Edit && edit->desc.kind != ControlKind::ComboEdit)) {
    return true;
  }
  if (key != VK_BACK && key != VK_DELETE) return true;
  int32_t length = static_cast<int32_t>(edit->text.size());
  // The stored selection may run backwards or lie beyond a text that has become shorter, so it is
  // sorted and clamped first.
  int32_t start = std::clamp(std::min(edit->selStart, edit->selEnd), 0, length);
  int32_t end = std::clamp(std::max(edit->selStart, edit->selEnd), 0, length);
  if (start == end) {
    // Without a selection one character goes. In "abcd" with the caret at 2, Backspace leaves
    // "acd" with the caret at 1, and Delete leaves "abd" with the caret at 2. A selection from 1
    // to 3 leaves "ad" with either key.
    if (key == VK_BACK && start > 0) --start;
    if (key == VK_DELETE && end < length) ++end;
  }
  // Backspace at the start or Delete at the end removes nothing, and no TextChanged is sent.
  if (start == end) return true;
  edit->text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  edit->selStart = edit->selEnd = start;
  Changed(id, ControlAspect::Text);
  Changed(id, ControlAspect::EditSel);
  SendNotify(id, Notify::TextChanged);
  return true;
}

bool Dialog::UserClickIcon(int32_t id) {
  if (!CanAct(id) || Get(id).look.editIcon.IsEmpty()) return false;
  SendNotify(id, Notify::IconClicked);
  return true;
}

bool Dialog::UserMouseMove(platform::Point at, bool ctrl) {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  OnMouseMove(at, ctrl);
  return true;
}

bool Dialog::UserLButtonDown(platform::Point at, bool ctrl) {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  OnLButtonDown(at, ctrl);
  return true;
}

int32_t Dialog::AddHoverWatcher(int32_t id, HoverWatcher watcher) {
  const int32_t cookie = m_nextCookie++;
  m_hoverWatchers.push_back({cookie, id, std::move(watcher)});
  if (m_peer) m_peer->HoverWatched(id);
  return cookie;
}

void Dialog::RemoveHoverWatcher(int32_t cookie) {
  std::erase_if(m_hoverWatchers, [cookie](const HoverEntry& e) { return e.cookie == cookie; });
}

bool Dialog::UserHover(int32_t id, bool inside, platform::Point at) {
  // Leaving is passed on even when the control was disabled or hidden meanwhile, so a watcher that
  // heard the pointer come in also hears it go.
  if (inside && !CanAct(id)) return false;
  // A watcher may remove itself (or others) while it hears the pointer.
  std::vector<HoverWatcher> watchers;
  for (const HoverEntry& e : m_hoverWatchers)
    if (e.id == id) watchers.push_back(e.watcher);
  for (const HoverWatcher& watcher : watchers) watcher(inside, at);
  return true;
}

bool Dialog::UserContextMenu(platform::Point at) {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  OnContextMenu(at);
  return true;
}

void Dialog::SetDialogCursor(DialogCursor cursor, const Picture& picture, platform::Point hotSpot) {
  if (cursor == m_cursor && picture.argb == m_cursorPicture.argb) return;
  m_cursor = cursor;
  m_cursorPicture = picture;
  m_cursorHotSpot = hotSpot;
  if (m_peer) m_peer->CursorChanged();
}

std::vector<int32_t> SeparatorLineRows(const std::vector<int32_t>& separators, int32_t count) {
  std::vector<int32_t> rows;
  for (int32_t separator : separators) {
    // Negative separators count from the end: with 5 items, -1 gives row 3, a line above the last
    // item. The sum is made in 64 bits so that extreme values cannot overflow.
    int64_t row = separator < 0 ? int64_t{separator} + count - 1 : int64_t{separator};
    // Only between two items: never under the last one, never above the first.
    if (row >= 0 && row < int64_t{count} - 1) rows.push_back(static_cast<int32_t>(row));
  }
  return rows;
}

// The common condition for the user's actions on a control: dialog open, not ended and enabled,
// control present, enabled and visible.
bool Dialog::CanAct(int32_t id) const {
  const ControlState* c = Find(id);
  return m_open && !m_ended && m_windowEnabled && c && c->enabled && c->visible;
}

bool Dialog::UserClick(int32_t id) {
  if (!CanAct(id)) return false;
  // Made before the handling, so the press and release carry earlier numbers than any window that
  // a handler opens; Finish then delivers them.
  const PlayedClick click;
  ClickControl(id);
  click.Finish();
  return true;
}

void Dialog::ClickControl(int32_t id) {
  ControlState& c = Get(id);
  if (TakesFocus(c)) {
    MoveFocus(id);
    if (m_peer && m_focus == id) m_peer->FocusChanged(id);
  }
  // The focus change may have closed or changed the dialog.
  if (!CanAct(id)) return;
  if (c.desc.kind == ControlKind::CheckBox) {
    // Three-state boxes go 0, 1, 2 and back to 0; ordinary ones switch between 0 and 1.
    int32_t next = (c.desc.style & CS_3STATE) ? (c.check + 1) % 3 : (c.check ? 0 : 1);
    ApplyCheck(c, next);
  } else if (c.desc.kind == ControlKind::RadioButton) {
    ApplyCheck(c, 1);
  }
  // Sent after the check was applied, so handlers read the new state. A radio button that was
  // already on sends it as well.
  SendNotify(id, Notify::Clicked);
}

void Dialog::PaintArea(int32_t id, Surface& surface) {
  const ControlState* c = Find(id);
  if (c && c->desc.kind == ControlKind::PaintArea) OnPaintArea(id, surface);
}

void Dialog::InvalidateArea(int32_t id) {
  // An unknown id is ignored here and does not throw, so a late repaint request does no harm after
  // the controls were made anew.
  if (Find(id)) Changed(id, ControlAspect::Paint);
}

bool Dialog::UserAreaMouse(int32_t id, AreaMouse what, platform::Point at) {
  if (!CanAct(id) || Get(id).desc.kind != ControlKind::PaintArea) return false;
  OnAreaMouse(id, what, at);
  return true;
}

bool Dialog::UserDoubleClick(int32_t id) {
  if (!CanAct(id)) return false;
  SendNotify(id, Notify::DoubleClicked);
  return true;
}

// Replaces the whole text and does not insert at the caret. Refused for read-only controls and
// those without editable text.
bool Dialog::UserType(int32_t id, const std::string& text) {
  if (!CanAct(id)) return false;
  ControlState& c = Get(id);
  if (c.readOnly || (c.desc.kind != ControlKind::Edit && c.desc.kind != ControlKind::ComboEdit)) {
    return false;
  }
  if (c.desc.style & CS_NUMBER) {
    // Number fields refuse the whole text if one character is no digit, signs included; an empty
    // text passes.
    if (!std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      return false;
    }
  }
  MoveFocus(id);
  if (m_peer && m_focus == id) m_peer->FocusChanged(id);
  c.text = text;
  // The caret follows what was typed.
  c.selStart = c.selEnd = static_cast<int32_t>(text.size());
  Changed(id, ControlAspect::Text);
  SendNotify(id, Notify::TextChanged);
  return true;
}

bool Dialog::UserSelect(int32_t id, int32_t index) {
  if (!CanAct(id)) return false;
  ControlState& c = Get(id);
  if (!HasItems(c.desc.kind) || index < 0 || index >= static_cast<int32_t>(c.items.size())) {
    return false;
  }
  // Chosen with the pointer: the click's press and release follow the handling.
  const PlayedClick click;
  MoveFocus(id);
  if (m_peer && m_focus == id) m_peer->FocusChanged(id);
  // Selection and text are set before SelChanged, so a handler reads the new choice. Choosing the
  // item already selected notifies too.
  SetCurSel(id, index);
  SendNotify(id, Notify::SelChanged);
  click.Finish();
  return true;
}

bool Dialog::UserNavigate(int32_t id, const std::string& address) {
  if (!CanAct(id) || Get(id).desc.kind != ControlKind::WebView) return false;
  // Asked before the address is stored: a refusal leaves the old one in place.
  if (!OnBeforeNavigate(id, address)) return false;
  // The dialog may have ended or gone meanwhile; the widget follows the link itself.
  if (ControlState* c = Find(id)) c->text = address;
  return true;
}

bool Dialog::UserFocus(int32_t id) {
  if (!CanAct(id) || !TakesFocus(Get(id))) return false;
  MoveFocus(id);
  if (m_peer && m_focus == id) m_peer->FocusChanged(id);
  return true;
}

bool Dialog::UserSetPos(int32_t id, int32_t pos) {
  if (!CanAct(id)) return false;
  ControlKind kind = Get(id).desc.kind;
  if (kind != ControlKind::Spin && kind != ControlKind::Slider) return false;
  // SetPos may hold the value to the range, so handlers should read it with GetPos and not expect
  // the number passed in.
  SetPos(id, pos);
  SendNotify(id, Notify::PosChanged);
  return true;
}

bool Dialog::UserSetDateTime(int32_t id, const platform::LocalTime& value) {
  if (!CanAct(id)) return false;
  ControlKind kind = Get(id).desc.kind;
  if (kind != ControlKind::DatePicker && kind != ControlKind::TimePicker) return false;
  SetDateTime(id, value);
  SendNotify(id, Notify::DateTimeChanged);
  return true;
}

// Enter goes by order: a focused button that can be used, then a multi-line edit, which keeps the
// key, then the default button, and last IDOK.
bool Dialog::PressEnter() {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  const ControlState* focused = Find(m_focus);
  if (focused && IsButtonKind(focused->desc.kind) && focused->enabled && focused->visible) {
    return UserClick(m_focus);
  }
  if (focused && focused->desc.kind == ControlKind::Edit && (focused->desc.style & CS_MULTILINE)) {
    return false;  // Enter starts a new line there
  }
  if (m_defaultButton != -1 && Find(m_defaultButton)) {
    const ControlState& def = Get(m_defaultButton);
    // A default button that is disabled or hidden stops Enter here; IDOK is not tried in its
    // place.
    if (!def.enabled || !def.visible) return false;
    return UserClick(m_defaultButton);
  }
  // No control with this id is needed: without a handler the notification reaches OnOK.
  SendNotify(IDOK, Notify::Clicked);
  return true;
}

bool Dialog::PressEscape() {
  if (!m_open || m_ended || !m_windowEnabled) return false;
  const ControlState* cancel = Find(IDCANCEL);
  // A disabled Cancel button blocks Escape; a hidden or absent one does not.
  if (cancel && !cancel->enabled) return false;
  SendNotify(IDCANCEL, Notify::Clicked);
  return true;
}

void Dialog::CreateControls() {
  m_controls.clear();
  m_focus = -1;
  m_defaultButton = -1;
  m_caption = m_template.caption;
  int32_t group = -1;
  for (const ControlDesc& d : m_template.controls) {
    ControlState c;
    c.desc = d;
    c.text = d.text;
    c.enabled = !(d.style & CS_DISABLED);
    c.visible = !(d.style & CS_HIDDEN);
    c.readOnly = (d.style & CS_READONLY) != 0;
    c.password = (d.style & CS_PASSWORD) != 0;
    // Template places are dialog units; the state keeps client pixels.
    c.rect = DialogUnitsToPixels(d.rect);
    // Radio buttons form a group from one marked CS_GROUP to the next mark, whatever
    // controls lie between them in tab order.
    if (d.style & CS_GROUP) group = -1;
    if (d.kind == ControlKind::RadioButton) {
      // A group is named by the index of its first radio button. With a marked group box at 0 and
      // radio buttons at 1 and 2, both get group 1; the next mark starts a new one.
      if (group == -1) group = static_cast<int32_t>(m_controls.size());
      c.radioGroup = group;
    }
    // Lists start without text even if the template gives one, since their text comes from a
    // selected item; an editable combo box keeps it.
    if (HasItems(d.kind)) c.text = d.kind == ControlKind::ComboEdit ? d.text : std::string();
    // The first default button in the template wins.
    if (d.kind == ControlKind::DefPushButton && m_defaultButton == -1) m_defaultButton = d.id;
    if (d.kind == ControlKind::ListControl) {
      c.list = std::make_unique<ListControl>();
      c.list->SetMultipleSelection((d.style & CS_MULTISEL) != 0);
      c.list->SetEnabled(c.enabled);
    }
    if (d.kind == ControlKind::Tree) {
      c.tree = std::make_unique<TreeControl>();
      c.tree->SetEnabled(c.enabled);
    }
    m_controls.push_back(std::move(c));
  }
  // The template's size serves as client and window size alike, with the window at 0, 0 until it
  // is moved.
  platform::Size px = DialogUnitsToPixels(m_template.size);
  m_windowRect = {0, 0, px.cx, px.cy};
  m_clientSize = px;
  m_maximized = false;
  m_frameResizable = m_template.resizable;
  m_frameBoxes = m_template.minMaxBoxes;
}

void Dialog::InitDialog() {
  // The lists the dialog fills as it opens reach the window once each, however many items.
  struct HeldLists {
    Dialog& dlg;
    std::vector<int32_t> ids;
    // Ends the held updates if OnInitDialog throws; on the normal path the list of ids is emptied
    // first, so nothing is ended twice.
    ~HeldLists() {
      for (int32_t id : ids) dlg.EndItemsUpdate(id);
    }
  } held{*this, {}};
  for (const ControlState& c : m_controls) {
    if (HasItems(c.desc.kind) && c.desc.id != -1) held.ids.push_back(c.desc.id);
  }
  for (int32_t id : held.ids) BeginItemsUpdate(id);
  bool defaultFocus = OnInitDialog();
  for (int32_t id : held.ids) EndItemsUpdate(id);
  held.ids.clear();
  // OnInitDialog returns false when it has dealt with the focus itself; a focus it already set is
  // kept in either case.
  if (!defaultFocus || m_focus != -1) return;
  // The first control that takes the focus gets it, as the window system does.
  for (const ControlState& c : m_controls) {
    if (TakesFocus(c) && c.enabled && c.visible && c.desc.id != -1) {
      SetFocusItem(c.desc.id);
      break;
    }
  }
}

void Dialog::AttachPeer(std::unique_ptr<DialogPeer> peer) { m_peer = std::move(peer); }

// Hands the peer over to the caller; the dialog goes on without one and answers from its own
// state.
std::unique_ptr<DialogPeer> Dialog::DetachPeer() { return std::move(m_peer); }

void Dialog::SetOpen(bool open, bool modal, Window* parent) {
  // Runs once for each opening: after DestroyWindow m_open is already false and OnDestroy is not
  // called again. The hook comes before the fields change, so it still finds the dialog open with
  // its parent.
  if (!open && m_open) {
    OnDestroy();
    GetBackend().KillTimers(this);
    m_timers.clear();
  }
  m_open = open;
  m_modal = modal;
  m_parent = open ? parent : nullptr;
  if (open) {
    // Clears what an earlier run left behind, so the same object can be opened again.
    m_ended = false;
    m_visible = true;
    m_endCode = 0;
  }
}

// Stores what the widget already shows; telling the peer as well would set the text a second time.
void Dialog::SyncTextFromWidget(int32_t id, const std::string& text) { Get(id).text = text; }

void Dialog::SyncCheckFromWidget(int32_t id, int32_t state) {
  ControlState& c = Get(id);
  c.check = state;
  if (c.desc.kind == ControlKind::RadioButton && state != 0) {
    for (ControlState& other : m_controls) {
      if (&other != &c && other.desc.kind == ControlKind::RadioButton &&
          other.radioGroup == c.radioGroup) {
        other.check = 0;
      }
    }
  }
}

void Dialog::SyncSelFromWidget(int32_t id, int32_t index) {
  ControlState& c = Get(id);
  c.selection = index;
  // An index without an item keeps the text, so what was typed into an editable combo box survives
  // when nothing is selected.
  if ((c.desc.kind == ControlKind::ComboDropList || c.desc.kind == ControlKind::ComboEdit) &&
      index >= 0 && index < static_cast<int32_t>(c.items.size())) {
    c.text = c.items[index];
  }
}

void Dialog::SyncPosFromWidget(int32_t id, int32_t pos) { Get(id).pos = pos; }

void Dialog::SyncDateTimeFromWidget(int32_t id, const platform::LocalTime& value) {
  Get(id).dateTime = value;
}

// Sends KillFocus and SetFocus like any other move, but does not tell the peer, where the move
// came from.
void Dialog::SyncFocusFromWidget(int32_t id) { MoveFocus(id); }

// Stored as reported, without sorting or clamping; UserKey does both before it uses the values.
void Dialog::SyncEditSelFromWidget(int32_t id, int32_t start, int32_t end) {
  ControlState& c = Get(id);
  c.selStart = start;
  c.selEnd = end;
}

}  // namespace ui
