/*
 * Follows rich text from its bytes to the drawn page. CRtfReader turns a string into paragraphs of
 * runs, with fonts, colours and pictures beside them, measured in twips; RenderRtfPage converts
 * these to printer dots and draws on a surface that records each operation. Short hand-written
 * strings check the reading, then the same reader feeds the drawing tests, so a reading error can
 * show up there too. ReadRtfPageSetup is checked apart, as it finds the paper and margins from the
 * text alone. The closing test reads and draws one model cut at every possible length.
 */
#include "printing/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/rtf_render.h"
#include "testkit/testkit.h"
#include "ui/recording_surface.h"

namespace {

using platform::Rect;

// Writes two lower-case hex digits for each byte, the form in which a \pict group carries its
// data. The break counts towards the length: the first line has 64 digits and the following ones
// 62, because 62 digits and the two characters of the break make 64. A reader must therefore skip
// line ends inside the data.
std::string Hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // The cast keeps bytes from 0x80 up positive; where char is signed, the shift would otherwise
    // give a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    if (out.size() % 64 == 0) out += "\r\n";  // word processors wrap the hex lines
  }
  return out;
}

std::string RtfReaderFixture(const char* path) {
  return testkit::ReadFile(testkit::DataDir() / path);
}

// The text of every paragraph, tabs as "\t" and line breaks as "|".
std::vector<std::string> Paragraphs(const RtfDocument& doc) {
  // Flattens each paragraph to one string so that a whole document can be compared at once;
  // formats are lost here and are checked by other tests.
  std::vector<std::string> out;
  for (const RtfParagraph& p : doc.paragraphs) {
    std::string text;
    for (const RtfRun& run : p.runs) {
      if (run.kind == RtfRun::Kind::Text) text += run.text;
      if (run.kind == RtfRun::Kind::Tab) text += '\t';
      if (run.kind == RtfRun::Kind::LineBreak) text += '|';
      if (run.kind == RtfRun::Kind::Picture) text += "[pict]";
    }
    out.push_back(text);
  }
  return out;
}

TEST(CRtfReader, TextOfHandWrittenFiles) {
  struct Case {
    const char* rtf;
    std::vector<std::string> paragraphs;
    const char* why;
  };
  const Case kCases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252 Un\\par Deux\\par}", {"Un", "Deux"}, "two paragraphs"},
      {"{\\rtf1 a\\line b\\tab c}", {"a|b\tc"}, "line break and tab; the last paragraph ends "
                                                 "with the file"},
      {"{\\rtf1 D\\'e9cern\\'E9 \\'e0\\~vous}", {"Décerné à\xA0vous"}, "hex escapes, hard blank"},
      {"{\\rtf1 \\{ \\} \\\\}", {"{ } \\"}, "escaped braces and backslash"},
      {"{\\rtf1\\uc1 \\u233?t\\u-3913?\\uc0 \\u8364 x}", {"ét?€x"},
       "unicode: the fallback is skipped, a negative number, \\uc0 has none"},
      {"{\\rtf1\\uc2\\u233\\'e9\\'e9A}", {"éA"}, "\\uc2: two escaped fallbacks"},
      {"{\\rtf1{\\uc3\\u233}abc}", {"éabc"}, "the stand-ins end with the group"},
      {"{\\rtf1{\\*\\generator Foo;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}"
       "{\\header En-t\\'eate}X{\\*\\unknown hidden}Y}",
       {"XY"}, "hidden, information, style sheet and header destinations skipped"},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt R\\'e9sultat}}}",
       {"Résultat"}, "a field shows its result"},
      {"{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 1}}}", {"1"}, "an instruction without star"},
      {"{\\rtf1{\\object\\objemb{\\*\\objdata 0102}{\\result R}}Z}", {"Z"},
       "an object is skipped whole"},
      {"{\\rtf1 A\\cell B\\cell\\row C}", {"A\tB\t", "C"}, "table cells separated by tabs"},
      {"{\\rtf1 {\\b gras}}}} apr\\'e8s", {"gras après"}, "closing braces too many"},
      {"{\\rtf1 {{{ouvert", {"ouvert"}, "braces never closed end cleanly"},
      {"{\\rtf1 fin\\", {"fin"}, "a backslash at the end"},
      {"{\\rtf1 x\\'4", {"x"}, "a hex escape cut short"},
      {"{\\rtf1 a\r\nb\\\r\nc}", {"ab", "c"}, "line ends are no text; backslash-newline a paragraph"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Paragraphs(CRtfReader().Read(c.rtf)), c.paragraphs);
  }
}

TEST(CRtfReader, FormatsFontsColoursAndPage) {
  // The tables come first because the text refers to them by number. \deff1 makes Arial the font
  // of text that names none, and the nested \panose group must not end up in the name of font 1.
  const RtfDocument doc = CRtfReader().Read(
      "{\\rtf1\\ansi\\ansicpg1252\\deff1\\deftab709"
      "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss{\\*\\panose 00} Arial;}"
      "{\\f2 Caf\\'e9 Sans;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
      "\\paperw16838\\paperh11906\\margl1417\\margr1418\\margt1134\\margb1135"
      "\\pard\\qc\\li100\\ri200\\fi-50\\sb120\\sa240\\tx2880\\tx4320 "
      "\\b\\fs48\\cf1 Titre\\b0\\i\\f2 x\\ul y\\ulnone\\plain z\\par"
      "\\qj w\\par\\pard v}");
  EXPECT_EQ(doc.fonts.at(0), "Times New Roman");
  EXPECT_EQ(doc.fonts.at(1), "Arial");
  EXPECT_EQ(doc.fonts.at(2), "Café Sans");
  // The colour table opens with a lone semicolon, which makes entry 0 the automatic colour; \cf1
  // therefore means the red entry.
  ASSERT_EQ(doc.colors.size(), 3u);
  // Red is in the lowest byte and blue in the third: 255 of red gives 0x0000FF, and 128 of blue
  // gives 0x800000.
  EXPECT_EQ(doc.colors[1], 0x0000FFu);
  EXPECT_EQ(doc.colors[2], 0x800000u);
  EXPECT_EQ(doc.defaultTab, 709);
  EXPECT_EQ(doc.page.paperWidth, 16838);
  EXPECT_EQ(doc.page.paperHeight, 11906);
  EXPECT_EQ(doc.page.left, 1417);
  EXPECT_EQ(doc.page.right, 1418);
  EXPECT_EQ(doc.page.top, 1134);
  EXPECT_EQ(doc.page.bottom, 1135);
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  const RtfParagraph& first = doc.paragraphs[0];
  EXPECT_EQ(first.format.align, RtfAlign::Center);
  EXPECT_EQ(first.format.leftIndent, 100);
  EXPECT_EQ(first.format.rightIndent, 200);
  EXPECT_EQ(first.format.firstIndent, -50);
  EXPECT_EQ(first.format.spaceBefore, 120);
  EXPECT_EQ(first.format.spaceAfter, 240);
  EXPECT_EQ(first.format.tabs, (std::vector<int32_t>{2880, 4320}));
  // A change of format starts a new run, so the first paragraph splits into Titre, x, y and z.
  ASSERT_EQ(first.runs.size(), 4u);
  EXPECT_EQ(first.runs[0].text, "Titre");
  EXPECT_TRUE(first.runs[0].format.bold);
  EXPECT_EQ(first.runs[0].format.halfPoints, 48);
  EXPECT_EQ(first.runs[0].format.color, 1);
  EXPECT_EQ(first.runs[0].format.font, 1) << "\\deff gives the font of the text";
  EXPECT_EQ(first.runs[1].text, "x");
  EXPECT_FALSE(first.runs[1].format.bold);
  EXPECT_TRUE(first.runs[1].format.italic);
  EXPECT_EQ(first.runs[1].format.font, 2);
  EXPECT_TRUE(first.runs[2].format.underline);
  EXPECT_EQ(first.runs[3].format, (RtfCharFormat{false, false, false, 24, 1, 0}))
      << "\\plain: the default font at 12 points";
  EXPECT_EQ(doc.paragraphs[1].format.align, RtfAlign::Left) << "justified prints left";
  EXPECT_EQ(doc.paragraphs[1].format.tabs.size(), 2u) << "the format holds until \\pard";
  EXPECT_TRUE(doc.paragraphs[2].format.tabs.empty());
}

TEST(CRtfReader, PicturesAtTheirPlacedSize) {
  // Both images go in as wrapped hex digits, so these cases also cover data that runs over several
  // lines.
  const std::string png = Hex(RtfReaderFixture("reports/transparent.png"));
  const std::string jpeg = Hex(RtfReaderFixture("reports/logo.jpg"));
  // The png stands in the starred \shppict group, which must be entered although other starred
  // groups are skipped, and the \picprop group inside it adds nothing to the image data. A, B and
  // C show where each picture falls in the text.
  const std::string rtf =
      "{\\rtf1 A{\\*\\shppict{\\pict{\\*\\picprop x}\\pngblip\\picw16\\pich16"
      "\\picwgoal1440\\pichgoal720\\picscalex50\\picscaley200\r\n" + png +
      "}}{\\nonshppict{\\pict\\wmetafile8 0102}}B{\\pict\\jpegblip\\picw16\\pich16 " + jpeg +
      "}{\\pict\\emfblip 0102}{\\pict\\pngblip 00ff}C}";
  const RtfDocument doc = CRtfReader().Read(rtf);
  EXPECT_EQ(Paragraphs(doc), (std::vector<std::string>{"A[pict]B[pict]C"}))
      << "metafiles, the duplicate for old readers and undecodable data give nothing";
  // Only pictures that could be decoded are kept, so the list has two entries, matching the two
  // marks in the paragraph.
  ASSERT_EQ(doc.pictures.size(), 2u);
  // picture.width counts the pixels of the decoded image; width and height beside it are the
  // placed size in twips.
  EXPECT_EQ(doc.pictures[0].picture.width, 16);
  EXPECT_EQ(doc.pictures[0].width, 720) << "goal 1440 twips at 50%";
  EXPECT_EQ(doc.pictures[0].height, 1440) << "goal 720 twips at 200%";
  EXPECT_EQ(doc.pictures[1].picture.width, 16);
  // One pixel at 96 per inch is 1440 / 96 = 15 twips, so 16 pixels give 240.
  EXPECT_EQ(doc.pictures[1].width, 240) << "no goal: 16 pixels at 96 per inch";
  // The same picture as raw bytes after \bin.
  const std::string raw = RtfReaderFixture("reports/transparent.png");
  // \bin gives the number of raw bytes, which start right after one blank. The count has to be
  // exact: raw bytes may hold braces or backslashes, which must be taken as data and not as
  // syntax.
  const RtfDocument bin = CRtfReader().Read("{\\rtf1{\\pict\\pngblip\\picwgoal300\\pichgoal300\\bin" +
                                            std::to_string(raw.size()) + " " + raw + "}}");
  ASSERT_EQ(bin.pictures.size(), 1u);
  EXPECT_EQ(bin.pictures[0].width, 300);
}

TEST(ReadRtfPageSetup, SixWordsFromTheFirstBytes) {
  struct Case {
    std::string text;
    bool found;
    RtfPageSetup setup;
    const char* why;
  };
  // Success needs both paper sizes; a margin left out is no failure. The third case shows that a
  // width already found is still stored when the result is false. In the second, \marglsxn720 is a
  // longer word that merely begins like \margl, so the left margin is the 900 that comes after it.
  const Case kCases[] = {
      {"{\\rtf1\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417 x}", true,
       {11906, 16838, 1417, 1417, 1417, 1417}, "all six"},
      {"{\\rtf1\\margl\\marglsxn720\\margl900\\paperw100\\paperh200}", true,
       {100, 200, 900, 0, 0, 0}, "words without a number are looked for further on"},
      {"{\\rtf1\\paperw11906 x}", false, {11906, 0, 0, 0, 0, 0}, "no paper height"},
      {std::string(64000, ' ') + "\\paperw1\\paperh1", false, {}, "beyond the first 64,000 bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A new setup each time, because words that are not found are expected to leave their fields
    // at 0.
    RtfPageSetup setup;
    EXPECT_EQ(ReadRtfPageSetupFromText(c.text, setup), c.found);
    EXPECT_EQ(setup.paperWidth, c.setup.paperWidth);
    EXPECT_EQ(setup.paperHeight, c.setup.paperHeight);
    EXPECT_EQ(setup.left, c.setup.left);
    EXPECT_EQ(setup.top, c.setup.top);
  }
  testkit::TempDir dir;
  // The same search through a file: the top margin must arrive as from a string, and a file that
  // does not exist must give false.
  testkit::WriteFile(dir / "m.rtf", "{\\rtf1\\paperw16838\\paperh11906\\margt1417 x}");
  RtfPageSetup setup;
  EXPECT_TRUE(ReadRtfPageSetup((dir / "m.rtf").string(), setup));
  EXPECT_EQ(setup.top, 1417);
  EXPECT_FALSE(ReadRtfPageSetup((dir / "none.rtf").string(), setup));
}

// An A4 sheet at 600 dpi with the printer's unprintable 100 dots; the recording surface
// measures 7 dots per character and 14 per line, whatever the font.
class RenderRtfPageTest : public ::testing::Test {
 protected:
  // Reads the text and draws it as one page, then returns what the surface has recorded. The flag
  // handed out through complete is the result of RenderRtfPage, false when text was left over.
  // Operations add up on m_surface, so a test should render once.
  std::vector<ui::DrawOp> Render(const std::string& rtf, bool* complete = nullptr) {
    const RtfDocument doc = CRtfReader().Read(rtf);
    const bool ok =
        RenderRtfPage(m_surface, doc, RtfRenderTarget{{4961, 7016}, {100, 100}, 600});
    if (complete != nullptr) *complete = ok;
    return m_surface.Ops();
  }
  // The printable part of the sheet: 4961 - 2 * 100 by 7016 - 2 * 100 dots. Its origin lies 100
  // dots inside the sheet, so a surface position is the sheet position less 100.
  ui::RecordingSurface m_surface{{4761, 6816}};
};

// The outer group is left open on purpose of appending: each caller adds its text and the last
// closing brace. Paper and margins are in twips, 1440 to the inch, so 1417 twips make 590 dots at
// 600 per inch.
constexpr const char* kPage = "{\\rtf1\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417"
                              "\\margb1417{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}";

TEST_F(RenderRtfPageTest, MarginsAlignmentAndTabs) {
  // Margin 1417 twips = 590 dots from the sheet's edge, 490 on the surface; the text width is
  // 4961 - 2 * 590 = 3781 dots: right edge at 4371 on the sheet, 4271 on the surface.
  const std::vector<ui::DrawOp> ops = Render(
      std::string(kPage) +
      "\\pard abc\\par\\pard\\qc abcd\\par\\pard\\qr ab\\par"
      "\\pard\\tx2880 a\\tab b\\tab c\\par\\pard\\li1440\\fi-720\\sb240 x\\line y\\par}");
  // Eight pieces of text for five paragraphs; tabs and line breaks only move the position and
  // record nothing.
  ASSERT_EQ(ops.size(), 8u);
  struct Expect {
    const char* text;
    int32_t x;
    int32_t y;
    const char* why;
  };
  // Tops grow by 14 dots a line from 490. For c, b ends 1207 dots from the margin and no set stop
  // remains, so the next multiple of 300 is taken, 1500. The space before a paragraph applies to
  // its first line only: x stands at 646 and y just 14 lower.
  const Expect kExpected[] = {
      {"abc", 490, 490, "top-left margin"},
      {"abcd", 490 + (3781 - 28) / 2, 504, "centred between the margins"},
      {"ab", 4271 - 14, 518, "flush right"},
      {"a", 490, 532, "before the tabs"},
      {"b", 490 + 1200, 532, "\\tx2880: 1200 dots from the margin"},
      {"c", 490 + 1500, 532, "past the stops: the next default stop (720 twips, 300 dots)"},
      {"x", 490 + 600 - 300, 546 + 100, "\\li1440 \\fi-720 after 240 twips (100 dots) before"},
      {"y", 490 + 600, 660, "the line after a break starts at the left indent"},
  };
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    SCOPED_TRACE(kExpected[i].why);
    EXPECT_EQ(ops[i].kind, "text");
    EXPECT_EQ(ops[i].text, kExpected[i].text);
    EXPECT_EQ(ops[i].rect.left, kExpected[i].x);
    EXPECT_EQ(ops[i].rect.top, kExpected[i].y);
  }
}

TEST_F(RenderRtfPageTest, FontsOfTheRuns) {
  // Formats add up along the line: C is still bold from B, and D keeps the italic, the typeface
  // and the colour of C.
  const std::vector<ui::DrawOp> ops =
      Render(std::string(kPage) +
             "{\\colortbl;\\red0\\green0\\blue255;}\\pard\\fs48 A\\b B\\i\\f1\\cf1 C\\ul D\\par}");
  ASSERT_EQ(ops.size(), 4u);
  // A height in points becomes dots as 24 * 600 / 72 = 200, negative because it measures the
  // characters and not the whole line.
  EXPECT_EQ(ops[0].font.height, -200) << "\\fs48: 24 points, 200 dots at 600 dpi";
  EXPECT_EQ(ops[0].font.weight, 400);
  EXPECT_EQ(ops[0].font.face, "Arial");
  EXPECT_EQ(ops[1].font.weight, 700);
  EXPECT_FALSE(ops[1].font.italic);
  EXPECT_TRUE(ops[2].font.italic);
  EXPECT_EQ(ops[2].font.face, "Georgia");
  // Blue in the third byte, the same order as in the colour table.
  EXPECT_EQ(ops[2].color, 0xFF0000u);
  EXPECT_TRUE(ops[3].font.underline);
  EXPECT_EQ(ops[0].color, 0u) << "the automatic colour is black";
}

TEST_F(RenderRtfPageTest, WordsWrapAtTheRightMargin) {
  // 540 characters of 7 dots fit 3781 dots: the words go on the next line.
  std::string words;
  // 100 words of 10 characters are 7000 dots wide. A line takes 54 of them, 3780 dots, and the
  // other 46 go on the second line.
  for (int i = 0; i < 100; ++i) words += "abcdefghi ";
  const std::vector<ui::DrawOp> ops = Render(std::string(kPage) + words + "\\par}");
  int32_t lines = 0;
  for (const ui::DrawOp& op : ops) {
    // The blank after the last word of a line may reach past the margin, so one character of 7
    // dots is allowed for.
    EXPECT_LE(op.rect.right - 7, 4271) << op.text;
    // Only the first piece of a line starts at the left margin, 490, which makes such pieces a
    // count of the lines.
    if (op.rect.left == 490) ++lines;
  }
  EXPECT_EQ(lines, 2);
}

TEST_F(RenderRtfPageTest, PictureAtItsGoalSize) {
  const std::string png = Hex(RtfReaderFixture("reports/transparent.png"));
  // Picture and letter form one line of 600 + 7 = 607 dots, and it is this whole line that is
  // centred. The line is as high as the picture, 300 dots, so the 14-dot text starts 286 below its
  // top.
  const std::vector<ui::DrawOp> ops =
      Render(std::string(kPage) + "\\qc{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + png +
             "}x\\par}");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, "picture");
  EXPECT_EQ(ops[0].rect.Width(), 600) << "1440 twips: one inch";
  EXPECT_EQ(ops[0].rect.Height(), 300);
  EXPECT_EQ(ops[0].rect.top, 490);
  EXPECT_EQ(ops[1].rect.top, 490 + 300 - 14) << "the text stands on the picture's bottom";
  EXPECT_EQ(ops[0].rect.left, 490 + (3781 - 607) / 2);
}

TEST_F(RenderRtfPageTest, TextBeyondThePageIsNotPrinted) {
  std::string rtf = kPage;
  for (int i = 0; i < 1000; ++i) rtf += "ligne\\par ";
  // Starts as true, so the check below passes only if rendering reports the leftover text.
  bool complete = true;
  const std::vector<ui::DrawOp> ops = Render(rtf + "}", &complete);
  EXPECT_FALSE(complete);
  // 7016 - 2 * 590 dots of text at 14 a line.
  EXPECT_EQ(ops.size(), static_cast<size_t>((7016 - 2 * 590) / 14));
  for (const ui::DrawOp& op : ops) EXPECT_LE(op.rect.bottom, 7016 - 590 - 100);
}

TEST_F(RenderRtfPageTest, DefaultMarginsAndFieldResult) {
  // With no page words in the text, the default margins apply: 1800 twips are 750 dots and 1440
  // twips are 600, each less the 100 unprintable ones.
  const std::vector<ui::DrawOp> ops =
      Render("{\\rtf1 {\\field{\\*\\fldinst DATE}{\\fldrslt 14/12}}}");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].text, "14/12");
  EXPECT_EQ(ops[0].rect.left, 750 - 100) << "1800 twips at the side";
  EXPECT_EQ(ops[0].rect.top, 600 - 100) << "1440 twips at the top";
}

}  // namespace

namespace {

TEST(CRtfReader, EveryCutOfAModelReadsAndPrints) {
  // A model cut anywhere (a copy interrupted, a disk full) still reads and prints what it
  // holds; the picture's data stops where the cut is.
  const std::string model = RtfReaderFixture("printing/certificate-model.rtf");
  const std::string png = Hex(RtfReaderFixture("reports/transparent.png"));
  // The last three bytes of the model are dropped, then a picture, a paragraph end and a new
  // closing brace follow, so that cuts also fall inside hex data.
  const std::string full = model.substr(0, model.size() - 3) +
                           "{\\pict\\pngblip\\picwgoal600\\pichgoal600 " + png + "}\\par}";
  // Runs from the empty text to the uncut one, both included. A cut can fall inside a control
  // word, a table, an escape or between two hex digits; each time the page must still be drawn
  // completely.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const RtfDocument doc = CRtfReader().Read(std::string_view(full).substr(0, cut));
    ui::RecordingSurface surface({4761, 6816});
    EXPECT_TRUE(RenderRtfPage(surface, doc, RtfRenderTarget{{4961, 7016}, {100, 100}, 600}));
  }
}

}  // namespace
