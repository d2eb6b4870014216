#include "dialogs/dlg_select_course.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/dlg_team.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/team.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// A competition with three real races, and the choosers as the document opens them.
class SelectCourseTest : public ::testing::Test {
 protected:
  SelectCourseTest() {
    CDlgSelectCourse::ForgetPosition();
    CDlgSelectCourseMarker::ForgetPosition();
    for (const char* name : {"10 km", "Semi-marathon", "Marche"}) {
      m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
      m_doc.GetRaceList().back()->m_strName = name;
      m_races.push_back(m_doc.GetRaceList().back().get());
    }
    m_doc.SetObjectDialogs(&m_dialogs);
  }
  ~SelectCourseTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  static std::vector<std::string> Lines(const ui::Dialog& dlg, int32_t id) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < dlg.GetCount(id); ++i) lines.push_back(dlg.GetString(id, i));
    return lines;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CObjectDialogs m_dialogs;
  std::vector<CCourse*> m_races;
};

}  // namespace

// What the user sees: the caption, one line per race in the competition's order, the single
// list shown and the multiple one hidden, the buttons.
TEST_F(SelectCourseTest, ShowsTheRacesInTheirOrder) {
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [this](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Sélection de course");
    EXPECT_EQ(Lines(dlg, CDlgSelectCourse::IDC_LIST),
              (std::vector<std::string>{"10 km", "Semi-marathon", "Marche"}));
    EXPECT_TRUE(dlg.IsItemVisible(CDlgSelectCourse::IDC_LIST));
    EXPECT_FALSE(dlg.IsItemVisible(CDlgSelectCourse::IDC_LIST_MULTI));
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(dlg.GetItemText(ui::IDCANCEL), "Annuler");
    EXPECT_EQ(dlg.GetCurSel(CDlgSelectCourse::IDC_LIST), 1) << "the preselected race";
    dlg.UserSelect(CDlgSelectCourse::IDC_LIST, 2);
    dlg.PressEnter();
  });
  RaceChoice choice;
  choice.chosen = m_races[1];
  ASSERT_TRUE(m_dialogs.SelectRace(m_doc, m_races, choice));
  EXPECT_EQ(choice.chosen, m_races[2]);

  // A double click on a line is OK.
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) {
    dlg.UserSelect(CDlgSelectCourse::IDC_LIST, 0);
    dlg.UserDoubleClick(CDlgSelectCourse::IDC_LIST);
  });
  ASSERT_TRUE(m_dialogs.SelectRace(m_doc, m_races, choice));
  EXPECT_EQ(choice.chosen, m_races[0]);
}

// Single choice: the line of the preselected race, else line 0; with the all-races entry and
// nothing preselected, that line, and OK gives no race. Cancel is told apart from "no race".
TEST_F(SelectCourseTest, SingleChoiceCases) {
  CCourse stranger;
  stranger.m_strName = "Autre compétition";
  struct Case {
    bool allRaces;
    CCourse* preselected;
    int32_t selectedLine;      // what the dialog shows chosen
    int32_t pickLine;          // what the user leaves chosen (-1: nothing)
    bool ok;
    CCourse* expected;
    const char* why;
  };
  const Case cases[] = {
      {false, &stranger, 0, 0, true, m_races[0], "a race not in the list leaves line 0"},
      {false, nullptr, 0, 2, true, m_races[2], "nothing preselected: line 0"},
      {true, nullptr, 0, 0, true, nullptr, "all races preselected and chosen: none"},
      {true, m_races[2], 3, 3, true, m_races[2], "the all-races line shifts the races down"},
      {true, m_races[0], 1, 0, true, nullptr, "all races chosen"},
      {false, m_races[1], 1, -1, true, nullptr, "no line chosen: none"},
      {false, m_races[1], 1, 1, false, m_races[1], "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueDialog(CDlgSelectCourse::IDD, [&c](ui::Dialog& dlg) {
      if (c.allRaces) {
        EXPECT_EQ(dlg.GetString(CDlgSelectCourse::IDC_LIST, 0), "<Toutes les courses>");
      }
      EXPECT_EQ(dlg.GetCount(CDlgSelectCourse::IDC_LIST), c.allRaces ? 4 : 3);
      EXPECT_EQ(dlg.GetCurSel(CDlgSelectCourse::IDC_LIST), c.selectedLine);
      dlg.SetCurSel(CDlgSelectCourse::IDC_LIST, c.pickLine);
      static_cast<void>(c.ok ? dlg.PressEnter() : dlg.PressEscape());
    });
    RaceChoice choice;
    choice.allRacesEntry = c.allRaces;
    choice.chosen = c.preselected;
    EXPECT_EQ(m_dialogs.SelectRace(m_doc, m_races, choice), c.ok);
    EXPECT_EQ(choice.chosen, c.expected);
  }
}

// Multiple choice: the preselected races chosen, the preselection list consumed (also on
// Cancel); OK gives the chosen races top to bottom, an empty list when none is.
TEST_F(SelectCourseTest, MultipleChoiceConsumesThePreselection) {
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) {
    EXPECT_FALSE(dlg.IsItemVisible(CDlgSelectCourse::IDC_LIST));
    EXPECT_TRUE(dlg.IsItemVisible(CDlgSelectCourse::IDC_LIST_MULTI));
    ui::ListControl& list = dlg.GetList(CDlgSelectCourse::IDC_LIST_MULTI);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetCellText(2, 0), "Marche");
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{0, 2}));
    list.SelectRow(1);
    dlg.PressEnter();
  });
  RaceChoice choice;
  choice.multiple = true;
  choice.selected = {m_races[2], m_races[0]};
  ASSERT_TRUE(m_dialogs.SelectRace(m_doc, m_races, choice));
  EXPECT_EQ(choice.selected, m_races) << "top to bottom";

  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) {
    dlg.GetList(CDlgSelectCourse::IDC_LIST_MULTI).ClearSelection();
    dlg.PressEnter();
  });
  choice.selected = {m_races[1]};
  ASSERT_TRUE(m_dialogs.SelectRace(m_doc, m_races, choice));
  EXPECT_TRUE(choice.selected.empty());

  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) { dlg.PressEscape(); });
  choice.selected = {m_races[1]};
  EXPECT_FALSE(m_dialogs.SelectRace(m_doc, m_races, choice));
  EXPECT_TRUE(choice.selected.empty()) << "the preselection was read out";

  // The dialog itself empties its member as it preselects.
  CDlgSelectCourse dlg;
  dlg.m_pRaces = &m_races;
  dlg.m_bSingleChoice = false;
  dlg.m_selected = {m_races[0]};
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [&dlg](ui::Dialog&) {
    EXPECT_TRUE(dlg.m_selected.empty());
    dlg.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(dlg.m_selected.empty());
}

// The document's race question skips the dialog with one race; the chooser itself does not.
TEST_F(SelectCourseTest, OneRaceStillShowsTheChooserButNotTheDocumentsQuestion) {
  m_doc.GetRaceList().resize(1);
  const std::vector<CCourse*> one = {m_races[0]};
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCount(CDlgSelectCourse::IDC_LIST), 1);
    dlg.PressEnter();
  });
  RaceChoice choice;
  ASSERT_TRUE(m_dialogs.SelectRace(m_doc, one, choice));
  EXPECT_EQ(choice.chosen, m_races[0]);

  CCourse* chosen = nullptr;
  EXPECT_TRUE(m_doc.ChooseRace(nullptr, chosen));
  EXPECT_EQ(chosen, m_races[0]);
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

// Centred on the screen at first; moved by the user, the next chooser of the run opens where
// it was left, after OK as after Cancel. The size is the dialog's own.
TEST_F(SelectCourseTest, ThePositionIsKeptForTheRun) {
  platform::Rect first{};
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [&first](ui::Dialog& dlg) {
    first = dlg.GetWindowRect();
    const platform::Rect screen = ui::GetScreenRect();
    EXPECT_EQ(first.left, (screen.Width() - first.Width()) / 2);
    EXPECT_EQ(first.top, (screen.Height() - first.Height()) / 2);
    platform::Rect moved = first;
    moved.MoveTo(40, 30);
    dlg.MoveWindow(moved);
    dlg.PressEnter();
  });
  RaceChoice choice;
  ASSERT_TRUE(m_dialogs.SelectRace(m_doc, m_races, choice));
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [&first](ui::Dialog& dlg) {
    const platform::Rect r = dlg.GetWindowRect();
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.Width(), first.Width());
    platform::Rect moved = r;
    moved.MoveTo(200, 150);
    dlg.MoveWindow(moved);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.SelectRace(m_doc, m_races, choice));
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowRect().left, 200);
    EXPECT_EQ(dlg.GetWindowRect().top, 150);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.SelectRace(m_doc, m_races, choice));

  // The organisation chooser keeps its own place.
  m_ui.QueueDialog(CDlgSelectCourseMarker::IDD, [](ui::Dialog& dlg) {
    EXPECT_NE(dlg.GetWindowRect().left, 200);
    dlg.PressEscape();
  });
  std::string organisation;
  EXPECT_FALSE(m_dialogs.SelectRaceAndMarker(m_doc, m_races, choice, organisation));
}

// The organisation chooser: the races as the race chooser shows them, the competition's
// organisations in sorted order, an empty box; OK gives the race and the text of the box.
TEST_F(SelectCourseTest, RaceAndOrganisation) {
  for (const char* name : {"Mairie", "Comité", "Association"}) {
    m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
    m_doc.GetMarkerList().back()->m_strName = name;
  }
  m_ui.QueueDialog(CDlgSelectCourseMarker::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Sélection de course");
    EXPECT_EQ(Lines(dlg, CDlgSelectCourseMarker::IDC_LIST),
              (std::vector<std::string>{"<Toutes les courses>", "10 km", "Semi-marathon", "Marche"}));
    EXPECT_EQ(dlg.GetCurSel(CDlgSelectCourseMarker::IDC_LIST), 2);
    EXPECT_EQ(Lines(dlg, CDlgSelectCourseMarker::IDC_ORGANISATION),
              (std::vector<std::string>{"Association", "Comité", "Mairie"}));
    EXPECT_EQ(dlg.GetItemText(CDlgSelectCourseMarker::IDC_ORGANISATION), "");
    dlg.UserType(CDlgSelectCourseMarker::IDC_ORGANISATION, "Office du tourisme");
    dlg.UserSelect(CDlgSelectCourseMarker::IDC_LIST, 3);
    dlg.PressEnter();
  });
  RaceChoice choice;
  choice.allRacesEntry = true;
  choice.chosen = m_races[1];
  std::string organisation;
  ASSERT_TRUE(m_dialogs.SelectRaceAndMarker(m_doc, m_races, choice, organisation));
  EXPECT_EQ(choice.chosen, m_races[2]);
  EXPECT_EQ(organisation, "Office du tourisme");

  m_ui.QueueDialog(CDlgSelectCourseMarker::IDD, [](ui::Dialog& dlg) {
    dlg.UserSelect(CDlgSelectCourseMarker::IDC_ORGANISATION, 1);
    dlg.UserSelect(CDlgSelectCourseMarker::IDC_LIST, 0);
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.SelectRaceAndMarker(m_doc, m_races, choice, organisation));
  EXPECT_EQ(choice.chosen, nullptr) << "all races";
  EXPECT_EQ(organisation, "Comité");
}

// The document's race question, the resets' and the detector races' go through the chooser.
TEST_F(SelectCourseTest, TheDocumentsQuestionsReachTheChooser) {
  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCount(CDlgSelectCourse::IDC_LIST), 3) << "no all-races line";
    EXPECT_EQ(dlg.GetCurSel(CDlgSelectCourse::IDC_LIST), 2) << "the race proposed";
    dlg.UserSelect(CDlgSelectCourse::IDC_LIST, 1);
    dlg.PressEnter();
  });
  CCourse* chosen = nullptr;
  ASSERT_TRUE(m_doc.ChooseRace(m_races[2], chosen));
  EXPECT_EQ(chosen, m_races[1]);

  m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& dlg) { dlg.PressEscape(); });
  EXPECT_FALSE(m_doc.ChooseRace(nullptr, chosen));
  EXPECT_EQ(chosen, nullptr);
}
