/*
 * Drives the dialog that prints runner sheets on a headless backend, with no real window or
 * printer. A test queues the answers and files the dialog will ask for, then opens it with a
 * function that clicks and types as a user would. When "Imprimer" is pressed, the dialog has the
 * runners copied, filters them by its boxes and bib ranges, and hands the chosen ones to a
 * recording printer. The tests then compare the recorded bibs, the model and the number of prints.
 * Queuing must come before opening, because the modal call returns only when the dialog has ended.
 */
#include "certificates/dlg_print_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using D = CDlgPrintRunner;

// Two races, a club, runners of every sex; the sheets' printer records what it is asked.
class PrintRunnerDialog : public ::testing::Test {
 protected:
  PrintRunnerDialog() {
    g_bLangFR = true;
    D::ForgetPosition();
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    // The printer is set on the class, not on one document, and it captures this fixture; the
    // destructor must therefore take it away again.
    CRimboDoc::SetRunnerSheetPrinter(
        [this](CRimboDoc& doc, const std::vector<CRunner*>& runners, const std::string& model) {
          EXPECT_EQ(&doc, &m_doc);
          for (const CRunner* r : runners) m_printed.push_back(r->m_nBib);
          m_model = model;
          ++m_prints;
        });
    // "Semi" goes in before "10 km" so that the sorted order the race list must show differs from
    // the order of insertion.
    m_race1 = AddRace("Semi");
    m_race2 = AddRace("10 km");
    m_club = std::make_unique<CTeam>();
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = "AC Nord";
    // Bibs 11 and 12 run in "Semi", 13 and 0 in "10 km". Only 13 has sex 2, the value the "Mixte"
    // box selects, and bib 0 stands for a runner without a usable number.
    AddRunner(m_race1, 11, 0);
    AddRunner(m_race1, 12, 1);
    AddRunner(m_race2, 13, 2);
    AddRunner(m_race2, 0, 0);
    m_modelFile = (m_dir.Path() / "diplome.rtf").string();
    testkit::WriteFile(m_modelFile, "{\\rtf1 $TK#NAME#TK$}");
    // The dialog takes its model from this setting when it opens, so a test can print without
    // choosing a file first.
    EXPECT_TRUE(WriteSettingString(D::kModelsSection, "LastModel", m_modelFile));
  }
  ~PrintRunnerDialog() override {
    CRimboDoc::SetRunnerSheetPrinter({});
    CBalloonHelp::CloseAllBalloons();
    // A queued answer nobody asked for fails the test here, so queuing one also checks that its
    // message really appeared.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The document owns the race. The returned pointer stays good while the list grows, since the
  // list holds unique_ptr, but it dangles once the race is removed.
  CCourse* AddRace(const std::string& name) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = name;
    return m_doc.GetRaceList().back().get();
  }
  // The new runner is handed over first and then fetched from the end of the list, which relies on
  // the document appending it there.
  void AddRunner(CCourse* race, int32_t bib, uint16_t sex) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& r = *m_doc.GetRunnerList().back();
    r.m_pCourse = race;
    r.m_nBib = bib;
    r.m_wSex = sex;
  }

  // Runs the dialog on copies of the competition's runners made at each "Imprimer" (counted);
  // `play` must end it.
  int Run(const std::function<void(D&)>& play, const std::function<void(D&)>& preset = {}) {
    D dlg;
    dlg.SetDoc(&m_doc);
    dlg.SetRunnerCopier([this](CRunnerList& copies) {
      ++m_copiesMade;
      CRimboDoc::CopyRunnerList(m_doc.GetRunnerList(), copies);
      return true;
    });
    // The preset acts on the dialog before it opens, as a caller would with SetBib; `play` acts on
    // it once it is open.
    if (preset) preset(dlg);
    // This has to be queued before DoModal, which blocks. Capturing `play` by reference is enough
    // because DoModal returns before Run does.
    m_ui.QueueDialog(D::IDD, [&](ui::Dialog& d) { play(static_cast<D&>(d)); });
    return dlg.DoModal();
  }

  // Counts the balloons among the recorded popups. Tests compare it with an earlier count, so
  // balloons shown before do not matter.
  size_t Balloons() const {
    size_t n = 0;
    for (const auto& p : m_ui.Popups()) n += p.kind == "balloon" ? 1 : 0;
    return n;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  // Must stay declared after m_ui: it is built from it, and members are destroyed in reverse
  // order, so the backend is uninstalled before it goes away.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  // Both race pointers only refer to races owned by m_doc.
  CCourse* m_race1 = nullptr;
  CCourse* m_race2 = nullptr;
  std::unique_ptr<CTeam> m_club;
  std::string m_modelFile;
  std::vector<int32_t> m_printed;
  std::string m_model;
  int m_prints = 0;
  int m_copiesMade = 0;
};

TEST_F(PrintRunnerDialog, ShowsEveryControlWithItsText) {
  Run([&](D& d) {
    EXPECT_EQ(d.GetWindowText(), "Impression Fiches Individuelles Coureurs");
    EXPECT_EQ(d.GetTemplate().size, (platform::Size{330, 262}));
    const std::pair<int32_t, const char*> texts[] = {
        {D::IDC_BROWSE, "..."},
        {D::IDC_NEW_TEMPLATE, "Nouveau..."},
        {D::IDC_EDIT_MODEL, "Editer..."},
        {D::IDC_ALL, "Tous les coureurs"},
        {D::IDC_BIBS, "Coureurs de dossard"},
        {D::IDC_RANGES_HINT, "Saisissez des tranches de dossard sous la forme 12/101-150/200-210/253"},
        {D::IDC_MEN, "Hommes"},
        {D::IDC_WOMEN, "Femmes"},
        {D::IDC_MIXED, "Mixte"},
        {D::IDC_LICENSED, "Licenciés"},
        {D::IDC_UNLICENSED, "Non licenciés"},
        {D::IDC_ARRIVED, "Arrivés"},
        {D::IDC_NOT_ARRIVED, "Non arrivés"},
        {D::IDC_STOPPED, "Abandon"},
        {D::IDC_DISQUALIFIED, "Disqualifiés"},
        {ui::IDOK, "Imprimer"},
        {ui::IDCANCEL, "Annuler"},
    };
    const platform::Rect inside{0, 0, 330, 262};
    for (const auto& [id, text] : texts) EXPECT_EQ(d.GetItemText(id), text) << id;
    // Each control must lie within the 330 by 262 template and have a real area: the last two
    // checks are strict, so a zero width or height fails.
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      EXPECT_GE(c.rect.left, inside.left) << c.id << " " << c.text;
      EXPECT_LE(c.rect.right, inside.right) << c.id << " " << c.text;
      EXPECT_GE(c.rect.top, inside.top) << c.id << " " << c.text;
      EXPECT_LE(c.rect.bottom, inside.bottom) << c.id << " " << c.text;
      EXPECT_LT(c.rect.left, c.rect.right) << c.id;
      EXPECT_LT(c.rect.top, c.rect.bottom) << c.id;
    }
    // The blanks around two of these captions belong to the text, since the comparison is exact.
    for (const char* group : {" Modèle ", "Coureurs", " Filtres supplémentaires "}) {
      const bool found = std::any_of(d.GetTemplate().controls.begin(), d.GetTemplate().controls.end(),
                                     [&](const ui::ControlDesc& c) {
                                       return c.kind == ui::ControlKind::GroupBox && c.text == group;
                                     });
      EXPECT_TRUE(found) << group;
    }
    // Every filter box checked, all runners, the range edit off and its hint hidden.
    for (int32_t id : {D::IDC_MEN, D::IDC_WOMEN, D::IDC_MIXED, D::IDC_LICENSED, D::IDC_UNLICENSED,
                       D::IDC_ARRIVED, D::IDC_NOT_ARRIVED, D::IDC_STOPPED, D::IDC_DISQUALIFIED})
      EXPECT_EQ(d.GetCheck(id), 1) << id;
    EXPECT_EQ(d.GetCheck(D::IDC_ALL), 1);
    EXPECT_FALSE(d.IsItemEnabled(D::IDC_RANGES));
    EXPECT_FALSE(d.IsItemVisible(D::IDC_RANGES_HINT));
    // Races: "all" first with two races, then sorted; clubs: all, individuals, the clubs.
    ASSERT_EQ(d.GetCount(D::IDC_RACE), 3);
    EXPECT_EQ(d.GetString(D::IDC_RACE, 0), "<<Toutes les Courses>>");
    EXPECT_EQ(d.GetString(D::IDC_RACE, 1), "10 km");
    EXPECT_EQ(d.GetString(D::IDC_RACE, 2), "Semi");
    EXPECT_EQ(d.GetCurSel(D::IDC_RACE), 0);
    ASSERT_EQ(d.GetCount(D::IDC_CLUB), 3);
    EXPECT_EQ(d.GetString(D::IDC_CLUB, 0), "<<Tous les Clubs>>");
    EXPECT_EQ(d.GetString(D::IDC_CLUB, 2), "AC Nord");
    EXPECT_EQ(d.GetItemText(D::IDC_MODEL), m_modelFile);
    // Choosing bib ranges shows the hint and gives the edit the focus.
    d.UserClick(D::IDC_BIBS);
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_RANGES));
    EXPECT_TRUE(d.IsItemVisible(D::IDC_RANGES_HINT));
    EXPECT_EQ(d.GetFocusItem(), D::IDC_RANGES);
    d.UserClick(ui::IDCANCEL);
  });
  EXPECT_EQ(m_prints, 0);
}

TEST_F(PrintRunnerDialog, OneRaceHasNoAllRacesEntryAndPresetsShow) {
  // Removes "10 km", so m_race2 must not be used from here on.
  m_doc.GetRaceList().pop_back();
  // Runners 13 and 0 still point to the removed race, so all are moved to the remaining one before
  // the dialog opens.
  for (auto& r : m_doc.GetRunnerList()) r->m_pCourse = m_race1;
  Run(
      [&](D& d) {
        ASSERT_EQ(d.GetCount(D::IDC_RACE), 1);
        EXPECT_EQ(d.GetString(D::IDC_RACE, 0), "Semi");
        // SetBib(12) has switched the choice from all runners to bib ranges and filled in the
        // edit.
        EXPECT_EQ(d.GetCheck(D::IDC_BIBS), 1);
        EXPECT_EQ(d.GetItemText(D::IDC_RANGES), "12");
        EXPECT_TRUE(d.IsItemVisible(D::IDC_RANGES_HINT));
        d.UserClick(ui::IDOK);
      },
      [](D& dlg) { dlg.SetBib(12); });
  EXPECT_EQ(m_printed, (std::vector<int32_t>{12})) << "one runner prints without a question";
  EXPECT_EQ(m_model, m_modelFile);
}

TEST_F(PrintRunnerDialog, RangeFaultsKeepTheDialogOpen) {
  // Builds "1,2,...,1001", one bib over the limit. Only 11, 12 and 13 of them exist in the
  // document, so the limit is on the bibs asked for, not on the runners found.
  std::string many;
  for (int i = 1; i <= 1001; ++i) many += std::to_string(i) + ",";
  many.pop_back();
  // Three answers for the three presses of "Imprimer" below, in the same order: malformed text,
  // too many bibs, nobody found.
  m_ui.QueueAnswer(ui::IDOK, "mal formulée");
  m_ui.QueueAnswer(ui::IDOK, "(max: 1000)\nToo many runners for this operation (max: 1000)");
  m_ui.QueueAnswer(ui::IDOK, "Aucun coureur n'est concerné");
  Run([&](D& d) {
    d.UserClick(D::IDC_BIBS);
    // Two dashes in one part make no range, so the text is refused and left in the edit for
    // correction.
    d.UserType(D::IDC_RANGES, "5-6-7");
    d.UserClick(ui::IDOK);
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetItemText(D::IDC_RANGES), "5-6-7");
    d.UserType(D::IDC_RANGES, many);
    d.UserClick(ui::IDOK);
    EXPECT_FALSE(d.HasEnded());
    d.UserType(D::IDC_RANGES, "abc");  // 0-0: nobody, bib 0 is never chosen by range
    d.UserClick(ui::IDOK);
    EXPECT_FALSE(d.HasEnded());
    d.UserClick(ui::IDCANCEL);
  });
  EXPECT_EQ(m_prints, 0);
}

TEST_F(PrintRunnerDialog, SeveralRunnersAskAndNoStillCloses) {
  m_ui.QueueAnswer(ui::IDNO, "2 sont coureurs concernés par votre sélection!\n\nImprimer ces 2 pages ?");
  EXPECT_EQ(Run([&](D& d) {
              d.UserClick(D::IDC_BIBS);
              // A range given backwards still counts: 20-12 covers 12 to 20, which finds bibs 12
              // and 13 and leaves out 11, hence the two pages in the question.
              d.UserType(D::IDC_RANGES, "20-12");
              d.UserClick(ui::IDOK);
            }),
            ui::IDOK);
  EXPECT_EQ(m_prints, 0);
  // This is a new dialog, back on "Tous les coureurs", so all four runners count, including the
  // one with bib 0.
  m_ui.QueueAnswer(ui::IDYES, "4 sont coureurs");
  Run([&](D& d) { d.UserClick(ui::IDOK); });
  EXPECT_EQ(m_printed, (std::vector<int32_t>{11, 12, 13, 0})) << "bib 0 is left out of ranges only";
}

TEST_F(PrintRunnerDialog, MixedAloneIsAChoiceNoSexBoxIsNot) {
  Run([&](D& d) {
    // The boxes open checked and a click toggles them, so these three clicks leave no sex chosen.
    d.UserClick(D::IDC_MEN);
    d.UserClick(D::IDC_WOMEN);
    d.UserClick(D::IDC_MIXED);
    const size_t before = Balloons();
    d.UserClick(ui::IDOK);
    EXPECT_FALSE(d.HasEnded());
    // An ASSERT, because the next line reads the last popup and would be undefined on an empty
    // list.
    ASSERT_EQ(Balloons(), before + 1);
    EXPECT_NE(m_ui.Popups().back().text.find("Les anges ?"), std::string::npos);
    // Now both licence boxes are off while "Mixte" is on again, so the refusal comes from the
    // licence filter this time.
    d.UserClick(D::IDC_LICENSED);
    d.UserClick(D::IDC_UNLICENSED);
    d.UserClick(D::IDC_MIXED);
    d.UserClick(ui::IDOK);
    EXPECT_FALSE(d.HasEnded());
    ASSERT_EQ(Balloons(), before + 2);
    EXPECT_NE(m_ui.Popups().back().text.find("Le Président"), std::string::npos);
    // With "Mixte" and "Non licenciés" checked, only bib 13 passes: it has sex 2, and the fixture
    // gives no runner a licence.
    d.UserClick(D::IDC_UNLICENSED);
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(m_printed, (std::vector<int32_t>{13}));
}

TEST_F(PrintRunnerDialog, ModelsAreRememberedBrowsedOnesFirst) {
  std::vector<std::string> models;
  for (int i = 0; i < 11; ++i) {
    models.push_back((m_dir.Path() / ("m" + std::to_string(i) + ".tarn")).string());
    testkit::WriteFile(models.back(), "x");
  }
  // The stored history has three entries, but RM1 names a file that does not exist, so the dialog
  // lists only models 0 and 1.
  ASSERT_TRUE(WriteSettingInt(D::kModelsSection, "ModelsCount", 3));
  ASSERT_TRUE(WriteSettingString(D::kModelsSection, "RM0", models[0]));
  ASSERT_TRUE(WriteSettingString(D::kModelsSection, "RM1", (m_dir.Path() / "gone.rtf").string()));
  ASSERT_TRUE(WriteSettingString(D::kModelsSection, "RM2", models[1]));
  // The files are handed out in this order, one per click on "...": model 1, then 2 to 10, then
  // model 1 again with its extension in capitals.
  m_ui.QueueFile(models[1]);
  for (int i = 2; i < 11; ++i) m_ui.QueueFile(models[i]);
  // Cutting four characters removes "tarn" but keeps the dot.
  m_ui.QueueFile(models[1].substr(0, models[1].size() - 4) + "TARN");
  Run([&](D& d) {
    ASSERT_EQ(d.GetCount(D::IDC_MODEL), 2) << "a model that is gone is skipped";
    d.UserClick(D::IDC_BROWSE);
    EXPECT_EQ(d.GetString(D::IDC_MODEL, 0), models[1]);
    EXPECT_EQ(d.GetString(D::IDC_MODEL, 1), models[0]);
    EXPECT_EQ(d.GetCount(D::IDC_MODEL), 2);
    for (int i = 2; i < 11; ++i) d.UserClick(D::IDC_BROWSE);
    d.UserClick(D::IDC_BROWSE);  // the same file in capitals moves to the top
    // Two models at the start plus the nine new ones, 2 to 10, make 11; model 1 in capitals adds
    // none.
    EXPECT_EQ(d.GetCount(D::IDC_MODEL), 11);
    d.UserClick(D::IDC_ALL);
    d.UserClick(ui::IDCANCEL);
  });
  EXPECT_EQ(m_ui.FileChoosers().front().title, "Sélectionnez un fichier modèle");
  // Cancel remembers nothing; OK writes ten at most and the last model.
  EXPECT_EQ(GetSettingInt(D::kModelsSection, "ModelsCount", 0), 3);
  m_ui.QueueFile(models[5]);
  // Answering no to the print question still ends the dialog with OK, so the models are saved
  // although nothing prints.
  m_ui.QueueAnswer(ui::IDNO);
  Run([&](D& d) {
    d.UserClick(D::IDC_BROWSE);
    d.UserClick(ui::IDOK);
  });
  // Model 5 on top of models 0 and 1 makes three again; the entry for the missing file has dropped
  // out.
  EXPECT_EQ(GetSettingInt(D::kModelsSection, "ModelsCount", 0), 3);
  EXPECT_EQ(GetSettingString(D::kModelsSection, "RM0", ""), models[5]);
  EXPECT_EQ(GetSettingString(D::kModelsSection, "LastModel", ""), models[5]);
}

// The designer stub writes each argument it receives on its own line.
TEST_F(PrintRunnerDialog, DesignerStartsWithArgumentVectors) {
  const fs::path stub = m_dir.Path() / "designer stub.sh";
  const fs::path out = m_dir.Path() / "args.txt";
  // The stub writes to a ".part" file and renames it when done, so the waiting test never reads a
  // half-written list.
  testkit::WriteFile(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                               out.string() + ".part\"\nmv \"" + out.string() + ".part\" \"" +
                               out.string() + "\"\n");
  fs::permissions(stub, fs::perms::owner_all);
  D::SetDesignerProgram(stub.string());
  // Quotes, blanks and a semicolon would break up or run as commands if the path went through a
  // shell; it must arrive as one unchanged argument.
  const fs::path model = m_dir.Path() / "mon \"beau\" modele; rm -rf x.tarn";
  testkit::WriteFile(model, "x");
  // Waits at most 500 times 20 ms, ten seconds, for the stub's output, and gives an empty string
  // if none comes. The file is removed afterwards so that the next wait cannot take old output for
  // new.
  const auto waitArgs = [&]() {
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string args = fs::exists(out) ? testkit::ReadFile(out) : "";
    fs::remove(out);
    return args;
  };
  Run([&](D& d) {
    d.UserClick(D::IDC_NEW_TEMPLATE);
    EXPECT_EQ(waitArgs(), "--newfile\n");
    d.UserType(D::IDC_MODEL, model.string());
    d.UserClick(D::IDC_EDIT_MODEL);
    // By convention "--" ends the options, so a path starting with a dash is still taken as a
    // file.
    EXPECT_EQ(waitArgs(), "--\n" + model.string() + "\n");
    d.UserClick(ui::IDCANCEL);
  });
  // A designer that cannot start is told.
  D::SetDesignerProgram((m_dir.Path() / "absent").string());
  m_ui.QueueAnswer(ui::IDOK, "Impossible de lancer");
  Run([&](D& d) {
    d.UserClick(D::IDC_NEW_TEMPLATE);
    d.UserClick(ui::IDCANCEL);
  });
  // The designer program is kept on the class and outlives this dialog, so it is reset for the
  // tests that follow.
  D::SetDesignerProgram({});
  EXPECT_EQ(D::NewTemplateCommand().back(), "--newfile");
}

// The runners are copied when "Imprimer" is pressed, not when the dialog opens: a runner whose
// time came while the dialog was open prints with it, and a race gone meanwhile prints nothing.
TEST_F(PrintRunnerDialog, CopiesTheRunnersAtEachPrintNotAtOpening) {
  Run([&](D& d) {
    EXPECT_EQ(m_copiesMade, 0) << "nothing copied before the user prints";
    // A detection changes a runner while the dialog is open.
    m_doc.GetRunnerList().front()->m_nBib = 21;
    d.UserClick(D::IDC_BIBS);
    d.UserType(D::IDC_RANGES, "21");
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(m_copiesMade, 1);
  EXPECT_EQ(m_printed, (std::vector<int32_t>{21}));

  // Every press copies afresh; a copier with nothing to offer is "nobody chosen".
  m_printed.clear();
  m_ui.QueueAnswer(ui::IDOK, "Aucun coureur n'est concerné");
  bool raceGone = true;
  // Built by hand instead of through Run, whose copier always succeeds; this one must fail at the
  // first press and work at the second.
  D dlg;
  dlg.SetDoc(&m_doc);
  dlg.SetRunnerCopier([&](CRunnerList& copies) {
    ++m_copiesMade;
    if (raceGone) return false;
    CRimboDoc::CopyRunnerList(m_doc.GetRunnerList(), copies);
    return true;
  });
  m_ui.QueueDialog(D::IDD, [&](ui::Dialog& base) {
    auto& d = static_cast<D&>(base);
    d.UserClick(D::IDC_BIBS);
    d.UserType(D::IDC_RANGES, "12");
    d.UserClick(ui::IDOK);
    EXPECT_FALSE(d.HasEnded());
    // The range typed before is still in the edit, so the second press needs only the copier to
    // deliver.
    raceGone = false;
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // One copy from the first dialog and two from this one, since the failed attempt counts as well.
  EXPECT_EQ(m_copiesMade, 3);
  EXPECT_EQ(m_printed, (std::vector<int32_t>{12}));
}

}  // namespace
