// A resizable dialog and a cell editor on real windows: rectangles and texts read back from
// the widgets, pictures written next to the test.
#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/wx.h>

#include <filesystem>
#include <array>
#include <map>
#include <thread>

#include "controls/list_ctrl_editors.h"
#include "controls/resize_dialog.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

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
  DemoResizeDialog() : CResizeDialog(Template()) {}

  std::vector<std::string> names{"Anna", "Boris", "Chloé"};
  CListCtrlEdit edit;
  std::vector<std::pair<int32_t, int32_t>> edited;
  std::string target;
  int32_t editedRow = -1;

  void EditName(int32_t row) {
    target = names[static_cast<size_t>(row)];
    editedRow = row;
    edit.BeginEdit(&target, row, 1, GetList(IDC_LIST).GetCellRect(row, 1));
  }

 protected:
  bool OnInitDialog() override {
    CResizeDialog::OnInitDialog();
    ui::ListControl& list = GetList(IDC_LIST);
    list.InsertColumn(0, {"Bib", 60, ui::ListAlign::Right, 0});
    list.InsertColumn(1, {"Name", 160, ui::ListAlign::Left, 1});
    list.SetRowSource(this);
    list.SetItemCount(static_cast<int32_t>(names.size()));
    edit.Create(list, CListCtrlEdit::kDefaultId, [this](int32_t, int32_t item, int32_t sub) {
      edited.emplace_back(item, sub);
      names[static_cast<size_t>(item)] = target;
      GetList(IDC_LIST).RedrawRows(item, item);
    });
    return true;
  }
  bool GetChildAnchoring(int32_t id, const platform::Rect&, float& left, float& top,
                         float& right, float& bottom) override {
    static const std::map<int32_t, std::array<float, 4>> anchors = {
        {IDC_LIST, {0, 0, 0, 0}},
        {IDC_NOTE, {0, 100, 0, 0}},
        {IDC_OK_BUTTON, {100, 100, 0, 0}},
        {IDC_HALF, {50, 100, 50, 0}}};
    auto it = anchors.find(id);
    if (it == anchors.end()) return false;
    left = it->second[0];
    top = it->second[1];
    right = it->second[2];
    bottom = it->second[3];
    return true;
  }

 private:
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
    t.controls = {
        {K::ListControl, IDC_LIST, "", ui::CS_EXPAND, 0, 0, 3, 1, {}},
        {K::Edit, IDC_NOTE, "Note", 0, 1, 0, 3, 1, {}},
        {K::PushButton, IDC_HALF, "Milieu", 0, 2, 1, 1, 1, {}},
        {K::PushButton, IDC_OK_BUTTON, "Fermer", 0, 2, 2, 1, 1, {}},
    };
    return t;
  }
};

// Lets the window system move and paint what changed before a picture is taken.
void Settle() {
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
  ASSERT_EQ(dlg.GetClientSize(), initial);
  std::map<int32_t, platform::Rect> before;
  for (int32_t id : {IDC_LIST, IDC_NOTE, IDC_OK_BUTTON, IDC_HALF}) {
    before[id] = dlg.GetControlRect(id);
    ASSERT_FALSE(before[id].IsEmpty()) << id;
  }
  platform::Rect window = dlg.GetWindowRect();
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
  text->WriteText("Bernard");
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  enter.SetEventObject(text);
  text->GetEventHandler()->ProcessEvent(enter);
  ui::PumpMessages();
  EXPECT_FALSE(text->IsShown());
  ASSERT_EQ(dlg.edited.size(), 1u);
  EXPECT_EQ(dlg.edited[0], std::make_pair(1, 1));
  EXPECT_EQ(dlg.GetList(IDC_LIST).GetCellText(1, 1), "Bernard");
  Settle();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(dlg, PicturePath("wx_cell_editor_done.png")));
  dlg.DestroyWindow();
}

}  // namespace
