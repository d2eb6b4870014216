/*
 * Checks the text layer of report templates: splitting a line into values, turning escapes into
 * characters and back, and reading numbers, paper, background and object lines. The functions keep
 * no state between calls, so each test stands alone. Reading is lenient about single values, where
 * junk or a missing value becomes zero or empty, but strict about whole lines, where a wrong shape
 * gives no result.
 */
#include "reports/template_format.h"

#include <gtest/gtest.h>

namespace {

// Values in a line are found by position, so an empty piece must be kept or the later ones would
// shift. A text with n separators gives n + 1 pieces, and JoinText restores the text exactly.
TEST(TemplateFormat, SplitTextKeepsEveryPiece) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
    const char* why;
  };
  const Case kCases[] = {
      {"", {""}, "an empty text is one empty piece"},
      {"a,b", {"a", "b"}, "plain"},
      {"a,,b", {"a", "", "b"}, "two separators in a row"},
      {"a,", {"a", ""}, "a separator at the end"},
      {",", {"", ""}, "a separator alone"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SplitText(c.text, ','), c.pieces);
    EXPECT_EQ(JoinText(c.pieces, ','), c.text);
  }
}

TEST(TemplateFormat, EscapesTurnBackInTheDesignersOrder) {
  // An escape has no end mark: "\colonb" is read as "\colon" followed by the letter b.
  EXPECT_EQ(UnescapeTemplateText("a\\colonb\\semicolonc\\commad\\newlinee"), "a:b;c,d\r\ne");
  // Bar and hash belong to picture paths only.
  EXPECT_EQ(UnescapeTemplateText("x\\bary\\hashz"), "x\\bary\\hashz");
  // Only the known words are replaced: the "\a" after the colon stays, while "\barb" becomes "|b"
  // and "\hashc" becomes "#c".
  EXPECT_EQ(UnescapeTemplatePath("C\\colon\\a\\barb\\hashc"), "C:\\a|b#c");
  // CR and LF together become one "\newline", and reading it gives both back.
  EXPECT_EQ(EscapeTemplateText("Time: 1,2;\r\n"), "Time\\colon 1\\comma2\\semicolon\\newline");
  EXPECT_EQ(UnescapeTemplatePath(EscapeTemplatePath("C:\\x|y#z,w;\r\n")), "C:\\x|y#z,w;\r\n");
}

// Reading does not fail: digits are taken up to the first other character, no digits give 0, and a
// number too large stops at the 32-bit limit instead of wrapping round.
TEST(TemplateFormat, IntegersReadAsTheCRuntimeDoes) {
  struct Case {
    const char* text;
    int32_t value;
    const char* why;
  };
  const Case kCases[] = {
      {"255", 255, "plain"},
      {"255;", 255, "a trailing ';' stops the digits"},
      {"  -12x", -12, "blanks, sign, digits up to the first other character"},
      {"+7", 7, "plus sign"},
      {"", 0, "nothing"},
      {"abc", 0, "no digits"},
      {"1.9", 1, "a fraction is not read"},
      {"99999999999", INT32_MAX, "out of range stops at the limit"},
      {"-99999999999", INT32_MIN, "and below"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadTemplateInt(c.text), c.value);
  }
}

// The text must already be a single value, since a comma inside it counts as a decimal point.
// "1.5e2" reads as 1.5, not 150, because reading stops at the "e".
TEST(TemplateFormat, DecimalsStopBeforeAnExponent) {
  struct Case {
    const char* text;
    double value;
    const char* why;
  };
  const Case kCases[] = {
      {"1.500000", 1.5, "the designer's %f"},
      {"1,25", 1.25, "a comma also separates the decimals"},
      {"1.5e2", 1.5, "no exponent"},
      {"-0.25;", -0.25, "a sign and a trailing ';'"},
      {"", 0.0, "nothing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(ReadTemplateDecimal(c.text), c.value);
  }
}

// An index past the last value is allowed, so a line with fewer values than expected can still be
// read.
TEST(TemplateFormat, MissingValuesReadZeroOrEmpty) {
  const std::vector<std::string> values = {"1.5", "7", "Arial"};
  EXPECT_EQ(TemplateValue(values, 2), "Arial");
  EXPECT_EQ(TemplateValue(values, 3), "");
  EXPECT_EQ(TemplateInt(values, 1), 7);
  EXPECT_EQ(TemplateInt(values, 9), 0);
  EXPECT_DOUBLE_EQ(TemplateDecimal(values, 0), 1.5);
  EXPECT_DOUBLE_EQ(TemplateDecimal(values, 9), 0.0);
}

// A second colon makes the line invalid, so a colon within a value has to be written as "\colon".
TEST(TemplateFormat, ObjectLinesNeedTheirKeywordAndOneColon) {
  EXPECT_EQ(SplitObjectLine("report_box:1,2", kKeywordBox), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(SplitObjectLine("Report_box:1,2", kKeywordBox)) << "case counts";
  EXPECT_FALSE(SplitObjectLine("report_box", kKeywordBox)) << "no colon";
  EXPECT_FALSE(SplitObjectLine("report_box:a:b", kKeywordBox)) << "two colons";
  // The designer shows a line with blanks round its parts and one ";" after its values: the
  // certificates print it the same.
  EXPECT_EQ(SplitObjectLine(" report_box : 1,2; ", kKeywordBox),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(SplitObjectLine("report_box:1,a b;;", kKeywordBox),
            (std::vector<std::string>{"1", "a b;"}))
      << "one \";\" is the line's, blanks inside a value stay";
}

TEST(TemplateFormat, PaperAndBackgroundLines) {
  EXPECT_EQ(ReadPaperLine("paper:85000,110000;"), std::make_pair(85000, 110000));
  EXPECT_EQ(ReadPaperLine("paper:850,1100"), std::make_pair(850, 1100)) << "no ';' needed";
  EXPECT_FALSE(ReadPaperLine("paper:85000;"));
  // ReadTemplateInt would take each letter as 0, yet the paper line as a whole is refused.
  EXPECT_FALSE(ReadPaperLine("paper:x,y;"));
  EXPECT_FALSE(ReadPaperLine("report_box:1,2;"));
  EXPECT_EQ(FormatPaperLine(85000, 110000), "paper:85000,110000;");

  // Both closing semicolons go here, whereas an object line loses just one.
  EXPECT_EQ(ReadBackgroundLine("background:C\\colon\\img\\back.jpg;;"), "C:\\img\\back.jpg");
  // An empty path is a result in its own right, different from the missing result for a line of
  // another kind.
  EXPECT_EQ(ReadBackgroundLine("background:"), "");
  EXPECT_FALSE(ReadBackgroundLine("report_box:1"));
  EXPECT_EQ(FormatBackgroundLine("C:\\img\\back.jpg"), "background:C\\colon\\img\\back.jpg");
}

TEST(TemplateFormat, FileNameAndFolderOfEitherSystem) {
  EXPECT_EQ(TemplateFileNamePart("C:\\x\\logo.jpg"), "logo.jpg");
  EXPECT_EQ(TemplateFileNamePart("/home/a/logo.png"), "logo.png");
  // A bare name gives an empty text, not the name itself, so a caller must handle a path without
  // separators on its own.
  EXPECT_EQ(TemplateFileNamePart("logo.png"), "");
  EXPECT_EQ(TemplateFolderPart("C:\\x\\cert.tarn"), "C:\\x");
  EXPECT_EQ(TemplateFolderPart("/data/cert.tarn"), "/data");
  EXPECT_EQ(TemplateFolderPart("cert.tarn"), "");
}

TEST(TemplateFormat, KeywordsOfTheKinds) {
  EXPECT_EQ(TemplateKeyword(REPORT_KIND_GRID), "report_grid");
  EXPECT_EQ(TemplateKeyword(REPORT_KIND_QRCODE), "report_qrcode");
  EXPECT_EQ(TemplateKeyword(REPORT_KIND_PICTURE), "report_picture");
  // Kind 0, which stands for no object, has an empty keyword.
  EXPECT_EQ(TemplateKeyword(0), "");
}

}  // namespace
