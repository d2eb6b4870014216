#include "mainwindow/main_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/keypad_capture.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

struct RunnerRow {
  int32_t bib;
  const char* last;
  const char* first;
  int race;  // index of the race
  int club;  // index of the club, -1 none
};

class MainViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    m_bLangFR = g_bLangFR.load();
    g_bLangFR = true;
    for (const char* name : {"10 km", "Semi"}) {
      m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
      m_doc.GetCourseList().back()->m_strName = name;
    }
    for (const char* name : {"ASPTT", "Cheminots"}) {
      m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
      m_doc.GetTeamList().back()->m_strName = name;
    }
  }
  void TearDown() override {
    m_frame.reset();
    CBalloonHelp::CloseAllBalloons();
    g_bLangFR = m_bLangFR;
    g_strSettingsPath.clear();
  }

  CRunner& AddRunner(const RunnerRow& row) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = row.bib;
    runner->m_strLastName = row.last;
    runner->m_strFirstName = row.first;
    runner->m_pCourse = Race(row.race);
    runner->m_pTeam = row.club >= 0 ? m_doc.GetTeamList()[static_cast<size_t>(row.club)].get()
                                    : nullptr;
    CRunner& added = *runner;
    m_doc.AddRunner(std::move(runner));
    return added;
  }
  void AddRunners(const std::vector<RunnerRow>& rows) {
    for (const RunnerRow& row : rows) AddRunner(row);
  }
  CCourse* Race(int i) { return m_doc.GetCourseList()[static_cast<size_t>(i)].get(); }
  CRunner* Runner(int i) { return m_doc.GetRunnerList()[static_cast<size_t>(i)].get(); }

  // The main window as the program opens it, its list filled.
  CRimboView& Open() {
    m_frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(m_frame->Create());
    m_frame->GetClientList().SetHeadlessMetrics(
        {.rowHeight = 17, .headerHeight = 20, .client = {900, 400}, .scrollBarWidth = 16});
    m_backend.RunPostedCalls();  // the initial update
    return View();
  }
  void Close() { m_frame.reset(); }
  CRimboView& View() { return *m_frame->GetView(); }
  ui::ListControl& List() { return m_frame->GetClientList(); }

  // Column ids in the order the user sees them.
  std::vector<int32_t> ShownIds() {
    std::vector<int32_t> ids;
    for (int32_t index : List().GetColumnOrder()) ids.push_back(List().GetColumn(index).subItem);
    return ids;
  }
  std::vector<int32_t> RowBibs() {
    std::vector<int32_t> bibs;
    std::vector<CItem*> items;
    View().GetRowItems(items);
    for (CItem* item : items) bibs.push_back(static_cast<CRunner*>(item)->m_nBib);
    return bibs;
  }
  int32_t SelectedBib() {
    CItem* item = View().GetSelectedObject();
    return item != nullptr ? static_cast<CRunner*>(item)->m_nBib : -1;
  }
  std::vector<std::string> BalloonTexts() {
    std::vector<std::string> texts;
    for (const ui::PopupRecord& popup : m_backend.Popups())
      if (popup.kind == "balloon") texts.push_back(popup.text);
    return texts;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  std::unique_ptr<CMainFrame> m_frame;
  bool m_bLangFR = true;
};

TEST_F(MainViewTest, FirstStartShowsTheDefaultRunnerColumnsSortedByRank) {
  AddRunners({{3, "MARTIN", "Paul", 0, 0}, {1, "DUPONT", "Jean", 0, 1}});
  CRimboView& view = Open();
  EXPECT_EQ(m_doc.GetWindows(), &view) << "the view is what the document knows of the windows";
  EXPECT_EQ(g_pMainView, &view);
  EXPECT_EQ(view.GetViewType(), kViewRunners);
  EXPECT_EQ(view.GetListCtrl().GetListName(), "DozRunner");
  EXPECT_EQ(view.GetListCtrl().GetColumnDescCount(), 64);
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{0, 1, 2, 14, 15, 16, 19, 23, 30, 31, 32}));
  bool ascending = false;
  EXPECT_EQ(view.GetSortColumn(ascending), 0);
  EXPECT_TRUE(ascending);
  EXPECT_EQ(List().GetItemCount(), 2);
  EXPECT_TRUE(m_frame->IsCommandChecked(ID_VIEW_RUNNERS));
  // Titles and menu names of the table, user fields from the competition's definitions.
  const CAppListCtrl& list = view.GetListCtrl();
  EXPECT_EQ(list.FindColumnById(0).GetMenuText(), "Clt  / Classement");
  EXPECT_EQ(list.FindColumnById(23).title, "Clt Cat");
  EXPECT_EQ(list.FindColumnById(11).GetMenuText(), "Licence  / Licence");
  EXPECT_FALSE(list.FindColumnById(14).sortable);
  EXPECT_FALSE(list.FindColumnById(1).userHideable);
  EXPECT_TRUE(list.FindColumnById(16).userHideable);
  EXPECT_EQ(list.FindColumnById(45).title, "#U7");
  EXPECT_EQ(list.FindColumnById(45).GetMenuText(), "#U7");
}

TEST_F(MainViewTest, AUserFieldWithALabelIsTitledByIt) {
  m_doc.m_userFieldDescs[6].m_strLabel = "Taille";
  Open();
  const CAppListColumnDesc& desc = View().GetListCtrl().FindColumnById(45);
  EXPECT_EQ(desc.title, "Taille");
  EXPECT_EQ(desc.GetMenuText(), "#U7 / Taille");
}

TEST_F(MainViewTest, TheRaceAndClubListsHaveTheirOwnColumns) {
  // In the first race: one runner stopped, two disqualified, one still running.
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 0, 0}, {3, "C", "c", 0, 0}, {4, "D", "d", 0, 0}});
  Runner(0)->m_bStopped = 1;
  Runner(1)->m_bDisqualified = 1;
  Runner(2)->m_bDisqualified = 1;
  Open();
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  EXPECT_EQ(View().GetViewType(), kViewRaces);
  EXPECT_EQ(View().GetListCtrl().GetListName(), "Course");
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 9, 7, 8}));
  EXPECT_EQ(List().GetItemCount(), 2);
  // Each count under its own title.
  std::vector<CItem*> rows;
  View().GetRowItems(rows);
  const auto row = std::find(rows.begin(), rows.end(), Race(0)) - rows.begin();
  ASSERT_LT(row, static_cast<ptrdiff_t>(rows.size()));
  std::map<std::string, std::string> cells;
  for (int32_t i = 0; i < List().GetColumnCount(); ++i)
    cells[List().GetColumn(i).title] = List().GetCellText(static_cast<int32_t>(row), i);
  EXPECT_EQ(cells["Inscrits"], " 4");
  EXPECT_EQ(cells["Abandons"], " 1");
  EXPECT_EQ(cells["Disqualifiés"], " 2");
  EXPECT_TRUE(m_frame->IsCommandChecked(ID_VIEW_RACES));
  EXPECT_FALSE(m_frame->IsCommandChecked(ID_VIEW_RUNNERS));
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  EXPECT_EQ(View().GetListCtrl().GetListName(), "Team");
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(List().GetItemCount(), 2);
  // The list shown is the one the next start shows.
  Close();
  EXPECT_EQ(GetSettingInt("View", "ViewType", -1), kViewClubs);
  Open();
  EXPECT_EQ(View().GetViewType(), kViewClubs);
}

// Saved sort values: column id + 1 ascending, -(id + 1) descending; a value naming no shown
// column leaves the list unsorted, and an unsorted list is saved as column 0.
TEST_F(MainViewTest, SavedSortValuesRestoreAndSave) {
  struct Case {
    int32_t saved;
    int32_t column;
    bool ascending;
    int32_t savedBack;
    const char* why;
  };
  const Case kCases[] = {
      {-3, 2, false, -3, "descending on the bib"},
      {3, 2, true, 3, "ascending on the bib"},
      {1, 0, true, 1, "ascending on the rank, the default"},
      {0, -1, true, 1, "0 is no sort; saved back as column 0"},
      {12, -1, true, 1, "column 11 (qualified) is hidden"},
      {999, -1, true, 1, "no such column"},
      {-2147483647, -1, true, 1, "far out of range"},
  };
  AddRunners({{3, "MARTIN", "Paul", 0, 0}, {1, "DUPONT", "Jean", 0, 1}, {2, "ZOLA", "Eve", 1, 0}});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(WriteSettingInt(CRimboView::kLayoutSection, "DozRunnerSortColumn", c.saved));
    Open();
    bool ascending = !c.ascending;
    EXPECT_EQ(View().GetSortColumn(ascending), c.column);
    if (c.column >= 0) {
      EXPECT_EQ(ascending, c.ascending);
    }
    if (c.column == 2) {
      EXPECT_EQ(RowBibs(), c.ascending ? (std::vector<int32_t>{1, 2, 3})
                                       : (std::vector<int32_t>{3, 2, 1}));
    }
    Close();
    EXPECT_EQ(GetSettingInt(CRimboView::kLayoutSection, "DozRunnerSortColumn", 77), c.savedBack);
  }
}

// A column moved and widened comes back at the next start; a damaged saved order is refused
// whole, widths out of the column's limits are brought within them.
TEST_F(MainViewTest, LayoutsComeBackAndDamagedOnesAreRefused) {
  Open();
  // The bib moved to the front, the name widened.
  ASSERT_TRUE(List().UserDragColumn(2, 0));
  ASSERT_TRUE(List().UserResizeColumn(1, 333));
  const std::vector<int32_t> moved = ShownIds();
  EXPECT_EQ(moved.front(), 2);
  Close();
  Open();
  EXPECT_EQ(ShownIds(), moved);
  EXPECT_EQ(List().GetColumnWidth(View().GetListCtrl().FindColumnById(1).position), 333);
  Close();

  const std::vector<int32_t> defaults{0, 1, 2, 14, 15, 16, 19, 23, 30, 31, 32};
  struct Case {
    std::vector<int32_t> state;
    const char* why;
  };
  const Case kCases[] = {
      {{0, 0, 1}, "two columns at one place"},
      {{0, 2}, "a place left empty"},
      {{5, -1, -1}, "a place beyond the columns shown"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(WriteSettingIntList(CRimboView::kLayoutSection, "DozRunnerColumnsState", c.state));
    ASSERT_TRUE(WriteSettingIntList(CRimboView::kLayoutSection, "DozRunnerColumnsWidth", {}));
    Open();
    EXPECT_EQ(ShownIds(), defaults);
    Close();
  }
  // A short state list shows its columns; widths beyond a column's limits are kept in them.
  ASSERT_TRUE(WriteSettingIntList(CRimboView::kLayoutSection, "DozRunnerColumnsState",
                                  {1, 0, -1}));
  ASSERT_TRUE(WriteSettingIntList(CRimboView::kLayoutSection, "DozRunnerColumnsWidth",
                                  {-5, 2}));
  Open();
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{1, 0}));
  EXPECT_GE(List().GetColumnWidth(View().GetListCtrl().FindColumnById(1).position),
            View().GetListCtrl().FindColumnById(1).minWidth);
}

TEST_F(MainViewTest, SwitchingListsKeepsARunnersClubAndAnotherFileSelectsRowZero) {
  AddRunners({{1, "DUPONT", "Jean", 0, 0}, {2, "MARTIN", "Paul", 0, 1}});
  CRimboView& view = Open();
  view.SelectObjects({Runner(1)});
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  EXPECT_EQ(view.GetSelectedObject(), m_doc.GetTeamList()[1].get()) << "the runner's club";
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RUNNERS));
  EXPECT_EQ(List().GetSelectedRows(), (std::vector<int32_t>{0}));

  view.SelectObjects({Runner(1)});
  m_doc.SetPathName((m_root.Path() / "autre.zel").string());
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  EXPECT_EQ(List().GetSelectedRows(), (std::vector<int32_t>{0})) << "another file: row 0";
}

TEST_F(MainViewTest, FindRunner) {
  AddRunners({{5, "DUPONT", "Jean", 0, 0},
              {12, "MARTIN", "Paul", 0, 0},
              {7, "Dupuis", "Anne", 0, 0},
              {120, "BERNARD", "Dupré", 0, 0},
              {30, "LEGRAND", "12", 0, 0}});
  CRimboView& view = Open();
  ASSERT_TRUE(WriteSettingInt(CRimboView::kLayoutSection, "DozRunnerSortColumn", 1));
  // Sorted by bib for the test: rows 5, 7, 12, 30, 120.
  view.GetListCtrl().SortByColumn(2, true);
  ASSERT_EQ(RowBibs(), (std::vector<int32_t>{5, 7, 12, 30, 120}));
  const std::string wrapForward = "Fin de liste atteinte.\nRecherche recommencée depuis le début de la liste.";
  const std::string wrapBackward = "Fin de liste atteinte.\nRecherche recommencée depuis la fin de la liste.";
  const std::string notFound = "Aucun coureur n'a été trouvé.";
  struct Case {
    int32_t from;  // selected bib, -1 none
    const char* text;
    bool forward;
    int32_t found;  // -1: selection unchanged
    std::string balloon;
    const char* why;
  };
  const Case kCases[] = {
      {-1, "12", true, 12, "", "digits are a bib, never a name or a first name"},
      {5, "dup", true, 7, "", "the next last name beginning with it, any case"},
      {7, "dup", true, 5, wrapForward, "past the end: from the start again"},
      {120, "dupont", true, 5, wrapForward, "only row 0 matches, searched from the last row"},
      {5, "dup", false, 7, wrapBackward, "backward past the start: from the end again"},
      {12, "MARTIN", true, 12, wrapForward, "the selected row itself, in the second pass"},
      {-1, "dupont", true, 5, wrapForward, "no selection: row 0 only in the second pass"},
      {5, "BER", true, 120, "", "last name only: Dupré is a first name"},
      {5, "zz", true, -1, notFound, "nobody"},
      {5, "999", true, -1, notFound, "no such bib"},
      {5, "99999999999", true, -1, notFound, "a bib out of range names nobody"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    List().ClearSelection();
    int32_t before = -1;
    if (c.from >= 0) {
      for (int32_t row = 0; row < List().GetItemCount(); ++row) {
        if (RowBibs()[static_cast<size_t>(row)] == c.from) before = row;
      }
      List().SelectRow(before);
    }
    const size_t balloons = BalloonTexts().size();
    view.PostFindRunner(c.text, c.forward);
    m_backend.RunPostedCalls();
    EXPECT_EQ(SelectedBib(), c.found >= 0 ? c.found : c.from);
    const std::vector<std::string> texts = BalloonTexts();
    if (c.balloon.empty()) {
      EXPECT_EQ(texts.size(), balloons);
    } else {
      ASSERT_EQ(texts.size(), balloons + 1);
      EXPECT_EQ(texts.back(), c.balloon);
    }
  }
  // The runner list only.
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  List().ClearSelection();
  const size_t balloons = BalloonTexts().size();
  view.PostFindRunner("12", true);
  m_backend.RunPostedCalls();
  EXPECT_EQ(List().GetSelectedCount(), 0);
  EXPECT_EQ(BalloonTexts().size(), balloons);
}

TEST_F(MainViewTest, RowsOfNewAndDeletedObjects) {
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 0, 0}, {3, "C", "c", 1, 0}});
  CRimboView& view = Open();
  // A new runner of another race than the one filtered gets no row.
  view.SetRaceFilter(Race(0));
  view.RefillList(kViewRunners);
  view.GetListCtrl().SortByColumn(2, true);
  EXPECT_EQ(RowBibs(), (std::vector<int32_t>{1, 2}));
  CRunner& other = AddRunner({4, "D", "d", 1, 0});
  EXPECT_EQ(view.InsertObjectRow(other), -1);
  CRunner& same = AddRunner({0, "E", "e", 0, 0});
  EXPECT_EQ(view.InsertObjectRow(same), 0) << "sorted into place (by bib), selected alone";
  EXPECT_EQ(view.GetSelectedObject(), &same);

  view.SetRaceFilter(nullptr);
  view.RefillList(kViewRunners);
  ASSERT_EQ(List().GetItemCount(), 5);
  // The last row removed: the new last row is selected.
  CItem* last = view.GetListCtrl().GetRowData(4) != nullptr
                    ? static_cast<CItem*>(view.GetListCtrl().GetRowData(4))
                    : nullptr;
  CItem* beforeLast = static_cast<CItem*>(view.GetListCtrl().GetRowData(3));
  view.SelectObjects({last});
  view.RemoveObjectRow(*last);
  EXPECT_EQ(List().GetItemCount(), 4);
  EXPECT_EQ(view.GetSelectedObject(), beforeLast);
  // A row in the middle: the one that takes its place.
  CItem* second = static_cast<CItem*>(view.GetListCtrl().GetRowData(1));
  CItem* third = static_cast<CItem*>(view.GetListCtrl().GetRowData(2));
  view.SelectObjects({second});
  view.RemoveObjectRow(*second);
  EXPECT_EQ(view.GetSelectedObject(), third);
  // Objects none of which has a row: rows and selection as they were.
  const std::vector<int32_t> rows = RowBibs();
  const std::vector<int32_t> selection = List().GetSelectedRows();
  view.RemoveObjectRows({second, last});
  EXPECT_EQ(RowBibs(), rows);
  EXPECT_EQ(List().GetSelectedRows(), selection);
  // Many at once, the first at row 0: row 0 is selected after.
  std::vector<CItem*> gone{static_cast<CItem*>(view.GetListCtrl().GetRowData(0)),
                           static_cast<CItem*>(view.GetListCtrl().GetRowData(2))};
  view.RemoveObjectRows(gone);
  EXPECT_EQ(List().GetItemCount(), 1);
  EXPECT_EQ(List().GetSelectedRows(), (std::vector<int32_t>{0}));
}

// A runner a detection thread created reaches the list by a posted call that looks it up again
// under the competition lock.
TEST_F(MainViewTest, RunnersAnnouncedByAnotherThread) {
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 1, 0}});
  CRimboView& view = Open();
  ASSERT_EQ(List().GetItemCount(), 2);
  const auto announce = [this](CRunner& runner) {
    std::thread worker([this, &runner] { m_doc.GetWindows()->AddItemRow(runner); });
    worker.join();
    EXPECT_EQ(m_backend.PendingPostedCalls(), 1u) << "nothing touched the list off its thread";
  };
  // All races: a row at the end, neither sorted nor selected.
  CRunner& created = AddRunner({0, "?Dossard", "#9", 0, 0});
  announce(created);
  EXPECT_EQ(List().GetItemCount(), 2);
  m_backend.RunPostedCalls();
  EXPECT_EQ(List().GetItemCount(), 3);
  EXPECT_EQ(view.GetListCtrl().GetRowData(2), &created);
  // Announced twice: one row.
  announce(created);
  m_backend.RunPostedCalls();
  EXPECT_EQ(List().GetItemCount(), 3);
  // Another race than the filtered one: no row.
  view.SetRaceFilter(Race(0));
  view.RefillList(kViewRunners);
  CRunner& elsewhere = AddRunner({8, "?Dossard", "#8", 1, 0});
  announce(elsewhere);
  m_backend.RunPostedCalls();
  EXPECT_EQ(view.GetListCtrl().FindRow(&elsewhere), -1);
  view.SetRaceFilter(nullptr);
  view.RefillList(kViewRunners);
  // Deleted before the call ran: ignored.
  CRunner& doomed = AddRunner({9, "?Dossard", "#7", 0, 0});
  announce(doomed);
  const int32_t rows = List().GetItemCount();
  {
    const CRunner* last = m_doc.GetRunnerList().back().get();
    static_cast<void>(m_doc.TakeRunnersOut([last](const CRunner& r) { return &r == last; }));
  }
  m_backend.RunPostedCalls();
  EXPECT_EQ(List().GetItemCount(), rows);
  // While the races are shown: no runner row among them.
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  CRunner& later = AddRunner({10, "?Dossard", "#10", 0, 0});
  announce(later);
  m_backend.RunPostedCalls();
  m_doc.GetWindows()->AddItemRow(later);
  EXPECT_EQ(List().GetItemCount(), 2);
}

TEST_F(MainViewTest, StatusText) {
  Open();
  SetStatusText(std::string(300, 'x'));
  EXPECT_EQ(m_frame->GetStatusText(0), std::string(255, 'x'));
  ResetStatusText();
  EXPECT_EQ(m_frame->GetStatusText(0), "Prêt");
  SetStatusTextFromId(32988);
  EXPECT_EQ(m_frame->GetStatusText(0), "Réinitialisation de la liste...");
  std::thread worker([] {
    SetStatusText("");
  });
  worker.join();
  EXPECT_EQ(m_frame->GetStatusText(0), "Réinitialisation de la liste...") << "not yet";
  m_backend.AdvanceTime(std::chrono::milliseconds(200));
  EXPECT_EQ(m_frame->GetStatusText(0), "Okay");
  // A worker's text that arrives after the window went is dropped.
  std::thread late([] { SetStatusText("trop tard"); });
  late.join();
  Close();
  m_backend.RunPostedCalls();
  SetStatusText("nobody");  // no main window: nothing, and no crash
  EXPECT_EQ(m_backend.PendingPostedCalls(), 0u);
}

// The object menu, when the menu bar has one, is named after the list shown.
TEST_F(MainViewTest, TheObjectMenuIsNamedAfterTheList) {
  Open();
  ui::Menu menu = m_frame->GetMenuBar();
  ui::MenuItem objects;
  objects.text = "&Coureur";
  objects.subMenu = {{ID_VIEW_REFRESH, "Actualiser"}};
  menu.Items().insert(menu.Items().begin() + 2, objects);
  m_frame->SetMenuBar(menu);
  const std::string third = m_frame->GetMenuBar().Items()[3].text;
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  EXPECT_EQ(m_frame->GetMenuBar().Items()[2].text, "Course");
  EXPECT_EQ(m_frame->GetMenuBar().Items()[2].subMenu.size(), 1u) << "its pop-up stays";
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  EXPECT_EQ(m_frame->GetMenuBar().Items()[2].text, "Club");
  EXPECT_EQ(m_frame->GetMenuBar().Items()[3].text, third);
  // A menu bar without it keeps its third menu.
  menu.Items().erase(menu.Items().begin() + 2);
  m_frame->SetMenuBar(menu);
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RUNNERS));
  EXPECT_EQ(m_frame->GetMenuBar().Items()[2].text, third);
}

// What the list tells the view: a double click edits the object of the first selected row and
// keeps the selection; a runner selected while races have detectors shows its detection check.
class RecordingDialogs : public IObjectDialogs {
 public:
  bool EditRunner(CRimboDoc&, CRunner* runner, CCourse*) override {
    edited.push_back(runner);
    return true;
  }
  std::vector<CRunner*> edited;
};

TEST_F(MainViewTest, DoubleClickEditsAndSelectionShowsTheDetectionCheck) {
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 0, 0}});
  RecordingDialogs dialogs;
  m_doc.SetObjectDialogs(&dialogs);
  CRimboView& view = Open();
  view.GetListCtrl().SortByColumn(2, true);
  ASSERT_TRUE(List().UserClickRow(1));  // the first press of the double click
  ASSERT_TRUE(List().UserDoubleClickRow(1));
  ASSERT_EQ(dialogs.edited.size(), 1u);
  EXPECT_EQ(dialogs.edited.front(), Runner(1));
  EXPECT_EQ(view.GetSelectedObject(), Runner(1));
  m_doc.SetObjectDialogs(nullptr);

  Race(0)->GetDetector(0).m_strId = "A";
  Race(0)->GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
  Race(0)->m_wDetectorCount = 1;
  m_doc.m_bHasDetections = 1;
  m_frame->SetStatusText(0, "");
  ASSERT_TRUE(List().UserClickRow(0));
  std::string reason;
  static_cast<void>(Runner(0)->CheckDetections(reason));
  EXPECT_EQ(m_frame->GetStatusText(0), reason);
  EXPECT_NE(reason, "Prêt");
}

TEST_F(MainViewTest, CommandsAndTheKeypadCapture) {
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 0, 0}, {3, "C", "c", 1, 0}});
  if (IsKeypadCaptureInstalled()) RemoveKeypadCapture();
  Open();
  EXPECT_TRUE(IsKeypadCaptureInstalled()) << "installed at the first update";
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, 'A'));
  EXPECT_EQ(List().GetSelectedCount(), 3);
  Runner(2)->m_nBib = 33;
  ASSERT_TRUE(m_frame->UserKey(0, ui::KEY_F1 + 4));
  EXPECT_EQ(List().GetItemCount(), 3);
  EXPECT_EQ(List().GetSelectedRows(), (std::vector<int32_t>{0}));
  Close();
  EXPECT_FALSE(IsKeypadCaptureInstalled()) << "removed with the view";
  EXPECT_EQ(g_pMainView, nullptr);
  EXPECT_EQ(m_doc.GetWindows(), nullptr);
}

}  // namespace

namespace {

// A competition file opened in the main window fills the runner list, selects the first runner,
// and its lists of races and clubs; the user field it defines titles its column.
TEST_F(MainViewTest, ACompetitionFileFillsTheLists) {
  m_doc.GetCourseList().clear();
  m_doc.GetTeamList().clear();
  CRimboView& view = Open();
  const std::filesystem::path path = m_root.Path() / "fixture.zel";
  std::filesystem::copy_file(testkit::DataDir() / "fuzz" / "zel_file_fuzz" / "fixture.zel", path);
  // The file holds stage results: the program says they are no timing data.
  m_backend.QueueAnswer(ui::IDOK, "cumul");
  ASSERT_TRUE(m_doc.OnOpenDocument(path.string()));
  const size_t runners = m_doc.GetRunnerList().size();
  ASSERT_GT(runners, 0u);
  EXPECT_EQ(List().GetItemCount(), static_cast<int32_t>(runners));
  EXPECT_EQ(view.GetSelectedObject(), m_doc.GetRunnerList().front().get());
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  EXPECT_EQ(List().GetItemCount(), static_cast<int32_t>(m_doc.GetCourseList().size()));
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  EXPECT_EQ(List().GetItemCount(), static_cast<int32_t>(m_doc.GetTeamList().size()));
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RUNNERS));
  EXPECT_EQ(view.GetListCtrl().FindColumnById(39).title, "Taille");
  EXPECT_EQ(view.GetListCtrl().FindColumnById(39).GetMenuText(), "#U1 / Taille");
}

}  // namespace

namespace {

// The re-ranking waits for a pause: each restart pushes it back by the whole delay, a delay of
// 0 waits 30 ms, and it ranks every runner once, under the lock.
// A sort asked again on the same data keeps or turns round the order it made; once a runner's
// time changes (a detection, an edit), the same sort orders the runners anew.
TEST_F(MainViewTest, ASortAskedAgainFollowsAChangedTime) {
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 0, 0}, {3, "C", "c", 0, 0}, {4, "D", "d", 0, 0}});
  const auto at = [](int m) {
    CChrono time;
    time.SetTime(0, m, 0, 0);
    return time;
  };
  for (int i = 0; i < 3; ++i) Runner(i)->SetOfficialTime(at(40 + i));  // bib 4 has no time
  CRimboView& view = Open();
  CAppListCtrl& list = view.GetListCtrl();
  ASSERT_TRUE(list.SortByColumn(0, true));
  EXPECT_EQ(RowBibs(), (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_TRUE(list.SortByColumn(0, false));
  EXPECT_EQ(RowBibs(), (std::vector<int32_t>{4, 3, 2, 1}));
  // Bib 3's time mended as a detection does it: the runner marked as changed.
  Runner(2)->SetOfficialTime(at(39));
  view.MarkItemChanged(*Runner(2));
  ASSERT_TRUE(list.SortByColumn(0, false));
  EXPECT_EQ(RowBibs(), (std::vector<int32_t>{4, 2, 1, 3}));
  ASSERT_TRUE(list.SortByColumn(0, true));
  EXPECT_EQ(RowBibs(), (std::vector<int32_t>{3, 1, 2, 4}));
  // Bib 1 edited, the list repainted as the runner dialog leaves it.
  Runner(0)->SetOfficialTime(at(50));
  view.RepaintList();
  ASSERT_TRUE(list.SortByColumn(0, true));
  EXPECT_EQ(RowBibs(), (std::vector<int32_t>{3, 2, 1, 4}));
}

TEST_F(MainViewTest, TheRecomputeTimerRanksOnceAfterThePause) {
  AddRunners({{1, "A", "a", 0, 0}});
  CRimboView& view = Open();
  m_frame->SetStatusText(0, "");
  view.RestartRecomputeTimer(2000);
  m_backend.AdvanceTime(std::chrono::milliseconds(1500));
  view.RestartRecomputeTimer(2000);
  m_backend.AdvanceTime(std::chrono::milliseconds(1999));
  EXPECT_EQ(m_frame->GetStatusText(0), "") << "pushed back by the second restart";
  m_backend.AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_EQ(m_frame->GetStatusText(0), "Recalcul des classements...terminé");
  EXPECT_FALSE(m_backend.HasTimer(&view.GetTimers(), CRimboView::kRecomputeTimer));
  m_frame->SetStatusText(0, "");
  view.RestartRecomputeTimer(0);
  m_backend.AdvanceTime(std::chrono::milliseconds(29));
  EXPECT_EQ(m_frame->GetStatusText(0), "");
  m_backend.AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_EQ(m_frame->GetStatusText(0), "Recalcul des classements...terminé");
}

}  // namespace

namespace {

// Records which rows the list asked its widget to repaint.
class RepaintRecorder : public ui::ListPeer {
 public:
  void ListChanged(ui::ListChange what, int32_t first, int32_t last) override {
    if (what == ui::ListChange::Rows) rows.emplace_back(first, last);
  }
  ui::ListMetrics GetMetrics() const override {
    return {.rowHeight = 17, .headerHeight = 20, .client = {900, 400}, .scrollBarWidth = 16};
  }
  platform::Size GetTextExtent(std::string_view text) const override {
    return {7 * static_cast<int32_t>(text.size()), 14};
  }
  void SetRedraw(bool) override {}
  bool Repainted(int32_t row) const {
    for (const auto& [first, last] : rows)
      if (first == row && last == row) return true;
    return false;
  }
  std::vector<std::pair<int32_t, int32_t>> rows;
};

// A runner a detection changed has its row repainted at the next second's tick; marks made while
// another list is shown wait for the runner list.
TEST_F(MainViewTest, RowsOfRunnersADetectionChangedAreRepaintedEverySecond) {
  AddRunners({{1, "A", "a", 0, 0}, {2, "B", "b", 0, 0}, {3, "C", "c", 0, 0}});
  CRimboView& view = Open();
  view.GetListCtrl().SortByColumn(2, true);
  RepaintRecorder recorder;
  List().AttachPeer(&recorder);
  std::thread detection([this] { m_doc.GetWindows()->MarkItemChanged(*Runner(1)); });
  detection.join();
  m_backend.AdvanceTime(std::chrono::milliseconds(1000));
  EXPECT_TRUE(recorder.Repainted(1));
  EXPECT_FALSE(recorder.Repainted(0));
  recorder.rows.clear();
  m_backend.AdvanceTime(std::chrono::milliseconds(1000));
  EXPECT_FALSE(recorder.Repainted(1)) << "the mark was cleared";

  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  m_doc.GetWindows()->MarkItemChanged(*Runner(2));
  recorder.rows.clear();
  m_backend.AdvanceTime(std::chrono::milliseconds(1000));
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RUNNERS));
  view.GetListCtrl().SortByColumn(2, true);
  recorder.rows.clear();
  m_backend.AdvanceTime(std::chrono::milliseconds(1000));
  EXPECT_TRUE(recorder.Repainted(2)) << "kept while the races were shown";
  List().AttachPeer(nullptr);
}

}  // namespace
