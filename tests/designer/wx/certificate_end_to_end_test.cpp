// A certificate drawn in the designer with the pointer and the keys and saved as the user drew
// it: a frame, two texts (variables chosen from the menu, the separators of the file format
// typed), a QR code of the bib; the designer's own print shows the variables as typed. rimbo32,
// given that template as its last model, prints a runner's certificate from it: the runner's
// texts, the QR code of the bib and the frame where they were drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumadrex_fixture.h"
#include "operations/document_dialogs.h"
#include "printer/printer_routines.h"
#include "rimbo32_fixture.h"

namespace rimbo_process_test {
namespace {

// The first column from the left along row `row`, and the first row from the top along column
// `column`, of a dark pixel of an 8-bit grey picture (PGM); -1 for none.
std::pair<int, int> FirstDark(const std::string& pgm, int row, int column) {
  int width = 0, height = 0, depth = 0, used = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &depth, &used) != 3 ||
      depth != 255)
    return {-1, -1};
  const size_t start = static_cast<size_t>(used) + 1;
  const auto dark = [&](int x, int y) {
    const size_t at = start + static_cast<size_t>(y) * width + x;
    return at < pgm.size() && static_cast<unsigned char>(pgm[at]) < 128;
  };
  std::pair<int, int> first{-1, -1};
  for (int x = 0; x < width && first.first < 0 && row < height; ++x)
    if (dark(x, row)) first.first = x;
  for (int y = 0; y < height && first.second < 0 && column < width; ++y)
    if (dark(column, y)) first.second = y;
  return first;
}

class CertificateProcess : public LumadrexProcess {
 protected:
  void SetUp() override {
    LumadrexProcess::SetUp();
    WriteDesignerSettings(Folder(),
                          "# the certificates' variables\r\n[FNAME]\tFirst name\r\n"
                          "[LNAME]\tLast name\r\n[NUMBER]\tBib number\r\n");
  }

  fs::path Folder() const { return m_data.Path() / "Taluvek" / "Rimbo"; }

  // The frame's left and top borders on the first page of `pdf` at the printer's 600 dots per
  // inch lie where the frame was drawn: 600 / 96 dots for a pixel of the designer, counted from
  // `origin` dots inside the sheet's corner, within a dot of rounding.
  void ExpectFrameWhereDrawn(const fs::path& pdf, int origin) {
    const auto dots = [origin](int pixels) {
      return origin + static_cast<int>(std::lround(pixels * 600.0 / 96.0));
    };
    // A row and a column inside the frame, clear of the texts and of the code.
    const int row = dots(420);
    const int column = dots(600);
    const fs::path grey = m_work.Path() / "frame";
    ASSERT_EQ(RunTool({"pdftoppm", "-gray", "-r", "600", "-f", "1", "-l", "1", "-singlefile", "-x",
                       "0", "-y", "0", "-W", std::to_string(column + 50), "-H",
                       std::to_string(row + 50), pdf.string(), grey.string()},
                      m_work / "pdftoppm.out", m_work / "pdftoppm.err"),
              0);
    const std::pair<int, int> border =
        FirstDark(testkit::ReadFile(grey.string() + ".pgm"), row, column);
    EXPECT_NEAR(border.first, dots(kFrame.left), 1) << "the frame's left border";
    EXPECT_NEAR(border.second, dots(kFrame.top), 1) << "the frame's top border";
  }
};

TEST_F(CertificateProcess, CertificateDrawnHerePrintsInRimbo32) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer";
#endif
  pid_t designer = -1;
  std::string frame;
  std::optional<Picture> empty;
  ASSERT_NO_FATAL_FAILURE(StartOnNewTemplate(designer, frame, empty));

  SCOPED_TRACE("a box of 96 by 48 pixels, saved through the chooser, measures the resolution");
  const int x0 = empty->width * 4 / 10, y0 = empty->height * 4 / 10;
  const std::optional<std::pair<int, int>> corner = BoxShowsPageCorner(frame, *empty, x0, y0);
  ASSERT_TRUE(corner) << "no triangle in the rulers";
  const std::pair<int, int> origin = *corner;
  const fs::path saved = m_data.Path() / "certificat.tarn";
  ASSERT_TRUE(SaveThroughChooser(
      [&] { return MoveTo(frame, x0 - 40, y0 - 40) && PressKeys(frame, "ctrl+s"); }, saved));
  ASSERT_FALSE(WaitWindow(designer, "^Lumadrex - certificat.tarn$").empty());
  {
    const std::vector<std::string> boxes = ObjectLines(testkit::ReadFile(saved), "report_box");
    ASSERT_EQ(boxes.size(), 1u) << testkit::ReadFile(saved);
    const std::vector<double> box = Coordinates(boxes[0]);
    ASSERT_EQ(box.size(), 4u) << boxes[0];
    ASSERT_GT(box[2] - box[0], 0.0) << boxes[0];
    const double resolution = 96.0 / (box[2] - box[0]);
    ASSERT_NEAR(resolution, 96.0, 0.05)
        << "the screen shows " << resolution
        << " pixels per inch, not the 96 that the certificate's golden file is written for";
    ASSERT_NEAR((box[3] - box[1]) * 96.0, 48.0, 0.01) << boxes[0];
    ASSERT_NEAR(box[0] * 96.0, x0 - origin.first, 0.01) << "the page's corner is not where "
                                                           "the rulers show it";
    ASSERT_NEAR(box[1] * 96.0, y0 - origin.second, 0.01) << "the page's corner is not where "
                                                            "the rulers show it";
  }
  ASSERT_TRUE(ClearPage(frame, *empty, x0, y0)) << "the box stayed";

  SCOPED_TRACE(
      "a frame; \"Certificat de \" typed, [FNAME], a blank and [LNAME] from the menu; "
      "a comma, a semicolon, a colon and a backslash; a QR code of [NUMBER]");
  ASSERT_NO_FATAL_FAILURE(DrawCertificate(designer, frame, origin,
                                          {{-1, "Certificat de "}, {0, {}}, {-1, " "}, {1, {}}},
                                          {{-1, "10,5 km ; 1er : A\\B"}}, 2, 3));

  SCOPED_TRACE("Ctrl+S writes the template as drawn");
  const std::string golden =
      testkit::ReadFile(testkit::DataDir() / "designer" / "drawn-certificate.tarn");
  ASSERT_TRUE(MoveTo(frame, origin.first + kFrame.right + 40, origin.second + 8));
  ASSERT_TRUE(PressKeys(frame, "ctrl+s"));
  EXPECT_TRUE(Eventually([&] { return testkit::ReadFile(saved) == golden; }))
      << testkit::ReadFile(saved);

  SCOPED_TRACE("Ctrl+P in the designer prints the variables as typed");
  ASSERT_TRUE(MoveTo(frame, origin.first + kFrame.right + 40, origin.second + 8));
  ASSERT_TRUE(PressKeys(frame, "ctrl+p"));
  ASSERT_TRUE(WaitLpCalls(1)) << "lp got no job";
  const fs::path own = Folder() / "Prints" / "certificat.tarn.pdf";
  ASSERT_TRUE(WaitFile(own));
  ASSERT_FALSE(LpCalls().back().empty());
  EXPECT_EQ(LpCalls().back().back(), own.string());
  EXPECT_EQ(PdfText(own, m_work.Path()), "Certificat de [FNAME] [LNAME]\n10,5 km ; 1er : A\\B\n\f")
      << "the printed texts";

  SCOPED_TRACE("the QR code reads as typed");
  EXPECT_EQ(ReadCodes(own), "[NUMBER]\n");

  SCOPED_TRACE("the frame's border where it was drawn, from the printable area's corner");
  ExpectFrameWhereDrawn(own, kPrinterMargin);
  ExpectCleanEnd(designer, "lumadrex");

  SCOPED_TRACE("rimbo32 prints Jeanne DUPONT's certificate from the template it remembers");
  const uint16_t resultPort = FreePort(), detectPort = FreePort();
  ASSERT_NE(resultPort, 0);
  ASSERT_NE(detectPort, 0);
  WriteRimboSettings(m_data.Path(), resultPort, detectPort,
                     "[Models]\r\nModelsCount=1\r\nRM0=" + saved.string() +
                         "\r\nLastModel=" + saved.string() + "\r\n");
  const fs::path competition = m_work.Path() / "certificats.zel";
  ASSERT_TRUE(SaveCompetitionOfThree(competition));
  const pid_t rimbo = StartProgram("rimbo32", "rimbo32", {competition.string()});
  ASSERT_GT(rimbo, 0);
  const std::string main = WaitWindow(rimbo, "^certificats.zel - Rimbo$");
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "rimbo32.err");
  const char* const kSheets = "^Impression Fiches Individuelles Coureurs$";
  const std::string sheets = KeysOpenWindow(rimbo, main, MenuKeys(ID_RUNNER_SHEETS), kSheets);
  ASSERT_FALSE(sheets.empty()) << "\"Imprimer > Fiches Individuelles coureurs\"";
  // Painted once its labels are drawn (the menu just closed may still cover it at first).
  std::optional<Picture> dialog;
  ASSERT_TRUE(Eventually(
      [&] { return (dialog = Grab(sheets)).has_value() && dialog->DarkPixels(0) > 1000; }));
  // The bib ranges, on the right of the bib choice, get bib 2; then "Imprimer", at the bottom
  // left under the filters.
  ASSERT_TRUE(Mouse(sheets, {"mousemove", "--window", sheets, std::to_string(dialog->width - 250),
                             "200", "click", "1"}));
  ASSERT_TRUE(PressKeys(sheets, "ctrl+a BackSpace 2"));
  ASSERT_TRUE(Mouse(sheets, {"mousemove", "--window", sheets, "83",
                             std::to_string(dialog->height - 27), "click", "1"}));
  ASSERT_TRUE(Eventually([&] { return Windows(rimbo, kSheets).empty(); }))
      << "\"Imprimer\" did not close the dialog";
  ASSERT_TRUE(WaitLpCalls(2)) << "lp got no job from rimbo32";
  ASSERT_FALSE(LpCalls().back().empty());
  const fs::path sheet = LpCalls().back().back();
  EXPECT_EQ(sheet.parent_path().string(), own.parent_path().string())
      << "the job's file is in Prints";
  EXPECT_NE(sheet.string(), own.string()) << "a new file";
  ASSERT_TRUE(WaitFile(sheet));
  EXPECT_EQ(PdfText(sheet, m_work.Path()), "Certificat de Jeanne DUPONT\n10,5 km ; 1er : A\\B\n\f")
      << "the runner's texts in place of the variables";
  // [NUMBER] is the bib's text as the lists print it: the prefix "n°" and three digits.
  EXPECT_EQ(ReadCodes(sheet), "n\302\260002\n") << "the QR code of bib 2 (UTF-8)";

  SCOPED_TRACE("the frame's border where it was drawn, from the sheet's corner");
  ExpectFrameWhereDrawn(sheet, 0);
  ExpectCleanEnd(rimbo, "rimbo32");
  EXPECT_EQ(LpCalls().size(), 2u) << "one job from each program, no other";
}

}  // namespace
}  // namespace rimbo_process_test
