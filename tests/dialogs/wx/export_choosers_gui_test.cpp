/*
 * Opens the program's export, import-column, reference-date and shared-folder dialogs on real
 * windows and leaves each by Escape. A test first calls Picture, which queues a player holding the
 * common checks and the test's own, then calls the operation or chooser that opens the dialog.
 * Each completed player adds to m_played, and the test compares that count at its end, so a dialog
 * that never opened is noticed. The fixture installs the dialogs on its document and takes the
 * global hooks out again when it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program_dialogs.h"
#include "dialogs/dlg_directories.h"
#include "dialogs/dlg_doz_id_input.h"
#include "dialogs/dlg_federation_export_options.h"
#include "dialogs/dlg_sel_import_column.h"
#include "dialogs/dlg_select_categories_ref_date.h"
#include "dialogs/dlg_tumi_specials.h"
#include "dialogs/wx/dialog_checks.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/customer_specials.h"
#include "operations/federation_exports.h"
#include "operations/runner_exports.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string ExportChoosersGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// A triathlon of one started race and three organisations, on real windows, with the
// program's dialogs installed as rimbo32 installs them.
class ExportChoosersGui : public ::testing::Test {
 protected:
  ExportChoosersGui() {
    g_bLangFR = true;
    // Shows up again in the detector prompt, which must read "31     CLASSIC".
    g_strClassicDetector = "31";
    CDlgSelectCourseMarkerFFPM::ForgetPosition();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Triathlon S";
    race->m_startTime.SetTime(9, 0, 0, 0);
    m_doc.InsertObject(std::move(race));
    for (const char* name : {"PARIS", "PAU", "LYON"}) {
      m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
      m_doc.GetMarkerList().back()->m_strName = name;
    }
    InstallProgramDialogs(m_doc);
  }
  // The hooks are global and were installed for m_doc. This body runs before the members are
  // destroyed, so the hooks are emptied while the document still exists, and a later test does not
  // inherit them.
  ~ExportChoosersGui() override {
    CDlgSelectCourseMarkerFFPM::ForgetPosition();
    SetFftriExportDialog({});
    SetFfpmExportDialog({});
    SetDetectorIdPrompt({});
    SetImportColumnChooser({});
    SetCustomerSpecialsChooser({});
  }

  // Plays the next dialog: shown, every control inside, `check`, then pictured and closed by
  // Escape.
  void Picture(int32_t id, const char* picture, std::function<void(ui::Dialog&)> check) {
    // Captures by copy because the player runs after Picture has returned, when its parameters are
    // gone. Only the pointer of `picture` is copied, so callers must pass a string that lives on,
    // such as a literal.
    ui::wx::QueueDialogPlayer([=, this](ui::Dialog& d) {
      EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      EXPECT_EQ(d.GetTemplate().id, id);
      ExpectControlsInside(d);
      // Comes before the picture, so whatever the check selects or changes in the dialog is
      // visible in the saved image.
      check(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, ExportChoosersGuiPicturePath(picture)));
      ++m_played;
      EXPECT_TRUE(d.PressEscape());
    });
  }

  // Declared before m_doc, so it is set up before the document and outlives it.
  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  // Players that got as far as closing their dialog; each test expects as many as it queued.
  int m_played = 0;
};

}  // namespace

// "Tumi Specials" shown by itself: the greeting, eight buttons, those without an operation
// greyed, the flag button hidden.
TEST_F(ExportChoosersGui, TumiSpecialsShowsItsButtons) {
  using D = CDlgTumiSpecials;
  Picture(D::IDD, "tumi_specials.png", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Tumi Specials");
    // Nine consecutive ids, less the flag button checked separately below, leave the eight
    // buttons. Renumbering the controls would break this range.
    for (int32_t id = 1598; id <= 1606; ++id) {
      if (id == D::IDC_BIRTH_DATE_FLAG) continue;
      EXPECT_TRUE(d.IsItemVisible(id)) << id;
      EXPECT_GT(d.GetControlClientRect(id).Width(), 100) << id;
    }
    EXPECT_FALSE(d.IsItemVisible(D::IDC_BIRTH_DATE_FLAG));
    // The export to UCI is missing from the set passed to the chooser below, so its button is
    // greyed; the press export is in the set, so its button is enabled.
    EXPECT_FALSE(d.IsItemEnabled(D::IDC_EXPORT_UCI));
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_EXPORT_PRESS));
    // The two-line button is tall enough for both lines.
    EXPECT_GT(d.GetControlClientRect(D::IDC_SORT_TEAMS_WITH_WOMEN).Height(),
              d.GetControlClientRect(ui::IDCANCEL).Height());
  });
  std::set<CustomerSpecial> available = {
      CustomerSpecial::SortTeamsWithWomen, CustomerSpecial::ExportPress,
      CustomerSpecial::ExportUphill, CustomerSpecial::ExportTriathlonLiga};
  // Fetches the installed chooser and calls it directly, without going through a document command.
  // Escape must come back as no choice at all.
  EXPECT_EQ(GetCustomerSpecialsChooser()(available), std::nullopt);
  EXPECT_EQ(m_played, 1);
}

// The FFTRI and FFPM exports and the detections-file export open their dialogs on the race.
TEST_F(ExportChoosersGui, ExportDialogsShowTheirControls) {
  using T = CDlgOptionsExportFFTri;
  using P = CDlgSelectCourseMarkerFFPM;
  // Each player is queued just before the command that opens its dialog, which keeps the three
  // pairs in step: a command that opened nothing would leave its player to the next dialog, where
  // the template id would not match.
  Picture(T::IDD, "export_fftri.png", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Export FFTRI");
    EXPECT_EQ(d.GetItemText(T::IDC_RACE_NAME), "Triathlon S");
    EXPECT_FALSE(d.IsItemVisible(T::IDC_OPTIONS_FRAME));
    EXPECT_GT(d.GetControlClientRect(T::IDC_EVENT_KEY).Width(), 100);
  });
  m_doc.OnExportFFTri();
  Picture(P::IDD, "export_ffpm.png", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCount(P::IDC_RACES), 1);
    // The three organisations of the fixture and one further entry.
    EXPECT_EQ(d.GetCount(P::IDC_ORGANISATION), 4);
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 0);
    // Choosing an organisation must tick the box by itself: it reads 0 before the selection and 1
    // after it, with no click on the box.
    EXPECT_TRUE(d.UserSelect(P::IDC_ORGANISATION, 2));
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 1);
  });
  m_doc.OnExportPM();
  Picture(CDlgDozIdInput::IDD, "doz_id_input.png", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgDozIdInput::IDC_DETECTOR), "31     CLASSIC");
  });
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(m_played, 3);
}

// The stage import's column chooser and the reference date of the categories.
TEST_F(ExportChoosersGui, ColumnAndDateChoosersShowTheirControls) {
  Picture(CDlgSelImportColumn::IDD, "sel_import_column.png", [](ui::Dialog& d) {
    // Three columns are passed below, but with the pattern "INTERM*" the list holds two entries,
    // so it is not a plain copy of the columns.
    EXPECT_EQ(d.GetCount(CDlgSelImportColumn::IDC_COLUMNS), 2);
    EXPECT_GT(d.GetControlClientRect(CDlgSelImportColumn::IDC_COLUMNS).Height(), 40);
  });
  const std::vector<CImportColumnItem> columns = {
      {"NOM", "", 1}, {"INTERM1", "Natation", 2}, {"TEMPS", "", 3}};
  // The result is a pointer, and null means that the user left without choosing a column.
  EXPECT_EQ(ChooseImportColumn(columns, "INTERM*"), nullptr);
  Picture(CDlgSelectCategoriesRefDate::IDD, "categories_ref_date.png", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(CDlgSelectCategoriesRefDate::IDC_COMPETITION_DATE), 1);
  });
  // Escape gives no date, even though the competition's date was already checked when the dialog
  // opened.
  EXPECT_EQ(ChooseCategoriesRefDate("20270315"), std::nullopt);
  EXPECT_EQ(m_played, 2);
}

// The shared folders: five edits with their folders, none cut off, each with its "..." button
// on its right, on the same line.
TEST_F(ExportChoosersGui, SharedFoldersDialogShowsItsFiveFolders) {
  Picture(CDlgDirectories::IDD, "directories.png", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Répertoires d'import / export");
    // The two arrays run in parallel: entry i of kBrowseButtons is the button of edit i, so both
    // must keep the same order and length.
    for (size_t i = 0; i < CDlgDirectories::kEdits.size(); ++i) {
      const int32_t edit = CDlgDirectories::kEdits[i];
      const int32_t button = CDlgDirectories::kBrowseButtons[i];
      EXPECT_EQ(d.GetItemText(edit), "A:") << edit;
      const platform::Rect e = d.GetControlClientRect(edit);
      const platform::Rect b = d.GetControlClientRect(button);
      EXPECT_GT(e.Width(), 150) << edit;
      EXPECT_EQ(d.GetItemText(button), "...") << button;
      EXPECT_GE(b.Width(), 16) << button;
      EXPECT_GE(b.left, e.right) << button;
      // Together with the next check this asks for a vertical overlap, not equal tops. With an
      // edit from 10 to 30, a button from 12 to 28 passes, while one from 30 to 50 fails because
      // 30 is not below 30.
      EXPECT_LT(b.top, e.bottom) << button;
      EXPECT_GT(b.bottom, e.top) << button;
    }
  });
  OnSharedDirectories();
  EXPECT_EQ(m_played, 1);
}
