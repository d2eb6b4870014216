#include "dialogs/dlg_course.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dlg_backyard_param.h"
#include "dialogs/dlg_course_categ.h"
#include "dialogs/dlg_param_relais.h"
#include "dialogs/dlg_qualif.h"
#include "dialogs/dlg_split_times.h"
#include "dialogs/dlg_team.h"
#include "dialogs/race_detectors_hook.h"
#include "controls/balloon_help.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/competition_options.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgCourse = CDlgCourse;

// The race list of the main window with its race selector.
class RaceWindows : public IDocumentWindows {
 public:
  // The view answers are fixed, so that the document's commands take the path of a main view with
  // a race selector.
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return 1; }
  bool HasRaceSelector() const override { return true; }
  void AddRaceToSelector(const RaceSelectorItem& item) override { selector.push_back(item.text); }
  // Appends to the caller's vector without clearing it, and returns the kind of the first selected
  // item, or 0 when nothing is selected.
  int32_t GetSelectedItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), selection.begin(), selection.end());
    return selection.empty() ? 0 : selection.front()->GetItemKind();
  }
  // Each call leaves one entry holding its flag, so a test can check both how often the view was
  // redrawn and with which argument.
  void RefreshView(bool noRecompute) override { refreshes.push_back(noRecompute); }
  std::vector<std::string> selector;
  std::vector<CItem*> selection;
  std::vector<bool> refreshes;
};

// A detectors dialog installed for the test; removed with it.
class ScopedDetectorsDialog {
 public:
  explicit ScopedDetectorsDialog(RaceDetectorsDialog dialog) { SetRaceDetectorsDialog(std::move(dialog)); }
  // An empty function uninstalls the dialog. It must not outlast the test, because the installed
  // lambdas capture locals by reference and another test expects the detectors button to be
  // disabled.
  ~ScopedDetectorsDialog() { SetRaceDetectorsDialog({}); }
};

// Shared setup: a document holding one race, a recording window stub and a clock stopped on the
// competition's own date.
class CourseDialogTest : public ::testing::Test {
 protected:
  CourseDialogTest() {
    // The language and the delta are globals that outlive the fixture, so their values are kept
    // for the destructor.
    m_savedLang = g_bLangFR;
    m_savedDelta = g_dMinDetectionDelta;
    g_bLangFR = true;
    g_dMinDetectionDelta = 60.0;
    m_doc.SetObjectDialogs(&m_dialogs);
    m_doc.SetWindows(&m_windows);
    m_doc.m_categories.LoadDefaults(2026, 12, 14);
    m_doc.m_strCompetitionDate = "14/12/2026";
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    // The list owns the race; m_race is a plain pointer that stays valid as long as the race stays
    // in the list.
    m_race = m_doc.GetRaceList().back().get();
    m_race->m_strName = "10 km";
    m_race->m_dDistance = 10.0;
    const char* ids[] = {"D", "I", "A"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                              CDozDetector::kRoleArrival};
    for (int i = 0; i < 3; ++i) {
      m_race->GetDetector(i).m_strId = ids[i];
      m_race->GetDetector(i).m_wRole = roles[i];
    }
    // The count says how many of the filled slots are in use; tests set it to 0 to get a race
    // without detectors.
    m_race->m_wDetectorCount = 3;
    m_race->m_splits[0].Reset("D-I");
    // The first and third arguments are detector indexes: this split runs from detector 0 (D) to 1
    // (I), the next one from 1 (I) to 2 (A).
    m_race->m_splits[0].m_section = CIntermDesc(0, 1, 1, 1);
    m_race->m_splits[1].Reset("I-A");
    m_race->m_splits[1].m_section = CIntermDesc(1, 1, 2, 1);
  }
  ~CourseDialogTest() override {
    CBalloonHelp::CloseAllBalloons();
    // Members are destroyed in reverse order of declaration, so m_windows goes before m_doc.
    // Detaching it here keeps the document from holding a pointer to a destroyed object.
    m_doc.SetWindows(nullptr);
    g_bLangFR = m_savedLang;
    g_dMinDetectionDelta = m_savedDelta;
    // Fails the test when something queued for the UI was not used, such as a dialog that did not
    // open.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The race dialog on the test race, played by `play` (Cancel when it leaves it open).
  bool Edit(std::function<void(ui::Dialog&)> play, bool* detectorsChanged = nullptr) {
    // The race dialog is queued first, so a dialog opened from one of its buttons is queued inside
    // `play`, just before the click that opens it.
    m_ui.QueueDialog(DlgCourse::IDD, [play = std::move(play)](ui::Dialog& d) {
      play(d);
      if (!d.HasEnded()) d.PressEscape();
    });
    CDlgCourse dlg;
    bool changed = false;
    // Returns true for OK and false for Cancel. The changed flag comes back separately and is
    // passed on to callers that ask for it.
    const bool ok = RunRaceDialog(dlg, m_doc, *m_race, changed);
    if (detectorsChanged != nullptr) *detectorsChanged = changed;
    return ok;
  }

  // The whole competition as file bytes, so that comparing two results catches a change in any
  // stored field, not just in the ones a test names.
  std::string Bytes() { return BuildCompetitionBytes(m_doc); }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 12, 14};
  // The backend is declared before the object that installs it, hence it is destroyed after it has
  // been uninstalled.
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CObjectDialogs m_dialogs;
  RaceWindows m_windows;
  CCourse* m_race = nullptr;
  bool m_savedLang = false;
  double m_savedDelta = 0.0;
};

}  // namespace

TEST(CategoriesRefDate, TheCompetitionDateYearFirst) {
  // Day, month and year are turned round: 14/12/2026 becomes 20261214. Input that does not give
  // eight digits yields an empty string instead of a partial date.
  EXPECT_EQ(CategoriesRefDateFromCompetitionDate("14/12/2026"), "20261214");
  EXPECT_EQ(CategoriesRefDateFromCompetitionDate(""), "");
  EXPECT_EQ(CategoriesRefDateFromCompetitionDate("1/2/2026"), "") << "not eight digits";
  EXPECT_EQ(CategoriesRefDateFromCompetitionDate("ab/cd/efgh"), "");
}

// What the user sees on opening, and the controls that follow the race kind and the detectors.
TEST_F(CourseDialogTest, OpensOnTheRaceWithItsKindAndDetectors) {
  m_race->m_strPlannedDeparture = "09:30:00";
  m_race->m_strExcludedBibs = "12/101-150";
  m_race->m_nBibOffset = -5;
  // The fraction is dropped for display, not rounded: 42.7 is shown as 42.
  g_dMinDetectionDelta = 42.7;
  EXPECT_FALSE(Edit([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Course");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_NAME), "10 km");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_DISTANCE), "10.000");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_PLANNED_START), "09:30:00");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_EXCLUDED_BIBS), "12/101-150");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_BIB_OFFSET), "-5");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_MIN_DELTA), "42");
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_MIN_DELTA));
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_MIN_DELTA_LABEL));
    EXPECT_TRUE(d.IsItemVisible(DlgCourse::IDC_BIB_OFFSET));
    EXPECT_TRUE(d.IsItemEnabled(DlgCourse::IDC_IGNORE_DETECTIONS)) << "the race has detectors";
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_DETECTORS)) << "no detectors dialog installed";
    EXPECT_EQ(d.GetCheck(DlgCourse::IDC_INDIVIDUAL), 1);
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_RELAY_PARAMS));
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_BACKYARD_PARAMS));
    // The three kinds exclude one another: a click clears the previous radio and enables the
    // parameters button of the new kind alone.
    d.UserClick(DlgCourse::IDC_RELAY);
    EXPECT_TRUE(d.IsItemEnabled(DlgCourse::IDC_RELAY_PARAMS));
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_BACKYARD_PARAMS));
    EXPECT_EQ(d.GetCheck(DlgCourse::IDC_INDIVIDUAL), 0);
    d.UserClick(DlgCourse::IDC_BACKYARD);
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_RELAY_PARAMS));
    EXPECT_TRUE(d.IsItemEnabled(DlgCourse::IDC_BACKYARD_PARAMS));
    EXPECT_EQ(d.GetCheck(DlgCourse::IDC_RELAY), 0);
    for (const char* label : {"OK", "Annuler", "Temps Qualificatifs...", "Catégories Spécifiques...",
                              "Paramétrage Détecteurs...", "Paramétrage Tps Interm..."}) {
      bool found = false;
      for (const ui::ControlDesc& c : d.GetTemplate().controls) found = found || c.text == label;
      EXPECT_TRUE(found) << label;
    }
    // Right and bottom edges are compared with the template's size, so a control laid out beyond
    // the dialog's border fails with its caption.
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      EXPECT_LE(c.rect.right, d.GetTemplate().size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, d.GetTemplate().size.cy) << c.text;
    }
  }));
  EXPECT_EQ(m_race->m_nRaceType, CCourse::kIndividual) << "Cancel keeps the kind";

  // A race of kind 2 opens with no radio ticked and keeps its kind; without detectors the
  // detections check box is off and its value stays.
  m_race->m_nRaceType = 2;
  // With the count at 0 the check box is disabled, so the stored 1 set below must survive an OK
  // without being read back as unticked.
  m_race->m_wDetectorCount = 0;
  m_race->m_bIgnoreAllDetections = 1;
  ASSERT_TRUE(Edit([](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(DlgCourse::IDC_INDIVIDUAL) + d.GetCheck(DlgCourse::IDC_RELAY) +
                  d.GetCheck(DlgCourse::IDC_BACKYARD),
              0);
    EXPECT_FALSE(d.IsItemEnabled(DlgCourse::IDC_IGNORE_DETECTIONS));
    d.PressEnter();
  }));
  EXPECT_EQ(m_race->m_nRaceType, 2);
  EXPECT_EQ(m_race->m_bIgnoreAllDetections, 1);
}

// A race made from an online-registration package keeps the name the service knows it by: the
// name edit is greyed, and the rest of what is typed is stored.
TEST_F(CourseDialogTest, ARaceOfTheRegistrationServiceKeepsItsName) {
  // The ordinary race (0) runs first, then the marked one (1). Both begin with the same name, so
  // only the state of the name edit differs.
  for (const int32_t mark : {0, 1}) {
    SCOPED_TRACE(mark);
    m_race->m_bOnlineRegistration = mark;
    ASSERT_TRUE(Edit([mark](ui::Dialog& d) {
      EXPECT_EQ(d.IsItemEnabled(DlgCourse::IDC_NAME), mark == 0);
      EXPECT_EQ(d.GetItemText(DlgCourse::IDC_NAME), "10 km");
      // A decimal comma is accepted on input: 42,195 is stored as 42.195.
      d.UserType(DlgCourse::IDC_DISTANCE, "42,195");
      d.PressEnter();
    }));
    EXPECT_EQ(m_race->m_strName, "10 km");
    EXPECT_DOUBLE_EQ(m_race->m_dDistance, 42.195);
    EXPECT_EQ(m_race->m_bOnlineRegistration, mark) << "the mark stays with the race";
  }
}

// Each field refused on OK shows its balloon at the control and keeps the dialog open; what is
// accepted is stored as the race keeps it.
TEST_F(CourseDialogTest, OkChecksEachFieldInTurn) {
  struct Case {
    const char* name;
    const char* offset;
    const char* distance;
    const char* planned;
    const char* excluded;
    const char* balloon;  // Empty: accepted.
    int32_t control;
  };
  // The texts are held in named strings because the table below keeps their c_str() pointers,
  // which must stay valid through the loop.
  const std::string noName = LoadResString(32948, "");
  const std::string noDistance = LoadResString(32949, "");
  const std::string badBibs = LoadResString(32951, "");
  const std::string badTime = "Heure invalide (HH:MM:SS demandé) !";
  std::string manyRanges;
  // Builds "1/2/.../501" with the last slash removed, so that the number of entries is the sole
  // reason for the refusal.
  for (int i = 1; i <= 501; ++i) manyRanges += std::to_string(i) + "/";
  manyRanges.pop_back();
  // Each refused row has one bad field among good ones. The accepted rows mark the tolerant edges:
  // a backslash in the name, trailing letters after a number (12abc), one-digit time parts
  // (9:5:0), a reversed range (150-101) and a bib with a leading letter (a12). An offset of
  // 99999999999 does not fit in 32 bits and is refused like text.
  const Case cases[] = {
      {" \"\" ", "0", "10", "", "", noName.c_str(), DlgCourse::IDC_NAME},
      {"a\\b", "0", "10", "", "", "", 0},
      {"X", "12abc", "10", "", "", "", 0},
      {"X", "abc", "10", "", "", "Valeur entière attendue !", DlgCourse::IDC_BIB_OFFSET},
      {"X", "", "10", "", "", "Valeur entière attendue !", DlgCourse::IDC_BIB_OFFSET},
      {"X", "99999999999", "10", "", "", "Valeur entière attendue !", DlgCourse::IDC_BIB_OFFSET},
      {"X", "0", "0", "", "", noDistance.c_str(), DlgCourse::IDC_DISTANCE},
      {"X", "0", "x", "", "", noDistance.c_str(), DlgCourse::IDC_DISTANCE},
      {"X", "0", "-3", "", "", noDistance.c_str(), DlgCourse::IDC_DISTANCE},
      {"X", "0", "12,5", "", "", "", 0},
      {"X", "0", "10", "9:5:0", "", "", 0},
      {"X", "0", "10", "18h", "", badTime.c_str(), DlgCourse::IDC_PLANNED_START},
      {"X", "0", "10", "", "12/101-150/200-201/253", "", 0},
      {"X", "0", "10", "", "150-101", "", 0},
      {"X", "0", "10", "", "a12", "", 0},
      {"X", "0", "10", "", "10-20-30", badBibs.c_str(), DlgCourse::IDC_EXCLUDED_BIBS},
      {"X", "0", "10", "", manyRanges.c_str(), badBibs.c_str(), DlgCourse::IDC_EXCLUDED_BIBS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.offset + "|" + c.distance + "|" + c.planned + "|" +
                 c.excluded);
    // An accepted row renames the race, so the name is put back each time; otherwise the check
    // after a refusal would compare with an earlier row's name.
    m_race->m_strName = "10 km";
    const bool ok = Edit([&](ui::Dialog& d) {
      d.UserType(DlgCourse::IDC_NAME, c.name);
      d.UserType(DlgCourse::IDC_BIB_OFFSET, c.offset);
      d.UserType(DlgCourse::IDC_DISTANCE, c.distance);
      d.UserType(DlgCourse::IDC_PLANNED_START, c.planned);
      d.UserType(DlgCourse::IDC_EXCLUDED_BIBS, c.excluded);
      // Popups accumulate over the whole test, so one new balloon is detected by comparing the
      // count before and after Enter.
      const size_t before = m_ui.Popups().size();
      d.PressEnter();
      if (*c.balloon == 0) {
        EXPECT_TRUE(d.HasEnded());
        return;
      }
      EXPECT_FALSE(d.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().kind, "balloon");
      EXPECT_EQ(m_ui.Popups().back().text, c.balloon);
      EXPECT_EQ(d.GetFocusItem(), c.control);
    });
    // A refused row leaves the dialog open; Edit then presses Escape, and the result is false.
    EXPECT_EQ(ok, *c.balloon == 0);
    if (!ok) {
      EXPECT_EQ(m_race->m_strName, "10 km") << "a refused OK changes nothing";
    }
  }
  // The last accepted values, as stored.
  EXPECT_EQ(m_race->m_strExcludedBibs, "a12");
  // The text "a12" excludes bib 12 and leaves 11 allowed: the letter is kept in the stored text
  // but ignored in the range.
  EXPECT_TRUE(m_race->IsBibAllowed(11));
  EXPECT_FALSE(m_race->IsBibAllowed(12)) << "the race's ranges follow its text";

  // Typed values are normalised on the way in: the quotes and outer blanks go and the backslash
  // becomes a space (Le Trail), 12abc gives 12, and 9:5:0 becomes 09:05:00.
  ASSERT_TRUE(Edit([](ui::Dialog& d) {
    d.UserType(DlgCourse::IDC_NAME, " \"Le\\Trail\" ");
    d.UserType(DlgCourse::IDC_BIB_OFFSET, "12abc");
    d.UserType(DlgCourse::IDC_DISTANCE, "12,5");
    d.UserType(DlgCourse::IDC_PLANNED_START, " 9:5:0 ");
    d.PressEnter();
  }));
  EXPECT_EQ(m_race->m_strName, "Le Trail");
  EXPECT_EQ(m_race->m_nBibOffset, 12);
  EXPECT_DOUBLE_EQ(m_race->m_dDistance, 12.5);
  EXPECT_EQ(m_race->m_strPlannedDeparture, "09:05:00");
  // A second opening shows that the distance comes back with three decimals, and that an emptied
  // start time is stored as empty instead of being refused.
  ASSERT_TRUE(Edit([](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_DISTANCE), "12.500");
    d.UserType(DlgCourse::IDC_PLANNED_START, "");
    d.PressEnter();
  }));
  EXPECT_EQ(m_race->m_strPlannedDeparture, "");
}

// Every further dialog opens from its button on the working copy: Cancel of the race dialog
// leaves the competition file byte for byte and the minimum delta as they were; OK brings
// every edit into the race.
TEST_F(CourseDialogTest, FurtherDialogsWorkOnTheCopyThatOnlyOkWritesBack) {
  // The hook receives the real race along with a separate set of values. The distance in those
  // values is the 21.1 just typed, which the race itself does not have yet.
  ScopedDetectorsDialog detectors([](CCourse& race, DetectorsDialogValues& values) {
    EXPECT_EQ(race.m_strName, "10 km") << "the race itself is given";
    EXPECT_EQ(values.nCount, 3);
    EXPECT_DOUBLE_EQ(values.dDistance, 21.1) << "the distance typed";
    EXPECT_EQ(values.detectors.size(), 50u);
    // Detector A is copied to slot 3 before its identifier is changed, so B inherits A's other
    // settings; raising the count to 4 brings the slot into use.
    values.detectors[3] = values.detectors[2];
    values.detectors[3].m_strId = "B";
    values.nCount = 4;
    values.dMinDetectionInterval = 5.0;
    values.bModified = true;
    return true;
  });
  // Taken before the first run, as the reference for both the unchanged file after Cancel and the
  // changed one after OK.
  const std::string before = Bytes();
  // The same edits are played twice, first ended with Escape and then with OK, so the ending alone
  // explains the different results.
  const auto play = [this](ui::Dialog& d) {
    d.UserType(DlgCourse::IDC_DISTANCE, "21,1");
    d.UserClick(DlgCourse::IDC_RELAY);
    m_ui.QueueDialog(CDlgParamRelais::IDD, [](ui::Dialog& r) {
      r.UserClick(1440);
      r.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(DlgCourse::IDC_RELAY_PARAMS));
    // The kind moves on to backyard after the relay values were entered; they are kept all the
    // same, as the check of m_nRelayNumbering after OK shows.
    d.UserClick(DlgCourse::IDC_BACKYARD);
    m_ui.QueueDialog(CDlgBackyardParam::IDD, [](ui::Dialog& b) {
      b.UserType(CDlgBackyardParam::IDC_INTERVAL, "01:00:00");
      b.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(DlgCourse::IDC_BACKYARD_PARAMS));
    m_ui.QueueDialog(CDlgQualif::IDD, [](ui::Dialog& q) {
      // Sex 1 and category 3 end up in m_qualifyingTimes[3][1]: the category is the first index
      // and the sex the second.
      q.UserSelect(CDlgQualif::IDC_SEX, 1);
      q.UserSelect(CDlgQualif::IDC_CATEGORIES, 3);
      q.UserType(CDlgQualif::IDC_TIME, "1:02:30");
      q.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(DlgCourse::IDC_QUALIFYING));
    m_ui.QueueDialog(CDlgSplitTimes::IDD, [](ui::Dialog& s) {
      EXPECT_EQ(s.GetCount(CDlgSplitTimes::IDC_LIST), 75);
      s.UserSelect(CDlgSplitTimes::IDC_LIST, 2);
      s.UserType(CDlgSplitTimes::IDC_LABEL, "Vélo");
      s.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(DlgCourse::IDC_SPLIT_TIMES));
    m_ui.QueueDialog(CDlgCourseCateg::IDD, [](ui::Dialog& c) {
      EXPECT_EQ(c.GetItemText(CDlgCourseCateg::IDC_COURSE_NAME), "10 km");
      c.UserClick(CDlgCourseCateg::IDC_USE_OWN);
      c.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(DlgCourse::IDC_CATEGORIES));
    ASSERT_TRUE(d.IsItemEnabled(DlgCourse::IDC_DETECTORS));
    EXPECT_TRUE(d.UserClick(DlgCourse::IDC_DETECTORS));
    // The interval of 5.0 returned by the hook is displayed at once, while the global delta
    // changes only when the race dialog ends with OK.
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_MIN_DELTA), "5");
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
  };
  EXPECT_FALSE(Edit([&](ui::Dialog& d) {
    play(d);
    d.PressEscape();
  }));
  EXPECT_EQ(Bytes(), before) << "Cancel undoes every further dialog";
  // The delta is a global outside the competition's bytes, so it needs its own check.
  EXPECT_DOUBLE_EQ(g_dMinDetectionDelta, 60.0);

  bool detectorsChanged = false;
  ASSERT_TRUE(Edit(
      [&](ui::Dialog& d) {
        play(d);
        d.UserClick(ui::IDOK);  // Enter would press the focused button
      },
      &detectorsChanged));
  EXPECT_TRUE(detectorsChanged);
  EXPECT_NE(Bytes(), before);
  EXPECT_DOUBLE_EQ(m_race->m_dDistance, 21.1);
  EXPECT_EQ(m_race->m_nRaceType, CCourse::kBackyard);
  EXPECT_EQ(m_race->m_nRelayNumbering, 5) << "the relay values of the working copy";
  EXPECT_EQ(m_race->m_loopInterval.FormatHMSTruncated(), "01:00:00");
  EXPECT_EQ(m_race->m_qualifyingTimes[3][1].FormatHMSTruncated(), "01:02:30");
  EXPECT_EQ(m_race->m_splits[2].m_strLabel, "Vélo");
  ASSERT_NE(m_race->m_pCategories, nullptr);
  // Choosing own categories without editing them gives the race a table that matches the
  // document's, compared here by names of sex 0 and first years of sex 1.
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    EXPECT_EQ(m_race->m_pCategories->GetName(0, i), m_doc.GetCategories().GetName(0, i));
    EXPECT_EQ(m_race->m_pCategories->GetYearFrom(1, i), m_doc.GetCategories().GetYearFrom(1, i));
  }
  EXPECT_EQ(m_race->GetDetectorCount(), 4);
  EXPECT_EQ(m_race->GetDetector(3).m_strId, "B");
  EXPECT_DOUBLE_EQ(g_dMinDetectionDelta, 5.0);
}

// The split definitions follow their detectors by identifier; a deleted detector leaves -1,
// and with no detector left every end is -1, so that no old index names a new detector.
TEST_F(CourseDialogTest, SplitDefinitionsFollowTheirDetectors) {
  struct Case {
    std::vector<const char*> kept;
    int32_t from0, to0, from1, to1;
  };
  const Case cases[] = {
      {{"A", "D"}, 1, -1, -1, 0},  // I deleted, the others swapped
      {{"D", "I", "A"}, 0, 1, 1, 2},
      {{}, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept.size());
    // The previous case has reordered or emptied the detectors, so sections, count and identifiers
    // are all set again before each one.
    m_race->m_splits[0].m_section = CIntermDesc(0, 1, 1, 1);
    m_race->m_splits[1].m_section = CIntermDesc(1, 1, 2, 1);
    m_race->m_wDetectorCount = 3;
    m_race->GetDetector(0).m_strId = "D";
    m_race->GetDetector(1).m_strId = "I";
    m_race->GetDetector(2).m_strId = "A";
    ScopedDetectorsDialog detectors([&c](CCourse&, DetectorsDialogValues& values) {
      // The kept detectors are gathered in a separate vector first. Writing straight into the
      // slots would lose some: for A then D, A would overwrite D in slot 0 before D was read.
      std::vector<CDozDetector> kept;
      for (const char* id : c.kept) {
        for (int i = 0; i < values.nCount; ++i) {
          if (values.detectors[static_cast<size_t>(i)].m_strId == id)
            kept.push_back(values.detectors[static_cast<size_t>(i)]);
        }
      }
      for (size_t i = 0; i < kept.size(); ++i) values.detectors[i] = kept[i];
      values.nCount = static_cast<int32_t>(kept.size());
      return true;
    });
    ASSERT_TRUE(Edit([&c](ui::Dialog& d) {
      d.UserClick(DlgCourse::IDC_DETECTORS);
      EXPECT_EQ(d.IsItemEnabled(DlgCourse::IDC_IGNORE_DETECTIONS), !c.kept.empty());
      d.UserClick(ui::IDOK);
    }));
    EXPECT_EQ(m_race->GetDetectorCount(), static_cast<int32_t>(c.kept.size()));
    EXPECT_EQ(m_race->m_splits[0].m_section.m_nFromDetector, c.from0);
    EXPECT_EQ(m_race->m_splits[0].m_section.m_nToDetector, c.to0);
    EXPECT_EQ(m_race->m_splits[1].m_section.m_nFromDetector, c.from1);
    EXPECT_EQ(m_race->m_splits[1].m_section.m_nToDetector, c.to1);
    // A split the fixture did not define has no start detector in any of the cases.
    EXPECT_EQ(m_race->m_splits[5].m_section.m_nFromDetector, -1);
  }
}

// The detectors dialog needs a distance: without one it does not open.
TEST_F(CourseDialogTest, DetectorsNeedADistanceFirst) {
  // Counts calls of the hook; it must stay 0, since the distance is checked before the detectors
  // dialog is called.
  int opened = 0;
  ScopedDetectorsDialog detectors([&opened](CCourse&, DetectorsDialogValues&) {
    ++opened;
    return false;
  });
  EXPECT_FALSE(Edit([this](ui::Dialog& d) {
    d.UserType(DlgCourse::IDC_DISTANCE, "0");
    const size_t before = m_ui.Popups().size();
    d.UserClick(DlgCourse::IDC_DETECTORS);
    // The refusal shows the same balloon text as OK does for a missing distance, and moves the
    // focus to that field.
    ASSERT_EQ(m_ui.Popups().size(), before + 1);
    EXPECT_EQ(m_ui.Popups().back().text, LoadResString(32949, ""));
    EXPECT_EQ(d.GetFocusItem(), DlgCourse::IDC_DISTANCE);
  }));
  EXPECT_EQ(opened, 0);
}

// A new race comes through the new-object command of the race list (Ctrl+Enter): added to the
// list and the race selector on OK, nothing on Cancel.
TEST_F(CourseDialogTest, NewRaceThroughTheDocument) {
  const size_t races = m_doc.GetRaceList().size();
  m_ui.QueueDialog(DlgCourse::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_NAME), "");
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_DISTANCE), "0.000");
    d.UserType(DlgCourse::IDC_NAME, "Semi");
    d.UserType(DlgCourse::IDC_DISTANCE, "21.1");
    d.PressEnter();
  });
  // Cleared beforehand so that the 1 found after the command must come from adding the race.
  m_doc.m_bHasDetections = 0;
  m_doc.OnObjNew();
  ASSERT_EQ(m_doc.GetRaceList().size(), races + 1);
  EXPECT_EQ(m_doc.GetRaceList().back()->m_strName, "Semi");
  EXPECT_EQ(m_windows.selector, std::vector<std::string>{"Semi"});
  EXPECT_EQ(m_doc.m_bHasDetections, 1) << "a new race has the classic detector";

  m_ui.QueueDialog(DlgCourse::IDD, [](ui::Dialog& d) {
    d.UserType(DlgCourse::IDC_NAME, "Rien");
    d.UserType(DlgCourse::IDC_DISTANCE, "5");
    d.PressEscape();
  });
  // Cancel gives a null result, and the list still has the size reached after the first, accepted
  // race.
  EXPECT_EQ(m_doc.NewObject(CItem::kRace), nullptr);
  EXPECT_EQ(m_doc.GetRaceList().size(), races + 1);
}

namespace {

// The race dialog that notes who holds the competition lock while it writes back.
class WatchedCourseDialog : public CDlgCourse {
 public:
  void SaveToCourse(CCourse& race) const override {
    // The holder is read before the base class writes, while the lock of the running command is
    // held; an empty string would mean that no lock was held.
    const auto holder = GetDocLockHolder();
    lockAtSave = holder ? holder->operation : "";
    CDlgCourse::SaveToCourse(race);
  }
  // Mutable because SaveToCourse is const and still has to record what it saw.
  mutable std::string lockAtSave;
};

}  // namespace

// The operation depends on whether the document already holds the race: the fixture's race is
// saved under EditObject, a race outside the list under NewObject. While the user is typing, no
// lock is held.
TEST_F(CourseDialogTest, WritesBackUnderTheLockOfItsCommand) {
  struct Case {
    bool held;
    const char* operation;
  };
  for (const Case c : {Case{true, "EditObject"}, Case{false, "NewObject"}}) {
    CCourse fresh;
    CCourse& race = c.held ? *m_race : fresh;
    m_ui.QueueDialog(DlgCourse::IDD, [](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value());
      d.UserType(DlgCourse::IDC_NAME, "Watched");
      d.UserType(DlgCourse::IDC_DISTANCE, "3");
      d.PressEnter();
    });
    WatchedCourseDialog dlg;
    // Starts as true so that the false expected below must have been written by RunRaceDialog.
    bool changed = true;
    ASSERT_TRUE(RunRaceDialog(dlg, m_doc, race, changed));
    EXPECT_EQ(dlg.lockAtSave, c.operation);
    EXPECT_FALSE(changed);
    EXPECT_EQ(race.m_strName, "Watched");
  }
}

// The edit command on the race selected in the race list opens the dialog on it.
TEST_F(CourseDialogTest, EditObjectOpensTheDialogOnTheRace) {
  m_ui.QueueDialog(DlgCourse::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(DlgCourse::IDC_NAME), "10 km");
    d.UserType(DlgCourse::IDC_NAME, "10 km bis");
    d.PressEnter();
  });
  // The edit command finds its target through the window stub, which reports this race and its
  // kind as the selection.
  m_windows.selection = {m_race};
  m_doc.OnObjEdit();
  EXPECT_EQ(m_race->m_strName, "10 km bis");
  EXPECT_TRUE(m_doc.IsModified());
}

// The detectors dialog may start the race itself (with the user's agreement): that start stays
// whatever the race dialog ends with, and the main view is drawn again when the race now counts
// as started with passings.
TEST_F(CourseDialogTest, ARaceStartSetByTheDetectorsDialogStaysAndRefreshesTheView) {
  auto runner = std::make_unique<CRunner>(true);
  runner->m_nBib = 7;
  runner->m_pCourse = m_race;
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(CChrono(), "I", 1));
  m_doc.AddRunner(std::move(runner));
  ScopedDetectorsDialog detectors([](CCourse& race, DetectorsDialogValues&) {
    // The start is written to the race itself and not to the dialog's values, which is why Cancel
    // does not undo it.
    EXPECT_TRUE(race.m_startTime.ParseHundredths("09:00:00"));
    return true;
  });
  EXPECT_FALSE(Edit([](ui::Dialog& d) {
    d.UserClick(DlgCourse::IDC_DETECTORS);
    d.PressEscape();
  }));
  // One refresh is expected, with noRecompute false.
  EXPECT_EQ(m_windows.refreshes, std::vector<bool>{false});
  EXPECT_EQ(m_race->m_startTime.FormatHMSTruncated(), "09:00:00") << "the start stays on Cancel";
  // Started already: another pass through the detectors dialog draws nothing again.
  EXPECT_FALSE(Edit([](ui::Dialog& d) {
    d.UserClick(DlgCourse::IDC_DETECTORS);
    d.PressEscape();
  }));
  // The count is still 1: the race had already started before the second pass, so there was no
  // change to draw.
  EXPECT_EQ(m_windows.refreshes.size(), 1u);
}
