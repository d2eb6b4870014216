/*
 * Checks the drawing of text boxes, the printer context and the jobs that end as PDF files passed
 * on to lp. Text boxes are drawn on a recording surface, and their font, flags and line positions
 * are compared with worked figures. The job tests share a fixture whose PATH names only a
 * temporary folder, so that lp is absent unless a test writes a script there. PrintOnePage creates
 * the context, starts the job and a page, draws, ends the job and returns the file's path. The
 * log, status line and balloons are compared with that path.
 */
#include "printer/printer_routines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using platform::Point;
using platform::Rect;

TEST(DrawTextBox, TheHeightReturnedAndThePlaceOfTheText) {
  // The recording surface measures 7 pixels per character and 14 per line.
  struct Case {
    const char* text;
    Rect rect;
    uint16_t style;
    // With a bottom given, the height is twice the point size, 2 × 12 = 24, even for the text
    // whose two lines take 28 pixels. With bottom 0 it is the height of the lines drawn.
    int32_t result;
    std::vector<Point> at;  // where each line goes, the printing offset (100, 100) taken off
    const char* why;
  };
  // The box from 100 to 184 is 84 pixels wide, room for 12 characters of 7. "un deux trois" needs
  // 13, so the line breaks after "deux", and "trois quatre" fills the second exactly. In the box
  // of 140 pixels "abcd" takes 28: centred it starts at (140 - 28) / 2 = 56, right-aligned at 140
  // - 28 = 112.
  const Case kCases[] = {
      {"Arrivées", {100, 100, 240, 400}, 0x1, 24, {{0, 0}}, "a bottom given: twice the points"},
      {"un deux trois quatre",
       {100, 100, 184, 400},
       0x1,
       24,
       {{0, 0}, {0, 14}},
       "twice the points whatever the text"},
      {"un deux trois quatre",
       {100, 100, 184, 0},
       0x1,
       28,
       {{0, 0}, {0, 14}},
       "bottom 0: the wrapped height"},
      {"un deux trois quatre", {100, 100, 184, 0}, 0x201, 14, {{0, 0}}, "one line"},
      {"abcd", {100, 100, 240, 0}, 0xC0, 14, {{56, 0}}, "0x80 wins over 0x40: centred"},
      {"abcd", {100, 100, 240, 0}, 0x40, 14, {{112, 0}}, "right-aligned"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ui::RecordingSurface surface({4761, 6816});
    const int32_t height =
        DrawTextBox(surface, {100, 100}, c.text, c.rect, c.style, 12, nullptr, 1);
    EXPECT_EQ(height, c.result);
    const std::vector<ui::DrawOp> texts = surface.OpsOf("text");
    // Stops the test when the line count differs, because the checks below index both vectors and
    // read texts[0].
    ASSERT_EQ(texts.size(), c.at.size());
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ((Point{texts[i].rect.left, texts[i].rect.top}), c.at[i]) << i;
    // 12 points at 600 dots per inch, bold from bit 0x1, the character set given.
    EXPECT_EQ(texts[0].font.height, -100);
    EXPECT_EQ(texts[0].font.weight, (c.style & 0x1) ? 700 : 400);
    EXPECT_EQ(texts[0].font.charSet, 1);
  }
}

TEST(DrawTextBox, StyleBitsGiveTheFontAndTheLayout) {
  // 0x281 is 0x200 + 0x80 + 0x1: 0x200 gives the single line, 0x80 the centring, and 0x1 belongs
  // to the font and adds no flag. Without 0x200 the text wraps.
  EXPECT_EQ(TextBoxDrawFlags(0x281), ui::DT_CENTER | ui::DT_SINGLELINE);
  EXPECT_EQ(TextBoxDrawFlags(0), ui::DT_WORDBREAK);
  EXPECT_EQ(TextBoxDrawFlags(0xC0), ui::DT_CENTER | ui::DT_WORDBREAK);
  EXPECT_EQ(TextBoxDrawFlags(0xC00), ui::DT_WORDBREAK | ui::DT_NOCLIP | ui::DT_VCENTER);
  ui::RecordingSurface surface;
  DrawTextBox(surface, {0, 0}, "x", {0, 0, 100, 0}, 0x2 | 0x4 | 0x8, 10, "Times", 0);
  const ui::LogFont font = surface.OpsOf("text").at(0).font;
  EXPECT_TRUE(font.italic && font.underline && font.strikeOut);
  EXPECT_EQ(font.weight, 400);
  EXPECT_EQ(font.face, "Times");
  // 10 points at 600 dots per inch are 10 × 600 / 72 = 83.3, kept as 83.
  EXPECT_EQ(font.height, -83);
  // The print font's face when none is given.
  ui::LogFont print;
  print.face = "DejaVu Serif";
  // The print font is set outside the drawing call and stays set, so it is put back to none right
  // after the drawing; otherwise later tests would draw with it.
  SetPrintFont(print);
  DrawTextBox(surface, {0, 0}, "y", {0, 0, 100, 0}, 0, 10, nullptr, 0);
  SetPrintFont(std::nullopt);
  EXPECT_EQ(surface.OpsOf("text").at(1).font.face, "DejaVu Serif");
}

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() : m_path("PATH", m_bin.Path().string()) {
    // The messages compared below are the French ones.
    g_bLangFR = true;
    CloseLogFile();  // a log of this test's own, in its data folder
  }
  // The body runs while the members are still alive, so the headless interface can still be asked
  // for answers nobody used. One left over means that an expected message box did not appear.
  ~PrinterTest() override {
    CBalloonHelp::CloseAllBalloons();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    CloseLogFile();
    // The default orientation outlives a printer context, so a test that left it landscape would
    // turn the pages of the next one.
    SetDefaultPrinterLandscape(false);
  }

  fs::path Prints() const { return m_root.Path() / "Taluvek" / "Rimbo" / "Prints"; }

  // A one-page job with a rectangle on its page.
  std::string PrintOnePage(const std::string& name) {
    PrinterPageMetrics metrics;
    std::unique_ptr<CPrinterDC> dc = CreateDefaultPrinterDC(metrics);
    EXPECT_TRUE(dc);
    // ASSERT_TRUE needs a function returning void, so a missing context is recorded as a failure
    // above and the function left by hand before dc is used.
    if (!dc) return {};
    EXPECT_TRUE(StartPrintJob(dc.get(), name));
    EXPECT_TRUE(PrinterStartPage(dc.get()));
    dc->GetSurface().DrawRectangle({0, 0, 500, 500});
    EXPECT_TRUE(EndPrintJob(dc.get()));
    return dc->GetOutputFile();
  }

  // A stand-in for lp that writes its arguments, one a line, to lp-args.txt.
  void InstallLpStub() {
    const fs::path script = m_bin.Path() / "lp";
    // "$@" in quotes keeps an argument with spaces on one line, and >> adds each call after the
    // one before. The script uses shell built-ins alone, since PATH leads to no folder but m_bin.
    testkit::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"" +
                                   (m_bin.Path() / "lp-args.txt").string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string LpArgs() const { return testkit::ReadFile(m_bin.Path() / "lp-args.txt"); }

  testkit::DataRoot m_root;
  testkit::TempDir m_bin;
  // Built from m_bin's path in the constructor, so m_bin has to be declared before it.
  testkit::ScopedEnv m_path;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

TEST_F(PrinterTest, ThePageIsA4LessTheUnprintableMarginInEitherOrientation) {
  for (bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    SetDefaultPrinterLandscape(landscape);
    PrinterPageMetrics metrics;
    std::unique_ptr<CPrinterDC> dc = CreateDefaultPrinterDC(metrics);
    ASSERT_TRUE(dc);
    EXPECT_EQ(metrics.landscape, landscape);
    EXPECT_EQ(metrics.offsetX, 100);
    EXPECT_EQ(metrics.offsetY, 100);
    // A4 at 600 dots per inch is 4961 by 7016; less 100 on each side that leaves 4761 by 6816. The
    // printable size takes off 200 once more, 4561 by 6616 upright.
    EXPECT_EQ(metrics.pageWidth, landscape ? 6816 : 4761);
    EXPECT_EQ(metrics.pageHeight, landscape ? 4761 : 6816);
    EXPECT_EQ(metrics.printableWidth, metrics.pageWidth - 200);
    EXPECT_EQ(metrics.printableHeight, metrics.pageHeight - 200);
    platform::Size size;
    ASSERT_TRUE(GetPrinterPageSize(dc.get(), size));
    EXPECT_EQ(size, (platform::Size{metrics.pageWidth, metrics.pageHeight}));
    Point offset;
    EXPECT_TRUE(GetPrintingOffset(dc.get(), offset));
    EXPECT_EQ(offset, (Point{100, 100}));
    // Turning the sheet turns the context and the next ones.
    ASSERT_TRUE(SetPrinterOrientation(dc.get(), !landscape));
    ASSERT_TRUE(GetPrinterPageSize(dc.get(), size));
    EXPECT_EQ(size.cx > size.cy, !landscape);
    // The new orientation becomes the default too, not only that of this context. The loop checks
    // the turn both ways.
    EXPECT_EQ(IsDefaultPrinterLandscape(), !landscape);
  }
  platform::Size size;
  EXPECT_FALSE(GetPrinterPageSize(nullptr, size));
  EXPECT_FALSE(SetPrinterOrientation(nullptr, true));
}

TEST_F(PrinterTest, EachJobIsAPdfInThePrintsFolderAndATakenNameGetsANumber) {
  const std::string first = PrintOnePage("Répartition des arrivées");
  const std::string second = PrintOnePage("Répartition des arrivées");
  EXPECT_EQ(platform::ToFsPath(first),
            Prints() / platform::ToFsPath("Répartition des arrivées.pdf"));
  EXPECT_EQ(platform::ToFsPath(second),
            Prints() / platform::ToFsPath("Répartition des arrivées-2.pdf"));
  const std::string bytes = testkit::ReadFile(platform::ToFsPath(second));
  // rfind with position 0 looks at the start of the string only, so this asks whether the file
  // begins with the PDF signature.
  EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
  // The path goes to the log, also shown in the log window.
  const std::string log = testkit::ReadFile(platform::ToFsPath(GetLogFileName()));
  EXPECT_NE(log.find("-2.pdf"), std::string::npos);
  // Without lp on the path the file stays and nothing fails.
  EXPECT_FALSE(fs::exists(m_bin.Path() / "lp-args.txt"));
}

TEST_F(PrinterTest, AJobWithoutAPageWritesNoFile) {
  PrinterPageMetrics metrics;
  std::unique_ptr<CPrinterDC> dc = CreateDefaultPrinterDC(metrics);
  ASSERT_TRUE(dc);
  ASSERT_TRUE(StartPrintJob(dc.get(), "Vide"));
  EXPECT_TRUE(EndPrintJob(dc.get()));
  EXPECT_EQ(dc->GetOutputFile(), "");
  // is_empty throws on a path that does not exist, so the folder has to be there even though the
  // job wrote nothing into it.
  EXPECT_TRUE(fs::is_empty(Prints()));
}

TEST_F(PrinterTest, EveryJobIsHandedToLpAsAnArgumentVector) {
  InstallLpStub();
  // The title holds a space, an option, quotes and a semicolon. It must still reach lp as one
  // argument, unsplit, with "--" between it and the file.
  const std::string file = PrintOnePage("Liste -t \"x\"; rm");
  const std::string firstCall = "-t\nListe -t \"x\"; rm\n--\n" + file + "\n";
  EXPECT_EQ(LpArgs(), platform::Cp1252ToUtf8(firstCall));
  const std::string other = PrintOnePage("Liste été");
  EXPECT_EQ(LpArgs(), platform::Cp1252ToUtf8(firstCall + "-t\nListe été\n--\n" + other + "\n"));
  EXPECT_TRUE(fs::exists(platform::ToFsPath(file))) << "the PDF stays";
}

// The main window's status line as the printer leaves it.
class StatusLine : public IDocumentWindows {
 public:
  void SetStatusText(const std::string& text) override { texts.push_back(text); }
  // Every text is kept, so a second message for the same job would fail the comparison.
  std::vector<std::string> texts;
};

// After every job the user reads where the file is and whether the printer has it: on the
// status line always, and in a balloon when no print queue took it; lp's own reason is given.
TEST_F(PrinterTest, EveryJobTellsItsFileAndWhetherThePrinterHasIt) {
  struct Case {
    const char* lp;  // the stand-in's script; null: no lp at all
    const char* said;
    bool balloon;
    const char* why;
  };
  const Case kCases[] = {
      {"exit 0", " écrit et envoyé à l'imprimante", false, "lp took it"},
      {"echo 'lp: The printer or class does not exist.' >&2; exit 1",
       " écrit, non envoyé à l'imprimante : lp a refusé le travail (lp: The printer or class "
       "does not exist.)",
       true, "lp refused it, and said why"},
      {"exit 2",
       " écrit, non envoyé à l'imprimante : lp a refusé le travail (lp : code de sortie 2)", true,
       "lp refused it without a word"},
      {nullptr, " écrit, non envoyé à l'imprimante : aucune file d'impression (pas de commande lp)",
       true, "no print queue on this computer"},
  };
  CRimboDoc doc;
  StatusLine status;
  doc.SetWindows(&status);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Takes away the script of the case before, or the case without lp would still find one. On
    // the first pass there is nothing to remove, which is no error.
    fs::remove(m_bin.Path() / "lp");
    if (c.lp != nullptr) {
      testkit::WriteFile(m_bin.Path() / "lp", std::string("#!/bin/sh\n") + c.lp + "\n");
      fs::permissions(m_bin.Path() / "lp", fs::perms::owner_all);
    }
    status.texts.clear();
    const std::string file = PrintOnePage("Classement");
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(fs::exists(platform::ToFsPath(file))) << "the PDF stays";
    // Each pass prints under the same name, so the file gets a new number each time. Building the
    // sentence on the returned path keeps the search in the log, which holds the earlier jobs too,
    // from matching one of them.
    const std::string said = file + c.said;
    EXPECT_EQ(status.texts, std::vector<std::string>{said});
    const std::string log = testkit::ReadFile(platform::ToFsPath(GetLogFileName()));
    EXPECT_NE(log.find("Impression \"Classement\" : " + said), std::string::npos) << log;
    // One balloon at a time: the job's own, the one before gone.
    const std::vector<const CBalloonHelp*> balloons = CBalloonHelp::Launched();
    if (c.balloon) {
      ASSERT_EQ(balloons.size(), 1u);
      EXPECT_EQ(balloons.front()->GetTitle(), "Impression \"Classement\"");
      EXPECT_EQ(balloons.front()->GetContent(), said);
      EXPECT_TRUE(balloons.front()->IsVisible());
    } else {
      EXPECT_TRUE(balloons.empty());
    }
    CBalloonHelp::CloseAllBalloons();
  }
  // status is declared after doc and so destroyed first; the document must not keep a pointer to
  // it.
  doc.SetWindows(nullptr);
}

// Two jobs in a row that the printer did not take: the second's balloon replaces the first's.
TEST_F(PrinterTest, TheBalloonOfTheJobBeforeGivesWay) {
  // No lp is installed here, so both jobs end without a print queue and each raises a balloon.
  const std::string first = PrintOnePage("Fiches 1");
  const std::string second = PrintOnePage("Fiches 2");
  const std::vector<const CBalloonHelp*> balloons = CBalloonHelp::Launched();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons.front()->GetTitle(), "Impression \"Fiches 2\"");
  EXPECT_EQ(balloons.front()->GetContent().rfind(second, 0), 0u);
  CBalloonHelp::CloseAllBalloons();
}

TEST_F(PrinterTest, AFolderThatCannotBeWrittenIsNoPrinter) {
  fs::create_directories(Prints());
  testkit::ReadOnlyFolder readOnly(Prints());
  // The answer for the error box has to be queued before the call that shows it. The fixture's
  // destructor fails the test if it was not used.
  m_ui.QueueAnswer(ui::IDOK, "Cannot get printer device context.\nCreatePrinterDC error");
  PrinterPageMetrics metrics;
  EXPECT_FALSE(CreateDefaultPrinterDC(metrics));
  const std::string log = testkit::ReadFile(platform::ToFsPath(GetLogFileName()));
  EXPECT_NE(log.find("GetPrinterDC/CreatePrinterDC error : Cannot get printer device context."),
            std::string::npos)
      << log;
}

TEST(PrintFileName, TheJobNameMadeSafeShortAndFree) {
  testkit::TempDir dir;
  const std::string folder = dir.Path().string();
  struct Case {
    std::string name;
    std::string file;
  } kCases[] = {
      {"Résultats 10/12: \"Semi\" *", "Résultats 10_12_ _Semi_ _.pdf"},
      {"..cachée", "cachée.pdf"},
      {"  ", "Impression.pdf"},
      {std::string(130, 'a'), std::string(120, 'a') + ".pdf"},
  };
  // The characters / : " and * each become "_", leading dots go, and a blank name falls back to
  // "Impression". 130 letters are cut to 120, to which the extension is added.
  for (const Case& c : kCases) {
    EXPECT_EQ(MakePrintFileName(folder, c.name), folder + "/" + c.file) << c.name;
  }
  testkit::WriteFile(dir.Path() / "Liste.pdf", "x");
  testkit::WriteFile(dir.Path() / "Liste-2.pdf", "x");
  EXPECT_EQ(MakePrintFileName(folder, "Liste"), folder + "/Liste-3.pdf");
}

}  // namespace
