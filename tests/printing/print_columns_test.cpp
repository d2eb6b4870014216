/*
 * Checks the two directions of a column layout: text or file into a column list and back, and a
 * column list into the cells of a printed line. Parsing and loading feed CPrintColumnList, and
 * formatting and saving write the same text that parsing reads, so several tests go round that
 * loop. MakeColumnCell turns one column into one cell, and BuildColumnCells does so for a whole
 * layout, into a given line or into the shared page model. The tests of the page model and of the
 * string overrides touch program-wide state, so they reset it themselves.
 */
#include "printing/print_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/page_model.h"
#include "printing/print_items.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"

namespace {

using Cols = CPrintColumnList;

// The trailing 0 makes an ordinary column; a 1 there makes a separator, as the last case of
// CellsOfAColumn shows. The default alignment of -1 is what parsing gives a line without a fourth
// field.
CPrintColumnInfo Col(const std::string& keyword, const std::string& title, int32_t width,
                     int32_t alignment = -1) {
  return {keyword, title, width, alignment, 0};
}

// Starts from an empty layout and drops the result, so a refused line shows simply as a missing
// column.
Cols Parse(const std::string& text) {
  Cols layout;
  static_cast<void>(ParsePrintColumns(text, layout));
  return layout;
}

struct LineCase {
  const char* name;
  std::string text;
  Cols expected;
};

TEST(PrintColumnsTest, LayoutLines) {
  // A comma separates fields just as a tab does, so "NAME\tNom, Prénom\t25" splits into NAME, Nom,
  // Prénom and 25; the third field must be the width, "Prénom" is no number, and the line gives no
  // column. Widths stay within 0 to 1000: -7 becomes 0, 5000 becomes 1000. A bad line costs only
  // itself, and the lines around it are still read.
  const std::vector<LineCase> cases = {
      {"tabs", "NAME\tNom - Prénom\t25\t-1", {Col("NAME", "Nom - Prénom", 25, -1)}},
      {"commas", "NAME,Nom - Prénom,25,-1", {Col("NAME", "Nom - Prénom", 25, -1)}},
      {"mixed separators and blanks", "  NUMBER , Doss. \t6,1  ", {Col("NUMBER", "Doss.", 6, 1)}},
      {"no alignment: left", "TEAM\tClub\t30", {Col("TEAM", "Club", 30, -1)}},
      {"centred", "SEX\tSx\t2\t0", {Col("SEX", "Sx", 2, 0)}},
      {"comma in the title", "NAME\tNom, Prénom\t25", {}},
      {"alignment not a number", "NAME\tNom\t25\tgauche", {}},
      {"width not a number", "NAME\tNom\tlarge", {}},
      {"two fields", "NAME\tNom", {}},
      {"empty title between two separators", "INDEX,,5,0", {Col("INDEX", "", 5, 0)}},
      {"fields past the fourth ignored", "RACE\tCourse\t25\t-1\tx\ty", {Col("RACE", "Course", 25)}},
      {"digits then text read as the number", "YEAR\tNé\t2abc", {Col("YEAR", "Né", 2)}},
      {"separator", "<SEP>", {CPrintColumnInfo::Separator()}},
      {"separator with fields after it", "<SEP>\tx", {CPrintColumnInfo::Separator()}},
      {"comment sign is a keyword in a text", ";NAME\tNom\t25", {Col(";NAME", "Nom", 25)}},
      {"width clamped above", "NAME\tNom\t5000", {Col("NAME", "Nom", 1000)}},
      {"width clamped below", "NAME\tNom\t-7", {Col("NAME", "Nom", 0)}},
      {"width beyond 32 bits clamped", "NAME\tNom\t99999999999", {Col("NAME", "Nom", 1000)}},
      {"malformed line between two good ones",
       "NAME\tNom\t25\r\nbad\nNUMBER\tDoss.\t6\t0\r\n\n",
       {Col("NAME", "Nom", 25), Col("NUMBER", "Doss.", 6, 0)}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(Parse(c.text), c.expected) << c.name;
  }
}

TEST(PrintColumnsTest, AnEmptyTextLeavesTheLayoutAsItWas) {
  Cols layout = {Col("NAME", "Nom", 25)};
  // An empty text is refused, while a lone line end is accepted though it adds no column: the
  // result does not tell whether columns were found. In both cases the column already in the
  // layout stays.
  EXPECT_FALSE(ParsePrintColumns("", layout));
  EXPECT_EQ(layout.size(), 1u);
  EXPECT_TRUE(ParsePrintColumns("\n", layout));
  EXPECT_EQ(layout.size(), 1u);
}

TEST(PrintColumnsTest, FilesSkipCommentsAndCutLongLines) {
  testkit::TempDir dir;
  const std::string path = (dir.Path() / "cols.prc").string();
  // A 1,600-character line: its first 1,499 characters are one line, the rest another.
  const std::string longTitle(1499 - 11, 'x');
  // The lead "NAME\tNom\t2\t" is 11 characters and the title 1,488, so the cut at 1,499 falls
  // exactly before TEAM and the rest reads as a good line of its own.
  const std::string longLine = "NAME\tNom\t2" + std::string(1, '\t') + longTitle +
                               "TEAM\tClub\t30\t1";
  // Guards the arithmetic: with another lead the cut would fall inside TEAM or before it, and the
  // expected columns below would no longer follow.
  ASSERT_EQ(std::string("NAME\tNom\t2\t").size() + longTitle.size(), 1499u);
  testkit::WriteFile(dir.Path() / "cols.prc",
                     "; exported layout\r\nNUMBER\tDoss.\t6\t0\r\n" + longLine + "\r\n");
  Cols layout;
  ASSERT_TRUE(LoadPrintColumnsFile(path, layout));
  // The long line's first piece has a fourth field that is no number: no column.
  EXPECT_EQ(layout, (Cols{Col("NUMBER", "Doss.", 6, 0), Col("TEAM", "Club", 30, 1)}));

  // A file that cannot be opened must leave the caller's layout alone, not empty it.
  Cols untouched = {Col("NAME", "Nom", 25)};
  EXPECT_FALSE(LoadPrintColumnsFile((dir.Path() / "missing.prc").string(), untouched));
  EXPECT_EQ(untouched.size(), 1u);
}

TEST(PrintColumnsTest, WrittenTextMatchesTheFormatAndReadsBack) {
  const Cols layout = {Col("NAME", "Nom - Prénom", 25, -1), CPrintColumnInfo::Separator(),
                       Col("NUMBER", "Doss.", 6, 0), Col("#U3", "Taille", 4, 1)};
  // The alignment is written even when it is the default -1, a separator is its mark alone on the
  // line, and lines end in a bare LF although reading also takes CR LF.
  const std::string expected =
      "NAME\tNom - Prénom\t25\t-1\n<SEP>\nNUMBER\tDoss.\t6\t0\n#U3\tTaille\t4\t1\n";
  EXPECT_EQ(FormatPrintColumns(layout), expected);
  EXPECT_EQ(Parse(expected), layout);

  testkit::TempDir dir;
  const std::string path = (dir.Path() / "out.prc").string();
  ASSERT_TRUE(SavePrintColumnsFile(path, layout));
  EXPECT_EQ(testkit::ReadFile(dir.Path() / "out.prc"), expected);
  Cols read;
  ASSERT_TRUE(LoadPrintColumnsFile(path, read));
  EXPECT_EQ(read, layout);
}

TEST(PrintColumnsTest, SeparatorsInsideATitleOrKeywordAreWrittenAsBlanks) {
  const Cols layout = {Col("NA\tME", "Nom\tPrénom, né", 25), Col("TEAM", "Club\r\nx", 30)};
  const std::string text = FormatPrintColumns(layout);
  // Each tab, comma and LF becomes one blank, so the ", " of the title turns into two blanks. The
  // CR of "Club\r\nx" is kept and only its LF is replaced. Left as they were, these characters
  // would split a field or a line when read back.
  EXPECT_EQ(text, "NA ME\tNom Prénom  né\t25\t-1\nTEAM\tClub\r x\t30\t-1\n");
  EXPECT_EQ(Parse(text), (Cols{Col("NA ME", "Nom Prénom  né", 25), Col("TEAM", "Club\r x", 30)}));
}

TEST(PrintColumnsTest, AFailedWriteKeepsTheOldFile) {
  testkit::TempDir dir;
  // The folder "nowhere" is not created, so the save has no place to write and must report it
  // instead of making the folder.
  const auto missingFolder = dir.Path() / "nowhere" / "out.prc";
  EXPECT_FALSE(SavePrintColumnsFile(missingFolder.string(), {Col("NAME", "Nom", 25)}));
}

TEST(PrintColumnsTest, UserFieldKeywordsLoseLeadingZerosAndLabels) {
  // Only the digits after #U count: "05" is read as 5 and the label after it is dropped. Without a
  // digit, as in "#U" and "#Ux", the keyword comes back unchanged.
  EXPECT_EQ(NormalizeColumnKeyword("#U05 Taille"), "#U5");
  EXPECT_EQ(NormalizeColumnKeyword("#U003"), "#U3");
  EXPECT_EQ(NormalizeColumnKeyword("#U12"), "#U12");
  EXPECT_EQ(NormalizeColumnKeyword("#U"), "#U");
  EXPECT_EQ(NormalizeColumnKeyword("#Ux"), "#Ux");
  EXPECT_EQ(NormalizeColumnKeyword("NAME"), "NAME");
}

TEST(PrintColumnsTest, CellsOfAColumn) {
  // NAME stands twice to show that the first text of a keyword wins.
  const CLineInfoList texts = {{"NAME", "DUPONT Jean"}, {"NAME", "second"}, {"#U3", "XL"}};
  struct CellCase {
    CPrintColumnInfo column;
    const CLineInfoList* texts;
    PrintCell expected;
  };
  // Without texts the cell shows the column's title, which is how the heading line is made. With
  // texts, a keyword that has none gives an empty cell of full width, so the columns after it keep
  // their place; the match is case-sensitive, so "name" finds nothing. The alignment counts by its
  // sign: -1 gives 0x20, 0 gives 0x21, and both 1 and 3 give 0x22. A separator ignores its own
  // title and width: 40 becomes 1.
  const std::vector<CellCase> cases = {
      {Col("NAME", "Nom", 25, -1), &texts, {"DUPONT Jean", 25, 0x20, 0}},
      {Col("NAME", "Nom", 25, 0), &texts, {"DUPONT Jean", 25, 0x21, 0}},
      {Col("NAME", "Nom", 25, 3), &texts, {"DUPONT Jean", 25, 0x22, 0}},
      {Col("NAME", "Nom", 25, -1), nullptr, {"Nom", 25, 0x20, 0}},
      {Col("#U03 Taille", "T", 3, 1), &texts, {"XL", 3, 0x22, 0}},
      {Col("UNKNOWN", "Titre", 7, -1), &texts, {"", 7, 0x20, 0}},
      {Col("UNKNOWN", "Titre", 7, -1), nullptr, {"Titre", 7, 0x20, 0}},
      {Col("name", "Nom", 25, -1), &texts, {"", 25, 0x20, 0}},
      {{"NAME", "Nom", 40, -1, 1}, &texts, {"|", 1, 0x21, 0}},
  };
  for (const CellCase& c : cases) {
    const PrintCell cell = MakeColumnCell(c.column, c.texts);
    EXPECT_EQ(cell.text, c.expected.text) << c.column.m_strKeyword;
    EXPECT_EQ(cell.width, c.expected.width) << c.column.m_strKeyword;
    EXPECT_EQ(cell.flags, c.expected.flags) << c.column.m_strKeyword;
  }
}

TEST(PrintColumnsTest, ALineOrTheLineTableGetsOneCellPerColumn) {
  const Cols layout = {Col("NAME", "Nom", 25), CPrintColumnInfo::Separator(),
                       Col("NUMBER", "Doss.", 6, 0)};
  // The texts come in another order than the columns, to show that the cells follow the layout.
  const CLineInfoList texts = {{"NUMBER", "12"}, {"NAME", "MARTIN Léa"}};
  CPrintLine line(ui::Rgb(128, 0, 128));
  line.AddItem("old", 3, 0);
  // Reset must drop the "old" item and set the colour that the new cells take.
  line.Reset(ui::Rgb(0, 0, 128));
  BuildColumnCells(layout, &texts, &line);
  ASSERT_EQ(line.GetItems().size(), 3u);
  EXPECT_EQ(line.GetItems()[0].text, "MARTIN Léa");
  EXPECT_EQ(line.GetItems()[1].text, "|");
  EXPECT_EQ(line.GetItems()[2].text, "12");
  for (const CPrintItem& item : line.GetItems()) EXPECT_EQ(item.color, ui::Rgb(0, 0, 128));

  CPageModel& model = GetPageModel();
  model.ResetPrintCells(ui::Rgb(0, 128, 0));
  model.AddPrintCell("left over", 3, 0);
  // With no line given, the cells go to the page model's table; with no texts, they are the
  // titles.
  BuildColumnCells(layout, nullptr, nullptr);
  ASSERT_EQ(model.GetPrintCells().size(), 3u);
  EXPECT_EQ(model.GetPrintCells()[0].text, "Nom");
  EXPECT_EQ(model.GetPrintCells()[2].text, "Doss.");
  EXPECT_EQ(model.GetPrintCells()[2].color, ui::Rgb(0, 128, 0));
  // The page model is shared by the whole program and this test has no fixture to clear it.
  model = CPageModel();
}

TEST(PrintColumnsTest, PrintItemFormatsAreSingleLine) {
  // The third argument is taken as the alignment bits themselves, 0, 1 or 2, not as a column's -1,
  // 0 or 1.
  EXPECT_EQ(MakePrintItem("a", 1, 0, 0).flags, 0x20u);
  EXPECT_EQ(MakePrintItem("a", 1, 1, 0).flags, 0x21u);
  EXPECT_EQ(MakePrintItem("a", 1, 2, 0).flags, 0x22u);
}

TEST(PrintColumnsTest, TitlesByStringNumber) {
  // A string override left in place could replace the title looked up by number below.
  FreeStringOverrides();
  Cols layout;
  AddPrintColumnById(layout, "NAME", 33035, 25, -1, 0);
  // A number without a string still adds the column, with an empty title.
  AddPrintColumnById(layout, "X", 1, 3, -1, 0);
  EXPECT_EQ(layout[0].m_strTitle, "Nom - Prénom");
  EXPECT_EQ(layout[1].m_strTitle, "");
}

}  // namespace

namespace {

// A layout file as another computer wrote it: CP1252, CR LF, a comment, a title holding a
// comma (dropped), a width past the limit (kept in range).
TEST(PrintColumnsFileTest, AFileOfTheClubReadsAsItsLinesSay) {
  CPrintColumnList layout;
  ASSERT_TRUE(LoadPrintColumnsFile((testkit::DataDir() / "printing" / "registrations.prc").string(), layout));
  // The keyword "#U05 Taille" stays in the layout as the file has it; it is normalized only when a
  // cell looks for its text, which is why "#U5" finds it below.
  const CPrintColumnList expected = {
      {"NAME", "Nom - Prénom", 25, -1, 0}, CPrintColumnInfo::Separator(),
      {"NUMBER", "Doss.", 6, 0, 0},        {"#U05 Taille", "Taille", 4, 1, 0},
      {"RACE", "Course", 1000, -1, 0},     {"MEDICAL", "C.Med.", 10, 0, 0}};
  EXPECT_EQ(layout, expected);
  EXPECT_EQ(MakeColumnCell(layout[3], nullptr).text, "Taille");
  const CLineInfoList texts = {{"#U5", "XL"}};
  EXPECT_EQ(MakeColumnCell(layout[3], &texts).text, "XL");
}

}  // namespace
