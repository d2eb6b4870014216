// The club chooser played as the timekeeper plays it, without a display, on the plain club file
// of the fixtures: what a search text finds, the delayed refill, OK and Cancel, and where the
// chooser opens.
#include "federation/dlg_fede_team.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "federation/federation_testkit.h"
#include "federation/ffa_team.h"

namespace {

using DlgFedeTeam = CDlgFedeTeam;
using std::chrono::milliseconds;

class DlgFedeTeamTest : public fedtest::FederationTest {
 protected:
  void SetUp() override {
    FederationTest::SetUp();
    DlgFedeTeam::ForgetPosition();
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    testkit::WriteFile(Common("clublal.txt"), fedtest::Fixture("clublal.txt"));
  }
  void TearDown() override {
    DlgFedeTeam::ForgetPosition();
    SetFederationMainWindowCall({});
    FederationTest::TearDown();
  }

  // Opens the chooser on `search`, played by `play`; returns its end code.
  int Run(const std::string& search, const std::function<void(ui::Dialog&)>& play) {
    m_ui.QueueDialog(DlgFedeTeam::IDD, play);
    m_dlg = std::make_unique<DlgFedeTeam>();
    m_dlg->SetFolders(m_folders);
    m_dlg->SetSearchText(search);
    return m_dlg->DoModal();
  }

  static std::vector<std::string> Lines(const ui::Dialog& dlg) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < dlg.GetCount(DlgFedeTeam::IDC_LIST); ++i)
      lines.push_back(dlg.GetString(DlgFedeTeam::IDC_LIST, i));
    return lines;
  }

  std::unique_ptr<DlgFedeTeam> m_dlg;
};

}  // namespace

// The name given is searched folded: dots gone, accents folded, capitals; the edit shows it.
// When no club holds it, every club is listed and the edit still shows what was searched.
TEST_F(DlgFedeTeamTest, SearchTextFoldedAndEveryClubWhenNothingMatches) {
  struct Case {
    const char* given;
    const char* shown;
    std::vector<std::string> lines;
    const char* why;
  };
  const Case kCases[] = {
      {"St.-Malo", "ST-MALO", {"[35]   035400    AL ST-MALO"}, "the dot goes, letters upper-cased"},
      {"École", "ECOLE", {"[35]   035100    ECOLE D'ATHLE"}, "a capital with an accent is folded too"},
      {"ac paris", "AC PARIS", {"[75]   075012    AC PARIS"}, "lower-case letters upper-cased"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Run(c.given, [&](ui::Dialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), "Liste des Clubs de la Fédération");
      EXPECT_EQ(dlg.GetItemText(DlgFedeTeam::IDC_SEARCH), c.shown);
      EXPECT_EQ(dlg.GetFocusItem(), DlgFedeTeam::IDC_SEARCH);
      EXPECT_EQ(Lines(dlg), c.lines);
      dlg.PressEscape();
    });
  }

  Run("Nowhere", [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(DlgFedeTeam::IDC_SEARCH), "NOWHERE");
    EXPECT_EQ(dlg.GetCount(DlgFedeTeam::IDC_LIST), 12) << "every club of the file";
    dlg.PressEscape();
  });

  // At most 255 characters are searched.
  DlgFedeTeam dlg;
  dlg.SetSearchText(std::string(300, 'a'));
  EXPECT_EQ(dlg.GetSearchText(), std::string(255, 'A'));
}

// The department is the second and third digits of a number that begins with 0, else the first
// two; the number is written on six digits.
TEST_F(DlgFedeTeamTest, ClubLineShowsDepartmentNumberAndName) {
  struct Case {
    int32_t code;
    const char* name;
    const char* line;
  };
  const Case kCases[] = {
      {75123, "AC PARIS", "[75]   075123    AC PARIS"},
      {123456, "CLUB DES DOUZE", "[12]   123456    CLUB DES DOUZE"},
      {5, "PETIT CLUB", "[00]   000005    PETIT CLUB"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    CFFATeam club;
    club.m_nCode = c.code;
    club.m_strName = c.name;
    EXPECT_EQ(FederationClubLine(club), c.line);
  }
}

// What is typed is searched over the whole line (a number, a department) 800 ms after the last
// key, not before; a key before then starts the wait again.
TEST_F(DlgFedeTeamTest, TypedSearchRefillsTheListAfterTheLastKey) {
  Run("", [&](ui::Dialog& dlg) {
    ASSERT_EQ(dlg.GetCount(DlgFedeTeam::IDC_LIST), 12);
    dlg.UserType(DlgFedeTeam::IDC_SEARCH, "0351");
    m_ui.AdvanceTime(milliseconds(500));
    dlg.UserType(DlgFedeTeam::IDC_SEARCH, "035100");
    m_ui.AdvanceTime(milliseconds(799));
    EXPECT_EQ(dlg.GetCount(DlgFedeTeam::IDC_LIST), 12)
        << "the wait started again with the last key";
    m_ui.AdvanceTime(milliseconds(1));
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"[35]   035100    ECOLE D'ATHLE"});

    // Department 12: the clubs 012345 and 123456.
    dlg.UserType(DlgFedeTeam::IDC_SEARCH, "[12]");
    m_ui.AdvanceTime(milliseconds(800));
    EXPECT_EQ(Lines(dlg), (std::vector<std::string>{"[12]   012345    ATHLE 35",
                                                    "[12]   123456    CLUB DES DOUZE"}));
    dlg.PressEscape();
  });
}

// OK takes the selected line, or the only line; with several lines and none selected it does
// nothing. A double click is OK.
TEST_F(DlgFedeTeamTest, OkTakesTheSelectedOrOnlyClub) {
  EXPECT_EQ(Run("035100", [&](ui::Dialog& dlg) { EXPECT_TRUE(dlg.PressEnter()); }), ui::IDOK);
  EXPECT_EQ(m_dlg->GetResultCode(), "035100");
  EXPECT_EQ(m_dlg->GetResultName(), "ECOLE D'ATHLE");

  EXPECT_EQ(Run("ATHLE", [&](ui::Dialog& dlg) {
              ASSERT_GT(dlg.GetCount(DlgFedeTeam::IDC_LIST), 1);
              dlg.UserClick(ui::IDOK);
              EXPECT_FALSE(dlg.HasEnded()) << "several lines, none chosen";
              const int32_t paris =
                  dlg.FindStringExact(DlgFedeTeam::IDC_LIST, "[75]   075012    AC PARIS");
              EXPECT_EQ(paris, -1);
              const int32_t bretagne =
                  dlg.FindStringExact(DlgFedeTeam::IDC_LIST, "[35]   035000    ATHLE BRETAGNE");
              ASSERT_GE(bretagne, 0);
              ASSERT_TRUE(dlg.UserSelect(DlgFedeTeam::IDC_LIST, bretagne));
              ASSERT_TRUE(dlg.UserDoubleClick(DlgFedeTeam::IDC_LIST));
            }),
            ui::IDOK);
  EXPECT_EQ(m_dlg->GetResultCode(), "035000");
  EXPECT_EQ(m_dlg->GetResultName(), "ATHLE BRETAGNE");
  EXPECT_FALSE(GetFederationClubs().empty()) << "OK keeps the club list";
}

// Opened centred on the main window the first time; Cancel frees the club list, and the next
// chooser opens where this one was left.
TEST_F(DlgFedeTeamTest, CancelFreesTheClubsAndTheNextOpensWhereThisWasLeft) {
  SetFederationMainWindowCall([] { return std::optional<platform::Rect>({100, 50, 1100, 850}); });
  platform::Rect first{};
  Run("ATHLE", [&](ui::Dialog& dlg) {
    first = dlg.GetWindowRect();
    EXPECT_EQ(first.left, 100 + (1000 - first.Width()) / 2);
    EXPECT_EQ(first.top, 50 + (800 - first.Height()) / 2);
    EXPECT_FALSE(GetFederationClubs().empty());
    platform::Rect moved = first;
    moved.MoveTo(30, 40);
    dlg.MoveWindow(moved);
    dlg.PressEscape();
  });
  EXPECT_TRUE(GetFederationClubs().empty()) << "the next reader loads the file again";

  testkit::WriteFile(Common("clublal.txt"), "77777\tNOUVEAU CLUB\tBRE\n");
  Run("NOUVEAU", [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowRect().left, 30);
    EXPECT_EQ(dlg.GetWindowRect().top, 40);
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"[77]   077777    NOUVEAU CLUB"});
    dlg.PressEscape();
  });
}
