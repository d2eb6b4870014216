/*
 * Scripts the print option dialogs the way a player would use them and checks what each choice
 * leaves in the frame's options, the document, the settings and the prints folder. A test queues
 * its script with Play, then calls an Ask function, DoModal or a print command; the dialog opens
 * inside that call and the script runs before it returns. Scripts, font choices and message
 * answers must therefore be queued before the action that opens them, in the order they will
 * appear. Dialog places, the language flag, the main window pointer and the installed chooser
 * outlive a single dialog, so the fixture or the test that changes them puts them back.
 */
#include "printing/print_option_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "model/cumulation_entry.h"
#include "model/pr_perso.h"
#include "print_fixture.h"
#include "printing/print_preview.h"
#include "services/doc_locker.h"
#include "ui/frame.h"

namespace {

namespace fs = std::filesystem;
using G = CDlgPrintGeneral;
using C = CDlgPrintCategoriesRanking;
using R = CDlgPrintInscriptSortType;
using N = CDlgNbCopies;

class PrintOptionsTest : public printtest::PrintTest {
 protected:
  // The base SetUp comes first because m_dir and m_doc are used right after it. Dialog places are
  // remembered between openings, so they are forgotten here; otherwise a place left earlier would
  // break the tests that expect a centred first opening.
  void SetUp() override {
    PrintTest::SetUp();
    ForgetPrintDialogPlaces();
    m_doc.SetPathName((m_dir / "Trail.zel").string());
    m_frame.SetDocument(&m_doc);
  }
  // Balloons opened by help buttons and refused limits can still be showing when a test ends. They
  // and the dialog places are cleared while the base fixture is still set up, hence the base
  // TearDown last.
  void TearDown() override {
    CBalloonHelp::CloseAllBalloons();
    ForgetPrintDialogPlaces();
    PrintTest::TearDown();
  }

  // Plays the dialog `id`; whatever the player leaves open is cancelled.
  void Play(int32_t id, std::function<void(ui::Dialog&)> play) {
    // The script is moved into the queued lambda because it runs later, when the dialog opens. An
    // ASSERT that fails inside a script leaves only that script; control comes back here and
    // Escape closes the dialog, so the modal call still returns. The same Escape ends a dialog
    // whose OK was refused, which is why such tests expect IDCANCEL.
    m_ui.QueueDialog(id, [play = std::move(play)](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no dialog under the competition lock";
      play(d);
      if (!d.HasEnded()) d.PressEscape();
    });
  }

  // Keeps the order of the entries, so an index in the result can be checked as a position in the
  // chooser's list.
  std::vector<std::string> PreviewTexts(bool runnersSelected) {
    std::vector<std::string> texts;
    for (const auto& entry : BuildPreviewEntries(m_doc, runnersSelected)) texts.push_back(entry.text);
    return texts;
  }

  // Counts the balloons among all the popups recorded so far. Tests take the count before an
  // action and expect one more after it, so balloons from earlier steps do not matter.
  size_t Balloons() const {
    size_t n = 0;
    for (const auto& p : m_ui.Popups()) n += p.kind == "balloon" ? 1 : 0;
    return n;
  }

  // A missing folder counts as nothing printed. The answer does not tell one print from another:
  // once a command has printed, it stays true for the rest of the test, so a check that nothing
  // was printed has to come before the first successful print.
  bool PrintsSomething() const {
    const fs::path prints = m_root.Path() / "Taluvek" / "Rimbo" / "Prints";
    return fs::exists(prints) && !fs::is_empty(prints);
  }

  // A race of three runners, 12 the fastest classified one.
  CCourse* RaceWithResults() {
    // Bib 12 has the best time, 00:38:10, but is neither the lowest bib nor the first runner
    // added. A start bib of 12 in the ranking dialog can therefore only come from comparing times.
    CCourse* race = AddRace("10 km");
    const std::pair<int32_t, const char*> results[] = {{7, "00:45:00"}, {12, "00:38:10"},
                                                       {30, "00:41:00"}};
    for (const auto& [bib, time] : results) {
      CChrono chrono;
      EXPECT_TRUE(chrono.ParseHundredths(time));
      AddRunner(race, bib)->SetOfficialTime(chrono);
    }
    AddRunner(race, 40);  // not arrived
    return race;
  }

  // Belongs to the derived class, so it is destroyed before the inherited m_doc whose address
  // SetUp gives it.
  CPrintFrame m_frame;
};

// Compares the whole text, accents included; a title that merely contains the wanted words does
// not match.
bool Has(const std::vector<std::string>& texts, const char* text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Preview chooser.

TEST_F(PrintOptionsTest, PreviewEntriesFollowTheCompetition) {
  struct Case {
    const char* why;
    bool detectors;
    bool cumulated;
    bool selected;
    bool splits;
    bool stages;
    bool detections;
  };
  // The second row has detectors and a cumulation together: the cumulation wins, so the stage
  // entry appears and the split entry does not. The selection row has no detectors, which shows
  // that the detections entry depends on the selection alone.
  const Case cases[] = {
      {"detectors, no cumulation", true, false, false, true, false, false},
      {"cumulated, detectors or not", true, true, false, false, true, false},
      {"no detector", false, false, false, false, false, false},
      {"runners selected", false, false, true, false, false, true},
  };
  // One race serves every case, so each pass sets the detector count again and empties the
  // cumulation entries. Without the clear, the entry added by the second case would still be there
  // in the third.
  CCourse* race = AddRace("10 km");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    race->m_wDetectorCount = c.detectors ? 2 : 0;
    m_doc.GetCumulationEntries().clear();
    if (c.cumulated) m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
    const std::vector<std::string> texts = PreviewTexts(c.selected);
    EXPECT_EQ(Has(texts, "Détails Temps Intermédiaires"), c.splits);
    EXPECT_EQ(Has(texts, "Détails Temps Cumulés"), c.stages);
    EXPECT_EQ(Has(texts, "Détections coureurs"), c.detections);
    // Stops the test before texts[7] is read from a list that is too short. The fixed entries keep
    // the same index in all four cases, the conditional ones coming after them.
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(texts[0], "Inscriptions");
    EXPECT_EQ(texts[1], "Liste des Courses");
    EXPECT_EQ(texts[7], "Fiches Résultats Clubs");
  }
}

TEST_F(PrintOptionsTest, PreviewChooserRemembersItsEntryAndGivesUserPrints) {
  AddRace("10 km")->m_wDetectorCount = 1;
  m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
  m_doc.GetCustomPrints().back()->m_strTitle = "Podium V1";
  m_doc.GetCustomPrints().back()->m_nRunnerLimit = 5;
  // Eleven entries: the remembered index 12 is past the end, the second entry is offered.
  m_frame.GetOptions().previewIndex = 12;
  Play(CDlgPreview::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Aperçu avant Impression");
    // The custom print is the last of the ten rows, at index 9. A remembered index of 12 does not
    // fit the range 0 to 9, so row 1 is selected instead.
    ASSERT_EQ(d.GetCount(CDlgPreview::IDC_LIST), 10);
    EXPECT_EQ(d.GetCurSel(CDlgPreview::IDC_LIST), 1);
    EXPECT_EQ(d.GetString(CDlgPreview::IDC_LIST, 1), "Liste des Courses");
    EXPECT_EQ(d.GetString(CDlgPreview::IDC_LIST, 9), "Podium V1");
    d.UserSelect(CDlgPreview::IDC_LIST, 9);
    d.UserDoubleClick(CDlgPreview::IDC_LIST);  // a double click is OK
  });
  EXPECT_EQ(AskPreviewType(m_frame, {}), kPrintUserDefined);
  EXPECT_EQ(m_frame.GetOptions().previewIndex, 9);
  // The key is the address of the document's own print, whereas the definition is a separate copy.
  // After the list is cleared below, only the copy may be read; the key then points at a destroyed
  // object.
  EXPECT_EQ(m_frame.GetUserPrintKey(), m_doc.GetCustomPrints().back().get());
  ASSERT_NE(m_frame.GetUserPrintDefinition(), nullptr);
  EXPECT_EQ(m_frame.GetUserPrintDefinition()->m_nRunnerLimit, 5);
  // The copy stays when the print is deleted.
  m_doc.GetCustomPrints().clear();
  EXPECT_EQ(m_frame.GetUserPrintDefinition()->m_strTitle, "Podium V1");
  // The next opening offers the last choice, here past the end again; Cancel gives nothing.
  Play(CDlgPreview::IDD, [](ui::Dialog& d) { EXPECT_EQ(d.GetCurSel(CDlgPreview::IDC_LIST), 1); });
  // With the custom print gone, nine rows remain, 0 to 8, so the remembered 9 falls back to row 1.
  // The script presses nothing, and the Escape sent by Play gives the empty result.
  EXPECT_EQ(AskPreviewType(m_frame, {}), std::nullopt);
}

// The runner detections print keeps the selected runners by identity: a runner deleted before
// the print leaves a key that matches nothing, never a pointer to follow.
TEST_F(PrintOptionsTest, RunnerDetectionsKeepTheSelectionAsIdentities) {
  CCourse* race = AddRace("10 km");
  CRunner* first = AddRunner(race, 5);
  CRunner* second = AddRunner(race, 9);
  // Each key pairs the runner's address with his bib, so it can be compared without reading the
  // runner.
  const std::vector<PrintRunnerKey> selection = {{first, 5}, {second, 9}};
  Play(CDlgPreview::IDD, [](ui::Dialog& d) {
    const int32_t last = d.GetCount(CDlgPreview::IDC_LIST) - 1;
    EXPECT_EQ(d.GetString(CDlgPreview::IDC_LIST, last), "Détections coureurs");
    d.UserSelect(CDlgPreview::IDC_LIST, last);
    d.PressEnter();
  });
  EXPECT_EQ(AskPreviewType(m_frame, selection), kPrintRunnerDetections);
  EXPECT_EQ(m_frame.GetDetectionRunners(), selection);
  // The predicate accepts everyone, so both runners leave the document. From here on first and
  // second must not be followed; the last check reads only the bib stored in the key.
  static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  EXPECT_EQ(m_frame.GetDetectionRunners()[1].bib, 9);
}

// ---------------------------------------------------------------------------------------------
// Ranking options.

TEST_F(PrintOptionsTest, RankingModesEnableOnlyTheirOwnFields) {
  // Every field that belongs to some mode. Each click is checked against the whole list, so a
  // field left enabled by the previous mode is caught as well as one that fails to open. A new
  // field must be added here and to the mode that owns it.
  const std::vector<int32_t> fields = {G::IDC_FIRST_PAGE, G::IDC_LAST_PAGE, G::IDC_FIRST_PAGE_SPIN,
                                       G::IDC_LAST_PAGE_SPIN, G::IDC_START_BIB, G::IDC_LIMIT_COUNT,
                                       G::IDC_LIMIT_SPIN};
  struct Mode {
    int32_t button;
    std::vector<int32_t> enabled;
  };
  // IDC_ALL comes last so that it follows a mode with open fields and must grey them all again. It
  // is also the mode in force when OK is pressed, hence the expected mode 0.
  const Mode modes[] = {
      {G::IDC_PAGES,
       {G::IDC_FIRST_PAGE, G::IDC_LAST_PAGE, G::IDC_FIRST_PAGE_SPIN, G::IDC_LAST_PAGE_SPIN}},
      {G::IDC_FROM_RUNNER, {G::IDC_START_BIB}},
      {G::IDC_LIMIT, {G::IDC_LIMIT_COUNT, G::IDC_LIMIT_SPIN}},
      {G::IDC_ALL, {}},
  };
  ASSERT_TRUE(WriteSettingBool("Settings", "PreComputePages", true));
  CDlgPrintGeneral dlg;
  // A count of -1 greys the copies box and its spin button while showing 1, and OK hands back 1
  // rather than -1.
  dlg.m_nCopies = -1;  // the preview
  // A mode other than 0, to show that the dialog ignores it on opening and selects IDC_ALL.
  dlg.m_nMode = 2;
  Play(G::IDD, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Impression de classement général");
    EXPECT_EQ(d.GetCheck(G::IDC_ALL), 1) << "every opening starts printing everything";
    for (int32_t id : fields) EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    EXPECT_EQ(d.GetItemText(G::IDC_COPIES), "1");
    EXPECT_FALSE(d.IsItemEnabled(G::IDC_COPIES));
    EXPECT_FALSE(d.IsItemEnabled(G::IDC_COPIES_SPIN));
    EXPECT_FALSE(d.IsItemEnabled(G::IDC_PAGE_BREAK)) << "page break only with separate sexes";
    EXPECT_TRUE(d.IsItemEnabled(G::IDC_PAGES));
    EXPECT_FALSE(d.IsItemVisible(G::IDC_HELP));
    d.UserClick(G::IDC_SEPARATE);
    EXPECT_TRUE(d.IsItemEnabled(G::IDC_PAGE_BREAK));
    for (const Mode& mode : modes) {
      d.UserClick(mode.button);
      for (int32_t id : fields) {
        const bool own =
            std::find(mode.enabled.begin(), mode.enabled.end(), id) != mode.enabled.end();
        EXPECT_EQ(d.IsItemEnabled(id), own) << mode.button << " field " << id;
      }
    }
    d.PressEnter();
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_nMode, 0);
  EXPECT_EQ(dlg.m_nCopies, 1);
  EXPECT_EQ(dlg.m_bSeparate, 1);
}

TEST_F(PrintOptionsTest, WithoutPageNumbersThePageRangeIsGreyedAndTheHelpExplains) {
  ASSERT_TRUE(WriteSettingBool("Settings", "PreComputePages", false));
  CDlgPrintGeneral dlg;
  // The dialog takes the page number state from this member, so the setting written above reaches
  // it only through this line. The English dialog below sets the member directly.
  dlg.m_bPageNumbers = CPrintFrame::IsPreComputePages();
  Play(G::IDD, [this](ui::Dialog& d) {
    EXPECT_FALSE(d.IsItemEnabled(G::IDC_PAGES));
    EXPECT_TRUE(d.IsItemVisible(G::IDC_HELP));
    const size_t before = Balloons();
    EXPECT_TRUE(d.UserClick(G::IDC_HELP));
    ASSERT_EQ(Balloons(), before + 1);
    // The newest popup is the last one, so back() is the balloon that the click has just opened.
    EXPECT_EQ(m_ui.Popups().back().text,
              "Si le choix des numéros de pages est grisé, il y a des chances\nque le calcul des "
              "numéros de pages soit désactivé\nConsultez le menu Imprimer...");
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // The English program explains it in English.
  g_bLangFR = false;
  Play(G::IDD, [this](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(G::IDC_HELP));
    EXPECT_EQ(m_ui.Popups().back().text,
              "If pages pages numbers are grayed, the page numbers\ncomputation may not be "
              "active.\nSee the menu Print...");
  });
  CDlgPrintGeneral english;
  english.m_bPageNumbers = false;
  EXPECT_EQ(english.DoModal(), ui::IDCANCEL);
  // The language is a global that later tests read. Only EXPECT checks stand between the switch to
  // English and this line, because a failing ASSERT in the test body would return with English
  // still on.
  g_bLangFR = true;
}

// Each number out of its range is refused with the range message, the focus on the field.
TEST_F(PrintOptionsTest, RankingNumbersOutOfRangeAreRefused) {
  ASSERT_TRUE(WriteSettingBool("Settings", "PreComputePages", true));
  struct Case {
    int32_t mode;
    int32_t field;
    const char* typed;
    const char* message;
  };
  // The numeric cases sit just outside one bound: 0 and 1000 for pages 1 to 999, 2 for a limit
  // starting at 3, and 100 for copies ending at 99. The bib has no range in its message, so text
  // that is no number is used instead.
  const Case cases[] = {
      {G::IDC_PAGES, G::IDC_FIRST_PAGE, "0", "Veuillez entrer un entier compris entre 1 et 999."},
      {G::IDC_PAGES, G::IDC_LAST_PAGE, "1000",
       "Veuillez entrer un entier compris entre 1 et 999."},
      {G::IDC_LIMIT, G::IDC_LIMIT_COUNT, "2", "Veuillez entrer un entier compris entre 3 et 999."},
      {G::IDC_ALL, G::IDC_COPIES, "100", "Veuillez entrer un entier compris entre 1 et 99."},
      {G::IDC_FROM_RUNNER, G::IDC_START_BIB, "douze", "Veuillez entrer un entier."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CDlgPrintGeneral dlg;
    Play(G::IDD, [&](ui::Dialog& d) {
      // The mode is chosen first because it enables the field to be typed in. The copies box
      // belongs to no mode, so its case simply uses IDC_ALL.
      d.UserClick(c.mode);
      EXPECT_TRUE(d.UserType(c.field, c.typed));
      // The message opens during PressEnter, so its answer has to be waiting beforehand. The
      // second argument is the text the message is expected to show.
      m_ui.QueueAnswer(ui::IDOK, c.message);
      d.PressEnter();
      EXPECT_FALSE(d.HasEnded());
      EXPECT_EQ(d.GetFocusItem(), c.field);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  }
  // A last page before the first: the warning, and the dialog stays open.
  CDlgPrintGeneral dlg;
  Play(G::IDD, [this](ui::Dialog& d) {
    d.UserClick(G::IDC_PAGES);
    // 5 and 3 are both valid page numbers on their own; only their order is refused. Changing the
    // last page to 8 in the same open dialog is then enough for OK to succeed.
    d.UserType(G::IDC_FIRST_PAGE, "5");
    d.UserType(G::IDC_LAST_PAGE, "3");
    m_ui.QueueAnswer(ui::IDOK, "Numéros de pages incompatibles...");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    d.UserType(G::IDC_LAST_PAGE, "8");
    d.PressEnter();
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_nMode, 1);
  EXPECT_EQ(dlg.m_nFirstPage, 5);
  EXPECT_EQ(dlg.m_nLastPage, 8);
}

// What the ranking commands keep from the dialog, mode by mode.
TEST_F(PrintOptionsTest, RankingOptionsBecomeThePrintRange) {
  ASSERT_TRUE(WriteSettingBool("Settings", "PreComputePages", true));
  CCourse* race = RaceWithResults();
  m_frame.SetPrintRace(race);
  // Mode 0, separate sexes: the whole list, written into the competition.
  Play(G::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(G::IDC_START_BIB), "12") << "the best time of the race";
    EXPECT_EQ(d.GetItemText(G::IDC_LIMIT_COUNT), "3");
    EXPECT_EQ(d.GetItemText(G::IDC_COPIES), "1");
    d.UserClick(G::IDC_SEPARATE);
    d.UserType(G::IDC_COPIES, "4");
    d.PressEnter();
  });
  // The second argument says whether copies are asked: true for printing, false for the preview.
  ASSERT_TRUE(AskRankingPrintOptions(m_frame, true));
  EXPECT_EQ(m_frame.GetOptions().range.firstPage, 1);
  // Printing everything is stored as pages 1 to 1000, one more than the highest page that can be
  // typed in the dialog.
  EXPECT_EQ(m_frame.GetOptions().range.lastPage, 1000);
  EXPECT_FALSE(m_frame.GetOptions().range.limitOn);
  EXPECT_EQ(m_frame.GetRankingCopies(), 4);
  EXPECT_EQ(m_doc.m_bSeparateSexes, 1);
  EXPECT_EQ(m_doc.m_bPageBreakBetweenSexes, 1);
  EXPECT_TRUE(m_doc.IsModified());
  // Mode 2: from the runner with bib 30, at his official time.
  Play(G::IDD, [](ui::Dialog& d) {
    // The box is ticked because the previous OK wrote the choice into m_doc, from which this
    // opening reads it back.
    EXPECT_EQ(d.GetCheck(G::IDC_SEPARATE), 1);
    d.UserClick(G::IDC_FROM_RUNNER);
    d.UserType(G::IDC_START_BIB, "30");
    d.PressEnter();
  });
  ASSERT_TRUE(AskRankingPrintOptions(m_frame, false));
  EXPECT_TRUE(m_frame.GetOptions().range.fromRunner);
  EXPECT_EQ(m_frame.GetOptions().range.startBib, 30);
  // Only the bib was typed. The start time was looked up from the official time that
  // RaceWithResults gave to bib 30.
  EXPECT_EQ(m_frame.GetOptions().range.startTime.FormatHMSTruncated(), "00:41:00");
  EXPECT_EQ(m_frame.GetRankingCopies(), 1) << "the preview asks no copies";
  // Mode 3: the limit on; the same race and file offer the start bib left before.
  Play(G::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(G::IDC_START_BIB), "30");
    // Neither the 4 copies of the first print nor any other earlier count shows here: the preview
    // offers 1, greyed.
    EXPECT_EQ(d.GetItemText(G::IDC_COPIES), "1");
    EXPECT_FALSE(d.IsItemEnabled(G::IDC_COPIES));
    d.UserClick(G::IDC_LIMIT);
    d.UserType(G::IDC_LIMIT_COUNT, "10");
    d.PressEnter();
  });
  ASSERT_TRUE(AskRankingPrintOptions(m_frame, false));
  EXPECT_TRUE(m_frame.GetOptions().range.limitOn);
  // Choosing the limit must also clear the start runner of the previous call; if both flags stayed
  // on, the two restrictions would be mixed.
  EXPECT_FALSE(m_frame.GetOptions().range.fromRunner);
  EXPECT_EQ(m_frame.GetOptions().rankingLimit, 10);
  // Cancel keeps everything.
  Play(G::IDD, [](ui::Dialog& d) { d.UserClick(G::IDC_SEPARATE); });
  // The script unticks the separate sexes box and leaves the dialog open, so Play cancels it. The
  // document must still hold 1 and the limit must still be 10.
  EXPECT_FALSE(AskRankingPrintOptions(m_frame, true));
  EXPECT_EQ(m_doc.m_bSeparateSexes, 1);
  EXPECT_EQ(m_frame.GetOptions().rankingLimit, 10);
}

// No dialog is queued: without a race, the message is shown and the function returns false before
// any options are asked.
TEST_F(PrintOptionsTest, RankingOptionsNeedARace) {
  m_ui.QueueAnswer(ui::IDOK, "Votre compétition ne comporte aucune course !");
  EXPECT_FALSE(AskRankingPrintOptions(m_frame, true));
}

// ---------------------------------------------------------------------------------------------
// Registrations order.

TEST_F(PrintOptionsTest, RegistrationsOrderIsStoredOnCancelTooAndBadLimitsBecomeZero) {
  Play(R::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(R::IDC_ALPHABETICAL), 1);
    EXPECT_EQ(d.GetItemText(R::IDC_LIMIT), "25");
    EXPECT_FALSE(d.IsItemEnabled(R::IDC_LIMIT));
    d.UserClick(R::IDC_RANDOM);
    EXPECT_TRUE(d.IsItemEnabled(R::IDC_LIMIT));
    EXPECT_TRUE(d.IsItemEnabled(R::IDC_LIMIT_LABEL));
    d.UserType(R::IDC_LIMIT, "40");
    d.PressEscape();
  });
  EXPECT_FALSE(AskRegistrationsSortOptions(m_frame));
  // The default of -1 tells a setting that was not written from a stored 0. The value 2 stands for
  // the random order clicked above.
  EXPECT_EQ(GetSettingInt("Settings", "PrintInscriptType", -1), 2);
  EXPECT_EQ(GetSettingInt("Settings", "PrintInscriptLimit", -1), 40);
  struct Case {
    const char* typed;
    int32_t stored;
  };
  // Text that does not start with a number gives 0, and so does a negative number. Leading blanks
  // and trailing words are ignored, so " 12 runners" gives 12. None of these is refused.
  const Case cases[] = {{"abc", 0}, {"-4", 0}, {" 12 runners", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Play(R::IDD, [&c](ui::Dialog& d) {
      // Random is already selected because the cancelled dialog above stored it; this is what
      // proves that Cancel saves the order.
      EXPECT_EQ(d.GetCheck(R::IDC_RANDOM), 1);
      d.UserType(R::IDC_LIMIT, c.typed);
      d.PressEnter();
    });
    ASSERT_TRUE(AskRegistrationsSortOptions(m_frame));
    EXPECT_EQ(GetSettingInt("Settings", "PrintInscriptLimit", -1), c.stored);
    EXPECT_EQ(m_frame.GetOptions().registrationsLimit, c.stored);
    EXPECT_EQ(m_frame.GetOptions().registrationsOrder, 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Category ranking options.

TEST_F(PrintOptionsTest, CategoryLimitDefaultsToThreeAndRefusesFewer) {
  m_doc.m_wCategoryRankLimit = 0;
  Play(C::IDD, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(C::IDC_LIMIT), "3") << "an unset limit offers 3";
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_LIMIT));
    EXPECT_EQ(d.GetCheck(C::IDC_BY_SEX), 1);
    d.UserType(C::IDC_LIMIT, "0");
    // Switching the limit on puts 3 in the box, enables it and moves the focus there, so the
    // player does not start from 0.
    d.UserClick(C::IDC_LIMIT_ON);
    EXPECT_EQ(d.GetItemText(C::IDC_LIMIT), "3");
    EXPECT_TRUE(d.IsItemEnabled(C::IDC_LIMIT));
    EXPECT_EQ(d.GetFocusItem(), C::IDC_LIMIT);
    d.UserType(C::IDC_LIMIT, "2");
    // Unlike the ranking dialog, this one refuses a number with a balloon and not with a message
    // box, so no answer is queued. The dialog stays open and the script can correct the 2 to 5.
    const size_t before = Balloons();
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    ASSERT_EQ(Balloons(), before + 1);
    EXPECT_EQ(m_ui.Popups().back().text,
              "Le nombre de coureurs pour le classement par catégorie\nne peut être inférieur à "
              "3 !");
    EXPECT_EQ(d.GetFocusItem(), C::IDC_LIMIT);
    d.UserType(C::IDC_LIMIT, "5");
    d.UserClick(C::IDC_BY_AGE);
    d.UserClick(C::IDC_PODIUM);
    d.UserClick(C::IDC_PAGE_BREAK);
    d.UserClick(C::IDC_EXCLUDE_ON);
    EXPECT_EQ(d.GetItemText(C::IDC_EXCLUDE), "3");
    d.PressEnter();
  });
  ASSERT_TRUE(AskCategoryRankingOptions(m_frame));
  EXPECT_EQ(m_doc.m_wCategoryRankLimit, 5);
  EXPECT_EQ(m_doc.m_bPageBreakBetweenCategories, 1);
  // The default passed is the opposite of the expected value, so the check passes only if the
  // dialog really wrote the setting. The last check of this test uses true for the same reason
  // when it expects 0.
  EXPECT_EQ(GetSettingBool("Settings", "BUsePodiumCategory", false), 1);
  EXPECT_EQ(GetSettingBool("Settings", "BSortCategoryAgeFirst", false), 1);
  EXPECT_EQ(m_frame.GetOptions().excludeGeneralPodium, 1);
  // The limit switched off writes 0; the settings come back into the dialog.
  Play(C::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(C::IDC_LIMIT), "5");
    EXPECT_EQ(d.GetCheck(C::IDC_BY_AGE), 1);
    EXPECT_EQ(d.GetCheck(C::IDC_PODIUM), 1);
    d.UserClick(C::IDC_LIMIT_ON);
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_LIMIT));
    d.UserClick(C::IDC_BY_SEX);
    d.PressEnter();
  });
  ASSERT_TRUE(AskCategoryRankingOptions(m_frame));
  // The document has no separate on/off flag in this exchange: 0 means no limit, and the next
  // opening would offer 3 again, as at the start of the test.
  EXPECT_EQ(m_doc.m_wCategoryRankLimit, 0);
  EXPECT_EQ(GetSettingBool("Settings", "BSortCategoryAgeFirst", true), 0);
}

// ---------------------------------------------------------------------------------------------
// Copies, font and places.

TEST_F(PrintOptionsTest, CopiesAcceptAHundredTyped) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  const Case cases[] = {{"100", true}, {"0", false}, {"101", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Play(N::IDD, [&](ui::Dialog& d) {
      // The arrows stop at 99 while the box accepts 100, so the typed limit and the spin range are
      // two separate bounds.
      EXPECT_EQ(d.GetRange(N::IDC_COPIES_SPIN).y, 99);
      d.UserType(N::IDC_COPIES, c.typed);
      if (!c.accepted) {
        // The message appears only for a refused number, so an answer is queued for those cases
        // alone.
        m_ui.QueueAnswer(ui::IDOK, "Veuillez entrer un entier compris entre 1 et 100.");
      }
      d.PressEnter();
      EXPECT_EQ(d.HasEnded(), c.accepted);
    });
    // A refused number ends in Cancel and must leave the previous count. For example, 100 is
    // accepted first, so after the refused 0 the frame still holds 100.
    const int32_t before = m_frame.GetListCopies();
    EXPECT_EQ(AskCopies(m_frame), c.accepted);
    EXPECT_EQ(m_frame.GetListCopies(), c.accepted ? std::stoi(c.typed) : before);
  }
}

TEST_F(PrintOptionsTest, FontPickerGivesTheChosenFaceAndSize) {
  ui::FontDesc chosen;
  chosen.face = "DejaVu Serif";
  chosen.pointSize = 9;
  chosen.italic = true;
  chosen.underline = true;
  m_ui.QueueFont(chosen);
  // The starting face and size differ from the chosen ones, so the results can only come from the
  // font dialog.
  ui::LogFont initial;
  initial.face = "Times New Roman";
  CDlgFontPicker picker(&initial, 8);
  ASSERT_EQ(picker.DoModal(), ui::IDOK);
  EXPECT_EQ(picker.GetLogFont().face, "DejaVu Serif");
  EXPECT_TRUE(picker.GetLogFont().italic);
  EXPECT_FALSE(picker.GetLogFont().underline) << "the print font is never underlined";
  EXPECT_EQ(picker.GetPointSize(), 9);
  // An empty choice stands for Cancel in the font dialog. The picker below also gets no starting
  // font, which the constructor accepts.
  m_ui.QueueFont(std::nullopt);
  EXPECT_EQ(CDlgFontPicker(nullptr, 8).DoModal(), ui::IDCANCEL);
}

TEST_F(PrintOptionsTest, FirstOpeningIsCentredOnTheMainWindow) {
  ui::Frame main;
  // The rectangle is given as left, top, right and bottom, so the window is 600 wide and 500 high.
  // A dialog 400 wide would open at 100 + (600 - 400) / 2 = 200.
  main.MoveWindow({100, 80, 700, 580});
  // g_pMainWnd will point at a local frame, so the old pointer must be put back before the test
  // returns. Only EXPECT checks are used in between, so that the last line is reached.
  ui::Window* saved = g_pMainWnd;
  g_pMainWnd = &main;
  Play(G::IDD, [](ui::Dialog& d) {
    const platform::Rect r = d.GetWindowRect();
    EXPECT_EQ(r.left, 100 + (600 - r.Width()) / 2);
    EXPECT_EQ(r.top, 80 + (500 - r.Height()) / 2);
  });
  CDlgPrintGeneral dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  g_pMainWnd = saved;
}

TEST_F(PrintOptionsTest, DialogsReopenWhereTheyWereClosed) {
  const platform::Rect screen = ui::GetScreenRect();
  Play(N::IDD, [&](ui::Dialog& d) {
    const platform::Rect r = d.GetWindowRect();
    EXPECT_EQ(r.left, screen.left + (screen.Width() - r.Width()) / 2) << "first: centred";
    // Adding the current width and height moves the dialog without resizing it; only its place is
    // being tested.
    d.MoveWindow({40, 50, 40 + r.Width(), 50 + r.Height()});
    d.PressEscape();  // Cancel keeps the place too
  });
  EXPECT_FALSE(AskCopies(m_frame));
  ASSERT_TRUE(GetPrintDialogPlace(N::IDD).has_value());
  EXPECT_FALSE(GetPrintDialogPlace(G::IDD).has_value()) << "one place per dialog";
  Play(N::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowRect().left, 40);
    EXPECT_EQ(d.GetWindowRect().top, 50);
    // Left far off every screen: it comes back onto one.
    const platform::Rect r = d.GetWindowRect();
    d.MoveWindow({-5000, -5000, -5000 + r.Width(), -5000 + r.Height()});
    d.PressEnter();
  });
  EXPECT_TRUE(AskCopies(m_frame));
  // The place stored at the last OK was off screen. The exact corrected position is left open; the
  // dialog must only start no further left or higher than the screen.
  Play(N::IDD, [&](ui::Dialog& d) {
    EXPECT_GE(d.GetWindowRect().left, screen.left);
    EXPECT_GE(d.GetWindowRect().top, screen.top);
  });
  EXPECT_FALSE(AskCopies(m_frame));
}

// ---------------------------------------------------------------------------------------------
// The print commands.

TEST_F(PrintOptionsTest, PrintCommandsAskThenPrintAndCancelPrintsNothing) {
  AddRunner(AddRace("10 km"), 1);
  // Category ranking: the options, then the copies; Cancel at the copies prints nothing.
  Play(C::IDD, [](ui::Dialog& d) { d.PressEnter(); });
  // Both scripts are queued before the command because it opens the two dialogs one after the
  // other in a single call.
  Play(N::IDD, [](ui::Dialog& d) { d.PressEscape(); });
  RunPrintCommand(m_frame, kPrintCategoryRanking);
  EXPECT_FALSE(PrintsSomething());
  // The team ranking asks the copies only.
  Play(N::IDD, [](ui::Dialog& d) {
    d.UserType(N::IDC_COPIES, "2");
    d.PressEnter();
  });
  RunPrintCommand(m_frame, kPrintTeamRanking);
  EXPECT_TRUE(PrintsSomething());
  EXPECT_EQ(m_frame.GetType(), kPrintTeamRanking);
  // Registrations: the order, then the copies.
  Play(R::IDD, [](ui::Dialog& d) { d.PressEnter(); });
  Play(N::IDD, [](ui::Dialog& d) {
    // The 2 typed for the team ranking is offered again: the list copies are shared by these
    // commands.
    EXPECT_EQ(d.GetItemText(N::IDC_COPIES), "2");
    d.PressEnter();
  });
  RunPrintCommand(m_frame, kPrintRegistrations);
  EXPECT_EQ(m_frame.GetType(), kPrintRegistrations);
}

// The club result sheets ask the clubs through the chooser, then the copies; Cancel in the
// chooser asks nothing more and prints nothing.
TEST_F(PrintOptionsTest, ClubSheetsAskTheClubsThenTheCopies) {
  // Stands in for the real choosers. It counts the calls and gives back whatever answer holds;
  // answer starts empty, so the first command behaves as if the player had cancelled.
  class ClubChooser : public IPrintDialogs {
   public:
    std::optional<CCourse*> SelectRace(CRimboDoc&, CCourse*, bool) override {
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> SelectClubs(CRimboDoc&) override {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no chooser under the competition lock";
      ++asked;
      return answer;
    }
    int asked = 0;
    std::optional<std::vector<std::string>> answer;
  } chooser;
  // The program keeps the address of a local object from here until SetPrintDialogs(nullptr). No
  // ASSERT may be placed between the two, since an early return would leave a dangling pointer.
  SetPrintDialogs(&chooser);
  AddRunner(AddRace("10 km"), 1);
  RunPrintCommand(m_frame, kPrintClubSheets);
  EXPECT_EQ(chooser.asked, 1);
  EXPECT_FALSE(PrintsSomething());
  chooser.answer = std::vector<std::string>{"AC Lyon", "Bordeaux"};
  Play(N::IDD, [](ui::Dialog& d) { d.PressEnter(); });
  RunPrintCommand(m_frame, kPrintClubSheets);
  SetPrintDialogs(nullptr);
  EXPECT_EQ(chooser.asked, 2);
  EXPECT_EQ(m_frame.GetOptions().clubSheetClubs,
            (std::vector<std::string>{"AC Lyon", "Bordeaux"}));
  EXPECT_EQ(m_frame.GetType(), kPrintClubSheets);
  EXPECT_TRUE(PrintsSomething());
}

// The split-time details command prints the stage details of a cumulated competition.
TEST_F(PrintOptionsTest, SplitDetailsFollowTheCumulation) {
  AddRunner(AddRace("10 km"), 1);
  m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
  Play(G::IDD, [](ui::Dialog& d) {
    // Copies are open because this is a print, not a preview, and they are asked in this same
    // dialog. That is why no CDlgNbCopies script is queued.
    EXPECT_TRUE(d.IsItemEnabled(G::IDC_COPIES));
    d.PressEnter();
  });
  RunPrintSplitDetails(m_frame);
  EXPECT_EQ(m_frame.GetType(), kPrintStageDetail);
}

// The preview asks the options of the list chosen, never copies; Cancel there shows nothing.
TEST_F(PrintOptionsTest, PreviewAsksTheOptionsOfTheChosenList) {
  AddRunner(AddRace("10 km"), 1);
  // A queued script serves one opening, so this is called again before each preview. The options
  // script is queued after it because the chooser opens first.
  const auto chooseRanking = [this] {
    Play(CDlgPreview::IDD, [](ui::Dialog& d) {
      EXPECT_EQ(d.GetString(CDlgPreview::IDC_LIST, 3), "Classement Général");
      d.UserSelect(CDlgPreview::IDC_LIST, 3);
      d.PressEnter();
    });
  };
  chooseRanking();
  // The script only looks; the Escape from Play cancels the options, so no preview may exist
  // afterwards.
  Play(G::IDD, [](ui::Dialog& d) { EXPECT_FALSE(d.IsItemEnabled(G::IDC_COPIES)); });
  OnFilePrintPreview(m_frame);
  EXPECT_EQ(GetPrintPreview(), nullptr);
  chooseRanking();
  Play(G::IDD, [](ui::Dialog& d) { d.PressEnter(); });
  OnFilePrintPreview(m_frame);
  ASSERT_NE(GetPrintPreview(), nullptr);
  EXPECT_EQ(m_frame.GetType(), kPrintGeneralRanking);
  // The preview stays open after the command returns, so it is closed here, while m_frame and the
  // document still exist.
  EXPECT_TRUE(ClosePrintPreview());
}
