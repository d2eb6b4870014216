#include "dialogs/dlg_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/ori_desc.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The main view as the dialog sees it: the runner list is shown, rows added are counted.
class RunnerListView : public IDocumentWindows {
 public:
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return 0; }
  void AddItemRow(CItem& item) override {
    rows.push_back(&item);
    const std::optional<DocLockHolder> holder = GetDocLockHolder();
    lockedBy.push_back(holder ? holder->operation : "");
  }
  std::vector<CItem*> rows;
  /// Who held the competition lock when each row came.
  std::vector<std::string> lockedBy;
};

class DlgRunnerTest : public ::testing::Test {
 protected:
  DlgRunnerTest() {
    CDlgRunner::ForgetRemembered();
    ResetRunnerIdCounter();
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    m_doc.SetWindows(&m_view);
    m_doc.SetObjectDialogs(&m_dialogs);
    m_race = AddRace("10 km");
    m_race->m_startTime.SetTime(10, 0, 0, 0);
    m_club = std::make_unique<CTeam>();
    m_club->m_strName = "ASPTT Brest";
    m_doc.GetTeamList().push_back(std::move(m_club));
  }
  ~DlgRunnerTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    CDlgRunner::ForgetRemembered();
    m_doc.SetWindows(nullptr);
  }

  CCourse* AddRace(const char* name) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = name;
    return m_doc.GetRaceList().back().get();
  }
  CRunner* AddRunner(int32_t bib, const char* name) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = name;
    runner->m_strFirstName = "Anne";
    runner->m_pCourse = m_race;
    m_doc.AddRunner(std::move(runner));
    return m_doc.GetRunnerList().back().get();
  }
  CTeam* Club() { return m_doc.GetTeamList().front().get(); }
  static int32_t Index(const ui::Dialog& dlg, int32_t id, const std::string& text) {
    return dlg.FindStringExact(id, text);
  }
  // Types one runner into the open console and validates it.
  static void TypeRunner(ui::Dialog& dlg, const char* name, const char* bib) {
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, name);
    dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "Marc");
    if (bib != nullptr) dlg.UserType(CDlgRunner::IDC_BIB, bib);
    dlg.PressEnter();
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  RunnerListView m_view;
  CObjectDialogs m_dialogs;
  CCourse* m_race = nullptr;
  std::unique_ptr<CTeam> m_club;
};

}  // namespace

// The console: each "Valider" adds the runner at once, keeps the club and the fee-paid flag,
// proposes the next bib in the same race; "Quitter" keeps what was added.
TEST_F(DlgRunnerTest, ConsoleCommitsRunnersOneAfterAnother) {
  AddRace("Semi");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Coureur");
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), "Valider");
    EXPECT_EQ(dlg.GetItemText(ui::IDCANCEL), "Quitter");
    EXPECT_TRUE(dlg.IsItemVisible(CDlgRunner::IDC_SAVE));
    for (int32_t id : {CDlgRunner::IDC_SAVE, CDlgRunner::IDC_LOCK_MODE}) {
      EXPECT_EQ(dlg.GetControlLook(id).picture.width, 16) << id;
      EXPECT_FALSE(dlg.GetControlLook(id).tooltip.empty()) << id;
    }
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIB), "0");
    ASSERT_TRUE(dlg.UserSelect(CDlgRunner::IDC_RACE, Index(dlg, CDlgRunner::IDC_RACE, "Semi")));
    ASSERT_TRUE(
        dlg.UserSelect(CDlgRunner::IDC_CLUB, Index(dlg, CDlgRunner::IDC_CLUB, "ASPTT Brest")));
    dlg.UserClick(CDlgRunner::IDC_PAID);
    dlg.UserType(CDlgRunner::IDC_TOWN, "Brest");
    TypeRunner(dlg, "DUPONT", "57");
    ASSERT_FALSE(dlg.HasEnded());
    EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
    // Empty again but for what carries over.
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), "");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIB), "58");
    EXPECT_EQ(dlg.GetString(CDlgRunner::IDC_CLUB, dlg.GetCurSel(CDlgRunner::IDC_CLUB)),
              "ASPTT Brest");
    EXPECT_EQ(dlg.GetCheck(CDlgRunner::IDC_PAID), 1);
    EXPECT_EQ(dlg.GetString(CDlgRunner::IDC_RACE, dlg.GetCurSel(CDlgRunner::IDC_RACE)), "Semi");
    EXPECT_EQ(dlg.GetFocusItem(), CDlgRunner::IDC_LAST_NAME);
    TypeRunner(dlg, "MARTIN", nullptr);
    TypeRunner(dlg, "DURAND", "0");
    // A runner without bib is followed by an offer of no bib.
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIB), "0");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  ASSERT_EQ(m_doc.GetRunnerList().size(), 3u) << "Quitter keeps the runners committed";
  const CRunner& first = *m_doc.GetRunnerList()[0];
  EXPECT_EQ(first.m_strLastName, "DUPONT");
  EXPECT_EQ(first.m_nBib, 57);
  EXPECT_EQ(first.m_pTeam, Club());
  EXPECT_EQ(first.m_bPaid, 1);
  EXPECT_EQ(first.Details().m_strTown, "Brest");
  EXPECT_EQ(first.m_pCourse->m_strName, "Semi");
  EXPECT_EQ(m_doc.GetRunnerList()[1]->m_nBib, 58);
  EXPECT_EQ(m_doc.GetRunnerList()[1]->m_pTeam, Club());
  EXPECT_EQ(m_doc.GetRunnerList()[1]->Details().m_strTown, "");
  EXPECT_EQ(m_view.rows.size(), 3u) << "each runner gets its row at once";
  EXPECT_EQ(m_view.lockedBy, (std::vector<std::string>(3, "NewRunner")));
  EXPECT_TRUE(m_doc.IsModified());
}

// "Sauvegarder" saves the competition where the console stands: quitting after it leaves nothing
// to save and asks nothing (the strict window system fails on a question nobody answers); a
// runner typed after the save is one to save again.
TEST_F(DlgRunnerTest, TheConsoleSaveLeavesNothingToSave) {
  ASSERT_TRUE(m_doc.SaveDocument((m_root.Path() / "console.zel").string(), false));
  struct Case {
    const char* before;
    const char* after;
    bool modified;
    const char* why;
  };
  const Case kCases[] = {
      {"61", nullptr, false, "the last runner saved by the button"},
      {"62", "63", true, "a runner typed after the save"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
      TypeRunner(dlg, (std::string("DUPONT") + c.before).c_str(), c.before);
      EXPECT_TRUE(m_doc.IsModified());
      ASSERT_TRUE(dlg.UserClick(CDlgRunner::IDC_SAVE));
      EXPECT_FALSE(m_doc.IsModified());
      if (c.after != nullptr) TypeRunner(dlg, "MARTIN", c.after);
      dlg.PressEscape();
    });
    m_doc.NewRunner();
    EXPECT_EQ(m_doc.IsModified(), c.modified);
    if (!c.modified) {
      EXPECT_TRUE(m_doc.SaveModified());
    }
  }
  EXPECT_EQ(m_doc.GetRunnerList().size(), 3u);
}

// An existing runner without bib is offered the bib after the last one typed.
TEST_F(DlgRunnerTest, EditingARunnerWithoutBibOffersTheNextBib) {
  CRunner* runner = AddRunner(0, "SANS");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    TypeRunner(dlg, "DOUZE", "12");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), "OK");
    EXPECT_FALSE(dlg.IsItemVisible(CDlgRunner::IDC_SAVE));
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "SANS");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIB), "13");
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  EXPECT_EQ(runner->m_nBib, 13);
}

// The first opening is centred on the screen; the next one opens where the last was left.
TEST_F(DlgRunnerTest, FirstOpeningCentredThenTheLastPlace) {
  platform::Rect first;
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    first = dlg.GetWindowRect();
    dlg.MoveWindow({15, 25, 15 + first.Width(), 25 + first.Height()});
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_EQ(first.left, (1280 - first.Width()) / 2);
  EXPECT_EQ(first.top, (1024 - first.Height()) / 2);
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowRect().left, 15);
    EXPECT_EQ(dlg.GetWindowRect().top, 25);
    dlg.PressEscape();
  });
  CRunner* runner = AddRunner(3, "X");
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
}

// Editing writes the time back only when its text was changed: an unchanged text would cut
// the thousandths and, in cross mode, the place behind an equal time.
TEST_F(DlgRunnerTest, TimeIsWrittenOnlyWhenItsTextChanged) {
  struct Case {
    bool cross;
    int32_t days;
    const char* typed;   // null: the time left alone, the name changed
    const char* expect;  // official time less the start, Format(); "" unset
    const char* why;
  };
  const Case cases[] = {
      {false, 0, nullptr, "1:02:03.456", "unchanged text keeps the thousandths"},
      {true, 2, nullptr, "2j1:02:03.456", "unchanged text keeps the place of cross mode"},
      {false, 0, "1:00:00.00", "01:00:00.00", "a changed text is written"},
      {false, 0, "00:00:00.00", "", "zero clears the time"},
      {false, 0, "", "", "an empty text clears the time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_doc.m_bLanesCarryBibs = c.cross ? 1 : 0;
    CRunner* runner = AddRunner(100, "TEMPS");
    CChrono elapsed;
    elapsed.SetTime(1, 2, 3, 456);
    elapsed.SetDayCount(c.days);
    runner->SetOfficialTime(m_race->m_startTime + elapsed);
    const std::string expectedKept = (runner->GetOfficialTime() - m_race->m_startTime).Format();
    m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
      if (c.typed == nullptr)
        dlg.UserType(CDlgRunner::IDC_LAST_NAME, "RENOMME");
      else
        dlg.UserType(CDlgRunner::IDC_TIME, c.typed);
      dlg.PressEnter();
    });
    ASSERT_TRUE(m_dialogs.EditRunner(m_doc, runner, nullptr));
    if (c.typed == nullptr) {
      EXPECT_EQ(runner->m_strLastName, "RENOMME");
      EXPECT_EQ((runner->GetOfficialTime() - m_race->m_startTime).Format(), expectedKept);
      EXPECT_EQ(runner->GetOfficialTime().GetMilliseconds() % 10, 6);
      EXPECT_EQ((runner->GetOfficialTime() - m_race->m_startTime).GetDayCount(), c.days);
    } else if (*c.expect == '\0') {
      EXPECT_FALSE(runner->GetRawTime().IsSet());
    } else {
      EXPECT_EQ((runner->GetOfficialTime() - m_race->m_startTime).Format(), c.expect);
    }
    const CRunner* last = m_doc.GetRunnerList().back().get();
    static_cast<void>(m_doc.TakeRunnersOut([last](const CRunner& r) { return &r == last; }));
  }
}

// The time shown and its reference: the place behind an equal time in cross mode, the
// computed time of a race timed from a detector.
TEST_F(DlgRunnerTest, ReferenceOfTheTime) {
  struct Case {
    int32_t days;
    int32_t minutes;
    const char* reference;
  };
  const Case cases[] = {{1, 10, "+ 1 place"}, {2, 0, "+ 2 places"}, {0, 5, "Référence"}};
  m_doc.m_bLanesCarryBibs = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    CRunner* runner = AddRunner(7, "CROSS");
    CChrono elapsed;
    elapsed.SetTime(0, c.minutes, 0, 0);
    elapsed.SetDayCount(c.days);
    runner->SetOfficialTime(m_race->m_startTime + elapsed);
    m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_REFERENCE), c.reference);
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TIME).find('j'), std::string::npos)
          << "no day suffix";
      EXPECT_NE(dlg.GetItemText(CDlgRunner::IDC_TIME).find(c.minutes == 10 ? "10:00" : "00:0"),
                std::string::npos);
      dlg.PressEscape();
    });
    EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
    const CRunner* last = m_doc.GetRunnerList().back().get();
    static_cast<void>(m_doc.TakeRunnersOut([last](const CRunner& r) { return &r == last; }));
  }
  // A race timed from a detector: the time is computed, its edit off.
  m_doc.m_bLanesCarryBibs = 0;
  m_race->m_wDetectorCount = 2;
  m_race->GetDetector(0).m_strId = "START";
  m_race->GetDetector(1).m_strId = "ARR";
  m_race->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
  m_race->m_timedSection.m_nFromDetector = 0;
  m_race->m_timedSection.m_nToDetector = -1;
  CRunner* runner = AddRunner(8, "PUCE");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_REFERENCE), "Calculé - Arrivée");
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_TIME));
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
}

// A time typed for a race that has not started is refused: it would count from no start.
TEST_F(DlgRunnerTest, TimeForARaceWithoutStartIsRefused) {
  m_race->m_startTime.Clear();
  CRunner* runner = AddRunner(9, "TOT");
  m_ui.QueueAnswer(ui::IDOK, "pas encore partie");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TIME), "") << "no start, no time shown";
    dlg.UserType(CDlgRunner::IDC_TIME, "0:45:00.00");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  EXPECT_FALSE(runner->GetRawTime().IsSet());
}

// A bib taken while the dialog was open is found again when the runner is committed.
TEST_F(DlgRunnerTest, BibTakenMeanwhileIsRefusedAtCommit) {
  std::vector<RunnerEntryCheck>& checks = GetRunnerEntryChecks();
  const std::vector<RunnerEntryCheck> saved = checks;
  // A check that lets time pass: another runner gets bib 40 meanwhile.
  checks.push_back([this](CDlgRunner&) {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "the checks may ask: no lock held";
    if (m_doc.FindRunnerByNumber(40) == nullptr) AddRunner(40, "AUTRE");
    return true;
  });
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    TypeRunner(dlg, "LENT", "40");
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(m_ui.Popups().back().text, "Numéro de dossard déja affecté à un autre coureur !");
    EXPECT_EQ(dlg.GetFocusItem(), CDlgRunner::IDC_BIB);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  checks = saved;
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_strLastName, "AUTRE");
}

// The runner edited was deleted while the dialog was open: nothing is written anywhere, and the
// operator is told.
TEST_F(DlgRunnerTest, RunnerDeletedMeanwhileIsNotWritten) {
  std::vector<RunnerEntryCheck>& checks = GetRunnerEntryChecks();
  const std::vector<RunnerEntryCheck> saved = checks;
  checks.push_back([this](CDlgRunner&) {
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    return true;
  });
  CRunner* runner = AddRunner(30, "PARTI");
  m_ui.QueueAnswer(ui::IDOK, "supprimé");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, "AUTRE");
    dlg.PressEnter();
    EXPECT_TRUE(dlg.HasEnded());
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  checks = saved;
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
}

// The built-in checks: a last name, a race, a bib nobody has; the dialog stays open, the
// refusal stays on screen after the click on "Valider", and the keyboard goes to the field at
// fault.
TEST_F(DlgRunnerTest, RefusedEntriesKeepTheDialogOpen) {
  AddRunner(21, "PRIS");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    struct Case {
      const char* name;
      const char* bib;
      const char* balloon;
      int32_t field;
    };
    const Case cases[] = {
        {"", "5", "La saisie du nom et du prénom est obligatoire !", CDlgRunner::IDC_LAST_NAME},
        {"NOUVEAU", "21", "Numéro de dossard déja affecté à un autre coureur !",
         CDlgRunner::IDC_BIB},
        {"NOUVEAU", "x", "Numéro de dossard invalide !", CDlgRunner::IDC_BIB}};
    CBalloonHelp::CloseAllBalloons();  // those of the tests before
    for (const Case& c : cases) {
      SCOPED_TRACE(c.balloon);
      dlg.UserType(CDlgRunner::IDC_LAST_NAME, c.name);
      dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "Marc");
      dlg.UserType(CDlgRunner::IDC_BIB, c.bib);
      EXPECT_TRUE(dlg.UserClick(ui::IDOK));
      EXPECT_FALSE(dlg.HasEnded());
      ASSERT_FALSE(m_ui.Popups().empty());
      EXPECT_EQ(m_ui.Popups().back().text, c.balloon);
      EXPECT_EQ(CBalloonHelp::OpenBalloonCount(), 1u);
      EXPECT_EQ(dlg.GetFocusItem(), c.field);
      CBalloonHelp::CloseAllBalloons();
    }
    // Typed in lower case, the last name is shown in capitals.
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, "lefèvre");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "LEFÈVRE");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
  // A competition without race: nobody can be typed in.
  static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  m_doc.GetRaceList().clear();
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    TypeRunner(dlg, "SEUL", "1");
    EXPECT_EQ(m_ui.Popups().back().text, "Un coureur doit être associé à une course !");
    EXPECT_EQ(dlg.GetFocusItem(), CDlgRunner::IDC_RACE);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
}

// Two runners' names: the labels say so and the names keep their case.
TEST_F(DlgRunnerTest, TwoNamesMode) {
  g_bUseTwoNames = true;
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME_LABEL), "Coureur 1 :");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_FIRST_NAME_LABEL), "Coureur 2 :");
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, "Jean Dupont");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "Jean Dupont");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  g_bUseTwoNames = false;
}

// Field locks live in the settings file: every field open at first, the operator's locks
// kept from one opening to the next, the race's own disabling of the time never kept.
TEST_F(DlgRunnerTest, FieldLocksInTheSettingsFile) {
  // The settings file of a started program, in the test's data root.
  g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
  CRunner* runner = AddRunner(5, "VERROU");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    // All but the licensee look-up, which waits for the federation's licensee list.
    for (int32_t id : CDlgRunner::kLockable)
      EXPECT_EQ(dlg.IsItemEnabled(id), id != CDlgRunner::IDC_FILES) << id;
    // Ctrl+click 5 pixels left of a control locks it.
    for (int32_t id : {CDlgRunner::IDC_BIB, CDlgRunner::IDC_RACE}) {
      const platform::Rect r = dlg.GetControlClientRect(id);
      ASSERT_TRUE(dlg.UserLButtonDown({r.left - 5, r.top + 2}, true));
      EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
    }
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  const std::string ini = testkit::ReadFile(g_strSettingsPath);
  EXPECT_NE(ini.find("RunnerTagMask450b.1="), std::string::npos) << ini;
  // Bib (bit 0) and race (bit 17) cleared, the other 29 of the 31 bits set.
  EXPECT_EQ(GetSettingInt("Settings", "RunnerTagMask450b.1", 0), 2147483647 & ~1 & ~(1 << 17));
  // The race now timed from a detector disables the time edit; that is not a lock.
  m_race->m_wDetectorCount = 1;
  m_race->m_timedSection.m_nFromDetector = 0;
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_BIB));
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_RACE));
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_TIME));
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  EXPECT_EQ(GetSettingInt("Settings", "RunnerTagMask450b.1", 0) & 2, 2) << "time not locked";
  m_race->m_wDetectorCount = 0;
  m_race->m_timedSection.m_nFromDetector = -1;
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_TIME));
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  g_strSettingsPath.clear();
}

// The lock band: 12 pixels left of a control, with Ctrl or in lock mode; the pointer tells.
TEST_F(DlgRunnerTest, CtrlClickInTheLockBandTogglesTheField) {
  CRunner* runner = AddRunner(6, "BANDE");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    const platform::Rect r = dlg.GetControlClientRect(CDlgRunner::IDC_ZIP_CODE);
    const platform::Point band{r.left - 5, r.top + 2};
    // Without Ctrl and out of lock mode a click there does nothing.
    dlg.UserLButtonDown(band, false);
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    dlg.UserMouseMove(band, true);
    EXPECT_EQ(dlg.GetDialogCursor(), ui::DialogCursor::Hand);
    dlg.UserLButtonDown(band, true);
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    EXPECT_EQ(dlg.GetDialogCursor(), ui::DialogCursor::NoEntry);
    EXPECT_EQ(dlg.GetDialogCursorPicture().width, 16) << "a drawn padlock";
    dlg.UserLButtonDown(band, true);
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    // Outside the band: 13 pixels left, or on the control itself.
    dlg.UserLButtonDown({r.left - 13, r.top + 2}, true);
    dlg.UserLButtonDown({r.left + 1, r.top + 2}, true);
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    dlg.UserMouseMove({r.left - 5, r.top + 2}, false);
    EXPECT_EQ(dlg.GetDialogCursor(), ui::DialogCursor::Arrow);
    // Lock mode: a plain click is enough.
    ASSERT_TRUE(dlg.UserClick(CDlgRunner::IDC_LOCK_MODE));
    EXPECT_EQ(m_ui.Popups().back().kind, "balloon");
    dlg.UserLButtonDown(band, false);
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    dlg.UserClick(CDlgRunner::IDC_LOCK_MODE);
    dlg.UserLButtonDown(band, false);
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditRunner(m_doc, runner, nullptr));
}

// The information list: 25 rows under the competition's labels; a row without label cannot
// be chosen; allowed values are offered in a choice list; OK stores the 25 values.
TEST_F(DlgRunnerTest, InformationListEditsTheUserFields) {
  m_doc.m_userFieldDescs[0].m_strLabel = "Taille";
  m_doc.m_userFieldDescs[0].m_strAllowed = "S/M/L/XL/XXL";
  m_doc.m_userFieldDescs[2].m_strLabel = "Repas";
  CRunner* runner = AddRunner(11, "INFO");
  runner->SetUserField(0, "M");
  runner->SetUserField(24, "dernier");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    ui::ListControl& list = dlg.GetList(CDlgRunner::IDC_INFO_LIST);
    ASSERT_EQ(list.GetItemCount(), 25);
    EXPECT_EQ(list.GetCellText(0, 0), "1");
    EXPECT_EQ(list.GetCellText(0, 1), "Taille");
    EXPECT_EQ(list.GetCellText(0, 2), "M");
    EXPECT_EQ(list.GetCellText(24, 2), "dernier");
    const auto center = [&](int32_t row) {
      const platform::Rect cell = list.GetCellRect(row, 2);
      return platform::Point{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    };
    // Row 2 has no label: neither a click nor the keyboard selects it.
    list.UserPressAt(center(1));
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
    list.UserClickRow(1);
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
    // The size is chosen among five values, the current one preselected.
    list.UserPressAt(center(0));
    const ui::InPlaceEditor* combo = list.FindEditor(CListCtrlCombo::kDefaultId);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->visible);
    EXPECT_EQ(combo->items, (std::vector<std::string>{"S", "M", "L", "XL", "XXL"}));
    EXPECT_EQ(combo->selection, 1);
    list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::SelChange, 3);
    list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::CloseUp);
    list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::FocusLost);
    EXPECT_EQ(list.GetCellText(0, 2), "XL");
    // Free text for the meal.
    list.UserPressAt(center(2));
    EXPECT_TRUE(list.FindEditor(CListCtrlEdit::kDefaultId)->visible);
    list.UserEditorType(CListCtrlEdit::kDefaultId, "végétarien");
    list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::Enter);
    EXPECT_EQ(list.GetCellText(2, 2), "végétarien");
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.EditRunner(m_doc, runner, nullptr));
  EXPECT_EQ(runner->GetUserField(0), "XL");
  EXPECT_EQ(runner->GetUserField(2), "végétarien");
  EXPECT_EQ(runner->GetUserField(24), "dernier");
}
