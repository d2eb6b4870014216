#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/dialog.h"

// What the window of a dialog hears of its lists: each change as that change, a fill made in
// an update (or while the dialog opens) as one new list.

namespace {

constexpr int32_t IDC_LIST = 100;    // list box, items in the order given
constexpr int32_t IDC_SORTED = 101;  // drop-down list kept sorted
constexpr int32_t IDC_EDIT = 102;    // combo to type in, kept sorted

ui::DialogTemplate ListsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = 9100;
  t.caption = "Lists";
  t.size = {200, 120};
  t.controls = {
      {ControlKind::ListBox, IDC_LIST, "", 0, 0, 0, 1, 1, {}},
      {ControlKind::ComboDropList, IDC_SORTED, "", ui::CS_SORT, 1, 0, 1, 1, {}},
      {ControlKind::ComboEdit, IDC_EDIT, "", ui::CS_SORT, 2, 0, 1, 1, {}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 0, 1, 1, {}},
  };
  return t;
}

// One notice the window got, as text: "Insert 100 2+1", "Delete 100 1", "Reset 101",
// "Selection 101", "Text 102".
using Notices = std::vector<std::string>;

class RecordingPeer : public ui::DialogPeer {
 public:
  explicit RecordingPeer(Notices& notices) : m_notices(notices) {}
  void ItemsChanged(int32_t id, const ui::ItemsChange& change) override {
    switch (change.kind) {
      case ui::ItemsChange::Kind::Reset:
        m_notices.push_back("Reset " + std::to_string(id));
        break;
      case ui::ItemsChange::Kind::Insert:
        m_notices.push_back("Insert " + std::to_string(id) + " " + std::to_string(change.index) +
                            "+" + std::to_string(change.count));
        break;
      case ui::ItemsChange::Kind::Delete:
        m_notices.push_back("Delete " + std::to_string(id) + " " + std::to_string(change.index));
        break;
    }
  }
  void ControlChanged(int32_t id, ui::ControlAspect what) override {
    if (what == ui::ControlAspect::Selection) m_notices.push_back("Selection " + std::to_string(id));
    if (what == ui::ControlAspect::Text) m_notices.push_back("Text " + std::to_string(id));
    if (what == ui::ControlAspect::Items) m_notices.push_back("Items " + std::to_string(id));
  }
  void CaptionChanged() override {}
  void FocusChanged(int32_t) override {}
  void DefaultButtonChanged(int32_t) override {}
  void Ended(int32_t) override {}
  platform::Rect GetWindowRect() const override { return {}; }
  void MoveWindow(const platform::Rect&) override {}
  void EnableWindow(bool) override {}

 private:
  Notices& m_notices;
};

std::vector<std::string> ItemsOf(const ui::Dialog& dlg, int32_t id) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < dlg.GetCount(id); ++i) items.push_back(dlg.GetString(id, i));
  return items;
}

std::string ClubName(int i) {
  // Numbers written so that the sorted order differs from the order of the fill.
  const int n = (i * 7919) % 2000;
  return "Club " + std::to_string(1000 + n);
}

class DialogItems : public ::testing::Test {
 protected:
  DialogItems() : dlg(ListsTemplate()) { dlg.AttachPeer(std::make_unique<RecordingPeer>(notices)); }
  ~DialogItems() override { dlg.DetachPeer(); }

  Notices notices;
  ui::Dialog dlg;
};

}  // namespace

// Appending, inserting, deleting and emptying reach the window as that change, the items,
// selection and text being the state's after it; a sorted list tells where the item went.
TEST_F(DialogItems, EachChangeReachesTheWindowAsThatChange) {
  EXPECT_EQ(dlg.AddString(IDC_LIST, "Brest"), 0);
  EXPECT_EQ(dlg.AddString(IDC_LIST, "Quimper"), 1);
  EXPECT_EQ(dlg.AddString(IDC_LIST, "Vannes"), 2);
  ASSERT_TRUE(dlg.SetCurSel(IDC_LIST, 1));
  EXPECT_EQ(dlg.InsertString(IDC_LIST, 1, "Lorient"), 1);
  EXPECT_EQ(dlg.GetCurSel(IDC_LIST), 2) << "the selection stays on Quimper";
  EXPECT_TRUE(dlg.DeleteString(IDC_LIST, 0));
  EXPECT_EQ(dlg.GetCurSel(IDC_LIST), 1);
  EXPECT_EQ(ItemsOf(dlg, IDC_LIST), (std::vector<std::string>{"Lorient", "Quimper", "Vannes"}));
  EXPECT_TRUE(dlg.DeleteString(IDC_LIST, 1));
  EXPECT_EQ(dlg.GetCurSel(IDC_LIST), -1) << "the selected item went";
  EXPECT_FALSE(dlg.DeleteString(IDC_LIST, 5));
  dlg.ResetContent(IDC_LIST);
  EXPECT_EQ(notices, (Notices{"Insert 100 0+1", "Insert 100 1+1", "Insert 100 2+1",
                              "Selection 100", "Insert 100 1+1", "Delete 100 0", "Delete 100 1",
                              "Reset 100"}));

  // Sorted: each item goes to its place, and the window is told that place.
  notices.clear();
  for (const char* club : {"Morlaix", "Brest", "Rennes", "Auray"}) dlg.AddString(IDC_SORTED, club);
  EXPECT_EQ(ItemsOf(dlg, IDC_SORTED),
            (std::vector<std::string>{"Auray", "Brest", "Morlaix", "Rennes"}));
  EXPECT_EQ(notices, (Notices{"Insert 101 0+1", "Insert 101 0+1", "Insert 101 2+1",
                              "Insert 101 0+1"}));

  // A combo to type in keeps the typed text whatever comes into its list.
  notices.clear();
  dlg.SetItemText(IDC_EDIT, "Plou");
  dlg.AddString(IDC_EDIT, "Ploemeur");
  dlg.AddString(IDC_EDIT, "Erquy");
  EXPECT_EQ(dlg.GetItemText(IDC_EDIT), "Plou");
  EXPECT_EQ(notices, (Notices{"Text 102", "Insert 102 0+1", "Insert 102 0+1"}));
}

// A fill of thousands of items in an update reaches the window once, as a new list, when the
// last of the nested updates ends; items, their data, the sort and the selection are those of
// the fill. An update in which nothing changed tells the window nothing.
TEST_F(DialogItems, AnUpdateReachesTheWindowOnceWithTheWholeList) {
  {
    const ui::ItemsUpdate outer(dlg, IDC_SORTED);
    dlg.ResetContent(IDC_SORTED);
    {
      const ui::ItemsUpdate inner(dlg, IDC_SORTED);
      for (int i = 0; i < 2000; ++i) {
        const int32_t at = dlg.AddString(IDC_SORTED, ClubName(i));
        ASSERT_TRUE(dlg.SetItemData(IDC_SORTED, at, i + 1));
      }
    }
    EXPECT_TRUE(notices.empty()) << "the outer update still holds the list";
    dlg.SetItemText(IDC_SORTED, ClubName(5));
    dlg.AddString(IDC_LIST, "not held");
  }
  EXPECT_EQ(notices, (Notices{"Insert 100 0+1", "Reset 101"}));
  ASSERT_EQ(dlg.GetCount(IDC_SORTED), 2000);
  for (int32_t i = 1; i < 2000; ++i)
    ASSERT_LT(dlg.GetString(IDC_SORTED, i - 1), dlg.GetString(IDC_SORTED, i)) << i;
  const int32_t selected = dlg.GetCurSel(IDC_SORTED);
  ASSERT_GE(selected, 0);
  EXPECT_EQ(dlg.GetString(IDC_SORTED, selected), ClubName(5));
  EXPECT_EQ(dlg.GetItemData(IDC_SORTED, selected), 6) << "each item keeps its own data";

  notices.clear();
  { const ui::ItemsUpdate idle(dlg, IDC_SORTED); }
  EXPECT_TRUE(notices.empty());
  dlg.AddString(IDC_SORTED, "Club 0999");
  EXPECT_EQ(notices, (Notices{"Insert 101 0+1"})) << "after the update, changes go one by one";
}

namespace {

// Fills its lists as it opens, the way the runner dialog fills its clubs; throws on request.
class FillingDialog : public ui::Dialog {
 public:
  FillingDialog() : ui::Dialog(ListsTemplate()) {}
  bool fail = false;

 protected:
  bool OnInitDialog() override {
    for (int i = 0; i < 600; ++i) {
      AddString(IDC_SORTED, ClubName(i));
      AddString(IDC_LIST, ClubName(i));
    }
    SetCurSel(IDC_SORTED, 3);
    SetItemText(IDC_EDIT, "Vannes");
    if (fail) throw std::runtime_error("no competition");
    return true;
  }
};

}  // namespace

// The lists a dialog fills as it opens reach the window once each; afterwards, and after an
// opening that failed, each change goes on its own.
TEST(DialogItemsOpening, ListsFilledAsTheDialogOpensReachTheWindowOnce) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the opening failed" : "the opening went well");
    Notices notices;
    FillingDialog dlg;
    dlg.fail = fail;
    dlg.AttachPeer(std::make_unique<RecordingPeer>(notices));
    if (fail) {
      EXPECT_THROW(dlg.InitDialog(), std::runtime_error);
    } else {
      dlg.InitDialog();
    }
    EXPECT_EQ(notices, (Notices{"Text 102", "Reset 100", "Reset 101"}));
    EXPECT_EQ(dlg.GetCount(IDC_LIST), 600);
    EXPECT_EQ(dlg.GetCurSel(IDC_SORTED), 3);
    notices.clear();
    dlg.AddString(IDC_LIST, "Vannes");
    EXPECT_EQ(notices, (Notices{"Insert 100 600+1"}));
    dlg.DetachPeer();
  }
}
