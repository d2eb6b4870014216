// The runner dialog's checks on OK, its rules between fields, the runner card, the licensee
// look-up and the postcode look-up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dlg_merge.h"
#include "dialogs/dlg_runner.h"
#include "dialogs/dlg_select_nation.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "model/course.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/team.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The race dialog as the document runs it: a name given, or cancelled.
class RaceDialogs : public CObjectDialogs {
 public:
  bool EditRace(CRimboDoc&, CCourse& race, bool&) override {
    if (name.empty()) return false;
    race.m_strName = name;
    return true;
  }
  std::string name;
};

class RunnerChecksTest : public ::testing::Test {
 protected:
  RunnerChecksTest() {
    CDlgRunner::ForgetRemembered();
    g_bLangFR = true;
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    m_doc.SetObjectDialogs(&m_dialogs);
    m_race = AddRace("10 km");
    m_race->m_startTime.SetTime(10, 0, 0, 0);
    AddClub("AC PARIS");
    // Built-in tables: no category has year bounds. Runners here are born in 1980-1989.
    m_doc.m_categories.SetUseBirthYears(true);
    m_doc.m_categories.SetName(0, 7, "Senior");
    m_doc.m_categories.SetName(0, 8, "Master");
    m_doc.m_categories.SetYears(0, 7, 1980, 1989);
    m_doc.m_categories.SetYears(1, 7, 1980, 1989);
    m_doc.m_categories.SetYears(0, 8, 0, 1979);
    // Whatever the tables say, the default choice of a new runner (8) would not fit.
  }
  ~RunnerChecksTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    CDlgRunner::ForgetRemembered();
    SetLicenseeChooser(nullptr);
  }

  CCourse* AddRace(const char* name) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = name;
    return m_doc.GetRaceList().back().get();
  }
  CTeam* AddClub(const char* name) {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = name;
    return m_doc.GetTeamList().back().get();
  }
  CRunner* AddRunner(int32_t bib, const char* last, const char* first, int year, int month, int day,
                     CCourse* race) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = last;
    runner->m_strFirstName = first;
    runner->m_wBirthYear = static_cast<uint16_t>(year);
    runner->m_wBirthMonth = static_cast<uint16_t>(month);
    runner->m_wBirthDay = static_cast<uint16_t>(day);
    runner->m_pCourse = race;
    m_doc.AddRunner(std::move(runner));
    return m_doc.GetRunnerList().back().get();
  }
  static CDlgRunner& Runner(ui::Dialog& dlg) { return dynamic_cast<CDlgRunner&>(dlg); }
  static std::vector<std::string> Strings(const ui::Dialog& dlg, int32_t id) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < dlg.GetCount(id); ++i) items.push_back(dlg.GetString(id, i));
    return items;
  }
  static std::string Selected(const ui::Dialog& dlg, int32_t id) {
    return dlg.GetCurSel(id) < 0 ? std::string() : dlg.GetString(id, dlg.GetCurSel(id));
  }
  static void Type(ui::Dialog& dlg, const char* last, const char* first, const char* birth,
                   const char* bib) {
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, last);
    dlg.UserType(CDlgRunner::IDC_FIRST_NAME, first);
    dlg.UserType(CDlgRunner::IDC_BIRTH_DATE, birth);
    dlg.UserType(CDlgRunner::IDC_BIB, bib);
  }
  std::string LastPopup() const { return m_ui.Popups().empty() ? "" : m_ui.Popups().back().text; }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  RaceDialogs m_dialogs;
  CCourse* m_race = nullptr;
};

constexpr const char* kDuplicate = "porte déjà ce nom";

}  // namespace

// The order of the checks and what each one says; each refusal keeps the dialog open, and the
// entry is taken once every question was answered yes.
TEST_F(RunnerChecksTest, ChecksOfOkInTheirOrder) {
  CCourse* other = AddRace("Semi");
  AddRunner(3, "DUPONT", "Marc", 1980, 5, 1, other);
  AddRunner(4, "Dupont ", "MARC", 1980, 5, 1, other);
  AddRunner(0, "SANS", "Bib", 0, 0, 0, m_race);
  m_race->m_strExcludedBibs = "0-2/100";
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    // Day first: month 13 is refused; the date is checked before the name.
    Type(dlg, "", "Marc", "12/13/1990", "0");
    dlg.PressEnter();
    EXPECT_EQ(LastPopup(), "Date de naissance invalide (jj/mm/aaaa) !");
    // An empty date passes; the name is next.
    dlg.UserType(CDlgRunner::IDC_BIRTH_DATE, "");
    dlg.PressEnter();
    EXPECT_EQ(LastPopup(), "La saisie du nom et du prénom est obligatoire !");
    // Bib 0 is nobody's bib: no taken check, but 0 lies in the excluded range.
    Type(dlg, "DUPONT", "Marc", "01/05/1980", "0");
    m_ui.QueueAnswer(ui::IDNO, "incompatible avec votre course");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    // Accepted, then two namesakes born the same day in another race: asked for each.
    m_ui.QueueAnswer(ui::IDYES, "incompatible avec votre course");
    m_ui.QueueAnswer(ui::IDOK, kDuplicate);
    m_ui.QueueAnswer(ui::IDCANCEL, kDuplicate);
    dlg.PressEnter();
    EXPECT_EQ(m_doc.GetRunnerList().size(), 3u) << "Cancel on the second namesake";
    // No category chosen.
    dlg.SetCurSel(CDlgRunner::IDC_CATEGORY, -1);
    m_ui.QueueAnswer(ui::IDYES, "incompatible avec votre course");
    m_ui.QueueAnswer(ui::IDOK, kDuplicate);
    m_ui.QueueAnswer(ui::IDOK, kDuplicate);
    dlg.PressEnter();
    EXPECT_EQ(LastPopup(), "Sélectionnez une catégorie...");
    // The year gives Senior: chosen, nothing more is asked.
    ASSERT_TRUE(dlg.UserSelect(CDlgRunner::IDC_CATEGORY, 7));
    m_ui.QueueAnswer(ui::IDYES, "incompatible avec votre course");
    m_ui.QueueAnswer(ui::IDOK, kDuplicate);
    m_ui.QueueAnswer(ui::IDOK, kDuplicate);
    dlg.PressEnter();
    EXPECT_EQ(m_doc.GetRunnerList().size(), 4u);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  ASSERT_EQ(m_doc.GetRunnerList().size(), 4u);
  EXPECT_EQ(m_doc.GetRunnerList().back()->m_strLastName, "DUPONT");
  EXPECT_EQ(m_doc.GetRunnerList().back()->GetCategory(), 7);
}

// A bib some runner has; a bib the race does not exclude is not asked about.
TEST_F(RunnerChecksTest, TakenBibRefusedBeforeTheRace) {
  AddRunner(5, "PRIS", "Anne", 0, 0, 0, m_race);
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    Type(dlg, "NOUVEAU", "Luc", "", "5");
    dlg.PressEnter();
    EXPECT_EQ(LastPopup(), "Numéro de dossard déja affecté à un autre coureur !");
    EXPECT_EQ(dlg.GetFocusItem(), CDlgRunner::IDC_BIB);
    dlg.UserType(CDlgRunner::IDC_BIB, "6");
    dlg.PressEnter();
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
}

// The category a birth year gives, and the question when the chosen one differs.
TEST_F(RunnerChecksTest, CategoryFromTheBirthYear) {
  struct Case {
    bool useYears;
    const char* birth;
    int32_t sex;
    int32_t index;  // what the rule gives; -1 no rule
    const char* why;
  };
  const Case cases[] = {
      {true, "1985", 0, 7, "bounds 1980-1989"},
      {true, "03/04/1970", 0, 8, "open lower bound"},
      {true, "1975", 2, -2, "no category of the sex has bounds"},
      {true, "", 0, -1, "no date, no rule"},
      {false, "1975", 0, -1, "a table without birth years"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_doc.m_categories.SetUseBirthYears(c.useYears);
    m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
      dlg.UserSelect(CDlgRunner::IDC_SEX, c.sex);
      dlg.UserType(CDlgRunner::IDC_BIRTH_DATE, c.birth);
      int32_t index = 0;
      EXPECT_EQ(Runner(dlg).ComputeCategoryFromBirthDate(index), c.index != -1);
      EXPECT_EQ(index, c.index);
      if (c.index >= 0) {
        EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_CATEGORY), c.index);
      }
      EXPECT_EQ(dlg.IsItemVisible(CDlgRunner::IDC_CATEGORY_WARNING), c.index == -2);
      EXPECT_EQ(dlg.IsItemVisible(CDlgRunner::IDC_CATEGORY_ICON), c.index == -2);
      Type(dlg, "AGE", "Paul", c.birth, "10");
      if (c.index == -2) m_ui.QueueAnswer(ui::IDNO, "semble incompatible avec sa course");
      dlg.PressEnter();
      // Refused only by the answer No to the question.
      EXPECT_EQ(m_doc.GetRunnerList().empty(), c.index == -2);
      dlg.PressEscape();
    });
    m_doc.NewRunner();
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    CDlgRunner::ForgetRemembered();
  }
  // Choosing another category than the year's shows the warning.
  m_doc.m_categories.SetUseBirthYears(true);
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_BIRTH_DATE, "1985");
    EXPECT_FALSE(dlg.IsItemVisible(CDlgRunner::IDC_CATEGORY_WARNING));
    dlg.UserSelect(CDlgRunner::IDC_CATEGORY, 3);
    EXPECT_TRUE(dlg.IsItemVisible(CDlgRunner::IDC_CATEGORY_WARNING));
    dlg.PressEscape();
  });
  m_doc.NewRunner();
}

// What a refused OK leaves: the trimmed date and licence, the unknown licence marked.
TEST_F(RunnerChecksTest, RefusedOkKeepsWhatTheChecksDid) {
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    Type(dlg, "LIC", "Eve", "  1975 ", "11");
    dlg.UserType(CDlgRunner::IDC_LICENSE, " 123 ");
    EXPECT_EQ(dlg.GetCheck(CDlgRunner::IDC_LICENSE_WITHOUT_NUMBER), 0);
    dlg.UserClick(CDlgRunner::IDC_LICENSE_WITHOUT_NUMBER);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LICENSE), "") << "ticking empties the number";
    EXPECT_EQ(dlg.GetCheck(CDlgRunner::IDC_LICENSE_WITHOUT_NUMBER), 1);
    m_doc.m_categories.SetYears(0, 8, 0, 0);
    m_ui.QueueAnswer(ui::IDNO, "Valider quand même la saisie ?");
    dlg.PressEnter();
    ASSERT_FALSE(dlg.HasEnded());
    EXPECT_EQ(Runner(dlg).Entry().birthDate, "1975");
    EXPECT_EQ(Runner(dlg).Entry().license, "??????");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LICENSE), "??????");
    // Typing a number unticks the box.
    dlg.UserType(CDlgRunner::IDC_LICENSE, "4");
    EXPECT_EQ(dlg.GetCheck(CDlgRunner::IDC_LICENSE_WITHOUT_NUMBER), 0);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
}

// First names take capitals after blanks and hyphens, the caret staying; not two runners' names.
TEST_F(RunnerChecksTest, FirstNameCapitals) {
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "jean-pierre de la tour");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_FIRST_NAME), "Jean-Pierre De La Tour");
    EXPECT_EQ(dlg.GetEditSel(CDlgRunner::IDC_FIRST_NAME).x, 22);
    dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "élise mcDONALD");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_FIRST_NAME), "Élise McDONALD");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  g_bUseTwoNames = true;
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "jean dupont");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_FIRST_NAME), "jean dupont");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  g_bUseTwoNames = false;
}

// "Nouveau..": the club or race made through the document is chosen; Cancel puts back the
// list and the choice as they were.
TEST_F(RunnerChecksTest, NewClubAndNewRace) {
  AddClub("ASPTT");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    ASSERT_TRUE(
        dlg.UserSelect(CDlgRunner::IDC_CLUB, dlg.FindStringExact(CDlgRunner::IDC_CLUB, "ASPTT")));
    const std::vector<std::string> before = Strings(dlg, CDlgRunner::IDC_CLUB);
    m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& team) { team.PressEscape(); });
    dlg.UserClick(CDlgRunner::IDC_NEW_CLUB);
    EXPECT_EQ(Strings(dlg, CDlgRunner::IDC_CLUB), before);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "ASPTT");
    // A race made and chosen; a cancelled one leaves the choice.
    m_dialogs.name = "Trail";
    dlg.UserClick(CDlgRunner::IDC_NEW_RACE);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_RACE), "Trail");
    EXPECT_EQ(Runner(dlg).Entry().race, m_doc.GetRaceList().back().get());
    m_dialogs.name.clear();
    dlg.UserClick(CDlgRunner::IDC_NEW_RACE);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_RACE), "Trail");
    Type(dlg, "CLUB", "Ana", "", "1");
    dlg.PressEnter();
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_pTeam->m_strName, "ASPTT");
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_pCourse->m_strName, "Trail");
  EXPECT_EQ(m_doc.GetTeamList().size(), 2u);
}

// F11 pastes the clipboard's card into the dialog; the club found whatever its case, the
// fields kept that a card does not give; nothing is written to the temporary folder.
TEST_F(RunnerChecksTest, PasteCardFillsTheDialog) {
  const testkit::TempDir temp;
  const testkit::ScopedEnv tmpdir("TMPDIR", temp.Path().string());
  ASSERT_TRUE(ui::SetClipboardText(
      "> Nom=Martin\n> Prenom=Luc\n> Naissance=1985\n> Sexe=F\n> Club=ac paris \n> Paye=oui\n"));
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_BIB, "77");
    dlg.UserType(CDlgRunner::IDC_NATION, "BEL");
    // The key goes to the dialog whatever control has it; the paste runs from a timer.
    dlg.UserKey(CDlgRunner::IDC_EMAIL, CDlgRunner::kKeyF11);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "");
    m_ui.AdvanceTime(std::chrono::milliseconds(100));
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "Martin");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_FIRST_NAME), "Luc");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIRTH_DATE), "1985");
    EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_SEX), 1);
    EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_CATEGORY), 7) << "from the birth year";
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "AC PARIS");
    EXPECT_EQ(dlg.GetCheck(CDlgRunner::IDC_PAID), 1);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_NATION), "BEL");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIB), "77");
    // Naissance=0: no date, Senior (7) chosen.
    ASSERT_TRUE(ui::SetClipboardText("Nom=Petit\nPrenom=Jo\nNaissance=0\n"));
    dlg.UserClick(CDlgRunner::IDC_PASTE);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_BIRTH_DATE), "");
    EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_CATEGORY), 7);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "<" + GetIndividualString() + ">");
    // A card without first name: the balloon on the look-up button, the dialog unchanged.
    ASSERT_TRUE(ui::SetClipboardText("Nom=Autre\nNaissance=1990\n"));
    dlg.UserClick(CDlgRunner::IDC_PASTE);
    EXPECT_EQ(LastPopup(), "Pas de données valides à copier...");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "Petit");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "no temporary file";
}

// A club not in the competition: merged into one chosen, or inserted.
TEST_F(RunnerChecksTest, PastedUnknownClubMergedOrInserted) {
  AddClub("ASPTT BREST");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    ASSERT_TRUE(ui::SetClipboardText("Nom=A\nPrenom=B\nNaissance=1985\nClub=Brest ASPTT\n"));
    m_ui.QueueDialog(CDlgMergeTeams::IDD, [](ui::Dialog& merge) {
      const int32_t at = merge.FindStringExact(CDlgMergeTeams::IDC_CLUBS, "ASPTT BREST");
      ASSERT_GE(at, 0);
      merge.UserSelect(CDlgMergeTeams::IDC_CLUBS, at);
      merge.PressEnter();
    });
    dlg.UserClick(CDlgRunner::IDC_PASTE);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "ASPTT BREST");
    ASSERT_TRUE(ui::SetClipboardText("Nom=A\nPrenom=B\nNaissance=1985\nClub=Triathlon Rennes\n"));
    m_ui.QueueDialog(CDlgMergeTeams::IDD, [](ui::Dialog& merge) { merge.PressEscape(); });
    dlg.UserClick(CDlgRunner::IDC_PASTE);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "Triathlon Rennes");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  ASSERT_EQ(m_doc.GetTeamList().size(), 3u);
  EXPECT_EQ(m_doc.GetTeamList().back()->m_strName, "Triathlon Rennes");
}

// Postcodes: the runners' towns (the last shown, each proposed once), then the file's.
TEST_F(RunnerChecksTest, PostcodeProposesTowns) {
  AddRunner(1, "A", "A", 0, 0, 0, m_race)->EditDetails().m_strZipCode = "35000";
  m_doc.GetRunnerList().back()->EditDetails().m_strTown = "Rennes";
  AddRunner(2, "B", "B", 0, 0, 0, m_race)->EditDetails().m_strZipCode = "35000";
  m_doc.GetRunnerList().back()->EditDetails().m_strTown = "RENNES";
  // A line far longer than the old reader's buffers, lines without a town, CRLF ends.
  const std::string file = "35000\tRennes\r\n" + std::string(300, '9') + "\t" +
                           std::string(300, 'x') +
                           "\r\n35000\r\n\tNowhere\r\n29200\tBrest\r\n"
                           "2900\tQuimper\tFinistère\n";
  testkit::WriteFile(GetPostcodeFilePath(), file);
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_ZIP_CODE, "35000");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), "RENNES");
    EXPECT_EQ(Runner(dlg).GetTownCandidates(), (std::vector<std::string>{"Rennes"}));
    dlg.UserType(CDlgRunner::IDC_TOWN, "");
    dlg.UserType(CDlgRunner::IDC_ZIP_CODE, "292");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), "") << "3 characters do nothing";
    dlg.UserType(CDlgRunner::IDC_ZIP_CODE, "29200");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), "Brest");
    dlg.UserType(CDlgRunner::IDC_ZIP_CODE, "2900");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), "Quimper") << "the town ends at a tab";
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  CPostcodeFile parsed;
  parsed.Parse(file);
  const std::vector<std::string>* longLine =
      parsed.Find(GetPostcodeFilePath(), std::string(300, '9'));
  ASSERT_NE(longLine, nullptr) << "a long line is read whole";
  EXPECT_EQ(longLine->front(), std::string(300, 'x'));
  // The file changed: read again.
  testkit::WriteFile(GetPostcodeFilePath(), "29200\tBrest Centre\n");
  ASSERT_NE(parsed.Find(GetPostcodeFilePath(), "29200"), nullptr);
  EXPECT_EQ(parsed.Find(GetPostcodeFilePath(), "29200")->front(), "Brest Centre");
}

// The licensee look-up: off without a chooser; with one, F12 fills the dialog and the club,
// made or completed from the licensee's department and club code.
TEST_F(RunnerChecksTest, LicenseeLookup) {
  CTeam* known = AddClub("US DINAN");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_FILES));
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  std::string searched;
  std::string clubName = "US DINAN";
  SetLicenseeChooser(
      [&](CRimboDoc&, const std::string&, const std::string& search, CLicenseeChoice& choice) {
        searched = search;
        choice.lastName = "LEROUX";
        choice.firstName = "Julie";
        choice.sex = 1;
        choice.license = "123456";
        choice.birthDate = "02/03/1984";
        choice.clubName = clubName;
        choice.clubCode = "022014";
        choice.department = 5;
        choice.town = "Dinan";
        return ui::IDOK;
      });
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_FILES));
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, "LER");
    dlg.UserKey(CDlgRunner::IDC_LAST_NAME, CDlgRunner::kKeyF12);
    m_ui.AdvanceTime(std::chrono::milliseconds(100));
    EXPECT_EQ(searched, "LER");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "LEROUX");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LICENSE), "123456");
    EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_SEX), 1);
    EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_CATEGORY), 7);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), "") << "addresses only when asked for";
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "US DINAN");
    clubName = "CA Lannion";
    dlg.UserClick(CDlgRunner::IDC_FILES);
    EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "CA Lannion");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_EQ(known->m_strZipCode, "05xxx");
  EXPECT_EQ(known->m_strFedCode, "022014");
  ASSERT_EQ(m_doc.GetTeamList().back()->m_strName, "CA Lannion");
  EXPECT_EQ(m_doc.GetTeamList().back()->m_strZipCode, "05xxx");
}

// The first-names list: an unknown name is learned on Yes, Cancel refuses; a name of the other
// sex is refused on No and learned for this sex on Yes.
TEST_F(RunnerChecksTest, FirstNameCheckedAgainstTheList) {
  g_strFirstNamesPath = (m_root.Path() / "Prenoms.txt").string();
  testkit::WriteFile(g_strFirstNamesPath, "MARC\t1\nMARIE\t2\n");
  FreeFirstNames();
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    Type(dlg, "NOM", "Zébulon", "", "1");
    m_ui.QueueAnswer(ui::IDCANCEL, "ne connait pas ce prénom");
    dlg.PressEnter();
    EXPECT_TRUE(m_doc.GetRunnerList().empty());
    m_ui.QueueAnswer(ui::IDYES, "ne connait pas ce prénom");
    dlg.PressEnter();
    EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
    Type(dlg, "NOM", "Marie", "", "2");
    m_ui.QueueAnswer(ui::IDNO, "ne correspond pas au sexe");
    dlg.PressEnter();
    EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
    m_ui.QueueAnswer(ui::IDYES, "ne correspond pas au sexe");
    dlg.PressEnter();
    EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  EXPECT_EQ(CheckFirstNameSex("Zébulon", 0), 1);
  EXPECT_EQ(CheckFirstNameSex("Marie", 0), 1);
  FreeFirstNames();
  g_strFirstNamesPath.clear();
}

// The checks between the race and the category: a first name the competition wants, a time
// that reads as one; each balloon on its own field, nothing taken.
TEST_F(RunnerChecksTest, RequiredFirstNameAndTimeOfTheEntry) {
  ASSERT_EQ(m_doc.m_bFirstNameRequired, 1) << "wanted unless the competition says otherwise";
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    struct Case {
      const char* first;
      const char* time;
      const char* balloon;
      const char* why;
    };
    const Case cases[] = {
        {"", "", "La saisie du nom et du prénom est obligatoire !", "first name wanted"},
        {"Luc", "1:2x:3", "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct",
         "not a time"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      Type(dlg, "TEMPS", c.first, "1985", "12");
      dlg.UserType(CDlgRunner::IDC_TIME, c.time);
      const size_t before = m_ui.Popups().size();
      dlg.PressEnter();
      EXPECT_FALSE(dlg.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().text, c.balloon);
      EXPECT_TRUE(m_doc.GetRunnerList().empty());
    }
    // An empty time and the zero time are no time: taken.
    dlg.UserType(CDlgRunner::IDC_TIME, "00:00:00.00");
    dlg.PressEnter();
    EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
}

// "..." beside the nation: the chooser opens on the code typed; its choice fills the edit,
// Cancel leaves it.
TEST_F(RunnerChecksTest, NationChooserFillsTheNation) {
  testkit::WriteFile(GetNationsFilePath(),
                     "#list Nations affiliées\r\nAllemagne\tGER\r\nFrance\tFRA\r\n"
                     "Italie\tITA\r\n");
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    dlg.UserType(CDlgRunner::IDC_NATION, "fra");
    m_ui.QueueDialog(CDlgSelectNation::IDD, [](ui::Dialog& nations) {
      EXPECT_EQ(nations.GetCurSel(CDlgSelectNation::IDC_NATIONS), 1) << "the code typed";
      EXPECT_TRUE(nations.UserSelect(CDlgSelectNation::IDC_NATIONS, 2));
      EXPECT_TRUE(nations.PressEnter());
    });
    EXPECT_TRUE(dlg.UserClick(CDlgRunner::IDC_CHOOSE_NATION));
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_NATION), "ITA");
    m_ui.QueueDialog(CDlgSelectNation::IDD, [](ui::Dialog& nations) {
      EXPECT_EQ(nations.GetCurSel(CDlgSelectNation::IDC_NATIONS), 2);
      EXPECT_TRUE(nations.UserSelect(CDlgSelectNation::IDC_NATIONS, 0));
      EXPECT_TRUE(nations.PressEscape());
    });
    EXPECT_TRUE(dlg.UserClick(CDlgRunner::IDC_CHOOSE_NATION));
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_NATION), "ITA");
    Type(dlg, "NATION", "Léa", "", "3");
    dlg.PressEnter();
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_strNation, "ITA");
}

// F11 and F12 are the dialog's own keys: they still paste and look up while the operator has
// locked the look-up button.
TEST_F(RunnerChecksTest, DialogKeysWorkWhileTheirButtonIsLocked) {
  int lookups = 0;
  SetLicenseeChooser([&](CRimboDoc&, const std::string&, const std::string&, CLicenseeChoice&) {
    ++lookups;
    return ui::IDCANCEL;
  });
  ASSERT_TRUE(ui::SetClipboardText("Nom=Verrou\nPrenom=Ana\nNaissance=1986\n"));
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    const platform::Rect r = dlg.GetControlClientRect(CDlgRunner::IDC_FILES);
    dlg.UserLButtonDown({r.left - 5, r.top + 2}, true);
    ASSERT_TRUE(Runner(dlg).IsLockedByUser(CDlgRunner::IDC_FILES));
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_FILES));
    EXPECT_FALSE(dlg.UserClick(CDlgRunner::IDC_FILES)) << "the locked button takes no click";
    dlg.UserKey(CDlgRunner::IDC_BIRTH_DATE, CDlgRunner::kKeyF12);
    m_ui.AdvanceTime(std::chrono::milliseconds(100));
    EXPECT_EQ(lookups, 1);
    dlg.UserKey(CDlgRunner::IDC_BIRTH_DATE, CDlgRunner::kKeyF11);
    m_ui.AdvanceTime(std::chrono::milliseconds(100));
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "Verrou");
    // The timers are one-shot: nothing runs again.
    m_ui.AdvanceTime(std::chrono::milliseconds(500));
    EXPECT_EQ(lookups, 1);
    // Unlocked again for the next openings.
    dlg.UserLButtonDown({r.left - 5, r.top + 2}, true);
    dlg.PressEscape();
  });
  m_doc.NewRunner();
}

// The chooser cancelled: a last name it was typed in goes into the empty field, which gets the
// keyboard; one typed before stays. Chosen with its address option, the address comes too, and
// the nation when it has one.
TEST_F(RunnerChecksTest, LicenseeCancelledOrChosenWithTheAddress) {
  CLicenseeChoice answer;
  int result = ui::IDCANCEL;
  std::string license;
  SetLicenseeChooser([&](CRimboDoc&, const std::string& typed, const std::string&,
                         CLicenseeChoice& choice) {
    license = typed;
    choice = answer;
    return result;
  });
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    answer.lastName = "CHERCHE";
    dlg.UserClick(CDlgRunner::IDC_FILES);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "CHERCHE");
    EXPECT_EQ(dlg.GetFocusItem(), CDlgRunner::IDC_LAST_NAME);
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, "TAPE");
    dlg.UserClick(CDlgRunner::IDC_FILES);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "TAPE") << "a name typed stays";

    dlg.UserType(CDlgRunner::IDC_NATION, "BEL");
    dlg.UserType(CDlgRunner::IDC_LICENSE, " 778899 ");
    answer = CLicenseeChoice{};
    answer.lastName = "MOREAU";
    answer.firstName = "Paul";
    answer.birthDate = "1987";
    answer.license = "778899";
    answer.withAddress = true;
    answer.address1 = "3 rue Haute";
    answer.zipCode = "35000";
    answer.town = "Rennes";
    answer.email = "p@m.fr";
    answer.phone = "0299";
    answer.nation = "FRA";
    answer.publicationAllowed = 0;
    result = ui::IDOK;
    dlg.UserClick(CDlgRunner::IDC_FILES);
    EXPECT_EQ(license, " 778899 ") << "the licence typed is looked up";
    const struct {
      int32_t id;
      const char* text;
    } shown[] = {{CDlgRunner::IDC_LAST_NAME, "MOREAU"}, {CDlgRunner::IDC_FIRST_NAME, "Paul"},
                 {CDlgRunner::IDC_ADDRESS1, "3 rue Haute"}, {CDlgRunner::IDC_ZIP_CODE, "35000"},
                 {CDlgRunner::IDC_TOWN, "Rennes"},          {CDlgRunner::IDC_EMAIL, "p@m.fr"},
                 {CDlgRunner::IDC_PHONE, "0299"},           {CDlgRunner::IDC_NATION, "FRA"}};
    for (const auto& f : shown) EXPECT_EQ(dlg.GetItemText(f.id), f.text) << f.id;
    EXPECT_EQ(dlg.GetCheck(CDlgRunner::IDC_PUBLICATION), 0);
    // A licensee without nation leaves the nation typed.
    dlg.UserType(CDlgRunner::IDC_NATION, "BEL");
    answer.nation.clear();
    dlg.UserClick(CDlgRunner::IDC_FILES);
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_NATION), "BEL");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
}
