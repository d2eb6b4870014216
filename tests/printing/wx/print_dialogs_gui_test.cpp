/*
 * Drives the print dialogs, the column settings and the print preview on a live wx user interface
 * and checks what the user sees of them in French. A modal call blocks until its dialog closes, so
 * a test first queues a player through Play and then opens the dialog; the player checks the
 * controls, saves a picture and clicks a closing button, after which the test reads the result.
 * The preview and its column panel are not modal, so their test works on them directly and runs
 * the event loop itself between steps. Dialog places, the page model and the preview presenter
 * outlast a single test, hence the clearing in the fixture and at the end of the last test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "controls/wx/dialog_checks.h"
#include "dialog_layout_check.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/pr_perso.h"
#include "model/runner.h"
#include "printing/dlg_print_columns.h"
#include "printing/dlg_sponsors.h"
#include "printing/dlg_use_split_time.h"
#include "printing/dlg_user_defined_printing.h"
#include "printing/hand_timed_runners.h"
#include "printing/page_model.h"
#include "printing/print_columns_panel.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "printing/print_preview.h"
#include "printing/ranking_lists.h"
#include "printing/shaded_column.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/backend.h"
#include "ui/pdf_surface.h"
#include "ui/preview_window.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// A race with a start mat, a mid-course point and the finish, and one user print.
class PrintDialogsGui : public ::testing::Test {
 protected:
  PrintDialogsGui() {
    // The captions and texts compared in these tests are French, so the language is set before a
    // dialog is built.
    g_bLangFR = true;
    // A place remembered from an earlier test could open a dialog elsewhere on the screen; the
    // destructor forgets them again for the tests that follow.
    ForgetPrintDialogPlaces();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Semi-marathon de la Côte";
    // This count, the table and the loop bound below go together: a detector added to one needs
    // the other two changed.
    race->m_wDetectorCount = 3;
    const std::pair<const char*, uint16_t> detectors[] = {{"DEP", CDozDetector::kRoleStart},
                                                          {"KM10", CDozDetector::kRoleIntermediate},
                                                          {"ARR", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      race->GetDetector(i).m_strId = detectors[i].first;
      race->GetDetector(i).m_wRole = detectors[i].second;
    }
    // The address is taken before the move. m_race stays valid afterwards because the document
    // owns the race, and it must not be used once m_doc is gone.
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_doc.GetCustomPrints().back()->m_strTitle = "Podium du 10";
  }
  ~PrintDialogsGui() override { ForgetPrintDialogPlaces(); }

  // Plays the next dialog on screen: its controls inside and apart, its picture, then `then`.
  void Play(const char* picture, const char* caption, std::function<void(ui::Dialog&)> then) {
    // Play has to come before the modal call, and the lambda runs after Play has returned, so it
    // copies its arguments. The two names are copied as pointers: they must be string literals or
    // live as long as the dialog.
    ui::wx::QueueDialogPlayer([=, this](ui::Dialog& d) {
      // A failed ASSERT leaves the lambda, not the test: m_played stays false and the check after
      // the modal call reports it.
      ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      EXPECT_EQ(d.GetWindowText(), caption);
      ExpectControlsInsideAndApart(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath(picture)));
      m_played = true;
      // The steps passed in must end with a click that closes the dialog, or the modal call in the
      // test does not return.
      then(d);
    });
  }

  // Declared before m_doc, so it is in place when the document is built and is destroyed after it.
  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  bool m_played = false;
};

}  // namespace

TEST_F(PrintDialogsGui, UserPrintDefinitionsOnScreen) {
  Play("user_print_definitions.png", "Définition d'impressions personnalisées", [](ui::Dialog& d) {
    using U = CDlgUserDefinedPrinting;
    EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "Podium du 10");
    EXPECT_GT(d.GetControlClientRect(U::IDC_LIST).Height(), 60);
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  // Cancel gives false; m_played then tells this false apart from a dialog that never opened.
  EXPECT_FALSE(OnUserDefinedPrintDefinition(m_doc));
  EXPECT_TRUE(m_played);
}

TEST_F(PrintDialogsGui, SponsorBannersOnScreen) {
  Play("sponsor_banners.png", "Sponsors", [](ui::Dialog& d) {
    // The fixture sets no banner height, so 12 is what a new document starts with.
    EXPECT_EQ(d.GetItemText(CDlgSponsors::IDC_TOP_HEIGHT), "12");
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(RunSponsorsDialog(m_doc));
  EXPECT_TRUE(m_played);
}

// The displayed time's window says where the time chosen counts and where it does not: the
// exports give the times from the race's start, whatever is chosen here. Every caption fits.
TEST_F(PrintDialogsGui, DisplayedTimeOnScreen) {
  Play("displayed_time.png", "Sélection du temps à afficher", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgUseSplitTime::IDC_RACE_NAME), "Semi-marathon de la Côte");
    layout_check::ExpectDialogOnScreen(d, ui::GetBackend().GetWorkArea(),
                                       layout_check::Checks{true});
    bool told = false;
    // The sentence is looked for in every control's text, so the test does not depend on which
    // control holds it; once found, later controls cannot reset the result.
    for (const ui::ControlState& c : d.GetControls())
      told = told || c.desc.text.find("exports donnent les temps depuis le départ de la course") !=
                         std::string::npos;
    EXPECT_TRUE(told) << "the window says what the exports give";
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(RunUseSplitTimeDialog(m_doc, *m_race), CIntermDesc(-1, 1, -1, 1));
  EXPECT_TRUE(m_played);
}

// The questions asked before a list prints: each on screen with its controls inside and apart,
// the choices the user meets first, pictured.
TEST_F(PrintDialogsGui, PreviewChooserOnScreen) {
  std::vector<CDlgPreview::Entry> entries = BuildPreviewEntries(m_doc, true);
  // The count is taken here and copied into the player because the player runs inside DoModal,
  // when entries has already been moved into the dialog.
  const int32_t count = static_cast<int32_t>(entries.size());
  Play("print_preview_chooser.png", "Aperçu avant Impression", [count](ui::Dialog& d) {
    using P = CDlgPreview;
    ASSERT_EQ(d.GetCount(P::IDC_LIST), count);
    EXPECT_EQ(d.GetString(P::IDC_LIST, 8), "Détails Temps Intermédiaires");
    // The last two entries are addressed from the end, so their check holds wherever an entry is
    // added before them. The fixture's user print comes last.
    EXPECT_EQ(d.GetString(P::IDC_LIST, count - 2), "Détections coureurs");
    EXPECT_EQ(d.GetString(P::IDC_LIST, count - 1), "Podium du 10");
    EXPECT_EQ(d.GetCurSel(P::IDC_LIST), 0);
    EXPECT_GT(d.GetControlClientRect(P::IDC_LIST).Height(), 80) << "several entries in view";
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  CDlgPreview dlg(std::move(entries));
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(m_played);
}

// Without the page-count dry run the page range is greyed and the help button beside it shows
// its balloon.
TEST_F(PrintDialogsGui, RankingOptionsWithThePageRangeGreyed) {
  using G = CDlgPrintGeneral;
  Play("print_ranking_options.png", "Impression de classement général", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(G::IDC_ALL), 1);
    EXPECT_FALSE(d.IsItemEnabled(G::IDC_PAGES));
    for (const int32_t id : {G::IDC_FIRST_PAGE, G::IDC_LAST_PAGE, G::IDC_START_BIB,
                             G::IDC_LIMIT_COUNT, G::IDC_COPIES})
      EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    EXPECT_TRUE(d.IsItemVisible(G::IDC_HELP));
    EXPECT_EQ(d.GetItemText(G::IDC_COPIES), "1") << "a preview prints no copies";
    EXPECT_EQ(d.GetItemText(G::IDC_LIMIT_COUNT), "3");
    EXPECT_TRUE(d.UserClick(G::IDC_HELP));
    // An ASSERT, since the next line takes the first launched balloon and needs one to exist.
    ASSERT_EQ(CBalloonHelp::OpenBalloonCount(), 1u);
    EXPECT_TRUE(ui::wx::WaitUntilShown(CBalloonHelp::Launched().front()->GetWindow(), 10s));
    CBalloonHelp::CloseAllBalloons();
    EXPECT_TRUE(d.UserClick(G::IDC_LIMIT));
    // The number box follows its check box: greyed above although it shows 3, enabled after the
    // click.
    EXPECT_TRUE(d.IsItemEnabled(G::IDC_LIMIT_COUNT));
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  CDlgPrintGeneral dlg;
  // Both fields are set before DoModal because the controls take their first state from them: with
  // -1 the copies box is greyed and shows 1, with false the page range is greyed.
  dlg.m_nCopies = -1;
  dlg.m_bPageNumbers = false;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(m_played);
}

TEST_F(PrintDialogsGui, RegistrationsOrderOnScreen) {
  using R = CDlgPrintInscriptSortType;
  Play("print_registrations_order.png", "Impression des inscriptions", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(R::IDC_ALPHABETICAL), 1);
    EXPECT_EQ(d.GetItemText(R::IDC_RANDOM), "Tri aléatoire");
    EXPECT_FALSE(d.IsItemEnabled(R::IDC_LIMIT));
    // The limit belongs to the random order: greyed while the alphabetical order is chosen, it
    // opens with 25 after this click, and OK returns the order as 2.
    EXPECT_TRUE(d.UserClick(R::IDC_RANDOM));
    EXPECT_TRUE(d.IsItemEnabled(R::IDC_LIMIT));
    EXPECT_EQ(d.GetItemText(R::IDC_LIMIT), "25");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CDlgPrintInscriptSortType dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_nOrder, 2);
  EXPECT_TRUE(m_played);
}

TEST_F(PrintDialogsGui, CategoryOptionsAndCopiesOnScreen) {
  using C = CDlgPrintCategoriesRanking;
  Play("print_category_options.png", "Impression de classement par catégories",
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetCheck(C::IDC_BY_SEX), 1);
         EXPECT_FALSE(d.IsItemEnabled(C::IDC_LIMIT));
         EXPECT_TRUE(d.UserClick(C::IDC_LIMIT_ON));
         EXPECT_EQ(d.GetItemText(C::IDC_LIMIT), "3");
         EXPECT_TRUE(d.IsItemEnabled(C::IDC_LIMIT));
         EXPECT_TRUE(d.UserClick(ui::IDOK));
       });
  CDlgPrintCategoriesRanking categories;
  EXPECT_EQ(categories.DoModal(), ui::IDOK);
  EXPECT_EQ(categories.m_bLimitOn, 1);
  EXPECT_EQ(categories.m_nLimit, 3);

  // Reset between the two dialogs, otherwise the final check would pass on the first one's flag
  // even if the second was never played.
  m_played = false;
  Play("print_copies.png", "Nombre de copies", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgNbCopies::IDC_COPIES), "1");
    EXPECT_EQ(d.GetRange(CDlgNbCopies::IDC_COPIES_SPIN).y, 99);
    // The spin's range ends at 99, yet a typed 100 is accepted and comes back in m_nCopies: the
    // range binds the arrows, not the typing.
    EXPECT_TRUE(d.UserType(CDlgNbCopies::IDC_COPIES, "100"));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CDlgNbCopies copies;
  EXPECT_EQ(copies.DoModal(), ui::IDOK);
  EXPECT_EQ(copies.m_nCopies, 100);
  EXPECT_TRUE(m_played);
}

namespace {

// What the user must see of a dialog: every control with an id shown, with room of its own.
void ExpectEveryControlVisible(const ui::Dialog& d) {
  for (const ui::ControlState& c : d.GetControls()) {
    // Both lookups below go by id, and -1 does not single out one control.
    if (c.desc.id == -1) continue;
    SCOPED_TRACE("control " + std::to_string(c.desc.id));
    EXPECT_TRUE(d.IsItemVisible(c.desc.id));
    EXPECT_FALSE(d.GetControlClientRect(c.desc.id).IsEmpty());
  }
}

// One column per line, its fields parted by tabs and its caption second. Four lines give the four
// rows the tests count; the third, "Dos.", has index 2.
constexpr const char* kRankingColumns =
    "RG-GAL\tPlace\t5\t0\nNAME\tNom\t25\t-1\nNUMBER\tDos.\t5\t1\nCHRONO\tTemps\t10\t1\n";

void SetGeneralRankingColumns(CRimboDoc& doc) {
  int32_t* custom = nullptr;
  std::string* text = nullptr;
  // The slot hands back pointers into the document, so the two writes below change its layout
  // directly. A failed ASSERT leaves this helper but not the calling test.
  ASSERT_TRUE(doc.GetPrintLayoutSlot(kPrintGeneralRanking, custom, text));
  *custom = 1;
  *text = kRankingColumns;
}

}  // namespace

// The menu command's dialog: every control on screen, the general ranking's rows listed.
TEST_F(PrintDialogsGui, PrintColumnsDialogOnScreen) {
  SetGeneralRankingColumns(m_doc);
  Play("print_columns_dialog.png", "Colonnes pour impression", [](ui::Dialog& d) {
    using D = CDlgPrintColumns;
    ExpectEveryControlVisible(d);
    EXPECT_GT(d.GetControlClientRect(D::IDC_LIST).Height(), 100);
    // The columns are read at a glance, below their headers: the header row whole, and more
    // than the six rows a list sized by its neighbours showed.
    const ui::ListControl& columns = d.GetList(D::IDC_LIST);
    EXPECT_GE(columns.GetCountPerPage(), 8);
    EXPECT_GE(columns.GetHeaderHeight(), columns.GetTextExtent("Colonne").cy);
    for (int32_t i = 0; i < columns.GetColumnCount(); ++i) {
      const platform::Rect header = columns.GetHeaderCellRect(i);
      SCOPED_TRACE("header " + std::to_string(i));
      EXPECT_GE(header.top, 0);
      EXPECT_LE(header.bottom, columns.GetMetrics().client.cy);
    }
    // Entry 1 of the layouts is the general ranking, so the list is refilled from kRankingColumns
    // and shows its four rows.
    EXPECT_TRUE(d.UserSelect(D::IDC_LAYOUT, 1));
    EXPECT_EQ(d.GetList(D::IDC_LIST).GetItemCount(), 4);
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_IMPORT));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("print_columns_general_ranking.png")));
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  RunPrintColumnsDialog(m_doc);
  EXPECT_TRUE(m_played);
}

// The panel beside the preview of "Classement Général": the third row selected shades the
// third column of the page on screen.
TEST_F(PrintDialogsGui, PrintColumnsPanelBesideTheGeneralRankingPreview) {
  using D = CDlgPrintColumns;
  SetGeneralRankingColumns(m_doc);
  // A race timed by hand: its runners are ranked on their finish times.
  auto tenKm = std::make_unique<CCourse>();
  tenKm->m_strName = "10 km";
  tenKm->m_startTime.SetTime(9, 0, 0, 0);
  CCourse* race = tenKm.get();
  m_doc.InsertObject(std::move(tenKm));
  printtest::AddRunnersTimedByHand(m_doc, race, 6);
  CPrintFrame frame;
  InstallRankingLists(frame);
  frame.SetDocument(&m_doc);
  frame.SetPrintRace(race);
  frame.SetType(kPrintGeneralRanking);
  // The presenter is installed before the preview opens, so that the window really appears on
  // screen. It shows the window without blocking, and the test goes on beside it.
  SetPreviewPresenter([](ui::PreviewWindow& preview) { ui::wx::ShowPreviewWindow(preview); });
  ASSERT_TRUE(OpenPrintPreview(frame));
  ui::PreviewWindow* preview = GetPrintPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(preview->OnCommand(ui::PreviewWindow::ID_PREVIEW_COLUMNS));
  D* panel = GetPrintColumnsPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(ui::wx::WaitUntilShown(*panel, 10s));
  EXPECT_EQ(panel->GetWindowText(), "Colonnes pour impression");
  ExpectEveryControlVisible(*panel);
  ExpectControlsInsideAndApart(*panel);
  // Beside a preview the layout is fixed to the list being previewed, so the box shows entry 1 but
  // cannot be changed.
  EXPECT_FALSE(panel->IsItemEnabled(D::IDC_LAYOUT));
  EXPECT_EQ(panel->GetCurSel(D::IDC_LAYOUT), 1);
  // The panel stands at the right edge of the screen, beside the preview.
  const platform::Rect work = ui::GetWorkArea();
  EXPECT_GE(panel->GetWindowRect().right, work.right - 40);

  ui::ListControl& list = panel->GetList(D::IDC_LIST);
  ASSERT_EQ(list.GetItemCount(), 4);
  // Rows and columns count from 0: this is the third row, pressed in the middle of its first cell,
  // and its index is also the page column to be shaded.
  const platform::Rect cell = list.GetCellRect(2, 0);
  ASSERT_TRUE(list.UserPressAt({(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}));
  // The condition is never true, so events run for the full 800 ms, which leaves time for the
  // selection to reach the page.
  ui::wx::ProcessEventsUntil([] { return false; }, 800ms);
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), 2);
  // The shading is on the page the preview shows.
  std::unique_ptr<ui::PdfSurface> page = preview->RenderPage(600);
  ASSERT_NE(page, nullptr);
  const auto pixel = [&](int32_t x, int32_t y) { return page->GetPixel({x, y}); };
  EXPECT_GT(printtest::CountShadedPixels(page->GetSize().cx, page->GetSize().cy, 2, pixel), 0);
  EXPECT_TRUE(ui::wx::SaveScreenPicture(PicturePath("print_columns_panel_beside_preview.png")));
  EXPECT_TRUE(ui::wx::SaveWindowPicture(*panel, PicturePath("print_columns_panel.png")));

  // The preview's button hides the panel; its end leaves the panel hidden.
  ASSERT_TRUE(preview->OnCommand(ui::PreviewWindow::ID_PREVIEW_COLUMNS));
  EXPECT_FALSE(IsPrintColumnsPanelVisible());
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), -1);
  // The preview was opened on the local frame, so it is closed while frame still exists. The
  // events left over are run before the panel is destroyed, and the empty presenter keeps later
  // tests from showing a wx preview.
  EXPECT_TRUE(ClosePrintPreview());
  ui::wx::ProcessEventsUntil([] { return false; }, 300ms);
  DestroyPrintColumnsPanel();
  SetPreviewPresenter({});
  ui::wx::ProcessEventsUntil([] { return false; }, 300ms);
}
