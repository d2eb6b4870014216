// A resizable dialog and a cell editor on real windows: rectangles and texts read back from
// the widgets, pictures written next to the test.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <filesystem>
#include <array>
#include <cstdlib>
#include <map>
#include <thread>

#include "controls/list_ctrl_editors.h"
#include "controls/resize_dialog.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t IDC_LIST = 300;
constexpr int32_t IDC_NOTE = 301;
constexpr int32_t IDC_OK_BUTTON = 302;
constexpr int32_t IDC_HALF = 303;

// A list of runners with an editable name column, a note stretched across the dialog and two
// buttons anchored to the corners and the middle.
class DemoResizeDialog : public CResizeDialog, private ui::ListRowSource {
 public:
  // Template is static, so it can be called here before any part of the object exists.
  DemoResizeDialog() : CResizeDialog(Template()) {}

  std::vector<std::string> names{"Anna", "Boris", "Chloé"};
  CListCtrlEdit edit;
  std::vector<std::pair<int32_t, int32_t>> edited;
  // The text being edited. The editor keeps a pointer to it from BeginEdit until the edit ends, so
  // it is a member and not a local variable.
  std::string target;
  int32_t editedRow = -1;

  // Edits a copy: names changes only when the editor reports the end of the edit. The row must be
  // a valid index into names.
  void EditName(int32_t row) {
    target = names[static_cast<size_t>(row)];
    editedRow = row;
    edit.BeginEdit(&target, row, 1, GetList(IDC_LIST).GetCellRect(row, 1));
  }

 protected:
  bool OnInitDialog() override {
    // The base class goes first, before the list is looked up and filled.
    CResizeDialog::OnInitDialog();
    ui::ListControl& list = GetList(IDC_LIST);
    list.InsertColumn(0, {"Bib", 60, ui::ListAlign::Right, 0});
    list.InsertColumn(1, {"Name", 160, ui::ListAlign::Left, 1});
    list.SetRowSource(this);
    // The list holds no texts of its own here: it is told how many rows there are and asks
    // GetCellText for them, so the count must match names.
    list.SetItemCount(static_cast<int32_t>(names.size()));
    // Called with the new text already in target. It is copied to the row, and the redraw makes
    // the list ask for the cell again.
    edit.Create(list, CListCtrlEdit::kDefaultId, [this](int32_t, int32_t item, int32_t sub) {
      edited.emplace_back(item, sub);
      names[static_cast<size_t>(item)] = target;
      GetList(IDC_LIST).RedrawRows(item, item);
    });
    return true;
  }
  // Gives each control its anchors as percentages of the dialog's growth. left and top say how far
  // those edges move, right and bottom how far the opposite edges stay behind. With 100 pixels
  // more width, {50, 100, 50, 0} moves the left edge by 50 and the right edge by 100 - 50 = 50, so
  // the button shifts and keeps its width; the list's zeros hold its left edge and let the right
  // one move by the full 100.
  bool GetChildAnchoring(int32_t id, const platform::Rect&, float& left, float& top,
                         float& right, float& bottom) override {
    static const std::map<int32_t, std::array<float, 4>> anchors = {
        {IDC_LIST, {0, 0, 0, 0}},
        {IDC_NOTE, {0, 100, 0, 0}},
        {IDC_OK_BUTTON, {100, 100, 0, 0}},
        {IDC_HALF, {50, 100, 50, 0}},
        {-1, {0, 100, 100, 0}}};
    // Controls without an id share the entry -1; this dialog has one such label.
    auto it = anchors.find(id);
    if (it == anchors.end()) return false;
    left = it->second[0];
    top = it->second[1];
    right = it->second[2];
    bottom = it->second[3];
    return true;
  }

 private:
  // Column 0 is the row number counted from 1, any other column the name. row must lie within
  // names.
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    if (subItem == 0) return std::to_string(row + 1);
    return names[static_cast<size_t>(row)];
  }

  static ui::DialogTemplate Template() {
    using K = ui::ControlKind;
    ui::DialogTemplate t;
    t.id = 9200;
    t.caption = "Coureurs";
    t.size = {220, 140};
    t.resizable = true;
    // The numbers after the style are row, column, columns spanned and rows spanned: the list and
    // the note fill the three columns, the last row holds one control in each. The order counts
    // too, as the label has no id and a test finds it by its index, 2.
    t.controls = {
        {K::ListControl, IDC_LIST, "", ui::CS_EXPAND, 0, 0, 3, 1, {}},
        {K::Edit, IDC_NOTE, "Note", 0, 1, 0, 3, 1, {}},
        {K::Static, -1, "Inscrits", 0, 2, 0, 1, 1, {}},
        {K::PushButton, IDC_HALF, "Milieu", 0, 2, 1, 1, 1, {}},
        {K::PushButton, IDC_OK_BUTTON, "Fermer", 0, 2, 2, 1, 1, {}},
    };
    return t;
  }
};

// Lets the window system move and paint what changed before a picture is taken.
void Settle() {
  // 20 rounds of 20 ms, at least 400 ms in all. Messages are processed between the pauses, since
  // sleeping alone would paint nothing.
  for (int i = 0; i < 20; ++i) {
    ui::PumpMessages();
    std::this_thread::sleep_for(20ms);
  }
}

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

TEST(WxResizeDialog, ControlsPlacedByTheirAnchorsWhenEnlarged) {
  DemoResizeDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  const platform::Size initial = dlg.GetInitialClientSize();
  // The expected shifts are counted from the designed size, so the dialog must open at exactly
  // that size.
  ASSERT_EQ(dlg.GetClientSize(), initial);
  std::map<int32_t, platform::Rect> before;
  for (int32_t id : {IDC_LIST, IDC_NOTE, IDC_OK_BUTTON, IDC_HALF}) {
    before[id] = dlg.GetControlRect(id);
    ASSERT_FALSE(before[id].IsEmpty()) << id;
  }
  // Makes sure index 2 is still the label without an id before its rectangle is read by index.
  ASSERT_EQ(dlg.GetControls()[2].desc.id, -1);
  const platform::Rect labelBefore = dlg.GetControlRectAt(2);
  ASSERT_FALSE(labelBefore.IsEmpty());
  platform::Rect window = dlg.GetWindowRect();
  // The window's outer size is changed; its frame stays the same, so the client area grows by the
  // same 100 and 60.
  window.right += 100;
  window.bottom += 60;
  dlg.MoveWindow(window);
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return dlg.GetClientSize() == platform::Size{initial.cx + 100, initial.cy + 60}; },
      5s));
  ui::PumpMessages();
  struct Case {
    int32_t id;
    int32_t dx, dy, dw, dh;
  };
  // The shifts follow from the anchors: the middle button moves by 50% of 100 and 100% of 60, the
  // note takes the whole 100 as width.
  const Case cases[] = {{IDC_LIST, 0, 0, 100, 60},
                        {IDC_NOTE, 0, 60, 100, 0},
                        {IDC_OK_BUTTON, 100, 60, 0, 0},
                        {IDC_HALF, 50, 60, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const platform::Rect& b = before[c.id];
    const platform::Rect r = dlg.GetControlRect(c.id);  // from the widget
    EXPECT_EQ(r.left - b.left, c.dx);
    EXPECT_EQ(r.top - b.top, c.dy);
    EXPECT_EQ(r.Width() - b.Width(), c.dw);
    EXPECT_EQ(r.Height() - b.Height(), c.dh);
  }
  // The label without an id keeps to the lower left corner with its size.
  const platform::Rect label = dlg.GetControlRectAt(2);
  EXPECT_EQ(label.left, labelBefore.left);
  EXPECT_EQ(label.top, labelBefore.top + 60);
  EXPECT_EQ(label.Width(), labelBefore.Width());
  EXPECT_EQ(label.Height(), labelBefore.Height());
  Settle();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(dlg, PicturePath("wx_resize_dialog_enlarged.png")));
  // The designed size is the least the window takes.
  EXPECT_EQ(dlg.QueryMinMaxInfo().minTrack, dlg.GetMinimumSize());
  dlg.DestroyWindow();
}

TEST(WxResizeDialog, CellEditedInPlaceShowsTheNewText) {
  DemoResizeDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  // Late focus events of the opening window must not end the edit at once.
  Settle();
  dlg.EditName(1);
  ui::PumpMessages();
  // The cast gives null both when no such window exists and when it is not a text control, so one
  // check covers the two.
  auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("cell-editor-39001"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->IsShown());
  EXPECT_EQ(text->GetValue(), "Boris");
  // Over the name cell, shifted as the editor wants it.
  const platform::Rect cell = dlg.GetList(IDC_LIST).GetCellRect(1, 1);
  EXPECT_EQ(text->GetPosition(), wxPoint(cell.left + 4, cell.top + 2));
  Settle();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(dlg, PicturePath("wx_cell_editor_open.png")));
  // Typed into, then Enter as the keyboard sends it.
  text->SelectAll();
  // Replaces the selected text, so nothing of "Boris" is left.
  text->WriteText("Bernard");
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  enter.SetEventObject(text);
  // Handed to the editor's own handler, so the result does not depend on which window has the
  // keyboard focus.
  text->GetEventHandler()->ProcessEvent(enter);
  ui::PumpMessages();
  // The test counts on the editor being hidden rather than destroyed, as it still uses the pointer
  // here.
  EXPECT_FALSE(text->IsShown());
  ASSERT_EQ(dlg.edited.size(), 1u);
  EXPECT_EQ(dlg.edited[0], std::make_pair(1, 1));
  // The list gets this text from names through GetCellText, so it also proves that the callback
  // copied target.
  EXPECT_EQ(dlg.GetList(IDC_LIST).GetCellText(1, 1), "Bernard");
  Settle();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(dlg, PicturePath("wx_cell_editor_done.png")));
  dlg.DestroyWindow();
}

}  // namespace

namespace {

// Pixels of a rectangle of a picture that stand out from a colour.
int CountOtherThan(const wxImage& image, const wxRect& r, const wxColour& colour) {
  int count = 0;
  // GetBottom and GetRight are the last row and column inside a wxRect, hence the + 1: for y 100
  // and height 16, GetBottom is 115 and row 115 is still counted.
  for (int y = r.y; y < r.GetBottom() + 1 && y < image.GetHeight(); ++y) {
    for (int x = r.x; x < r.GetRight() + 1 && x < image.GetWidth(); ++x) {
      const int d = std::abs(image.GetRed(x, y) - colour.Red()) +
                    std::abs(image.GetGreen(x, y) - colour.Green()) +
                    std::abs(image.GetBlue(x, y) - colour.Blue());
      // The sum over the three channels has to pass 30, so 10 in each is not enough and 11 in each
      // is.
      if (d > 30) ++count;
    }
  }
  return count;
}

TEST(WxResizeDialog, SizeGripInTheCornerDrawnAndDraggedToSizeTheDialog) {
  DemoResizeDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  wxWindow* window = ui::wx::WxWindowOf(&dlg);
  wxWindow* grip = wxWindow::FindWindowByName("size-grip", window);
  ASSERT_NE(grip, nullptr);
  EXPECT_TRUE(grip->IsShown());
  const platform::Size client = dlg.GetClientSize();
  EXPECT_EQ(grip->GetRect(), wxRect(client.cx - 16, client.cy - 16, 16, 16));
  Settle();
  const std::string path = PicturePath("wx_resize_dialog_grip.png");
  ASSERT_TRUE(ui::wx::SaveWindowPicture(dlg, path));
  wxImage image;
  ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  // More than 16 of the grip's 256 pixels must differ from the dialog's background.
  EXPECT_GT(CountOtherThan(image, grip->GetRect(), window->GetBackgroundColour()), 16)
      << "the ridges are drawn";

  // Pressed, moved 60 right and 40 down, released.
  auto send = [&](wxEventType type, wxPoint screen) {
    wxMouseEvent e(type);
    // Worked out anew for each event, because the grip moves with the corner while it is dragged.
    const wxPoint at = grip->ScreenToClient(screen);
    e.m_x = at.x;
    e.m_y = at.y;
    e.SetEventObject(grip);
    grip->GetEventHandler()->ProcessEvent(e);
  };
  // The middle of the 16 x 16 grip, kept in screen coordinates so that the later points do not
  // depend on where the grip has gone.
  const wxPoint start = grip->ClientToScreen(wxPoint(8, 8));
  send(wxEVT_LEFT_DOWN, start);
  send(wxEVT_MOTION, start + wxPoint(60, 40));
  send(wxEVT_LEFT_UP, start + wxPoint(60, 40));
  // The drag has to reach the client size in full: 60 wider and 40 higher, as far as the pointer
  // moved.
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return dlg.GetClientSize() == platform::Size{client.cx + 60, client.cy + 40}; }, 5s));
  ui::PumpMessages();
  EXPECT_EQ(grip->GetRect(), wxRect(client.cx + 60 - 16, client.cy + 40 - 16, 16, 16))
      << "the grip stays in the corner";
  dlg.DestroyWindow();
}

}  // namespace
