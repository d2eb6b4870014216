/*
 * Follows the designer's view settings from the settings file to the canvas, through the settings
 * dialog and back to the file, then prints and previews a template. A new view reads the settings
 * and closing the application writes them, so stored keys are set before a view is opened and read
 * back after the close. Page sizes, margins and the grid are kept in hundredths of a pixel at 96
 * pixels to the inch, and units only change how they are shown. Dialogs are played by functions
 * queued on the backend before the dialog opens.
 */
#include "designer/editor_view_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "designer/editor_settings_dialog.h"
#include "designer/lumadrex_frame.h"
#include "designer_fixture.h"
#include "platform/process.h"
#include "printer/printer_routines.h"
#include "services/settings.h"
#include "ui/preview_window.h"
#include "ui/recording_surface.h"

namespace designer_test {
namespace {

namespace fs = std::filesystem;
using D = CEditorSettingsDialog;

std::string Key(const char* key) {
  return ReadIniFileString("Application", key, "<none>", GetSettingsFilePath());
}

// Must run before NewView, because the view takes its settings when it is created.
void SetKey(const char* key, const char* value) {
  ASSERT_TRUE(WriteIniFileString("Application", key, value, GetSettingsFilePath()));
}

// The program's printer cannot be had: a file stands where its folder would be.
void TakeAwayThePrinter() {
  // The stream is a temporary, so the file is written and closed by the end of the statement.
  std::ofstream(fs::path(GetPrintsFolder())) << "not a folder";
}

// The application starts in the constructor, but the settings under test are read only when a view
// opens, so a test body can still change the file first.
class EditorSettingsTest : public DesignerTest {
 protected:
  EditorSettingsTest() { EXPECT_TRUE(app->InitInstance()); }

  // The reference belongs to the application and must not be used after CloseApp.
  CLumadrexView& NewView() {
    CChildFrame* child = app->OnFileNew();
    EXPECT_NE(child, nullptr);
    return child->GetView();
  }
  // The designer closes: every view writes its settings.
  void CloseApp() { app.reset(); }

  // Declared before the application, so the data folder exists when the application starts and is
  // still there when its destructor writes the settings.
  testkit::DataRoot root;
  std::unique_ptr<CLumadrexApp> app = std::make_unique<CLumadrexApp>();
};

const char* const kEveryKey[] = {"Restraint", "Left",      "Right",       "Top",    "Bottom",
                                 "Width",     "Height",    "ColorBg",     "ColorGrid",
                                 "ColorMargin", "Margin",  "Grid",        "Snap",   "Units",
                                 "ZoomLevel", "ZoomFactor", "GridSize"};

// A fresh data root: the first page is the program's printer's A4 sheet at 96 pixels per inch
// (6.25 dots a pixel) with its border as margins; the file holds every key once the view closes.
TEST_F(EditorSettingsTest, FirstUseTakesThePrintersSheetAndClosingWritesEveryKey) {
  CLumadrexView& view = NewView();
  const CReportEditor& editor = view.GetEditor();
  // The sheet is 4961 by 7016 dots. Divided by 6.25 that is 793.76 by 1122.56 pixels, kept here as
  // hundredths.
  EXPECT_EQ(editor.GetPageSize(), (platform::Size{79376, 112256}));
  EXPECT_DOUBLE_EQ(editor.GetMarginLeft(), 1600);
  EXPECT_DOUBLE_EQ(editor.GetMarginTop(), 1600);
  EXPECT_DOUBLE_EQ(editor.GetMarginRight(), 1600);
  EXPECT_DOUBLE_EQ(editor.GetMarginBottom(), 1600);
  // 18.9 pixels, which is half a centimetre.
  EXPECT_DOUBLE_EQ(editor.GetGridSize(), 1890);
  EXPECT_EQ(editor.GetWheelMode(), 1);
  EXPECT_EQ(Key("ZoomLevel"), "<none>") << "reals are not written on reading";
  // The default of -1 means that no width is stored, which is what sends the first view to the
  // printer's sheet.
  EXPECT_EQ(Key("Width"), "-1") << "a missing integer is written with its default";
  CloseApp();
  for (const char* key : kEveryKey) {
    SCOPED_TRACE(key);
    EXPECT_NE(Key(key), "<none>");
  }
  // The close replaces the -1 with the size the page really had.
  EXPECT_EQ(Key("Width"), "79376");
  EXPECT_EQ(Key("Height"), "112256");
  EXPECT_EQ(Key("Left"), "1600");
  EXPECT_EQ(Key("ZoomLevel"), "1.000000");
  EXPECT_EQ(Key("ZoomFactor"), "0.050000");
  // The colour is written in decimal: 14606046 is 0xDEDEDE, a light grey.
  EXPECT_EQ(Key("ColorGrid"), "14606046");
  EXPECT_EQ(Key("Units"), "2");
}

TEST_F(EditorSettingsTest, WithoutAPrinterThePageIsEightByElevenInches) {
  // Before NewView, since the printer is asked for its sheet while the view is being set up.
  TakeAwayThePrinter();
  const CReportEditor& editor = NewView().GetEditor();
  // 8 inches of 96 pixels are 768 pixels, or 76800 hundredths. With no printer there is no border
  // to take, so the margins stay 0.
  EXPECT_EQ(editor.GetPageSize(), (platform::Size{96 * 800, 96 * 1100}));
  EXPECT_DOUBLE_EQ(editor.GetMarginLeft(), 0);
  EXPECT_DOUBLE_EQ(editor.GetMarginBottom(), 0);
  EXPECT_EQ(backend.UnusedAnswers(), "") << "the probe shows nothing";
}

TEST_F(EditorSettingsTest, StoredValuesApplyAndBadOnesFallBack) {
  SetKey("Width", "50000");
  SetKey("Height", "-8559");  // the missing-key marker: rewritten with its default
  SetKey("ZoomLevel", "abc");
  // A decimal comma is accepted and reads as 0.1.
  SetKey("ZoomFactor", "0,1");
  SetKey("Restraint", "2");
  SetKey("Grid", "1");
  SetKey("Units", "1");
  SetKey("GridSize", "945");
  const CReportEditor& editor = NewView().GetEditor();
  EXPECT_DOUBLE_EQ(editor.GetZoom(), 1.0);
  EXPECT_EQ(Key("ZoomLevel"), "abc") << "a text that is no number stays as it was";
  EXPECT_DOUBLE_EQ(editor.GetZoomStep(), 0.1);
  EXPECT_EQ(Key("Height"), "-1");
  // Only the width is checked against the file, as the stored height was replaced by its default.
  EXPECT_EQ(editor.GetPageSize().cx, 50000);
  EXPECT_EQ(editor.GetRestraint(), 2);
  EXPECT_TRUE(editor.GetGridShown());
  EXPECT_DOUBLE_EQ(editor.GetGridSize(), 945);
  EXPECT_EQ(GetObjectDefaults().GetDisplayUnit(), UNITS_INCHES);
  EXPECT_EQ(Key("ColorBg"), "16777215") << "a missing integer is written with its default";
}

// A template's own paper wins over the settings and is what the settings keep afterwards; the
// settings' margins and zoom still apply, and the template is not modified by them.
TEST_F(EditorSettingsTest, ATemplatesPaperWinsAndIsSaved) {
  // Both sides differ from the template's paper, so the check shows which source won.
  SetKey("Width", "60000");
  SetKey("Height", "70000");
  SetKey("Left", "300");
  SetKey("ZoomLevel", "1.5");
  CChildFrame* child = app->OpenDocumentFile(DesignerData("design-view.tarn"));
  ASSERT_NE(child, nullptr);
  const CReportEditor& editor = child->GetView().GetEditor();
  EXPECT_EQ(editor.GetPageSize(), (platform::Size{85000, 110000}));
  EXPECT_DOUBLE_EQ(editor.GetMarginLeft(), 300);
  EXPECT_DOUBLE_EQ(editor.GetZoom(), 1.5);
  EXPECT_FALSE(child->GetDocument().GetContainer().IsModified());
  // What is written is the size of the open page, so opening a template also changes the page size
  // stored for later.
  CloseApp();
  EXPECT_EQ(Key("Width"), "85000");
  EXPECT_EQ(Key("Height"), "110000");
  EXPECT_EQ(Key("ZoomLevel"), "1.500000");
}

// --- The dialog --------------------------------------------------------------------------------

struct Sizes {
  // The order of the fields matters: the tables below fill this struct by position, with left and
  // right before top and bottom.
  double width, height, left, right, top, bottom, grid;
};

// The dialog takes its input from these members and leaves its result in them after OK. Sizes go
// in as hundredths of a pixel whatever the unit, which only chooses the texts shown.
void Fill(D& d, const Sizes& s, int32_t unit) {
  d.m_width = s.width;
  d.m_height = s.height;
  d.m_left = s.left;
  d.m_right = s.right;
  d.m_top = s.top;
  d.m_bottom = s.bottom;
  d.m_gridSize = s.grid;
  d.m_unit = unit;
}

void ExpectSizes(const D& d, const Sizes& s) {
  EXPECT_DOUBLE_EQ(d.m_width, s.width);
  EXPECT_DOUBLE_EQ(d.m_height, s.height);
  EXPECT_DOUBLE_EQ(d.m_left, s.left);
  EXPECT_DOUBLE_EQ(d.m_right, s.right);
  EXPECT_DOUBLE_EQ(d.m_top, s.top);
  EXPECT_DOUBLE_EQ(d.m_bottom, s.bottom);
  EXPECT_DOUBLE_EQ(d.m_gridSize, s.grid);
}

// Values that no unit shows exactly.
const Sizes kOdd = {79376, 112256, 1601, 1234.5, 987, 555, 1890};

class EditorSettingsDialogTest : public DesignerTest {
 protected:
  // The function is queued first because DoModal does not return until the dialog has ended; it
  // plays the user while the dialog is open. The return value is the button that closed it.
  int Run(D& dialog, std::function<void(ui::Dialog&)> play) {
    backend.QueueDialog(D::IDD, std::move(play));
    return dialog.DoModal();
  }
  testkit::DataRoot root;
};

TEST_F(EditorSettingsDialogTest, UntouchedBoxesKeepTheirExactValues) {
  struct Case {
    int32_t unit;
    std::vector<int32_t> through;  // units chosen one after the other before OK
    const char* why;
  };
  const Case kCases[] = {
      {UNITS_PIXELS, {}, "OK in pixels"},
      {UNITS_INCHES, {}, "OK in inches"},
      {UNITS_CENTIMETRES, {}, "OK in centimetres"},
      {UNITS_INCHES, {UNITS_CENTIMETRES, UNITS_INCHES}, "inches to centimetres and back"},
      {UNITS_PIXELS, {UNITS_INCHES, UNITS_CENTIMETRES, UNITS_PIXELS}, "round every unit"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    D dialog;
    Fill(dialog, kOdd, c.unit);
    ASSERT_EQ(Run(dialog,
                  [&c](ui::Dialog& d) {
                    // Each choice rewrites the texts, so an error from reading them back would add
                    // up over the steps.
                    for (int32_t unit : c.through) EXPECT_TRUE(d.UserSelect(D::IDC_UNIT, unit));
                    EXPECT_TRUE(d.UserClick(ui::IDOK));
                  }),
              ui::IDOK);
    // The exact stored values have to come back, not the rounded ones on show.
    ExpectSizes(dialog, kOdd);
    EXPECT_EQ(dialog.m_unit, c.through.empty() ? c.unit : c.through.back());
  }
}

TEST_F(EditorSettingsDialogTest, TextsInEachUnitAndTypedNumbers) {
  const double cm = 96 / 2.54 * 100;  // hundredths of a pixel in a centimetre
  D dialog;
  Fill(dialog, {21 * cm, 29.7 * cm, 1.234 * cm, 0, 0, 0, 1890}, UNITS_CENTIMETRES);
  std::string shown[4];
  ASSERT_EQ(Run(dialog,
                [&shown](ui::Dialog& d) {
                  shown[0] = d.GetItemText(D::IDC_WIDTH);
                  shown[1] = d.GetItemText(D::IDC_LEFT);
                  shown[2] = d.GetItemText(D::IDC_GRID_SIZE);
                  // 29.7 cm is 11.693 inches, shown with two decimals. The unit is turned back
                  // before typing because a typed number is read in the unit then chosen.
                  d.UserSelect(D::IDC_UNIT, UNITS_INCHES);
                  shown[3] = d.GetItemText(D::IDC_HEIGHT);
                  d.UserSelect(D::IDC_UNIT, UNITS_CENTIMETRES);
                  d.UserType(D::IDC_WIDTH, "21,0");
                  d.UserType(D::IDC_RIGHT, "0.5");
                  d.UserType(D::IDC_TOP, " 1");
                  d.UserClick(ui::IDOK);
                }),
            ui::IDOK);
  EXPECT_EQ(shown[0], "21.00") << "page sides: one decimal and a 0";
  EXPECT_EQ(shown[1], "1.23");
  EXPECT_EQ(shown[2], "0.50");
  EXPECT_EQ(shown[3], "11.69");
  // A typed size is rounded to a whole hundredth of a pixel: 21 cm is 79370.08 and becomes 79370.
  EXPECT_DOUBLE_EQ(dialog.m_width, std::round(21 * cm)) << "\"21,0\" reads 21";
  EXPECT_DOUBLE_EQ(dialog.m_right, std::round(0.5 * cm));
  EXPECT_DOUBLE_EQ(dialog.m_top, 0) << "a leading blank reads as 0";
  // The height was never typed, so it keeps its fraction although its text was rewritten twice.
  EXPECT_DOUBLE_EQ(dialog.m_height, 29.7 * cm) << "untouched";
}

TEST_F(EditorSettingsDialogTest, DefaultAndSwapButtons) {
  struct Case {
    bool printer;
    Sizes expected;
    const char* why;
  };
  // 793.76 by 1122.56 pixels are cut down to 793 by 1122. The border of 1600 raises the left
  // margin from 500 but leaves the right one at 2000.
  const Case kCases[] = {
      {false, {76800, 105600, 500, 2000, 0, 0, 1890}, "no printer: 8 by 11 inches, margins kept"},
      {true, {79300, 112200, 1600, 2000, 1600, 1600, 1890},
       "the PDF printer: A4 in whole pixels, margins at least its border"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    if (!c.printer) TakeAwayThePrinter();
    // The cases share one data root, so the file left by the case before must go before the
    // printer can be used again.
    if (c.printer) fs::remove(fs::path(GetPrintsFolder()));
    D dialog;
    Fill(dialog, {100, 200, 500, 2000, 0, 0, 1890}, UNITS_PIXELS);
    ASSERT_EQ(Run(dialog,
                  [](ui::Dialog& d) {
                    EXPECT_TRUE(d.UserClick(D::IDC_DEFAULT));
                    EXPECT_TRUE(d.UserClick(ui::IDOK));
                  }),
              ui::IDOK);
    ExpectSizes(dialog, c.expected);
  }
  // The swap turns the page and keeps the margins.
  D dialog;
  Fill(dialog, kOdd, UNITS_INCHES);
  ASSERT_EQ(Run(dialog,
                [](ui::Dialog& d) {
                  // Two arrows on the button, its blue left out, and a tip that names it.
                  const ui::ControlLook& look = d.GetControlLook(D::IDC_SWAP);
                  EXPECT_EQ(d.GetItemText(D::IDC_SWAP), "");
                  // An assertion that fails inside this function leaves only the function, so the
                  // OK click below would not happen and the result of Run would fail as well.
                  ASSERT_EQ(look.picture.width, 16);
                  ASSERT_EQ(look.picture.height, 15);
                  // The top byte of a pixel is its opacity: 0 here, and 0xFF for the black shafts
                  // below.
                  EXPECT_EQ(look.picture.At(0, 0) >> 24, 0u) << "blue is transparent";
                  EXPECT_EQ(look.picture.At(2, 3), 0xFF000000u) << "the upper arrow's shaft";
                  EXPECT_EQ(look.picture.At(13, 11), 0xFF000000u) << "the lower arrow's shaft";
                  EXPECT_TRUE(look.flat);
                  EXPECT_EQ(look.tooltip, "Invert width/height");
                  EXPECT_TRUE(d.UserClick(D::IDC_SWAP));
                  EXPECT_EQ(d.GetItemText(D::IDC_WIDTH), "11.69");
                  EXPECT_TRUE(d.UserClick(ui::IDOK));
                }),
            ui::IDOK);
  // The exact sides change places, not their rounded texts, and each margin stays on its own side.
  ExpectSizes(dialog, {kOdd.height, kOdd.width, kOdd.left, kOdd.right, kOdd.top, kOdd.bottom,
                       kOdd.grid});
}

TEST_F(EditorSettingsDialogTest, ZoomOutOfRangeKeepsTheDialogOpen) {
  struct Case {
    int32_t box;
    const char* typed;
    const char* why;
  };
  const Case kCases[] = {{D::IDC_ZOOM, "401", "zoom above 400"},
                         {D::IDC_ZOOM, "4", "zoom below 5"},
                         {D::IDC_ZOOM_STEP, "0", "step below 1"},
                         {D::IDC_ZOOM_STEP, "101", "step above 100"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    D dialog;
    bool stayed = false;
    // Answers the message that the refused value brings up; it has to be queued before the dialog
    // runs.
    backend.QueueAnswer(ui::IDOK, "between");
    ASSERT_EQ(Run(dialog,
                  [&c, &stayed, &dialog](ui::Dialog& d) {
                    d.UserType(c.box, c.typed);
                    d.UserClick(ui::IDOK);
                    // Taken right after the first OK, since by the end of the function the second
                    // one has closed the dialog.
                    stayed = !dialog.HasEnded();
                    // The highest allowed values, 400 and 100, are typed next and must pass, which
                    // shows that the upper limits are inclusive.
                    d.UserType(c.box, c.box == D::IDC_ZOOM ? "400" : "100");
                    d.UserClick(ui::IDOK);
                  }),
              ui::IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(c.box == D::IDC_ZOOM ? dialog.m_zoom : dialog.m_zoomStep,
              c.box == D::IDC_ZOOM ? 400 : 100);
  }
}

// The Settings command fills the dialog from the canvas (the restraint turned round) and on OK
// gives the canvas, the rulers and the settings file the result at once.
TEST_F(EditorSettingsTest, SettingsCommandAppliesAndSavesAtOnce) {
  CLumadrexView& view = NewView();
  // Set on the canvas only, so the dialog has to take it from there and not from the settings
  // file.
  view.GetEditor().SetRestraint(2);  // margins
  backend.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheckedRadioButton(D::IDC_RESTRAIN_MARGIN, D::IDC_RESTRAIN_NONE),
              D::IDC_RESTRAIN_MARGIN);
    EXPECT_EQ(d.GetItemText(D::IDC_ZOOM), "100");
    d.UserSelect(D::IDC_UNIT, UNITS_INCHES);
    d.UserClick(D::IDC_RESTRAIN_NONE);
    // The dialog works in percent and the canvas in factors: 200 becomes 2.0, and a step of 10
    // becomes 0.1.
    d.UserType(D::IDC_ZOOM, "200");
    d.UserType(D::IDC_ZOOM_STEP, "10");
    d.UserClick(D::IDC_GRID);
    d.UserClick(ui::IDOK);
  });
  ASSERT_TRUE(app->GetMainFrame().UserCommand(ID_SETTINGS));
  const CReportEditor& editor = view.GetEditor();
  EXPECT_EQ(editor.GetRestraint(), 0);
  EXPECT_DOUBLE_EQ(editor.GetZoom(), 2.0);
  EXPECT_DOUBLE_EQ(view.GetHorzRuler().GetZoom(), 2.0);
  EXPECT_DOUBLE_EQ(editor.GetZoomStep(), 0.1);
  EXPECT_TRUE(editor.GetGridShown());
  EXPECT_EQ(view.GetHorzRuler().GetUnit(), UNITS_INCHES);
  EXPECT_EQ(view.GetCornerBox().GetUnit(), UNITS_INCHES);
  // The view is still open here, so these values were saved by the command and not by a close.
  EXPECT_EQ(Key("Units"), "1");
  EXPECT_EQ(Key("ZoomLevel"), "2.000000");
  EXPECT_EQ(Key("Restraint"), "0");
}

// --- Printing ----------------------------------------------------------------------------------

TEST_F(EditorSettingsTest, PrintIsOnePageOfTheDesignAtThePrintersScale) {
  CLumadrexView& view = NewView();
  CReportEditor& editor = view.GetEditor();
  std::unique_ptr<CDrawEntity> field = New(REPORT_KIND_FIELD, 96, 96, 300, 130);
  field->SetTitleText("[FNAME]");
  editor.AddNewObject(std::move(field));
  // The selection, the grid and the paper colour are all set so that the printout has something to
  // leave out.
  editor.SelectAll();
  editor.SetGridShown(true);
  editor.SetPaperColor(0x00FFFF);
  CTemplatePrintout printout(editor, view.GetScreenResolution());
  // 600 dots to the inch on the printer over 96 on the screen.
  EXPECT_DOUBLE_EQ(printout.GetScale(), 6.25);
  EXPECT_EQ(printout.PageRect(), (platform::Rect{0, 0, 4961, 7016}));
  ui::RecordingSurface surface({4961, 7016});
  ui::PrintInfo info;
  // Called before OnPrint, as in a real print run, so that the page count is known first.
  printout.OnBeginPrinting(surface, info);
  EXPECT_EQ(info.GetMaxPage(), 1) << "a template prints as one page";
  printout.OnPrint(surface, info);
  EXPECT_EQ(editor.GetPaperColor(), 0x00FFFFu) << "the paper colour is put back";
  EXPECT_EQ(editor.CountSelected(), 0) << "nothing stays selected";
  // The first fill is the paper, painted under everything else. It is white although the canvas
  // has another colour, which the printout changes only while it draws.
  const std::vector<ui::DrawOp> fills = surface.OpsOf("fill");
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.front().color, 0xFFFFFFu) << "white paper";
  for (const ui::DrawOp& op : surface.OpsOf("line")) {
    EXPECT_NE(op.pen.color, editor.GetGridColor()) << "no grid on paper";
  }
  EXPECT_EQ(surface.Texts(), std::vector<std::string>{"[FNAME]"}) << "the text as typed";
}

// Ctrl+P: one PDF in the Prints folder, named after the template, handed to lp, whose text is
// the design as typed.
TEST_F(EditorSettingsTest, CtrlPWritesOnePdfNamedAfterTheTemplateForLp) {
  // Declared before the changed PATH, so the folder is removed only after the old PATH is back.
  testkit::TempDir bin;
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  testkit::ScopedEnv path("PATH", bin.Path().string() + ":" + oldPath);
  testkit::WriteFile(bin.Path() / "lp", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"" +
                                           (bin.Path() / "lp-args.txt").string() + "\"\n");
  // Without the right to execute, the script would be skipped in the search of PATH.
  fs::permissions(bin.Path() / "lp", fs::perms::owner_all);
  CLumadrexView& view = NewView();
  std::unique_ptr<CDrawEntity> field = New(REPORT_KIND_FIELD, 96, 96, 400, 130);
  field->SetTitleText("[FNAME]");
  view.GetEditor().AddNewObject(std::move(field));
  ASSERT_TRUE(app->GetMainFrame().UserKey(ui::ACC_CTRL, 'P'));
  std::vector<fs::path> pdfs;
  for (const auto& entry : fs::directory_iterator(fs::path(GetPrintsFolder()))) {
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  }
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].filename().string(), "Untitled.pdf");
  // The title comes first, and "--" ends the options so that the path after it cannot be read as
  // one.
  EXPECT_EQ(testkit::ReadFile(bin.Path() / "lp-args.txt"),
            "-t\nUntitled\n--\n" + pdfs[0].string() + "\n");
  const fs::path text = bin.Path() / "page.txt";
  int exitCode = -1;
  // The old PATH was kept behind the new folder, so the real pdftotext is still found. The exit
  // code is checked apart from the start of the process.
  ASSERT_EQ(platform::SpawnProcess({"pdftotext", "-raw", pdfs[0].string(), text.string()}, true,
                                   &exitCode),
            0);
  ASSERT_EQ(exitCode, 0);
  // pdftotext ends each page with a form feed; a single one at the end means a single page.
  EXPECT_EQ(testkit::ReadFile(text), "[FNAME]\n\f");
}

TEST_F(EditorSettingsTest, PreviewShowsOnePage) {
  NewView();
  ASSERT_TRUE(app->GetMainFrame().UserCommand(ID_FILE_PRINT_PREVIEW));
  // The preview is reached through a free function and not through the frame, so the test closes
  // it itself at the end.
  ui::PreviewWindow* preview = GetTemplatePreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetPageCount(), 1);
  EXPECT_NE(preview->RenderPage(600), nullptr);
  CloseTemplatePreview();
}

TEST_F(EditorSettingsTest, PrintSetupTurnsTheSheetForTheRun) {
  backend.QueueDialog(0, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(1002));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(app->GetMainFrame().UserCommand(ID_FILE_PRINT_SETUP));
  EXPECT_TRUE(IsDefaultPrinterLandscape());
  // The direction is kept for the whole process and not in the application object. Left turned, it
  // would give later tests a sheet on its side.
  SetDefaultPrinterLandscape(false);
}

}  // namespace
}  // namespace designer_test
