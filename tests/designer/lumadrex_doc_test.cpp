/*
 * Checks that a template read into CLumadrexDoc and written again keeps its objects, page size,
 * background and the lines the designer cannot read. Text comes in by OnOpenDocument or
 * ReadTemplateText, fills the container and the list of kept lines, and leaves by
 * WriteTemplateText. Several tests give the same lines to the main program's readers
 * (CReportGenerator, ReadTemplateObject, ReadBackgroundLine) and compare the results, since the
 * designer has to show what will print. Messages are answered by the backend, so an answer has to
 * be queued before the call that brings the message up.
 */
#include "designer/lumadrex_doc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "designer/draw_entity_container.h"
#include "designer_fixture.h"
#include "platform/encoding.h"
#include "platform/system_text.h"
#include "services/paths.h"
#include "reports/draw_objects.h"
#include "reports/report_generator.h"
#include "reports/template_format.h"
#include "reports/text_file.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

namespace fs = std::filesystem;
using designer_test::DesignerData;
using designer_test::DesignerTest;

std::string ReadFixture(const std::string& path) { return testkit::ReadFile(path); }

// gtest builds a new object of this class for each test, so each starts with its own document and
// temporary folder.
class LumadrexDocTest : public DesignerTest {
 protected:
  CLumadrexDoc doc;
  testkit::TempDir dir;
};

TEST_F(LumadrexDocTest, NewObjectsAreWrittenAsTheGoldenLines) {
  doc.GetContainer().SetPageSize(85000, 110000);
  doc.GetContainer().AddObject(New(REPORT_KIND_BOX, 0, 0, 100, 50));
  doc.GetContainer().AddObject(New(REPORT_KIND_LINE, 100, 50, 10, 20));
  doc.GetContainer().AddObject(New(REPORT_KIND_BOX, 10.7, 0, 100, 50));
  EXPECT_EQ(doc.WriteTemplateText(), ReadFixture(DesignerData("new-objects.tarn")));
  // Checked after writing: any rounding done for the template line must not reach the object, or a
  // save would shift it.
  EXPECT_DOUBLE_EQ(doc.GetContainer().GetObjectAt(2)->GetLeft(), 10.7)
      << "writing leaves the object's own pixels alone";
}

TEST_F(LumadrexDocTest, EveryKindRoundTripsByteForByte) {
  const std::string original = ReadFixture(DesignerData("every-kind.tarn"));
  ASSERT_TRUE(doc.OnOpenDocument(DesignerData("every-kind.tarn")));
  ASSERT_EQ(doc.GetContainer().GetObjectCount(), 10);
  // These three lines count in the comparison at the end too: the written text equals the file
  // only if they come out unchanged and in their places.
  EXPECT_EQ(doc.GetKeptLines().size(), 3u);
  EXPECT_FALSE(doc.IsModified());
  // The bounds of a line are not sorted: left 384 is greater than right 96 and top 288 greater
  // than bottom 240, because the order of the corners holds the direction it was drawn in.
  const CDrawEntity& line = *doc.GetContainer().GetObjectAt(2);
  EXPECT_EQ(line.GetPixelBounds(), (platform::Rect{384, 288, 96, 240})) << "drawn right to left";
  const CDrawEntity& zeroGrid = *doc.GetContainer().GetObjectAt(7);
  EXPECT_EQ(static_cast<const CDrawGrid&>(zeroGrid.Object()).GetLinesPerInch(), 0)
      << "the designer keeps a grid of 0 lines per inch, so that it can be mended";
  EXPECT_EQ(doc.WriteTemplateText(), original);
}

TEST_F(LumadrexDocTest, OlderEveryKindFileKeepsItsObjectsAndItsJunk) {
  ASSERT_TRUE(doc.OnOpenDocument((testkit::DataDir() / "reports" / "every-kind.tarn").string()));
  // Ten objects, the box read up to its exponent, and the grid of 0 lines per inch.
  EXPECT_EQ(doc.GetContainer().GetObjectCount(), 12);
  // Lines that make no object are kept as they were read. The keyword is matched with its case, so
  // Report_Box is not a box; a bare colon inside a name spoils the label; report_table is not a
  // known kind.
  const std::vector<std::string> kept = {
      "this line is junk", "report_box", "Report_Box:1.000000,1.000000,2.000000,2.000000,Upper,upper,0;",
      "report_label:1.000000,1.000000,2.000000,2.000000,a:b,colon,0,Arial,100,0,0,0,0,0,0,0;",
      "report_table:1.000000,1.000000,2.000000,2.000000,Unknown,unknown,0;"};
  EXPECT_EQ(doc.GetKeptLines(), kept);
  // The first save may differ from the older file, so the second save is compared with the first
  // and not with the file.
  const std::string written = doc.WriteTemplateText();
  CLumadrexDoc again;
  again.ReadTemplateText(written, "");
  EXPECT_EQ(again.GetContainer().GetObjectCount(), 12);
  EXPECT_EQ(again.GetKeptLines(), kept);
  EXPECT_EQ(again.WriteTemplateText(), written) << "a second save changes nothing";
}

// Lines short of values, or written with blanks round the keyword, are printed by rimbo32's
// certificates: the designer shows the same objects, so that the user sees, edits and deletes
// what will print. Values missing at the end read as 0 or empty in both programs.
TEST_F(LumadrexDocTest, WhatTheCertificatesPrintTheDesignerShows) {
  const std::vector<std::string> lines = {
      "paper:85000,110000;",
      "report_label:0.5,0.5,2,1,Bonjour;",      // the name alone: no group, no font
      "report_box:1,1,2,2;",                    // the rectangle alone
      "report_qrcode:1,1,2,2,,[NUMBER];",       // no group; the line's ";" is no part of the title
      " report_field : 1,1,3,2,,[FNAME],0 ;",   // blanks round the keyword and the values
      "report_line:1,1,2,2,,,0;",               // no pen
      "report_picture:1,1,2,2,,,0,1,0.01,0,0,0,logo.jpg;;",  // an older writer's ";;"
  };
  // The main program's reader sets the standard here; the designer's objects are compared with its
  // objects one by one.
  CReportGenerator printed;
  ASSERT_TRUE(printed.LoadFromLines(lines, 0));
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  doc.ReadTemplateText(text, dir.Path().string());
  // front() is evaluated only when the check fails, and then the list is not empty: gtest skips
  // the streamed part of a check that passes.
  EXPECT_TRUE(doc.GetKeptLines().empty()) << doc.GetKeptLines().front();
  // The paper line makes no object, so seven lines give six objects, and object i comes from
  // lines[i + 1].
  ASSERT_EQ(printed.GetObjectCount(0), static_cast<int32_t>(lines.size()) - 1);
  ASSERT_EQ(doc.GetContainer().GetObjectCount(), printed.GetObjectCount(0));
  for (int32_t i = 0; i < printed.GetObjectCount(0); ++i) {
    SCOPED_TRACE(lines[static_cast<size_t>(i) + 1]);
    const CDrawObject& shown = doc.GetContainer().GetObjectAt(i)->Object();
    const CDrawObject& print = *printed.GetObject(i, 0);
    EXPECT_EQ(shown.GetKind(), print.GetKind());
    EXPECT_EQ(shown.Fields().name, print.Fields().name);
    EXPECT_EQ(shown.Fields().title, print.Fields().title);
    EXPECT_EQ(shown.Fields().size, print.Fields().size);
  }
  EXPECT_EQ(printed.GetObject(0, 0)->Fields().name, "Bonjour");
  EXPECT_EQ(printed.GetObject(2, 0)->Fields().title, "[NUMBER]");

  // Deleted in the designer, the label is gone from the print too.
  doc.GetContainer().RemoveObjectAt(0);
  CReportGenerator again;
  ASSERT_TRUE(again.LoadFromString(doc.WriteTemplateText(), 0));
  // Seven lines less the paper and the deleted label leave five objects, with the box now first.
  EXPECT_EQ(again.GetObjectCount(0), static_cast<int32_t>(lines.size()) - 2);
  EXPECT_EQ(again.GetObject(0, 0)->GetKind(), REPORT_KIND_BOX);
}

// A name outside Windows-1252, as the file system gives it ("Łódź.tarn"), opens and saves the
// same file; the window shows the name as it is.
TEST_F(LumadrexDocTest, AnyNameTheFileSystemGivesOpensAndSaves) {
  // The literal is split before the d because a hexadecimal escape takes in the hexadecimal digits
  // that follow it: \xB3 and d written together would be read as one number.
  const std::string name = "\xC5\x81\xC3\xB3" "d\xC5\xBA.tarn";  // Łódź.tarn in UTF-8
  const fs::path real = dir.Path() / name;
  fs::copy_file(DesignerData("new-objects.tarn"), real);
  // The document holds paths in Windows-1252, which has neither Ł nor ź. The conversion has to
  // carry them in a form that can be turned back, both for finding the file and for showing its
  // name.
  const std::string held = platform::SystemTextToCp1252(real.string());
  ASSERT_TRUE(doc.OnOpenDocument(held));
  ASSERT_EQ(doc.GetContainer().GetObjectCount(), 3);
  EXPECT_EQ(platform::Cp1252ToUtf8(GetFileNamePart(doc.GetPathName())), name);
  doc.GetContainer().RemoveObjectAt(0);
  ASSERT_TRUE(doc.OnSaveDocument(doc.GetPathName()));
  EXPECT_EQ(testkit::ReadFile(real), doc.WriteTemplateText());
  // Saving under a changed name would leave a second file in the folder, so the count has to stay
  // at one.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    static_cast<void>(entry);
    ++files;
  }
  EXPECT_EQ(files, 1) << "no file of another name beside it";
}

// A template that does not open is told with its cause: missing, no template, unreadable.
TEST_F(LumadrexDocTest, TheMessageNamesWhyATemplateDidNotOpen) {
  const fs::path folder = dir.Path() / "folder.tarn";
  fs::create_directories(folder);
  const fs::path binary = dir.Path() / "picture.tarn";
  // The length of 16 is given because the bytes include zeros; without it the string would end
  // after the first 8.
  testkit::WriteFile(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const fs::path locked = dir.Path() / "locked.tarn";
  testkit::WriteFile(locked, "paper:85000,110000;\r\n");
  ::chmod(locked.c_str(), 0);
  struct Case {
    fs::path path;
    std::string told;
  };
  std::vector<Case> cases = {
      {dir.Path() / "absent.tarn", "The file does not exist:\n\t"},
      {folder, "The file is not a template:\n\t"},
      {binary, "The file is not a template:\n\t"},
  };
  // Whoever may read every file reads it all the same.
  if (::geteuid() != 0) cases.push_back({locked, "The file could not be read:\n\t"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Only the locked file is expected to show the system's reason below its path.
    const std::string expected = c.told + c.path.string() +
                                 (c.path == locked ? std::string("\nPermission denied") : "");
    backend.QueueAnswer(ui::IDOK, expected);
    CLumadrexDoc failed;
    EXPECT_FALSE(failed.OnOpenDocument(c.path.string()));
    // An answer left in the queue would mean that the message never came up, which the false from
    // OnOpenDocument alone would not tell.
    EXPECT_EQ(backend.UnusedAnswers(), "");
  }
}

// A program asked to end leaves a template it is reading: the window thread is free at once to
// close the windows and keep the templates already changed.
TEST_F(LumadrexDocTest, ReadingStopsWhenTheProgramIsAskedToEnd) {
  std::string text = "paper:85000,110000;\r\n";
  for (int i = 0; i < 300000; ++i) text += "report_box:1,1,2,2,,,0,1,0.01,0,0,0,0;\r\n";
  // The flag is not part of the document and would stay set for later reads, so it is cleared
  // right after this one, before the first check. The read has to notice it on the way through
  // 300000 lines, return false and leave no objects behind.
  ui::SetClosingForQuestions(true);
  const bool read = doc.ReadTemplateText(text, "");
  ui::SetClosingForQuestions(false);
  EXPECT_FALSE(read);
  EXPECT_EQ(doc.GetContainer().GetObjectCount(), 0);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(doc.ReadTemplateText(text.substr(0, 2000), ""));
}

// One text field of each kind, with the escaped text in its line as written by hand. New
// objects carry their kind's starting values: a label named "Label", a grid titled "Grid", a
// picture keeping its image's proportions.
struct FieldCase {
  const char* name;
  const char* golden;  // %s: the escaped text
  int kind;            // 0 text words, 1 picture-path words, 2 background words
};

// The bounds of 96 pixels set by ObjectWith are 1.000000 inch at 96 pixels per inch, and a pen of
// one pixel is 0.010417. Font faces and column titles use the picture-path words, which cover #,
// the sign between a column's values in a grid's line.
const FieldCase kFields[] = {
    {"name", "report_label:0.000000,0.000000,1.000000,1.000000,a%sb,,0,Times New Roman,120,0,0,0,0,0,0,0;", 0},
    {"title", "report_field:0.000000,0.000000,1.000000,1.000000,,a%sb,0,Times New Roman,120,0,0,0,0,0,0,0;", 0},
    {"face", "report_label:0.000000,0.000000,1.000000,1.000000,Label,,0,a%sb,120,0,0,0,0,0,0,0;", 1},
    {"column title", "report_grid:0.000000,0.000000,1.000000,1.000000,,Grid,0,1,0.010417,0,0,0,0.000000,0,0,0,0.000000,0,0,6,0.000000#Times New Roman#120#0#0#0#0#0#0#a%sb#0;", 1},
    {"picture path", "report_picture:0.000000,0.000000,1.000000,1.000000,,,0,1,0.010417,0,0,1,a%sb;", 1},
    {"background", "background:a%sb", 2},
};

struct CharCase {
  const char* text;
  const char* written[3];  // as text, picture-path and background words write it
  const char* back;        // what both programs read back
};

// A text that already spells a word, such as \comma, gets its backslash written as \backslash
// where that word is in use; otherwise it would come back as a comma. A lone backslash stays as it
// is. Both line breaks are written as \newline and read back as \r\n, so a single \n comes back as
// two characters.
const CharCase kChars[] = {
    {":", {"\\colon", "\\colon", "\\colon"}, ":"},
    {";", {"\\semicolon", "\\semicolon", ";"}, ";"},
    {",", {"\\comma", "\\comma", ","}, ","},
    {"|", {"|", "\\bar", "|"}, "|"},
    {"#", {"#", "\\hash", "#"}, "#"},
    {"\\", {"\\", "\\", "\\"}, "\\"},
    {"\\comma", {"\\backslashcomma", "\\backslashcomma", "\\comma"}, "\\comma"},
    {"\r\n", {"\\newline", "\\newline", nullptr}, "\r\n"},
    {"\n", {"\\newline", "\\newline", nullptr}, "\r\n"},
};

// The %s is replaced as plain text and not by printf, so backslashes and other signs in the word
// go in unchanged.
std::string Golden(const char* format, const char* word) {
  std::string text = format;
  return ReplaceAllText(text, "%s", word);
}

// Sets the text of the field on a new object made for it.
std::unique_ptr<CDrawEntity> ObjectWith(const std::string& field, const std::string& text) {
  // Stays empty unless the field is one of the five names below, and the calls after them need an
  // object. The background is not among them: it belongs to the container, and the test sets it
  // there.
  std::unique_ptr<CDrawEntity> e;
  if (field == "name" || field == "face") e = CDrawEntity::CreateNew(REPORT_KIND_LABEL);
  if (field == "title") e = CDrawEntity::CreateNew(REPORT_KIND_FIELD);
  if (field == "column title") e = CDrawEntity::CreateNew(REPORT_KIND_GRID);
  if (field == "picture path") e = CDrawEntity::CreateNew(REPORT_KIND_PICTURE);
  e->SetBounds(0, 0, 96, 96);
  CDrawObjectFields& f = e->Object().Fields();
  if (field == "name") e->SetNameText(text);
  if (field == "title") e->SetTitleText(text);
  if (field == "face") f.face = text;
  if (field == "column title") {
    // The golden line has 6 lines per inch and one column in Times New Roman at 120 tenths of a
    // point. ApplyColumnDefaults supplies the font, so only the title is set by hand.
    auto& grid = static_cast<CDrawGrid&>(e->Object());
    grid.SetLinesPerInch(6);
    CColumn column;
    GetObjectDefaults().ApplyColumnDefaults(column);
    column.title = text;
    grid.Columns().push_back(column);
  }
  if (field == "picture path") static_cast<CDrawPicture&>(e->Object()).SetImagePath(text);
  return e;
}

// Reads back what ObjectWith sets. The object must be of the kind that goes with the field, as the
// casts do not check it, and a name that matches no test is taken for the picture path. A lost
// column gives "<no column>", so the comparison fails instead of reading past the end.
std::string TextOf(const std::string& field, const CDrawObject& o) {
  if (field == "name") return o.Fields().name;
  if (field == "title") return o.Fields().title;
  if (field == "face") return o.Fields().face;
  if (field == "column title") {
    const auto& grid = static_cast<const CDrawGrid&>(o);
    return grid.GetColumns().empty() ? "<no column>" : grid.GetColumns()[0].title;
  }
  return static_cast<const CDrawPicture&>(o).GetLinePath();
}

// Six fields by nine texts, less the two line breaks the background cannot hold, make 52 pairs.
// For a name with a comma, a,b has to be written as a\commab, and both readers have to turn that
// into a,b again.
TEST_F(LumadrexDocTest, EachFieldEscapesItsOwnWordsAndBothProgramsReadThemBack) {
  for (const FieldCase& field : kFields) {
    for (const CharCase& c : kChars) {
      const char* word = c.written[field.kind];
      if (word == nullptr) continue;  // the background line has no word for a line break
      SCOPED_TRACE(std::string(field.name) + " holding \"" + c.text + "\"");
      const std::string text = std::string("a") + c.text + "b";
      const std::string back = std::string("a") + c.back + "b";
      const std::string golden = Golden(field.golden, word);
      if (field.kind == 2) {
        doc.GetContainer().SetBackground(text);
        const std::string written = doc.WriteTemplateText();
        // The background is written on the line after the paper, so the first line is cut off
        // before comparing.
        EXPECT_EQ(written.substr(written.find("\r\n") + 2), golden + "\r\n");
        EXPECT_EQ(ReadBackgroundLine(golden), back) << "the main program";
        // The path names no file, so reading the line brings up this message; the container has to
        // keep the path all the same.
        backend.QueueAnswer(ui::IDOK, "Background image file not found:\n\t" + back);
        CDrawEntityContainer container;
        EXPECT_TRUE(container.ReadPageLine(dir.Path().string(), golden));
        EXPECT_EQ(container.GetBackgroundPath(), back) << "the designer";
        continue;
      }
      const std::string line = ObjectWith(field.name, text)->WriteLine();
      EXPECT_EQ(line, golden);
      std::unique_ptr<CDrawEntity> designer = CDrawEntity::ReadLine(dir.Path().string(), line);
      ASSERT_TRUE(designer);
      EXPECT_EQ(TextOf(field.name, designer->Object()), back) << "the designer";
      std::unique_ptr<CDrawObject> main = ReadTemplateObject(dir.Path().string(), line);
      ASSERT_TRUE(main);
      EXPECT_EQ(TextOf(field.name, *main), back) << "the main program";
    }
  }
}

TEST_F(LumadrexDocTest, PicturePathWithADriveLetter) {
  // Only the colon changes: \Images and \logo.jpg do not begin with an escape word, so their
  // backslashes are written as they are.
  EXPECT_EQ(ObjectWith("picture path", "C:\\Images\\logo.jpg")->WriteLine(),
            "report_picture:0.000000,0.000000,1.000000,1.000000,,,0,1,0.010417,0,0,1,"
            "C\\colon\\Images\\logo.jpg;");
}

TEST_F(LumadrexDocTest, OlderWordsReadAsBeforeInBothPrograms) {
  const std::string path = DesignerData("old-escapes.tarn");
  backend.QueueAnswer(ui::IDOK, "Background image file not found:\n\tC:\\commandes\\fond.jpg");
  ASSERT_TRUE(doc.OnOpenDocument(path));
  const CDrawEntityContainer& c = doc.GetContainer();
  // \commandes begins like \comma, and \barre in the title below begins like \bar. The background
  // has no word for a comma and a title none for a bar, so both texts must keep their backslash
  // and letters.
  EXPECT_EQ(c.GetBackgroundPath(), "C:\\commandes\\fond.jpg");
  EXPECT_EQ(c.GetPageSize(), (platform::Size{85000, 110000})) << "whole pixels of old files";
  ASSERT_EQ(c.GetObjectCount(), 3);
  EXPECT_EQ(c.GetObjectAt(0)->GetTitleText(), "x\\barre");
  EXPECT_EQ(TextOf("column title", c.GetObjectAt(1)->Object()), "Temps\\x");
  EXPECT_EQ(TextOf("picture path", c.GetObjectAt(2)->Object()), "C:\\Images#tags\\x.jpg");

  // The main program reads the same lines to the same texts.
  CTextFile file;
  std::vector<std::string> lines;
  ASSERT_TRUE(file.ReadTextFile(path, lines));
  // lines[0] is the paper and lines[1] the background; the three objects follow in the order the
  // designer holds them.
  EXPECT_EQ(ReadBackgroundLine(lines[1]), "C:\\commandes\\fond.jpg");
  EXPECT_EQ(ReadTemplateObject("", lines[2])->GetTitle(), "x\\barre");
  EXPECT_EQ(TextOf("column title", *ReadTemplateObject("", lines[3])), "Temps\\x");
  EXPECT_EQ(TextOf("picture path", *ReadTemplateObject("", lines[4])), "C:\\Images#tags\\x.jpg");

  // Saved again, every line is as it was but the paper, now in hundredths of a pixel.
  std::string expected = ReadFixture(path);
  expected.replace(0, expected.find("\r\n"), "paper:85000,110000;");
  EXPECT_EQ(doc.WriteTemplateText(), expected);
}

TEST_F(LumadrexDocTest, PaperLines) {
  struct Case {
    const char* text;
    platform::Size size;
    const char* why;
  };
  // A value below 1000 marks a paper given in whole pixels, and both values are then multiplied by
  // 100: 85000 and 999 become 8500000 and 99900.
  const Case kCases[] = {
      {"paper:850,1100;\r\n", {85000, 110000}, "whole pixels of older files"},
      {"paper:85000,999;\r\n", {8500000, 99900}, "one value below 1000 multiplies both"},
      {"paper:85000,110000\r\n", {85000, 110000}, "no final \";\" keeps the height whole"},
      {" paper : 85000,110000;\r\n", {85000, 110000}, "keyword and values are trimmed"},
      {"report_qrcode:1,1,2,2,Q,q,0;\r\n", {1234, 5678}, "no paper line keeps the page size"},
      {"paper:85000;\r\n", {1234, 5678}, "one value is no paper line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Set again for each case, so that finding 1234 by 5678 afterwards shows that the text did not
    // touch the page size.
    doc.GetContainer().SetPageSize(1234, 5678);
    doc.ReadTemplateText(c.text, "");
    EXPECT_EQ(doc.GetContainer().GetPageSize(), c.size);
  }
  EXPECT_EQ(doc.GetKeptLines(), std::vector<std::string>{"paper:85000;"})
      << "a paper line the designer cannot read is kept";
}

TEST_F(LumadrexDocTest, BackgroundPicturesByTheirContent) {
  const std::filesystem::path png = dir / "fond.png";
  std::filesystem::copy_file(testkit::DataDir() / "reports" / "transparent.png", png);
  const std::filesystem::path jpegAsBmp = dir / "fond.bmp";
  // A JPEG's bytes under a .bmp name: the picture loads only if its format is told from the
  // content.
  std::filesystem::copy_file(testkit::DataDir() / "reports" / "logo.jpg", jpegAsBmp);

  doc.ReadTemplateText("background:" + png.string() + "\r\n", "");
  ASSERT_TRUE(doc.GetContainer().GetBackgroundPicture()) << "a PNG background shows";
  EXPECT_EQ(doc.GetContainer().GetBackgroundPicture()->width, 16);

  doc.ReadTemplateText("background:" + jpegAsBmp.string() + "\r\n", "");
  ASSERT_TRUE(doc.GetContainer().GetBackgroundPicture()) << "a JPEG named .bmp";
  EXPECT_EQ(doc.GetContainer().GetBackgroundPicture()->height, 16);

  doc.ReadTemplateText("background:D\\colon\\Modeles\\fond.png\r\n", dir.Path().string());
  EXPECT_EQ(doc.GetContainer().GetBackgroundPath(), (dir / "fond.png").string())
      << "found by its name in the template's folder: the full path is kept";
  EXPECT_TRUE(doc.GetContainer().GetBackgroundPicture());

  backend.QueueAnswer(ui::IDOK, "Background image file not found:\n\tX:\\none.jpg");
  doc.ReadTemplateText("background:X\\colon\\none.jpg;\r\n", dir.Path().string());
  // The three reads above asked nothing, so this is the only question so far. The mask 0xF0 takes
  // the icon bits out of the message box style.
  ASSERT_EQ(backend.Questions().size(), 1u);
  EXPECT_EQ(backend.Questions()[0].style & 0xF0, ui::MB_ICONWARNING);
  EXPECT_EQ(doc.GetContainer().GetBackgroundPath(), "X:\\none.jpg") << "kept as read";
  EXPECT_FALSE(doc.GetContainer().GetBackgroundPicture());
  // The ";" that ended the line read is no part of the path and does not come back in the written
  // line.
  EXPECT_NE(doc.WriteTemplateText().find("background:X\\colon\\none.jpg\r\n"), std::string::npos);
}

TEST_F(LumadrexDocTest, SavingIntoAFolderThatRefusesItKeepsTheOldFile) {
  const std::filesystem::path path = dir / "modele.tarn";
  testkit::WriteFile(path, "paper:85000,110000;\r\n");
  ASSERT_TRUE(doc.OnOpenDocument(path.string()));
  doc.GetContainer().AddObject(New(REPORT_KIND_BOX, 0, 0, 100, 50));
  {
    // The folder refuses writing only until this block ends, so that the same save can succeed
    // afterwards.
    testkit::ReadOnlyFolder readOnly(dir.Path());
    backend.QueueAnswer(ui::IDOK, "The template could not be saved");
    EXPECT_FALSE(doc.OnSaveDocument(path.string()));
  }
  EXPECT_EQ(testkit::ReadFile(path), "paper:85000,110000;\r\n");
  EXPECT_TRUE(doc.IsModified()) << "the change is still to be saved";

  ASSERT_TRUE(doc.OnSaveDocument(path.string()));
  EXPECT_FALSE(doc.IsModified());
  // The box of 100 by 50 pixels is written in inches: 100 / 96 = 1.041667 and 50 / 96 = 0.520833.
  EXPECT_EQ(testkit::ReadFile(path),
            "paper:85000,110000;\r\n"
            "report_box:0.000000,0.000000,1.041667,0.520833,,,0,1,0.010417,0,0,0,16777215;\r\n");
}

TEST_F(LumadrexDocTest, ASavedTemplateSavedAgainIsTheSame) {
  struct Case {
    const char* text;
    const char* why;
  };
  // The inputs may change at the first save but not after it. A paper of 5 reads as 500; written
  // as a plain 500 it would read as 50000 the next time, so the writer needs a form that reads
  // back the same. The group number -2147483649 is one below the smallest int32_t.
  const Case kCases[] = {
      {"report_box:-0.7,-0.0104,-2,-3,,,0;", "left of and above the page"},
      {"paper:5,5;\r\npaper:0,1100;", "sizes that the rule of 100 would grow at every save"},
      {"report_label:0,0,1,1,a\rb\\,c\\\\colon,0,F\\bar,10;", "a lone CR, backslashes"},
      {"report_picture:0,0,1,1,n,t,0,1,2,3,4,5,6,7;", "a picture of 14 values"},
      {"report_grid:0,0,1,1,,,0,5,-0.3,0,0,0,0,0,0,0,0,0,0,0,;", "a grid without columns"},
      {"background:a;b;;\r\nbackground: x\rz ", "background paths, the last one stays"},
      {"report_field:0,0,1,1,,,0,,,,,,,,-7;\r\nreport_qrcode:0,0,1,1,,,-2147483649;", "edges"},
  };
  // The answers are used in this order: one for each of the two background lines as given, then
  // one for the saved text, which has only the last path, by then without its lone CR.
  backend.QueueAnswer(ui::IDOK, "a;b");
  backend.QueueAnswer(ui::IDOK, "x\rz");
  backend.QueueAnswer(ui::IDOK, "xz");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    doc.ReadTemplateText(c.text, "");
    const std::string saved = doc.WriteTemplateText();
    CLumadrexDoc again;
    again.ReadTemplateText(saved, "");
    EXPECT_EQ(again.WriteTemplateText(), saved);
  }
}

TEST_F(LumadrexDocTest, AGroupLoadedRaisesTheNextGroupNumber) {
  // This takes a number from a counter that earlier calls may have raised, so the expected value
  // is worked out from it: after 3 the next number is 8, because group 7 was loaded, but after 12
  // it is 13.
  const int32_t before = NewGroupNumber();
  doc.ReadTemplateText("report_box:0,0,1,1,,,7;\r\n", "");
  EXPECT_EQ(NewGroupNumber(), std::max(before, 7) + 1);
}

}  // namespace
