#include <gtest/gtest.h>
#include <wx/odcombo.h>
#include <wx/uiaction.h>
#include <wx/vlbox.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

// The lists of a dialog on a real display: what the toolkit's own widget holds after a fill of
// thousands of items, an append, an insert and a delete in the middle, in a plain and a sorted
// drop-down list, a combo to type in and a list box. (The display is started by the
// environment of wx_backend_test.cpp.)

namespace {

using namespace std::chrono_literals;

constexpr int32_t IDC_CHOICE = 200;  // drop-down list, items in the order given
constexpr int32_t IDC_SORTED = 201;  // drop-down list kept sorted
constexpr int32_t IDC_COMBO = 202;   // combo to type in, kept sorted
constexpr int32_t IDC_LIST = 203;    // list box
constexpr int32_t kFill = 2000;

ui::DialogTemplate ListsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = 9101;
  t.caption = "Clubs";
  t.size = {240, 160};
  t.controls = {
      {ControlKind::ComboDropList, IDC_CHOICE, "", 0, 0, 0, 1, 1, {}},
      {ControlKind::ComboDropList, IDC_SORTED, "", ui::CS_SORT, 1, 0, 1, 1, {}},
      {ControlKind::ComboEdit, IDC_COMBO, "", ui::CS_SORT, 2, 0, 1, 1, {}},
      {ControlKind::ListBox, IDC_LIST, "", 0, 3, 0, 1, 1, {}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 0, 1, 1, {}},
  };
  return t;
}

std::string ClubName(int i) {
  // A permutation of the numbers: the sorted order is not the order of the fill.
  return "Club " + std::to_string(1000 + (i * 7919) % kFill);
}

std::vector<std::string> ModelItems(const ui::Dialog& dlg, int32_t id) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < dlg.GetCount(id); ++i) items.push_back(dlg.GetString(id, i));
  return items;
}

wxWindow* WidgetOf(const ui::Dialog& dlg, int32_t id) {
  wxWindow* window = ui::wx::WxWindowOf(&dlg);
  return window != nullptr ? window->FindWindow(id) : nullptr;
}

std::vector<std::string> WidgetItems(const ui::Dialog& dlg, int32_t id) {
  std::vector<std::string> items;
  if (auto* container = dynamic_cast<wxItemContainer*>(WidgetOf(dlg, id))) {
    for (unsigned int i = 0; i < container->GetCount(); ++i)
      items.push_back(ui::wx::FromWx(container->GetString(i)));
  }
  return items;
}

int WidgetSelection(const ui::Dialog& dlg, int32_t id) {
  auto* container = dynamic_cast<wxItemContainer*>(WidgetOf(dlg, id));
  return container != nullptr ? container->GetSelection() : -2;
}

// The widget holds the state's items in the state's order, and shows its selection.
void ExpectWidgetAsState(const ui::Dialog& dlg, int32_t id, const char* step) {
  SCOPED_TRACE(step);
  const std::vector<std::string> model = ModelItems(dlg, id);
  const std::vector<std::string> widget = WidgetItems(dlg, id);
  ASSERT_EQ(widget.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(widget[i], model[i]) << "item " << i;
  EXPECT_EQ(WidgetSelection(dlg, id), dlg.GetCurSel(id));
}

class WxDialogItems : public ::testing::Test {
 protected:
  WxDialogItems() : dlg(ListsTemplate()) {}
  void SetUp() override {
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  }
  ~WxDialogItems() override { dlg.DestroyWindow(); }

  ui::Dialog dlg;
};

}  // namespace

// Each kind of list, filled with 2,000 clubs in one update and then changed item by item: the
// toolkit's widget holds every item in the dialog's order after each step, with the selection
// on the same club.
TEST_F(WxDialogItems, WidgetHoldsEveryItemInOrderAfterFillAppendInsertDelete) {
  struct Case {
    int32_t id;
    const char* why;
  };
  const Case kCases[] = {{IDC_CHOICE, "drop-down list"},
                         {IDC_SORTED, "sorted drop-down list"},
                         {IDC_COMBO, "sorted combo to type in"},
                         {IDC_LIST, "list box"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    {
      const ui::ItemsUpdate update(dlg, c.id);
      for (int i = 0; i < kFill; ++i) {
        const int32_t at = dlg.AddString(c.id, ClubName(i));
        ASSERT_TRUE(dlg.SetItemData(c.id, at, i + 1));
      }
      ASSERT_TRUE(dlg.SetCurSel(c.id, 1200));
    }
    ExpectWidgetAsState(dlg, c.id, "the fill");
    const std::string selected = dlg.GetString(c.id, 1200);
    const intptr_t selectedData = dlg.GetItemData(c.id, 1200);

    // One club more at the end (or at its sorted place).
    const int32_t appended = dlg.AddString(c.id, "Club 2500");
    EXPECT_EQ(WidgetItems(dlg, c.id).at(static_cast<size_t>(appended)), "Club 2500");
    ExpectWidgetAsState(dlg, c.id, "the append");
    // One in the middle, before the selection (at its sorted place in the sorted lists), and
    // one taken out of the middle.
    EXPECT_EQ(dlg.InsertString(c.id, 1000, "Club 1999b"), 1000);
    ExpectWidgetAsState(dlg, c.id, "the insert");
    EXPECT_TRUE(dlg.DeleteString(c.id, 700));
    ExpectWidgetAsState(dlg, c.id, "the delete");
    ASSERT_GE(dlg.GetCurSel(c.id), 0);
    EXPECT_EQ(dlg.GetString(c.id, dlg.GetCurSel(c.id)), selected) << "the selection follows";
    EXPECT_EQ(dlg.GetItemData(c.id, dlg.GetCurSel(c.id)), selectedData) << "and keeps its data";
    // The selected club taken out: nothing is selected, in the widget too.
    EXPECT_TRUE(dlg.DeleteString(c.id, dlg.GetCurSel(c.id)));
    ExpectWidgetAsState(dlg, c.id, "the selected item deleted");
    EXPECT_EQ(dlg.GetCurSel(c.id), -1);

    dlg.ResetContent(c.id);
    EXPECT_TRUE(WidgetItems(dlg, c.id).empty());
  }
}

// A sorted list takes an item at its sorted place in the widget too; a combo to type in keeps
// what was typed while its items change; a drop-down list grows to its longest item.
TEST_F(WxDialogItems, SortedPlaceTypedTextAndWidthFollowTheItems) {
  for (const char* club : {"Morlaix", "Brest", "Rennes", "Auray", "Lannion"}) {
    dlg.AddString(IDC_SORTED, club);
    dlg.AddString(IDC_COMBO, club);
  }
  const std::vector<std::string> sorted = {"Auray", "Brest", "Lannion", "Morlaix", "Rennes"};
  EXPECT_EQ(WidgetItems(dlg, IDC_SORTED), sorted);
  EXPECT_EQ(WidgetItems(dlg, IDC_COMBO), sorted);

  auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(WidgetOf(dlg, IDC_COMBO));
  ASSERT_NE(combo, nullptr);
  dlg.SetItemText(IDC_COMBO, "Plou");
  dlg.AddString(IDC_COMBO, "Ploemeur");
  dlg.InsertString(IDC_COMBO, 0, "Erquy");
  dlg.DeleteString(IDC_COMBO, 2);
  EXPECT_EQ(ui::wx::FromWx(combo->GetValue()), "Plou");
  EXPECT_EQ(dlg.GetItemText(IDC_COMBO), "Plou");
  ASSERT_TRUE(dlg.SetCurSel(IDC_COMBO, 1));
  dlg.AddString(IDC_COMBO, "Ajaccio");
  EXPECT_EQ(ui::wx::FromWx(combo->GetValue()), dlg.GetItemText(IDC_COMBO));
  ExpectWidgetAsState(dlg, IDC_COMBO, "a chosen item moved down by one before it");

  auto* choice = dynamic_cast<wxOwnerDrawnComboBox*>(WidgetOf(dlg, IDC_CHOICE));
  ASSERT_NE(choice, nullptr);
  const std::string longest = "Association Sportive des Cheminots de Saint-Pierre-des-Corps";
  dlg.AddString(IDC_CHOICE, "Brest");
  dlg.AddString(IDC_CHOICE, longest);
  EXPECT_GT(choice->GetMinSize().x, choice->GetTextExtent(ui::wx::ToWx(longest)).x);
}

// The user opens a drop-down list of 2,000 clubs and picks one with the keyboard: the dialog
// hears the club the user sees.
TEST_F(WxDialogItems, UserPicksFromALongDropDownList) {
  {
    const ui::ItemsUpdate update(dlg, IDC_SORTED);
    for (int i = 0; i < kFill; ++i) dlg.AddString(IDC_SORTED, ClubName(i));
  }
  ASSERT_TRUE(dlg.SetCurSel(IDC_SORTED, 10));
  bool chosen = false;
  dlg.On(IDC_SORTED, ui::Notify::SelChanged, [&] { chosen = true; });
  ASSERT_TRUE(dlg.UserFocus(IDC_SORTED));
  ui::PumpMessages();
  wxUIActionSimulator user;
  ASSERT_TRUE(user.Char(WXK_DOWN));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return chosen; }, 5s)) << "Down picks the next club";
  EXPECT_EQ(dlg.GetCurSel(IDC_SORTED), 11);
  EXPECT_EQ(dlg.GetItemText(IDC_SORTED), dlg.GetString(IDC_SORTED, 11));
  EXPECT_EQ(WidgetSelection(dlg, IDC_SORTED), 11);
}

// The user opens a drop-down list of 2,000 clubs with the pointer and clicks a club in it: the
// list opens at once on the club chosen, the dialog hears the club clicked, and the list shows
// it, closed again.
TEST_F(WxDialogItems, UserClicksAClubInALongDropDownList) {
  {
    const ui::ItemsUpdate update(dlg, IDC_CHOICE);
    for (int i = 0; i < kFill; ++i) dlg.AddString(IDC_CHOICE, ClubName(i));
    ASSERT_TRUE(dlg.SetCurSel(IDC_CHOICE, 1500));
  }
  auto* drop = dynamic_cast<wxOwnerDrawnComboBox*>(WidgetOf(dlg, IDC_CHOICE));
  ASSERT_NE(drop, nullptr);
  int32_t heard = -1;
  dlg.On(IDC_CHOICE, ui::Notify::SelChanged, [&] { heard = dlg.GetCurSel(IDC_CHOICE); });
  ui::PumpMessages();

  wxUIActionSimulator user;
  const wxRect box = drop->GetScreenRect();
  // A click on the arrow; as a person clicks, not at once after the list closed (the toolkit
  // takes such a click for the one that closed it).
  const auto openList = [&] {
    const auto settled = std::chrono::steady_clock::now() + 400ms;
    ui::wx::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > settled; }, 1s);
    return user.MouseMove(box.GetRight() - 6, box.y + box.height / 2) && user.MouseClick() &&
           ui::wx::ProcessEventsUntil([&] { return drop->IsPopupShown(); }, 5s);
  };
  ASSERT_TRUE(openList()) << "the click opens the list";
  auto* rows = dynamic_cast<wxVListBox*>(drop->GetPopupControl()->GetControl());
  ASSERT_NE(rows, nullptr);
  ui::PumpMessages();
  EXPECT_TRUE(rows->IsRowVisible(1500)) << "the list opens on the club chosen";
  EXPECT_LT(rows->GetScreenRect().height, 1000) << "the list fits the screen";

  // A club two rows further down, where the user sees it.
  const size_t club = rows->GetVisibleRowsBegin() + 2;
  ASSERT_TRUE(rows->IsRowVisible(club));
  const wxRect row = rows->GetItemRect(club);
  const wxPoint at = rows->ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2));
  ASSERT_TRUE(user.MouseMove(at));
  ASSERT_TRUE(user.MouseClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return heard >= 0; }, 5s))
      << "the dialog hears the click";
  EXPECT_EQ(heard, static_cast<int32_t>(club));
  EXPECT_EQ(dlg.GetItemText(IDC_CHOICE), ClubName(static_cast<int>(club)));
  EXPECT_EQ(WidgetSelection(dlg, IDC_CHOICE), static_cast<int>(club));
  EXPECT_EQ(ui::wx::FromWx(drop->GetValue()), ClubName(static_cast<int>(club)));
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return !drop->IsPopupShown(); }, 5s))
      << "the list closes on the click";

  // Opened again, Escape closes the list and leaves the dialog open; Down and Enter in the
  // open list take the next club, and the dialog stays open.
  ASSERT_TRUE(openList());
  ASSERT_TRUE(user.Char(WXK_ESCAPE));
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return !drop->IsPopupShown(); }, 5s));
  EXPECT_FALSE(dlg.HasEnded()) << "Escape was the list's";
  EXPECT_EQ(dlg.GetCurSel(IDC_CHOICE), static_cast<int32_t>(club));
  ASSERT_TRUE(openList());
  heard = -1;
  ASSERT_TRUE(user.Char(WXK_DOWN));
  ASSERT_TRUE(user.Char(WXK_RETURN));
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return heard >= 0 && !drop->IsPopupShown(); }, 5s));
  EXPECT_FALSE(dlg.HasEnded()) << "Enter was the list's";
  EXPECT_EQ(heard, static_cast<int32_t>(club) + 1);
  EXPECT_EQ(WidgetSelection(dlg, IDC_CHOICE), static_cast<int>(club) + 1);
}

// A dialog that opens with a path typed in its combo and the same path among its items (the
// last model used): the combo shows the path once its list reaches the widget.
TEST_F(WxDialogItems, TextSetWhileTheListIsHeldBackStaysShown) {
  const std::string path = "/home/chrono/Modeles/fiche.rtf";
  {
    const ui::ItemsUpdate update(dlg, IDC_COMBO);
    dlg.AddString(IDC_COMBO, "/home/chrono/Modeles/diplome.rtf");
    dlg.AddString(IDC_COMBO, path);
    dlg.SetItemText(IDC_COMBO, path);
  }
  auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(WidgetOf(dlg, IDC_COMBO));
  ASSERT_NE(combo, nullptr);
  ui::PumpMessages();
  EXPECT_EQ(ui::wx::FromWx(combo->GetValue()), path);
  EXPECT_EQ(dlg.GetItemText(IDC_COMBO), path);
  ExpectWidgetAsState(dlg, IDC_COMBO, "the list filled");
}
