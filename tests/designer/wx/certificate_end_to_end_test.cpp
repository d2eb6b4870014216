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

// Where the objects are drawn on the page, in the designer's pixels (96 to the inch, zoom 1).
struct PagePlace {
  int left, top, right, bottom;
};
constexpr PagePlace kFrame{48, 48, 624, 432};
constexpr PagePlace kNameText{96, 96, 576, 144};
constexpr PagePlace kDistanceText{96, 192, 576, 240};
constexpr PagePlace kBibCode{96, 288, 192, 384};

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
    fs::create_directories(Folder() / "Data");
    testkit::WriteFile(Folder() / "Data" / "TarnFields.txt",
                       "# the certificates' variables\r\n[FNAME]\tFirst name\r\n"
                       "[LNAME]\tLast name\r\n[NUMBER]\tBib number\r\n");
    // An A4 page at 96 pixels per inch, seen at zoom 1, every object where the pointer left it.
    testkit::WriteFile(Folder() / "Lumadrex.ini",
                       "[Application]\r\nRestraint=0\r\nLeft=0\r\nRight=0\r\nTop=0\r\nBottom=0\r\n"
                       "Width=79376\r\nHeight=112256\r\nMargin=0\r\nGrid=0\r\nSnap=0\r\n"
                       "Units=0\r\nZoomLevel=1\r\nZoomFactor=0.05\r\n");
  }

  fs::path Folder() const { return m_data.Path() / "Taluvek" / "Rimbo"; }

  // A place of the page in the window's pixels, the page's corner at `origin`.
  static PagePlace OnWindow(const PagePlace& p, std::pair<int, int> origin) {
    return {p.left + origin.first, p.top + origin.second, p.right + origin.first,
            p.bottom + origin.second};
  }

  // Keys typed over the page, then a drag over `place` with the left button; whether the
  // page then shows something new there (a key lost on a loaded machine is typed again).
  bool DrawWithKeys(const std::string& frame, const std::string& keys, const PagePlace& place) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::optional<Picture> before = Grab(frame);
      if (!before || !KeysAndDrag(frame, keys, place.left, place.top, place.right, place.bottom) ||
          !Mouse(frame, {"mouseup", "1"}))
        return false;
      if (Eventually(
              [&] {
                const std::optional<Picture> now = Grab(frame);
                return now && Changed(*before, *now, place.left - 4, place.top - 4,
                                      place.right + 5, place.bottom + 5) > 20;
              },
              10s))
        return true;
    }
    return false;
  }

  // The property dialog titled `pattern` of the object under the middle of `place`, opened
  // with a double click; empty when it did not come.
  std::string DoubleClickOpens(pid_t pid, const std::string& frame, const PagePlace& place,
                               const std::string& pattern) {
    if (!MoveTo(frame, (place.left + place.right) / 2, (place.top + place.bottom) / 2)) return {};
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
      if (!Mouse(frame, {"click", "--repeat", "2", "--delay", "80", "1"})) return {};
      Eventually([&] { return !(dialog = FirstWindow(pid, pattern)).empty(); }, 10s);
    }
    return dialog;
  }

  // Text typed as keys of the keyboard into the window that has it.
  bool Type(const std::string& text) {
    return RunTool({"xdotool", "type", "--delay", "40", text}, m_work / "type.out",
                   m_work / "type.err") == 0;
  }

  // "Insert variable   v" reached with Tab from the text, its menu of the three variables of
  // TarnFields.txt, and the variable of row `row` (from 0) clicked; whether the menu closed.
  bool ChooseVariable(const std::string& dialog, int row) {
    const std::vector<std::string> before = ProgramWindows();
    if (!PressKeys(dialog, "Tab space")) return false;
    std::string menu;
    if (!Eventually(
            [&] {
              for (const std::string& w : ProgramWindows())
                if (w != dialog && std::find(before.begin(), before.end(), w) == before.end())
                  menu = w;
              return !menu.empty();
            },
            20s))
      return false;
    int width = 0, height = 0;
    if (!WindowSize(menu, width, height) ||
        !Mouse(menu, {"mousemove", "--window", menu, std::to_string(width / 3),
                      std::to_string(height * (2 * row + 1) / 6), "click", "1"}))
      return false;
    return Eventually([&] {
      const std::vector<std::string> now = ProgramWindows();
      return std::find(now.begin(), now.end(), menu) == now.end();
    });
  }

  // The dialog's text box (its first control) clicked and emptied.
  bool EmptyTheText(const std::string& dialog, int y) {
    return Mouse(dialog, {"mousemove", "--window", dialog, "60", std::to_string(y), "click", "1"}) &&
           PressKeys(dialog, "ctrl+a BackSpace");
  }

  // What a reader of QR codes finds on the first page of `pdf` (UTF-8, a line a code).
  std::string ReadCodes(const fs::path& pdf) {
    const fs::path page = m_work.Path() / "page";
    if (RunTool({"pdftoppm", "-png", "-r", "150", "-f", "1", "-l", "1", "-singlefile", pdf.string(),
                 page.string()},
                m_work / "pdftoppm.out", m_work / "pdftoppm.err") != 0 ||
        RunTool({"zbarimg", "--quiet", "--raw", page.string() + ".png"}, m_work / "zbarimg.out",
                m_work / "zbarimg.err") != 0)
      return {};
    return testkit::ReadFile(m_work / "zbarimg.out");
  }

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

  // OK, the first of the buttons at the dialog's foot, clicked; whether the dialog closed.
  bool ClickOk(pid_t pid, const std::string& dialog, const std::string& pattern) {
    int width = 0, height = 0;
    return WindowSize(dialog, width, height) &&
           Mouse(dialog, {"mousemove", "--window", dialog, "40", std::to_string(height - 25),
                          "click", "1"}) &&
           Eventually([&] { return Windows(pid, pattern).empty(); });
  }
};

TEST_F(CertificateProcess, CertificateDrawnHerePrintsInRimbo32) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer";
#endif
  const pid_t designer = StartProgram("Lumadrex", "lumadrex", {"--newfile"});
  ASSERT_GT(designer, 0);
  const std::string frame = WaitWindow(designer, "^Lumadrex - Untitled$");
  ASSERT_FALSE(frame.empty()) << "the template's window";
  // The empty page once painted and still: lines that a loaded machine paints late would
  // otherwise count as the rulers' triangles below.
  std::optional<Picture> empty;
  int stillFor = 0;
  ASSERT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(frame);
    stillFor = now && empty && now->rgb == empty->rgb ? stillFor + 1 : 0;
    empty = std::move(now);
    return stillFor >= 3 && empty->width > 400 &&
           empty->DarkPixels(0) < int64_t(empty->width) * empty->height / 2;
  }));

  SCOPED_TRACE("a box of 96 by 48 pixels, saved through the chooser, measures the resolution");
  // The rulers' triangles follow the pointer while it drags: they show the page's corner.
  const int x0 = empty->width * 4 / 10, y0 = empty->height * 4 / 10;
  ASSERT_TRUE(KeysAndDrag(frame, "ctrl+r", x0, y0, x0 + 96, y0 + 48));
  std::optional<Picture> dragging;
  ASSERT_TRUE(Eventually(
      [&] {
        return (dragging = Grab(frame)) &&
               NewDark(*empty, *dragging, x0 + 92, 0, x0 + 101, y0 - 8) > 0 &&
               NewDark(*empty, *dragging, 0, y0 + 44, x0 - 8, y0 + 53) > 0;
      },
      20s))
      << "no triangle in the rulers";
  ASSERT_TRUE(Mouse(frame, {"mouseup", "1"}));
  // The triangles point at the rulers' far edges, 3 pixels inside the 24-pixel rulers; the
  // page begins right after them.
  const std::pair<int, int> origin{
      NewDarkExtent(*empty, *dragging, 0, y0 + 44, x0 - 8, y0 + 53).first + 3,
      NewDarkExtent(*empty, *dragging, x0 + 92, 0, x0 + 101, y0 - 8).second + 3};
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
  ASSERT_TRUE(MoveTo(frame, x0 - 40, y0 - 40));
  ASSERT_TRUE(PressKeys(frame, "ctrl+a Delete"));
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Picture> now = Grab(frame);
    return now && Changed(*empty, *now, x0 - 4, y0 - 4, x0 + 101, y0 + 53) < 10;
  })) << "the box stayed";

  SCOPED_TRACE("a rectangle, Ctrl+R and a drag");
  ASSERT_TRUE(DrawWithKeys(frame, "ctrl+r", OnWindow(kFrame, origin))) << "no rectangle";

  SCOPED_TRACE("a text: \"Certificat de \" typed, [FNAME], a blank and [LNAME] from the menu");
  const PagePlace name = OnWindow(kNameText, origin);
  ASSERT_TRUE(DrawWithKeys(frame, "ctrl+t", name)) << "no text";
  {
    const std::string dialog = DoubleClickOpens(designer, frame, name, "^Text properties$");
    ASSERT_FALSE(dialog.empty()) << "the dialog \"Text properties\"";
    ASSERT_TRUE(EmptyTheText(dialog, 30));
    ASSERT_TRUE(Type("Certificat de "));
    ASSERT_TRUE(ChooseVariable(dialog, 0)) << "[FNAME] from the menu";
    // The text has the keyboard again, the caret after the variable.
    ASSERT_TRUE(PressKeys(dialog, "End space"));
    ASSERT_TRUE(ChooseVariable(dialog, 1)) << "[LNAME] from the menu";
    ASSERT_TRUE(ClickOk(designer, dialog, "^Text properties$")) << "OK did not close the dialog";
  }

  SCOPED_TRACE("a second text with a comma, a semicolon, a colon and a backslash");
  const PagePlace distance = OnWindow(kDistanceText, origin);
  ASSERT_TRUE(DrawWithKeys(frame, "ctrl+t", distance)) << "no second text";
  {
    const std::string dialog = DoubleClickOpens(designer, frame, distance, "^Text properties$");
    ASSERT_FALSE(dialog.empty()) << "the dialog \"Text properties\"";
    ASSERT_TRUE(EmptyTheText(dialog, 30));
    ASSERT_TRUE(Type("10,5 km ; 1er : A\\B"));
    ASSERT_TRUE(ClickOk(designer, dialog, "^Text properties$")) << "OK did not close the dialog";
  }

  SCOPED_TRACE("a QR code, Ctrl+Q, whose text is [NUMBER] from the menu");
  const PagePlace code = OnWindow(kBibCode, origin);
  ASSERT_TRUE(DrawWithKeys(frame, "ctrl+q", code)) << "no QR code";
  {
    const std::string dialog = DoubleClickOpens(designer, frame, code, "^QR Code properties$");
    ASSERT_FALSE(dialog.empty()) << "the dialog \"QR Code properties\"";
    ASSERT_TRUE(EmptyTheText(dialog, 20));
    ASSERT_TRUE(ChooseVariable(dialog, 2)) << "[NUMBER] from the menu";
    ASSERT_TRUE(ClickOk(designer, dialog, "^QR Code properties$")) << "OK did not close the dialog";
  }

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
