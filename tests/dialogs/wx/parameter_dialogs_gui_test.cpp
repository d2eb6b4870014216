/*
 * Opens the dialogs that set up races, categories, the competition and the text export, and checks
 * their controls and the values that come back. The fixture gives the document one race with three
 * detectors and a RaceListWindows that reports this race as selected. Each test queues a player
 * before making the call that opens the dialog, since that call returns after the dialog has
 * closed. When one dialog opens another, the inner player is queued from within the outer one,
 * just before the click. Flags set in the players show afterwards that each window was reached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program_dialogs.h"
#include "dialogs/category_editor.h"
#include "dialogs/dlg_backyard_param.h"
#include "dialogs/dlg_compet_params.h"
#include "dialogs/dlg_course.h"
#include "dialogs/dlg_course_categ.h"
#include "dialogs/dlg_options_export_text.h"
#include "dialogs/dlg_param_relais.h"
#include "dialogs/dlg_qualif.h"
#include "dialogs/dlg_runner_additional_info.h"
#include "dialogs/dlg_split_times.h"
#include "dialogs/wx/dialog_checks.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "operations/export_text_options.h"
#include "services/globals.h"
#include "ui/list_control.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string ParameterDialogsGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// The main list showing races, one of them selected.
class RaceListWindows : public IDocumentWindows {
 public:
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return 1; }
  // Appends to `items` without clearing it and returns the kind of the first selected item, or 0
  // when nothing is selected. The selection is therefore expected to hold items of a single kind.
  int32_t GetSelectedItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), selection.begin(), selection.end());
    return selection.empty() ? 0 : selection.front()->GetItemKind();
  }
  // Borrowed pointers: the items belong to the document and must stay in it as long as they are
  // listed here.
  std::vector<CItem*> selection;
};

// Holds a document with one race, "Triathlon S", whose detectors are a start, an intermediate and
// an arrival. The windows object is attached last, once the race it reports is in the document.
class ParameterDialogsGui : public ::testing::Test {
 protected:
  ParameterDialogsGui() {
    g_bLangFR = true;
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Triathlon S";
    const std::pair<const char*, uint16_t> detectors[] = {{"D", CDozDetector::kRoleStart},
                                                         {"20", CDozDetector::kRoleIntermediate},
                                                         {"A", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      race->GetDetector(i).m_strId = detectors[i].first;
      race->GetDetector(i).m_wRole = detectors[i].second;
    }
    // Filling the slots is not enough: the count tells how many of them are in use, so it has to
    // match the loop above.
    race->m_wDetectorCount = 3;
    // Gives every split a neutral label first, so that "Natation" in slot 0 is the one named split
    // of the race.
    for (CTriClassement& split : race->m_splits) split.Reset("-");
    race->m_splits[0].Reset("Natation");
    // Taken before the move below, after which `race` is empty. The document then owns the race,
    // and this pointer stays usable while the race remains there.
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    InstallProgramDialogs(m_doc);
    m_windows.selection = {m_race};
    m_doc.SetWindows(&m_windows);
  }
  // m_windows is declared after m_doc and so is destroyed first; detaching it here keeps the
  // document from holding a pointer to a dead object.
  ~ParameterDialogsGui() override { m_doc.SetWindows(nullptr); }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  RaceListWindows m_windows;
  CCourse* m_race = nullptr;
};

}  // namespace

// The split-times command on a race with detectors opens the set-up on real windows.
TEST_F(ParameterDialogsGui, SplitTimesCommandShowsTheSetUp) {
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgSplitTimes::IDD);
    EXPECT_EQ(d.GetWindowText(), "Configuration du classement Temps Intermédiaires - Triathlon S");
    // The list has a row for each split slot, named or not: 75 rows, although a single split has a
    // real name.
    EXPECT_EQ(d.GetCount(CDlgSplitTimes::IDC_LIST), 75);
    EXPECT_TRUE(d.UserSelect(CDlgSplitTimes::IDC_LIST, 0));
    EXPECT_EQ(d.GetItemText(CDlgSplitTimes::IDC_LABEL), "Natation");
    // Entry 0 of this list means no detector, so entry 1 is detector 0, the start "D". That is why
    // m_nFromDetector is expected to be 0 once OK has stored the choice.
    EXPECT_TRUE(d.UserSelect(CDlgSplitTimes::IDC_FROM, 1));
    EXPECT_FALSE(d.IsItemEnabled(CDlgSplitTimes::IDC_FROM_PASS));
    ExpectControlsInside(d);
    EXPECT_GT(d.GetControlClientRect(CDlgSplitTimes::IDC_LIST).Height(), 100);
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, ParameterDialogsGuiPicturePath("split_times_setup.png")));
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  // Works on the race that m_windows reports as selected; no race is passed in. True means that
  // the set-up was closed with OK.
  EXPECT_TRUE(RunSplitTimesSetUp(m_doc));
  EXPECT_TRUE(played);
  EXPECT_EQ(m_race->m_splits[0].m_section.m_nFromDetector, 0);
}

// The qualifying times, relay and backyard dialogs on real windows, each pictured.
TEST_F(ParameterDialogsGui, RaceParameterDialogsShowTheirControls) {
  // One dialog to try: the template id expected, the name of its picture, and a function that
  // opens it. The opening is wrapped in a function so that it can wait until the player has been
  // queued.
  struct Case {
    int32_t id;
    const char* picture;
    std::function<bool()> open;
  };
  const Case cases[] = {
      {CDlgQualif::IDD, "qualifying_times.png",
       [this] { return EditQualifyingTimes(m_doc.GetCategories(), *m_race); }},
      {CDlgParamRelais::IDD, "relay_parameters.png", [this] { return EditRelayParameters(*m_race); }},
      {CDlgBackyardParam::IDD, "backyard_parameters.png",
       [this] { return EditBackyardParameters(*m_race); }},
  };
  for (const Case& c : cases) {
    bool played = false;
    // Refers to this round's `played` and `c`, which works because open() runs the player and
    // returns before the round ends.
    ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
      EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      EXPECT_EQ(d.GetTemplate().id, c.id);
      ExpectControlsInside(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, ParameterDialogsGuiPicturePath(c.picture)));
      played = true;
      EXPECT_TRUE(d.PressEscape());
    });
    // Leaving by Escape must be reported as false, meaning that nothing was accepted.
    EXPECT_FALSE(c.open()) << c.picture;
    EXPECT_TRUE(played) << c.picture;
  }
}

// Both text export option dialogs on real windows: every control inside, the race listed.
TEST_F(ParameterDialogsGui, TextExportOptionDialogsShowTheirControls) {
  for (const bool full : {false, true}) {
    // Names the round in a failure message, as the checks are shared by both dialogs.
    SCOPED_TRACE(full);
    bool played = false;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
      EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      EXPECT_EQ(d.GetTemplate().id, full ? CDlgOptionsExportText::IDD
                                         : CDlgOptionsExportSimpleText::IDD);
      ExpectControlsInside(d);
      // The competition's single race and one further entry. The id comes from the simple dialog's
      // class but is used for both, so the two dialogs must keep the same id for their race list.
      EXPECT_EQ(d.GetCount(CDlgOptionsExportSimpleText::IDC_RACE), 2);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(
          d, ParameterDialogsGuiPicturePath(full ? "text_export_options.png"
                                                 : "simple_text_export_options.png")));
      played = true;
      EXPECT_TRUE(d.PressEscape());
    });
    ExportTextChoice choice;
    // This flag alone decides which of the two dialogs opens, and so which template id the player
    // expects.
    choice.full = full;
    EXPECT_FALSE(RunExportTextOptions(m_doc, choice));
    EXPECT_TRUE(played);
  }
  // Static, so it clears what the dialogs' class remembers beyond this test. It stands after the
  // loop because both rounds open a dialog.
  CDlgOptionsExportSimpleText::ForgetPositions();
}

// The race categories dialog with its categories editor on real windows, greyed on the
// competition's categories and then editing the race's own, each pictured.
TEST_F(ParameterDialogsGui, RaceCategoriesDialogShowsTheEditor) {
  using E = CCategoryEditor;
  // Fills the competition's category table, from which the editor takes its 25 rows and the checks
  // below take the name to compare.
  m_doc.LoadCategories();
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgCourseCateg::IDD);
    EXPECT_EQ(d.GetWindowText(), "Catégories spécifiques à une course");
    EXPECT_EQ(d.GetItemText(CDlgCourseCateg::IDC_COURSE_NAME), "Triathlon S");
    EXPECT_EQ(d.GetCount(E::IDC_LIST), 25);
    // The race has no categories of its own yet, so the editor displays the competition's and
    // stays locked until IDC_USE_OWN is clicked.
    EXPECT_FALSE(d.IsItemEnabled(E::IDC_LIST));
    ExpectControlsInside(d);
    EXPECT_GT(d.GetControlClientRect(E::IDC_LIST).Height(), 100);
    // The arrows and the plus and minus show a picture only: small square buttons, not as
    // wide as "Effacer tout".
    const int32_t wordButton = d.GetControlClientRect(E::IDC_CLEAR).Width();
    for (int32_t id : {E::IDC_MOVE_UP, E::IDC_MOVE_DOWN, E::IDC_SHIFT_UP, E::IDC_SHIFT_DOWN}) {
      SCOPED_TRACE("button " + std::to_string(id));
      const platform::Rect button = d.GetControlClientRect(id);
      EXPECT_GT(button.Width(), 0);
      // Allows a width of one and a half times the height, in whole numbers: a button 21 high may
      // be up to 31 wide.
      EXPECT_LE(button.Width(), button.Height() * 3 / 2);
      EXPECT_LT(button.Width(), wordButton / 2);
    }
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, ParameterDialogsGuiPicturePath("race_categories_greyed.png")));
    EXPECT_TRUE(d.UserClick(CDlgCourseCateg::IDC_USE_OWN));
    EXPECT_TRUE(d.IsItemEnabled(E::IDC_LIST));
    EXPECT_TRUE(d.UserSelect(E::IDC_LIST, 7));
    // Row 7 of the list corresponds to index 7 of the table's first group, so the list must keep
    // the table's order.
    EXPECT_EQ(d.GetItemText(E::IDC_NAME), m_doc.GetCategories().GetName(0, 7));
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, ParameterDialogsGuiPicturePath("race_categories_own.png")));
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  // Null on entry stands for a race without its own categories, which is why the dialog opens
  // greyed. Accepting with IDC_USE_OWN on puts a table here.
  std::unique_ptr<CCategoryTable> own;
  EXPECT_TRUE(EditRaceCategories(m_race->m_strName, m_doc.GetCategories(), "20270315", own));
  EXPECT_TRUE(played);
  // Stops the test here if no table was made, as the next line dereferences it.
  ASSERT_NE(own, nullptr);
  // Nothing was edited, so the race's own table must still carry the competition's name in this
  // place: it starts from those categories, not from blank rows.
  EXPECT_EQ(own->GetName(0, 7), m_doc.GetCategories().GetName(0, 7));
}

// The competition's parameters on real windows, then their "Infos coureurs..." button: the 25
// runner-information definitions listed; each window pictured, every control inside it.
TEST_F(ParameterDialogsGui, CompetitionParametersOpenTheRunnerInformation) {
  m_doc.LoadCategories();
  bool params = false, info = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgCompetParams::IDD);
    EXPECT_EQ(d.GetWindowText(), "Paramètres de la compétition");
    ExpectControlsInside(d);
    EXPECT_EQ(d.GetItemText(CDlgCompetParams::IDC_RUNNER_INFO), "Infos coureurs...");
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, ParameterDialogsGuiPicturePath("competition_parameters.png")));
    params = true;
    // Has to be queued before the click on the button below: that click opens the inner dialog and
    // comes back after it has closed, so a player queued later would miss it.
    ui::wx::QueueDialogPlayer([&](ui::Dialog& i) {
      EXPECT_TRUE(ui::wx::WaitUntilShown(i, 10s));
      EXPECT_EQ(i.GetTemplate().id, CDlgRunnerAdditionalInfo::IDD);
      EXPECT_EQ(i.GetWindowText(), "Informations additionnelles coureur");
      ExpectControlsInside(i);
      ui::ListControl& list = i.GetList(CDlgRunnerAdditionalInfo::IDC_LIST);
      ASSERT_EQ(list.GetItemCount(), 25);
      EXPECT_EQ(list.GetCellText(0, 0), "#U1");
      // Rows count from 0 and the codes from 1, so row 24 is "#U25".
      EXPECT_EQ(list.GetCellText(24, 0), "#U25");
      // No row has been selected yet, so there is nothing to modify.
      EXPECT_FALSE(i.IsItemEnabled(CDlgRunnerAdditionalInfo::IDC_MODIFY));
      ui::PumpMessages();
      EXPECT_TRUE(
          ui::wx::SaveWindowPicture(i, ParameterDialogsGuiPicturePath("runner_information.png")));
      info = true;
      EXPECT_TRUE(i.UserClick(ui::IDCANCEL));
    });
    EXPECT_TRUE(d.UserClick(CDlgCompetParams::IDC_RUNNER_INFO));
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  m_doc.OnCompetParam();
  EXPECT_TRUE(params);
  EXPECT_TRUE(info);
}

// The race dialog of a new race on real windows: every control inside it, the kind radios
// enabling their ">>>" buttons, the split set-up reached from its button on the race's own
// detector; the name and distance typed and OK add the race to the competition.
TEST_F(ParameterDialogsGui, RaceDialogShowsItsControlsAndAddsARace) {
  using C = CDlgCourse;
  bool course = false, splits = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, C::IDD);
    EXPECT_EQ(d.GetWindowText(), "Course");
    ExpectControlsInside(d);
    EXPECT_EQ(d.GetItemText(C::IDC_NAME), "");
    EXPECT_EQ(d.GetItemText(C::IDC_DISTANCE), "0.000");
    EXPECT_EQ(d.GetItemText(C::IDC_BIB_OFFSET), "0");
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_MIN_DELTA));
    EXPECT_TRUE(d.IsItemEnabled(C::IDC_DETECTORS)) << "the detectors dialog is installed";
    EXPECT_EQ(d.GetCheck(C::IDC_INDIVIDUAL), 1);
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_RELAY_PARAMS));
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_BACKYARD_PARAMS));
    EXPECT_TRUE(d.UserClick(C::IDC_RELAY));
    // Each kind enables its own parameters button and no other: before the click both are greyed,
    // and after it the backyard one still is.
    EXPECT_TRUE(d.IsItemEnabled(C::IDC_RELAY_PARAMS));
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_BACKYARD_PARAMS));
    EXPECT_TRUE(d.UserType(C::IDC_NAME, "Relais du Port"));
    // Typed with a decimal comma, although the field displays "0.000" with a point; the race must
    // end up with 42.195.
    EXPECT_TRUE(d.UserType(C::IDC_DISTANCE, "42,195"));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, ParameterDialogsGuiPicturePath("race_dialog.png")));
    course = true;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& s) {
      EXPECT_TRUE(ui::wx::WaitUntilShown(s, 10s));
      EXPECT_EQ(s.GetTemplate().id, CDlgSplitTimes::IDD);
      EXPECT_EQ(s.GetCount(CDlgSplitTimes::IDC_LIST), 75);
      // The new race has no detectors, unlike the fixture's, so the list holds just the entry for
      // none.
      EXPECT_EQ(s.GetCount(CDlgSplitTimes::IDC_FROM), 1) << "<Aucun> only";
      EXPECT_EQ(s.GetString(CDlgSplitTimes::IDC_TO, 0), "Arrivée");
      ExpectControlsInside(s);
      splits = true;
      EXPECT_TRUE(s.UserClick(ui::IDCANCEL));
    });
    EXPECT_TRUE(d.UserClick(C::IDC_SPLIT_TIMES));
    // Cancelling the split set-up did not close the race dialog, so OK can still accept the race.
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  // Returns the race it added, still owned by the document; the checks below require it to be
  // non-null and the very object at the end of the race list.
  CItem* const added = m_doc.NewObject(CItem::kRace);
  EXPECT_TRUE(course);
  EXPECT_TRUE(splits);
  ASSERT_NE(added, nullptr);
  // The fixture's race and the new one. Asserted, not just expected, so that the checks below do
  // not read the wrong race.
  ASSERT_EQ(m_doc.GetRaceList().size(), 2u);
  const CCourse& race = *m_doc.GetRaceList().back();
  EXPECT_EQ(&race, added);
  EXPECT_EQ(race.m_strName, "Relais du Port");
  EXPECT_DOUBLE_EQ(race.m_dDistance, 42.195);
  // Comes from the click on the relay radio, as a new race starts as an individual one.
  EXPECT_EQ(race.m_nRaceType, CCourse::kRelay);
}
