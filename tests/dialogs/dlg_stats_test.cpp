#include "dialogs/dlg_stats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgStats = CDlgStats;

CChrono StatsAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// One race with its own categories (names telling their sex), two clubs, and runners added
// one by one by each test.
class StatsTest : public ::testing::Test {
 protected:
  StatsTest() {
    g_bLangFR = true;
    CDlgStats::ForgetState();
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_race = m_doc.GetRaceList().back().get();
    m_race->m_strName = "10 km";
    m_race->m_startTime = StatsAt(9, 0, 0);
    m_race->m_pCategories = std::make_unique<CCategoryTable>();
    const char* kSexNames[] = {"H", "F", "X"};
    for (uint16_t sex = 0; sex < 3; ++sex)
      for (int i = 0; i < CCategoryTable::kCategoryCount; ++i)
        m_race->m_pCategories->SetName(sex, i, std::string(kSexNames[sex]) + std::to_string(i));
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_other = m_doc.GetRaceList().back().get();
    m_other->m_strName = "Semi";
    for (const char* name : {"AC Brest", "US Quimper"}) {
      m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
      m_doc.GetTeamList().back()->m_strName = name;
    }
  }
  ~StatsTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // A runner of the race; `minutes` 0 leaves it without time.
  CRunner& Add(const std::string& name, uint16_t sex, uint16_t category, int minutes,
               CTeam* team = nullptr, CCourse* race = nullptr) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = static_cast<int32_t>(m_doc.GetRunnerList().size()) + 1;
    runner->m_strLastName = name;
    runner->m_strFirstName = "Prénom";
    runner->m_wSex = sex;
    runner->SetCategory(category);
    runner->m_pTeam = team;
    runner->m_pCourse = race != nullptr ? race : m_race;
    if (minutes > 0) runner->SetRawTime(StatsAt(9, minutes, 0));
    m_doc.AddRunner(std::move(runner));
    return *m_doc.GetRunnerList().back();
  }

  CTeam* Club(size_t i) { return m_doc.GetTeamList()[i].get(); }

  // Opens the dialog, lets `play` act on it and closes it with "Quitter".
  void Open(const std::function<void(ui::Dialog&)>& play) {
    CDlgStats dlg;
    dlg.SetDoc(&m_doc);
    dlg.SetRace(m_race);
    bool played = false;
    m_ui.QueueDialog(DlgStats::IDD, [&](ui::Dialog& d) {
      play(d);
      played = true;
      d.UserClick(ui::IDOK);
    });
    static_cast<void>(dlg.DoModal());
    EXPECT_TRUE(played);
  }

  // The counts as shown: registered, arrived, share, best name.
  struct Shown {
    std::string registered, arrived, share, name;
  };
  static Shown Read(const ui::Dialog& d) {
    return {d.GetItemText(DlgStats::IDC_REGISTERED), d.GetItemText(DlgStats::IDC_ARRIVED),
            d.GetItemText(DlgStats::IDC_SHARE), d.GetItemText(DlgStats::IDC_BEST_NAME)};
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  CCourse* m_other = nullptr;
};

}  // namespace

// An empty race: nothing registered, no share, blanks for the best performance; the caption
// names the race and a race without detectors keeps "TEMPS OFFICIELS".
TEST_F(StatsTest, EmptyRaceShowsZerosAndBlanks) {
  Add("AUTRE", 0, 0, 40, nullptr, m_other);
  Open([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Participations - 10 km");
    EXPECT_EQ(d.GetCheck(DlgStats::IDC_BY_CATEGORY), 1);
    EXPECT_EQ(d.GetCheck(DlgStats::IDC_BY_CLUB), 0);
    EXPECT_EQ(d.GetCount(DlgStats::IDC_CHOICE), 26);
    EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 0), "TOUTES CATEGORIES");
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_CHOICE), 0);
    EXPECT_EQ(d.GetCount(DlgStats::IDC_SEX), 4);
    EXPECT_EQ(d.GetString(DlgStats::IDC_SEX, 0), "Indifférent");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_LABEL), "Club :");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_TIME_KIND), "TEMPS OFFICIELS");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "Quitter");
    const Shown shown = Read(d);
    EXPECT_EQ(shown.registered, "0");
    EXPECT_EQ(shown.arrived, "0");
    EXPECT_EQ(shown.share, "");
    for (const int32_t id : {DlgStats::IDC_BEST_NAME, DlgStats::IDC_BEST_GROUP, DlgStats::IDC_BEST_TIME,
                             DlgStats::IDC_BEST_AVERAGE, DlgStats::IDC_BEST_RANK})
      EXPECT_EQ(d.GetItemText(id), " ") << id;
  });
}

// The share keeps one decimal, padded to four characters.
TEST_F(StatsTest, ShareTextTable) {
  struct Case {
    int32_t arrived, registered;
    const char* text;
  };
  for (const Case& c : {Case{3, 8, "37.5%"}, Case{1, 20, " 5.0%"}, Case{0, 0, ""},
                        Case{0, 3, " 0.0%"}, Case{4, 4, "100.0%"}})
    EXPECT_EQ(ParticipationShareText(c.arrived, c.registered), c.text)
        << c.arrived << "/" << c.registered;
}

// 3 arrived of 8: the counts and share as shown; a stopped and a disqualified runner with
// times count as registered only; the best is the earliest time, the first in the list on a
// tie, with its club, race time and rank.
TEST_F(StatsTest, CountsArrivalsAndPicksTheFirstOfEqualBestTimes) {
  Add("LENT", 0, 3, 50);
  Add("PREMIER", 0, 3, 38, Club(1)).m_wGeneralRank = 1;
  Add("SECOND", 1, 4, 38, Club(0));
  Add("ARRETE", 0, 3, 30).m_bStopped = 1;
  Add("DISQ", 1, 3, 31).m_bDisqualified = 1;
  for (int i = 0; i < 3; ++i) Add("INSCRIT", 0, 3, 0);
  Add("AILLEURS", 0, 3, 20, nullptr, m_other);
  Open([](ui::Dialog& d) {
    const Shown shown = Read(d);
    EXPECT_EQ(shown.registered, "8");
    EXPECT_EQ(shown.arrived, "3");
    EXPECT_EQ(shown.share, "37.5%");
    EXPECT_EQ(shown.name, "PREMIER Prénom");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_GROUP), "US Quimper");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_TIME).substr(0, 8), "00:38:00");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_RANK), "1");
  });
}

// The sex filter, the categories (index 5 counts category 4) and the clubs, the first entry
// counting the runners without club; by club the best performer's category is shown.
TEST_F(StatsTest, FiltersBySexCategoryAndClub) {
  Add("H4", 0, 4, 40);
  Add("F4", 1, 4, 41, Club(0));
  Add("X4", 2, 4, 42, Club(0));
  Add("H2", 0, 2, 43, Club(1));
  Add("H4B", 0, 4, 0, Club(0));
  Open([](ui::Dialog& d) {
    struct Case {
      int32_t sex, category;
      const char* registered;
      const char* arrived;
    };
    for (const Case& c : {Case{0, 0, "5", "4"}, Case{1, 0, "3", "2"}, Case{2, 0, "1", "1"},
                          Case{3, 0, "1", "1"}, Case{0, 5, "4", "3"}, Case{1, 5, "2", "1"},
                          Case{0, 3, "1", "1"}}) {
      EXPECT_TRUE(d.UserSelect(DlgStats::IDC_SEX, c.sex));
      EXPECT_TRUE(d.UserSelect(DlgStats::IDC_CHOICE, c.category));
      EXPECT_EQ(d.GetItemText(DlgStats::IDC_REGISTERED), c.registered)
          << c.sex << "/" << c.category;
      EXPECT_EQ(d.GetItemText(DlgStats::IDC_ARRIVED), c.arrived) << c.sex << "/" << c.category;
    }
    EXPECT_TRUE(d.UserSelect(DlgStats::IDC_SEX, 0));
    EXPECT_TRUE(d.UserClick(DlgStats::IDC_BY_CLUB));
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_LABEL), "Catégorie :");
    ASSERT_EQ(d.GetCount(DlgStats::IDC_CHOICE), 3);
    EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 0), "<Non Licencié>");
    EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 2), "US Quimper");
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_CHOICE), 0);
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_REGISTERED), "1") << "the runner without club";
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_NAME), "H4 Prénom");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_GROUP), "H4");
    EXPECT_TRUE(d.UserSelect(DlgStats::IDC_CHOICE, 1));
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_REGISTERED), "3");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_ARRIVED), "2");
    EXPECT_EQ(d.GetItemText(DlgStats::IDC_BEST_GROUP), "F4") << "her own category's name";
  });
}

// The category names follow the sex shown: men's for "Indifférent" and "Masculin", women's
// for "Féminin", mixed for "Mixte"; the chosen index stays across the change.
TEST_F(StatsTest, CategoryNamesFollowTheSexFilter) {
  Open([](ui::Dialog& d) {
    EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 1), "H0");
    EXPECT_TRUE(d.UserSelect(DlgStats::IDC_CHOICE, 6));
    const char* kFirst[] = {"H0", "H0", "F0", "X0"};
    for (int32_t sex = 0; sex < 4; ++sex) {
      EXPECT_TRUE(d.UserSelect(DlgStats::IDC_SEX, sex));
      EXPECT_EQ(d.GetCount(DlgStats::IDC_CHOICE), 26);
      EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 1), kFirst[sex]) << sex;
      EXPECT_EQ(d.GetCurSel(DlgStats::IDC_CHOICE), 6) << sex;
    }
    EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 25), "X24");
  });
}

// Mode, sex filter, category and place come back at the next opening; the club does not.
// A race with detectors names the kind of time shown.
TEST_F(StatsTest, KeepsItsStateForTheRunAndNamesTheTimeKind) {
  m_race->m_wDetectorCount = 1;
  m_race->GetDetector(0).m_strId = "ARR";
  platform::Rect first{};
  Open([&](ui::Dialog& d) {
    first = d.GetWindowRect();
    EXPECT_EQ(first.left, (1280 - first.Width()) / 2) << "centred the first time";
    EXPECT_NE(d.GetItemText(DlgStats::IDC_TIME_KIND).find("TEMPS"), std::string::npos);
    EXPECT_TRUE(d.UserSelect(DlgStats::IDC_SEX, 2));
    EXPECT_TRUE(d.UserSelect(DlgStats::IDC_CHOICE, 5));
    d.MoveWindow({10, 20, 10 + first.Width(), 20 + first.Height()});
  });
  Open([&](ui::Dialog& d) {
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_SEX), 2);
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_CHOICE), 5);
    EXPECT_EQ(d.GetString(DlgStats::IDC_CHOICE, 5), "F4");
    EXPECT_EQ(d.GetWindowRect().left, 10);
    EXPECT_EQ(d.GetWindowRect().top, 20);
    EXPECT_TRUE(d.UserClick(DlgStats::IDC_BY_CLUB));
    EXPECT_TRUE(d.UserSelect(DlgStats::IDC_CHOICE, 2));
  });
  Open([](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(DlgStats::IDC_BY_CLUB), 1);
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_CHOICE), 0) << "the first club entry each time";
  });
  CDlgStats::ForgetState();
  Open([](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(DlgStats::IDC_BY_CATEGORY), 1);
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_SEX), 0);
    EXPECT_EQ(d.GetCurSel(DlgStats::IDC_CHOICE), 0);
  });
}
