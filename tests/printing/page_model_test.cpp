/*
 * Checks the page model that lays out printed pages, by drawing on a surface that records each
 * operation instead of printing it. The model is one shared object that keeps fonts, measures and
 * cells between calls: `InitParams` has to come before drawing, and a list line is built by
 * `ResetPrintCells`, then `AddPrintCell` for each cell, then `DrawPrintLine`. `PrintPageHeader`
 * draws what surrounds the body and shrinks `drawRect` to the space left for it. Expected
 * positions are worked out from a line of 14, a character unit of 11 and a page of 1000 by 2000 at
 * 600 dpi.
 */
#include "printing/page_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/course.h"
#include "print_fixture.h"
#include "services/paths.h"
#include "ui/recording_surface.h"

namespace {

using platform::Point;
using platform::Rect;
using printtest::MakeBmp;

// The recording surface measures 7 pixels a character and 14 a line: the line height is 14 and
// the character unit 7 × 1.65 = 11.
constexpr int32_t kLine = 14;
// 7 × 1.65 is 11.55, cut and not rounded. The gap between two cells, a third of the unit, is 3 in
// whole numbers.
constexpr int32_t kUnit = 11;

// Gives each test its own surface and initialises the shared model on it again, so that measures
// from an earlier test do not carry over.
class PageModelTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    // No decoration unless a test asks for it.
    Set("BUnderlinedPrinting", "0");
    Set("BHighlightedPrinting", "0");
    // The two settings can still be changed after this call: the test on shading turns them on
    // later and sees them applied.
    Model().InitParams(m_surface, 600);
  }
  static CPageModel& Model() { return GetPageModel(); }

  // A new page area for each call, needed because `PrintPageHeader` takes its margins out of
  // `drawRect` and a reused one would shrink twice.
  ui::PrintInfo Info(int32_t page = 1, int32_t pages = 1) const {
    ui::PrintInfo info;
    info.drawRect = {0, 0, 1000, 2000};
    info.currentPage = page;
    info.SetMaxPage(pages);
    return info;
  }

  ui::RecordingSurface m_surface{{1000, 2000}};
};

// The height is points × dpi / 72, negative as fonts measured by character height are: 8 × 96 / 72
// = 10.67 gives -11. The size from the chooser comes in tenths and is cut instead, so 115 gives
// 11.
TEST_F(PageModelTest, FontHeightOnThePrinterAndPointSizeFromTheChooser) {
  EXPECT_EQ(PrintFontHeight(8, 600), -67);  // 66.67 rounded
  EXPECT_EQ(PrintFontHeight(12, 600), -100);
  EXPECT_EQ(PrintFontHeight(8, 96), -11);
  EXPECT_EQ(PrintPointSizeFromTenths(115), 11);
  EXPECT_EQ(PrintPointSizeFromTenths(80), 8);
}

TEST_F(PageModelTest, InitParamsSelectsTheNormalFontAndRestoreGivesTheOldOneBack) {
  ui::RecordingSurface surface;
  ui::LogFont before;
  before.face = "Before";
  // The font to be given back is the one selected at the moment of the first `InitParams`, so it
  // has to be in place before that call.
  surface.SelectFont(before);
  Model().InitParams(surface, 600);
  EXPECT_EQ(surface.GetFont().height, -67);
  EXPECT_EQ(surface.GetFont().face, "Times New Roman");
  EXPECT_EQ(surface.GetFont().weight, 400);
  EXPECT_EQ(Model().GetLineHeight(), kLine);
  EXPECT_EQ(Model().GetCharUnit(), kUnit);
  Model().SelectBoldFont(surface);
  EXPECT_EQ(surface.GetFont().weight, 700);
  EXPECT_EQ(surface.GetFont().height, -67);
  // A second InitParams (the page after the begin) still restores the first font replaced.
  Model().InitParams(surface, 600);
  Model().RestorePrintFont(surface);
  EXPECT_EQ(surface.GetFont().face, "Before");
}

TEST_F(PageModelTest, PrintFontSettingsKeepWeight400AndSkipAHeightOfZero) {
  PrintFontSetting font = ReadPrintFontSettings("PrintFont");
  EXPECT_EQ(font.pointSize, 8);
  EXPECT_EQ(font.font.height, -21);
  EXPECT_EQ(font.font.face, "Times New Roman");
  EXPECT_EQ(font.font.pitchAndFamily, 18);
  EXPECT_EQ(font.font.charSet, 1);
  // Bold is asked for and must not reach the settings: the stored weight stays 400, since the
  // model adds bold itself where it needs it.
  font.font.weight = 700;
  font.pointSize = 11;
  font.font.face = "Arial";
  ASSERT_TRUE(WritePrintFontSettings("PrintFont", font));
  EXPECT_EQ(GetSettingInt("PrintFont", "Weight", 0), 400);
  const PrintFontSetting back = ReadPrintFontSettings("PrintFont");
  EXPECT_EQ(back.pointSize, 11);
  EXPECT_EQ(back.font.face, "Arial");
  EXPECT_EQ(back.font.weight, 400);
  // With a height of 0 the write reports success but leaves the stored values alone, so the size
  // read back is the earlier 11 and not 20.
  font.font.height = 0;
  font.pointSize = 20;
  ASSERT_TRUE(WritePrintFontSettings("PrintFont", font));
  EXPECT_EQ(GetSettingInt("PrintFont", "Size", 0), 11);
}

// The layout must not depend on whether a picture can be read: a configured banner reserves its
// height plus a gap of 60 dots. 12 mm at 600 dpi is 283.46, cut to 283, and 20 mm is 472.44, cut
// to 472.
TEST_F(PageModelTest, BannersTakeTheirHeightAndGapEvenWhenTheFileIsMissing) {
  EXPECT_EQ(Model().GetSponsorBannersHeight(true), 0);
  Set("SponsorTopFile", (m_dir / "missing.jpg").string());
  EXPECT_EQ(Model().GetSponsorBannersHeight(false), 0);
  EXPECT_EQ(Model().GetSponsorBannersHeight(true), 283 + 60);  // 12 mm at 600 dpi, 0.1 inch
  Set("SponsorBottomFile", (m_dir / "missing2.jpg").string());
  Set("SponsorBottomMmHeight", "20");
  EXPECT_EQ(Model().GetSponsorBannersHeight(true), 283 + 60 + 472 + 60);

  ui::PrintInfo info = Info();
  Model().PrintPageHeader(m_surface, info, nullptr, "Titre", "", false, false);
  // The body starts below the top banner and four title lines, at 343 + 56 = 399. It ends above
  // two footer lines and the bottom banner, at 2000 - 28 - 532 = 1440.
  EXPECT_EQ(info.drawRect, (Rect{0, 343 + 4 * kLine, 1000, 2000 - 2 * kLine - 532}));
  EXPECT_TRUE(m_surface.OpsOf("picture").empty());
}

// "<race>" in the file name is replaced by the name of the race after cleaning. A name is free
// text, so without the cleaning "../x" would reach the picture placed one folder up.
TEST_F(PageModelTest, RaceNameInTheBannerFileStaysInsideTheFolder) {
  const std::filesystem::path banners = m_dir / "banners";
  testkit::WriteFile(banners / "Marathon.bmp", MakeBmp(40, 10));
  // Without a race the placeholder becomes the word "null", so this file is the banner for pages
  // that belong to no race.
  testkit::WriteFile(banners / "null.bmp", MakeBmp(40, 10));
  testkit::WriteFile(m_dir / "x.bmp", MakeBmp(40, 10));  // outside the folder
  Set("SponsorTopFile", (banners / "<race>.bmp").string());
  Set("SponsorTopAlign", "0");
  CCourse marathon;
  marathon.m_strName = "Marathon";
  CCourse climber;
  climber.m_strName = "../x";
  struct Case {
    const CCourse* race;
    bool drawn;
    const char* why;
  };
  for (const Case& c :
       {Case{&marathon, true, "the race's own banner"}, Case{nullptr, true, "no race: \"null\""},
        Case{&climber, false, "\"../x\" looks for banners/x.bmp"}}) {
    SCOPED_TRACE(c.why);
    // The surface keeps adding to its record, so it is emptied before each case for the picture
    // count to hold.
    m_surface.Clear();
    ui::PrintInfo info = Info();
    Model().PrintPageHeader(m_surface, info, c.race, "T", "", false, false);
    const std::vector<ui::DrawOp> pictures = m_surface.OpsOf("picture");
    ASSERT_EQ(pictures.size(), c.drawn ? 1u : 0u);
    // Whatever was found, the space is the same.
    EXPECT_EQ(info.drawRect.top, 343 + 4 * kLine);
    if (c.drawn) {
      // 40 by 10 at 283 dots high: 1132 wide, centred on 1000.
      EXPECT_EQ(pictures[0].rect, (Rect{-66, 0, 1066, 283}));
    }
  }
  EXPECT_EQ(MakeSafeNameForFile("../x"), "x");
  EXPECT_EQ(MakeSafeNameForFile("a/b\\c:d"), "abcd");
  // A name made of dots alone is left empty, so a caller has to be ready for an empty result.
  EXPECT_EQ(MakeSafeNameForFile("...."), "");
  EXPECT_EQ(MakeSafeNameForFile("10 km"), "10 km");
}

TEST_F(PageModelTest, HeaderLeavesTheBodyAndDrawsPageFooterAndLogo) {
  // The header prints the current time, so the clock is fixed for "10:35" to be predictable.
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  Model().StartJob();
  for (const bool logoFile : {false, true}) {
    SCOPED_TRACE(logoFile ? "logo file" : "no logo file");
    // The file appears between the two passes within the same job, so the model must not remember
    // from the first pass that there was no logo.
    if (logoFile) testkit::WriteFile(GetCustomFolder() + "/prnLogo.bmp", MakeBmp(20, 10));
    m_surface.Clear();
    ui::PrintInfo info = Info(2, 5);
    Model().PrintPageHeader(m_surface, info, nullptr, "Foulées\nLISTE", "Pied de page", true,
                            false);
    // Four lines are kept for the titles and two for the footer, with or without a logo.
    EXPECT_EQ(info.drawRect, (Rect{0, 4 * kLine, 1000, 2000 - 2 * kLine}));
    const std::vector<std::string> texts = m_surface.Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Foulées");
    EXPECT_EQ(texts[1], "LISTE");
    EXPECT_EQ(texts[2], "Page 2/5");
    EXPECT_EQ(texts[3], "10:35");
    EXPECT_EQ(texts[4], "Pied de page");
    const std::vector<ui::DrawOp> ops = m_surface.OpsOf("text");
    EXPECT_EQ(ops[0].font.weight, 700);
    EXPECT_EQ(ops[0].rect.top, kLine);
    EXPECT_EQ(ops[1].rect.top, 2 * kLine);
    EXPECT_EQ(ops[4].color, ui::Rgb(0, 0, 64));
    EXPECT_EQ(ops[4].rect.bottom, 2000);
    // The footer changes the colour and the titles change the weight. Both have to be back to
    // black and 400, or the list drawn next would inherit them.
    EXPECT_EQ(m_surface.GetTextColor(), 0u);
    EXPECT_EQ(m_surface.GetFont().weight, 400);
    const std::vector<ui::DrawOp> pictures = m_surface.OpsOf("picture");
    // The logo, 2.2 lines high (30), right-aligned; the page block moves left of it.
    const int32_t logoBlock = logoFile ? 30 + 2 * kLine : 0;
    ASSERT_EQ(pictures.size(), logoFile ? 1u : 0u);
    if (logoFile) {
      // The 20 by 10 picture keeps its proportions: 30 high makes it 60 wide.
      EXPECT_EQ(pictures[0].rect, (Rect{1000 - 60, kLine, 1000, kLine + 30}));
    }
    EXPECT_EQ(ops[2].rect.right, 1000 - logoBlock);
  }
  // The logo only where it is wanted.
  m_surface.Clear();
  ui::PrintInfo info = Info();
  Model().PrintPageHeader(m_surface, info, nullptr, "T", "", false, false);
  EXPECT_TRUE(m_surface.OpsOf("picture").empty());
}

// Odd lines are shaded and even ones are not, while the underline goes under both. `noDecoration`
// wins over the two settings, which stay on for the whole test.
TEST_F(PageModelTest, ShadingAndUnderlineOfAListLine) {
  Set("BHighlightedPrinting", "1");
  Set("BUnderlinedPrinting", "1");
  const Rect line{10, 100, 900, 114};
  struct Case {
    int32_t index;
    bool noDecoration;
    bool shaded;
    bool underlined;
  };
  for (const Case& c : {Case{3, false, true, true}, Case{4, false, false, true},
                        Case{3, true, false, false}, Case{0, true, false, false}}) {
    SCOPED_TRACE(c.index);
    m_surface.Clear();
    // The cells stay in the model after a line is drawn, so without the reset each case would add
    // one more to the line.
    Model().ResetPrintCells(0);
    Model().AddPrintCell("x", 2, 0);
    Model().DrawPrintLine(m_surface, line, c.index, c.noDecoration);
    const std::vector<ui::DrawOp> fills = m_surface.OpsOf("fill");
    ASSERT_EQ(fills.size(), c.shaded ? 1u : 0u);
    if (c.shaded) {
      // The band keeps 5 dots clear of the top and bottom of the line, from 100 + 5 to 114 - 5.
      EXPECT_EQ(fills[0].rect, (Rect{10, 105, 900, 109}));
      EXPECT_EQ(fills[0].color, ui::Rgb(235, 235, 250));
    }
    const std::vector<ui::DrawOp> lines = m_surface.OpsOf("line");
    ASSERT_EQ(lines.size(), c.underlined ? 1u : 0u);
    if (c.underlined) {
      EXPECT_EQ(lines[0].points, (std::vector<Point>{{10, 114}, {900, 114}}));
      EXPECT_EQ(lines[0].pen.color, ui::Rgb(192, 192, 192));
    }
  }
}

// The text of a cell can be an instruction: "|" draws a vertical rule and "@" followed by a nation
// code draws its flag. Neither is written as text, and a flag that can't be shown leaves its cell
// blank but keeps its width.
TEST_F(PageModelTest, CellsRulesAndFlags) {
  // A picture file is read by its content: the flag is a bitmap under its .jpg name.
  testkit::WriteFile(m_dir / "Flags" / "FRA.jpg", MakeBmp(30, 20));
  // Lies one folder above the flags, where "@../x" would find it if the code were used as a path
  // unchecked.
  testkit::WriteFile(m_dir / "x.jpg", MakeBmp(30, 20));
  const Rect line{10, 100, 2000, 140};
  Model().ResetPrintCells(ui::Rgb(1, 2, 3));
  Model().AddPrintCell("Nom", 10, 0);
  Model().AddPrintCell("|", 1, 0);
  Model().AddPrintCell("@FRA", 6, ui::DT_CENTER);
  Model().AddPrintCell("@ITA", 6, 0);   // no file: blank
  Model().AddPrintCell("@../x", 6, 0);  // not a nation code: blank
  Model().AddPrintCell("fin", 4, ui::DT_RIGHT);
  Model().DrawPrintLine(m_surface, line, 1, true);
  // Each cell starts at the previous right + unit / 3.
  const int32_t x0 = 10;
  // With a unit of 11 and a gap of 3, the cells start at 10, 123, 137, 206, 275 and 344. The last
  // one is 44 wide, so "fin" ends at 388.
  const int32_t x1 = x0 + 10 * kUnit + kUnit / 3;
  const int32_t x2 = x1 + 1 * kUnit + kUnit / 3;
  const int32_t x3 = x2 + 6 * kUnit + kUnit / 3;
  const int32_t x4 = x3 + 6 * kUnit + kUnit / 3;
  const int32_t x5 = x4 + 6 * kUnit + kUnit / 3;
  const std::vector<ui::DrawOp> texts = m_surface.OpsOf("text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Nom");
  EXPECT_EQ(texts[0].rect.left, x0);
  EXPECT_EQ(texts[0].color, ui::Rgb(1, 2, 3));
  EXPECT_EQ(texts[1].text, "fin");
  EXPECT_EQ(texts[1].rect.right, x5 + 4 * kUnit);  // right-aligned in its cell
  const std::vector<ui::DrawOp> lines = m_surface.OpsOf("line");
  ASSERT_EQ(lines.size(), 1u);
  // The rule stands in the middle of its own cell, (123 + 134) / 2 = 128, and runs the full height
  // of the line.
  EXPECT_EQ(lines[0].points,
            (std::vector<Point>{{(x1 + x1 + kUnit) / 2, 100}, {(x1 + x1 + kUnit) / 2, 140}}));
  EXPECT_EQ(lines[0].pen.color, 0u);
  const std::vector<ui::DrawOp> pictures = m_surface.OpsOf("picture");
  ASSERT_EQ(pictures.size(), 1u);
  // 4 dots inside the cell: 32 high, 30 by 20 gives 48 wide, centred on the cell's 58.
  const Rect inner{x2 + 4, 104, x2 + 6 * kUnit - 4, 136};
  EXPECT_EQ(pictures[0].rect.top, inner.top);
  EXPECT_EQ(pictures[0].rect.bottom, inner.bottom);
  EXPECT_EQ(pictures[0].rect.Width(), 48);
  // The inner width is 66 - 8 = 58, which leaves 10 dots beside the 48 of the flag, 5 on each
  // side: it starts at 146.
  EXPECT_EQ(pictures[0].rect.left, inner.left + (inner.Width() - 48) / 2);
  EXPECT_TRUE(IsSafeNationCode("FRA"));
  EXPECT_TRUE(IsSafeNationCode("U23"));
  EXPECT_FALSE(IsSafeNationCode(""));
  EXPECT_FALSE(IsSafeNationCode("../x"));
  EXPECT_FALSE(IsSafeNationCode("F A"));
}

// The list of cells stops at 100. The next one is dropped without an error, and the cells before
// it stay as they were.
TEST_F(PageModelTest, TheHighlightedColumnIsFilledAndAHundredAndFirstCellIsLeftOut) {
  Model().ResetPrintCells(0);
  for (int i = 0; i < 101; ++i) Model().AddPrintCell(std::to_string(i), 1, 0);
  ASSERT_EQ(Model().GetPrintCells().size(), 100u);
  EXPECT_EQ(Model().GetPrintCells().back().text, "99");
  // The cell was added with flags of 0, so the single-line flag comes from the model.
  EXPECT_EQ(Model().GetPrintCells().back().flags, ui::DT_SINGLELINE);
  Model().SetHighlightedColumn(2);
  Model().DrawPrintLine(m_surface, {0, 0, 5000, 14}, 0, true);
  EXPECT_EQ(m_surface.Texts().size(), 100u);
  const std::vector<ui::DrawOp> fills = m_surface.OpsOf("fill");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].color, ui::Rgb(255, 255, 192));
  EXPECT_EQ(fills[0].rect.left, 2 * (kUnit + kUnit / 3));
}

// The longest licence sets the width, kept between 6 and 21 as soon as one runner is listed: 3
// characters give 6 and 25 give 21. With no runner at all it is 0, not the minimum.
TEST(MeasureListWidths, WidthsOverTheRunners) {
  struct Case {
    std::vector<std::string> licences;
    int32_t width;
  };
  for (const Case& c : {Case{{}, 0}, Case{{"123"}, 6}, Case{{"12345"}, 6}, Case{{"1234567"}, 7},
                        Case{{std::string(25, '9'), "1"}, 21}}) {
    CRunnerList runners;
    for (const std::string& licence : c.licences) {
      runners.push_back(std::make_unique<CRunner>(true));
      runners.back()->EditDetails().m_strLicense = licence;
    }
    const MeasuredWidths w = MeasureListWidths(runners, true);
    EXPECT_EQ(w.licence, c.width) << c.licences.size();
    // The time and status widths do not depend on the licences. The second argument alone takes
    // the time from 8 to 11, as the empty list below shows.
    EXPECT_EQ(w.time, 8);
    EXPECT_EQ(w.status, 3);
  }
  CRunnerList runners;
  EXPECT_EQ(MeasureListWidths(runners, false).time, 11);
  EXPECT_EQ(MeasureListWidths(runners, false).handicap, 0);
}

}  // namespace
