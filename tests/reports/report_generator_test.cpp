/*
 * Drives CReportGenerator from template to drawn page and checks what comes out at each stage.
 * Templates are loaded from fixture files, lines or strings. Texts and grid rows are then filled
 * in, and the result goes either to a single PrintPage call or through a whole print job. Most
 * checks draw on a recording surface, so they compare texts and rectangles instead of pixels. The
 * last test writes a real PDF and reads it back with pdftotext, pdftoppm and zbarimg, which must
 * be installed for it to pass. The printer factory is state shared by the whole process, so the
 * test that sets it also clears it.
 */
#include "reports/report_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/process.h"
#include "printing/report_printer.h"
#include "services/png_loader.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"
#include "ui/recording_surface.h"

namespace {

// Resolves a fixture name to a full path. Tests compare GetTemplateFolder and GetImagePath with
// paths built from the same data folder, so both sides must start from testkit::DataDir().
std::string ReportGeneratorFixture(const std::string& name) {
  return (testkit::DataDir() / "reports" / name).string();
}

// A printer that keeps what each page drew.
class RecordingPrinter : public CReportPrinter {
 public:
  // The generator draws through this context, which writes to the surface below. That is how
  // EndPage can read back what a page drew.
  CReportDC& GetDC() override { return m_dc; }
  platform::Size GetPageSize() override { return surface.GetSize(); }
  bool StartDoc(const std::string& name) override {
    calls.push_back("doc " + name);
    return true;
  }
  bool StartPage() override {
    // EndPage adds nothing to the call list, so a printed page shows up there as a single "page"
    // entry.
    calls.push_back("page");
    // Without this clearing, each page's texts would also hold those of the pages before it, and
    // the per-page counts would be wrong.
    surface.Clear();
    return true;
  }
  bool EndPage() override {
    // Takes a copy of the texts now, because the next StartPage wipes the surface.
    pages.push_back(surface.Texts());
    return true;
  }
  bool EndDoc() override {
    calls.push_back("end");
    return true;
  }
  void AbortDoc() override { calls.push_back("abort"); }

  // 4961 x 7016 pixels is an A4 page at the 600 dots an inch given to the context. It is declared
  // before m_dc because members are built in declaration order and m_dc is built from it.
  ui::RecordingSurface surface{{4961, 7016}};
  std::vector<std::string> calls;
  std::vector<std::vector<std::string>> pages;

 private:
  CReportDC m_dc{surface, {0, 0}, 600};
};

// Makes rows of two cells parted by a bar, numbered from 1: Rows(2) gives "1|Runner 1" and
// "2|Runner 2". The number in the first cell lets a test tell which row opens a page.
std::vector<std::string> Rows(int count) {
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) rows.push_back(std::to_string(i + 1) + "|Runner " + std::to_string(i + 1));
  return rows;
}

// A false result from Load does not mean that nothing was loaded. Here the section and its two
// objects are usable and the error text is empty, so a caller must look at GetErrorText to tell
// this case from a file that could not be read.
TEST(CReportGenerator, WithoutPaperLineObjectsLoadButLoadIsFalse) {
  CReportGenerator generator;
  EXPECT_FALSE(generator.Load(ReportGeneratorFixture("no-paper.tarn")));
  EXPECT_EQ(generator.GetErrorText(), "");
  ASSERT_EQ(generator.GetSectionCount(), 1);
  EXPECT_EQ(generator.GetObjectCount(0), 2);
  EXPECT_EQ(generator.GetObjectTitle(0, 0), "hello");
  // A section of -1 names no particular section, so the object is looked up by its title alone.
  EXPECT_EQ(generator.GetObjectKind("box", -1), REPORT_KIND_BOX);
  EXPECT_FALSE(generator.IsPortrait()) << "no size: not upright";
  EXPECT_EQ(generator.GetTemplateFolder(), (testkit::DataDir() / "reports").string());
}

// The counterpart of the template without paper: the result is false again, but an error text is
// set and no section is added. LoadSection reports a missing file the same way.
TEST(CReportGenerator, MissingFileLoadsNothingAndSaysWhy) {
  CReportGenerator generator;
  EXPECT_FALSE(generator.Load(ReportGeneratorFixture("missing.tarn")));
  EXPECT_NE(generator.GetErrorText(), "");
  EXPECT_EQ(generator.GetSectionCount(), 0);
  EXPECT_FALSE(generator.LoadSection(ReportGeneratorFixture("missing.tarn"), SECTION_BODY));
  EXPECT_NE(generator.GetErrorText(), "");
}

TEST(CReportGenerator, PaperOrientationAndObjectsOfTheTemplate) {
  CReportGenerator portrait;
  ASSERT_TRUE(portrait.Load(ReportGeneratorFixture("every-kind.tarn")));
  EXPECT_TRUE(portrait.IsPortrait());
  EXPECT_EQ(portrait.GetPaperWidth(), 85000);
  EXPECT_EQ(portrait.GetObjectCount(0), 11) << "junk lines give no object";
  EXPECT_EQ(portrait.GetGridColumnCount("results", -1), 2);
  // An object that exists but is not a grid answers -1, so it cannot be mistaken for a grid with
  // no columns.
  EXPECT_EQ(portrait.GetGridColumnCount("box", -1), -1);
  // A title that no object has gives kind 0, the value for which TemplateKeyword returns an empty
  // keyword.
  EXPECT_EQ(portrait.GetObjectKind("nothing", -1), 0);
  auto* logo = dynamic_cast<CDrawPicture*>(portrait.FindObject("logo", 0));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->GetImagePath(), ReportGeneratorFixture("logo.jpg"))
      << "\"C:\\x\\logo.jpg\" is missing: the logo beside the template";
  // An index past the end gives null in either argument, so callers can probe without checking the
  // counts first.
  EXPECT_EQ(portrait.GetObject(99, 0), nullptr);
  EXPECT_EQ(portrait.GetObject(0, 3), nullptr);

  CReportGenerator landscape;
  ASSERT_TRUE(landscape.Load(ReportGeneratorFixture("shared-title.tarn")));
  EXPECT_FALSE(landscape.IsPortrait());
}

// The title lookup stops at its first match even when that object cannot take a field text. In the
// shared-title template a label comes first, so SetFieldText returns false and the label keeps
// "Name"; the search does not go on to a later field. In the certificate the first match is a
// field and takes the text, until ClearData empties it.
TEST(CReportGenerator, FieldTextGoesToTheFirstObjectOfTheTitle) {
  CReportGenerator generator;
  ASSERT_TRUE(generator.Load(ReportGeneratorFixture("shared-title.tarn")));
  EXPECT_FALSE(generator.SetFieldText("[Name]", "Anna")) << "a label comes first";
  EXPECT_EQ(generator.GetObjectKind("[Name]", -1), REPORT_KIND_LABEL);
  EXPECT_EQ(generator.GetObject(1, 0)->GetText(), "Name");

  CReportGenerator certificate;
  ASSERT_TRUE(certificate.Load(ReportGeneratorFixture("certificate.tarn")));
  EXPECT_TRUE(certificate.SetFieldText("[Name]", "Anna"));
  EXPECT_EQ(certificate.FindObject("[Name]", -1)->GetText(), "Anna");
  certificate.ClearData();
  EXPECT_EQ(certificate.FindObject("[Name]", -1)->GetText(), "");
}

// Sections are loaded footer, header, body on purpose: their final order comes from their kind,
// not from the order of loading. A second header or footer is refused and leaves the three
// existing sections as they were.
TEST(CReportGenerator, SectionsTakeTheirPlaceAndOnlyOneHeaderAndFooter) {
  CReportGenerator generator;
  ASSERT_TRUE(generator.LoadSection(ReportGeneratorFixture("footer.tarn"), SECTION_FOOTER));
  ASSERT_TRUE(generator.LoadSection(ReportGeneratorFixture("header.tarn"), SECTION_HEADER));
  ASSERT_TRUE(generator.LoadSection(ReportGeneratorFixture("body.tarn"), SECTION_BODY));
  ASSERT_EQ(generator.GetSectionCount(), 3);
  EXPECT_EQ(generator.GetSections()[0]->GetKind(), SECTION_HEADER);
  EXPECT_EQ(generator.GetSections()[1]->GetKind(), SECTION_BODY);
  EXPECT_EQ(generator.GetSections()[2]->GetKind(), SECTION_FOOTER);
  EXPECT_FALSE(generator.LoadSection(ReportGeneratorFixture("header.tarn"), SECTION_HEADER));
  EXPECT_FALSE(generator.LoadFromLines({"report_box:1,1,2,2,b,b,0;"}, SECTION_FOOTER));
  EXPECT_FALSE(generator.LoadFromResource(1, SECTION_BODY)) << "no built-in templates";
  EXPECT_EQ(generator.GetSectionCount(), 3);
}

// One list of 30 rows is dealt out over three grids of the same title: 5 to the header, 24 to the
// body, 1 to the footer. The body holds 12 rows a page and so fills two pages, which with one page
// each for header and footer makes 4.
TEST(CReportGenerator, HeaderBodyAndFooterShareTheRows) {
  CReportGenerator generator;
  ASSERT_TRUE(generator.LoadSection(ReportGeneratorFixture("header.tarn"), SECTION_HEADER));
  ASSERT_TRUE(generator.LoadSection(ReportGeneratorFixture("body.tarn"), SECTION_BODY));
  ASSERT_TRUE(generator.LoadSection(ReportGeneratorFixture("footer.tarn"), SECTION_FOOTER));
  ASSERT_TRUE(generator.DistributeGridRows("results", Rows(30)));
  // The cast is unchecked, so it relies on "results" being a grid in each of the three sections.
  const auto grid = [&](int32_t section) {
    return static_cast<CDrawGrid*>(generator.FindObject("results", section));
  };
  EXPECT_EQ(grid(0)->GetRowCount(), 5);
  EXPECT_EQ(grid(1)->GetRowCount(), 24);
  EXPECT_EQ(grid(2)->GetRowCount(), 1);
  EXPECT_EQ(generator.GetPageCount(), 4);

  RecordingPrinter printer;
  generator.SetFileName("Results");
  ASSERT_TRUE(generator.Print(printer));
  ASSERT_EQ(printer.pages.size(), 4u);
  const auto countRunners = [](const std::vector<std::string>& texts) {
    return std::count_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.starts_with("Runner "); });
  };
  EXPECT_EQ(countRunners(printer.pages[0]), 5);
  EXPECT_EQ(countRunners(printer.pages[1]), 12);
  EXPECT_EQ(countRunners(printer.pages[2]), 12);
  EXPECT_EQ(countRunners(printer.pages[3]), 1);
  // The pages hold rows 1-5, 6-17, 18-29 and 30. The first text drawn on a page is the number cell
  // of its first row.
  EXPECT_EQ(printer.pages[1].front(), "6") << "the body starts after the header's rows";
  EXPECT_EQ(printer.pages[3].front(), "30");
  // The third page holds rows 18 to 29, and whole texts are compared, so a "3" found there cannot
  // be a row number.
  EXPECT_NE(std::find(printer.pages[2].begin(), printer.pages[2].end(), "3"),
            printer.pages[2].end())
      << "the page field";
  EXPECT_EQ(printer.calls.front(), "doc Results");
}

// A body repeats its grid until the rows run out: 30 rows on 3 pages mean between 10 and 14 rows a
// page. The blank line and the CR LF line ends in the string add no object.
TEST(CReportGenerator, BodyGridPagination) {
  const std::string grid =
      "report_grid:1,1,7,3,G,results,0,0,0,0,0,0,0,0,0,0,0,0,0,6,1#Arial#100#0#0#0#0#0#0#A#0|"
      "0#Arial#100#0#0#0#0#0#0#B#0;";
  CReportGenerator generator;
  ASSERT_TRUE(generator.LoadFromString("paper:85000,110000;\r\n\r\n" + grid + "\r\n", SECTION_BODY));
  EXPECT_EQ(generator.GetObjectCount(0), 1);
  ASSERT_TRUE(generator.DistributeGridRows("results", Rows(30)));
  EXPECT_EQ(generator.GetPageCount(), 3);
  EXPECT_FALSE(generator.DistributeGridRows("nothing", Rows(1))) << "no grid of that title";

  CReportGenerator empty;
  // Unlike Load on a file, LoadFromLines succeeds here without a paper line.
  ASSERT_TRUE(empty.LoadFromLines({grid}, SECTION_BODY));
  EXPECT_EQ(empty.GetPageCount(), 0) << "a body whose grid has no rows takes no page";
  RecordingPrinter printer;
  EXPECT_TRUE(empty.Print(printer));
  // Printing nothing still succeeds: the document is opened and ended with no page between. The
  // name after "doc " is empty because no file name was set.
  EXPECT_EQ(printer.calls, (std::vector<std::string>{"doc ", "end"}));
}

// The last argument of PrintPage is the page, counted from 0. Without DistributeGridRows no pages
// have been worked out, so page 1 draws nothing, while page 0 still draws the template as it
// stands.
TEST(CReportGenerator, PageZeroPrintsATemplateNeverPaginated) {
  CReportGenerator generator;
  ASSERT_TRUE(generator.Load(ReportGeneratorFixture("certificate.tarn")));
  ui::RecordingSurface surface{{4961, 7016}};
  CReportDC dc{surface, {0, 0}, 600};
  generator.PrintPage(dc, {0, 0, 4961, 7016}, 0, 1);
  EXPECT_TRUE(surface.Ops().empty()) << "page 1 exists only after pagination";
  generator.PrintPage(dc, {0, 0, 4961, 7016}, 0, 0);
  const std::vector<std::string> texts = surface.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Certificate of finish");
  EXPECT_EQ(texts[1], "[Name]") << "a field shows its name until given a text";
}

// Giving a first name after loading keeps the template, as the printing tests rely on. Replacing a
// name already set by another drops the sections, so a new name has to be set before the next
// template is loaded.
TEST(CReportGenerator, SecondFileNameClearsTheTemplate) {
  CReportGenerator generator;
  generator.SetFileName("First");
  ASSERT_TRUE(generator.Load(ReportGeneratorFixture("certificate.tarn")));
  generator.SetFileName("Second");
  EXPECT_EQ(generator.GetSectionCount(), 0);
  EXPECT_EQ(generator.GetFileName(), "Second");
}

// The stored path, C:\Templates\back.jpg once its escapes are read, does not exist here, so the
// file name alone is looked up in the template's folder. The second background line names a file
// that is not there either and must not wipe out the first.
TEST(CReportGenerator, BackgroundFoundBesideTheTemplateAndStretchedOverThePage) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "back.jpg", testkit::ReadFile(ReportGeneratorFixture("logo.jpg")));
  testkit::WriteFile(dir / "cert.tarn",
                     "paper:85000,110000;\r\n"
                     "background:C\\colon\\Templates\\back.jpg\r\n"
                     "background:C\\colon\\Templates\\nowhere.jpg;\r\n"
                     "report_label:1,1,3,2,Hi,hi,0,Arial,100,0,0,0,0,0,0,0;\r\n");
  CReportGenerator generator;
  ASSERT_TRUE(generator.Load((dir / "cert.tarn").string()));
  ASSERT_EQ(generator.GetSectionCount(), 1);
  EXPECT_EQ(generator.GetSections()[0]->GetBackground(), (dir / "back.jpg").string())
      << "a background found nowhere leaves the one before";
  EXPECT_EQ(generator.GetObjectCount(0), 1) << "background lines make no object";

  ui::RecordingSurface surface{{4961, 7016}};
  CReportDC dc{surface, {0, 0}, 600};
  generator.PrintPage(dc, {0, 0, 4961, 7016}, 0, 0);
  const std::vector<ui::DrawOp> pictures = surface.OpsOf("picture");
  ASSERT_EQ(pictures.size(), 1u);
  // The picture takes the rectangle passed to PrintPage, edge to edge.
  EXPECT_EQ(pictures[0].rect, (platform::Rect{0, 0, 4961, 7016}));
  EXPECT_EQ(pictures[0].points, (std::vector<platform::Point>{{16, 16}}));
}

// Printing with no printer factory set must do nothing and not fail. With a factory, the generator
// asks it for a printer, passing whether the paper is landscape, and runs the job on what it
// returns.
TEST(CReportGenerator, DefaultPrinterIsTheOneInstalled) {
  CReportGenerator generator;
  ASSERT_TRUE(generator.Load(ReportGeneratorFixture("shared-title.tarn")));
  generator.SetFileName("Job");
  generator.PrintToDefaultPrinter();  // none installed: nothing happens

  // The job's calls outlive the printer, which the generator drops after the job.
  struct KeptPrinter : RecordingPrinter {
    explicit KeptPrinter(std::vector<std::string>& out) : kept(out) {}
    // The destructor body runs before the base class's members are destroyed, so the list can
    // still be read here.
    ~KeptPrinter() override { kept = calls; }
    std::vector<std::string>& kept;
  };
  std::vector<std::string> calls;
  std::vector<bool> orientations;
  SetReportPrinterFactory([&](bool landscape) -> std::unique_ptr<CReportPrinter> {
    orientations.push_back(landscape);
    return std::make_unique<KeptPrinter>(calls);
  });
  generator.PrintToDefaultPrinter();
  // The factory captures local variables by reference, so it must be removed before they go out of
  // scope and before another test prints.
  SetReportPrinterFactory(nullptr);
  EXPECT_EQ(orientations, std::vector<bool>{true}) << "the paper lies";
  EXPECT_EQ(calls, (std::vector<std::string>{"doc Job", "page", "end"}));
}

// Lists the names in a folder, sorted because directory iteration has no fixed order and the lists
// are compared whole. With the error code, a folder that cannot be opened gives an empty list
// instead of an exception.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the tool's exit code, or -1 when it could not be started, so comparing with 0 covers
// both kinds of failure.
int ReportGeneratorRunTool(const std::vector<std::string>& argv) {
  int exitCode = -1;
  if (platform::SpawnProcess(argv, true, &exitCode) != 0) return -1;
  return exitCode;
}

// Prints one certificate with a name and a bib, then checks the PDF three ways: its text, the
// colours at chosen points, and the QR code read back from a rendered page.
TEST(CReportGenerator, PrintsACertificateToAPdf) {
  testkit::DataRoot root;
  testkit::TempDir work;
  testkit::TempDir temp;
  // Set before the temporary folder is asked for and listed, so that files other programs put in
  // the usual one cannot upset the comparison after printing.
  testkit::ScopedEnv tmpdir("TMPDIR", temp.Path().string());
  const std::string tempFolder = GetTempBaseFolder();
  const std::vector<std::string> tempBefore = FolderEntries(tempFolder);

  CReportGenerator generator;
  ASSERT_TRUE(generator.Load(ReportGeneratorFixture("certificate.tarn")));
  generator.SetFileName("Certificate");
  ASSERT_TRUE(generator.SetFieldText("[Name]", "Anna Zéphyr"));
  // The bib is set on the object itself. It is drawn as a QR code, so it is checked by decoding
  // and not in the extracted text.
  generator.FindObject("[Bib]", -1)->SetText("BIB-1234");
  std::unique_ptr<CReportPrintJob> job = OpenReportPrintJob(!generator.IsPortrait());
  ASSERT_TRUE(job);
  ASSERT_TRUE(generator.Print(*job));
  const std::string pdf = job->GetPrinterDC().GetOutputFile();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(testkit::ReadFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(FolderEntries(tempFolder), tempBefore) << "nothing left in the temporary folder";

  const std::string text = (work / "page.txt").string();
  ASSERT_EQ(ReportGeneratorRunTool({"pdftotext", pdf, text}), 0);
  const std::string words = testkit::ReadFile(text);
  EXPECT_NE(words.find("Certificate of finish"), std::string::npos) << words;
  EXPECT_NE(words.find("Anna Z\xC3\xA9phyr"), std::string::npos) << words;

  // 50 pixels an inch: the box spans 1 to 3 inches across, 1 to 2 down; the picture over its
  // right half (2 to 3 inches) is transparent on its left half and red on its right.
  const std::string png = (work / "page").string();
  // With -singlefile, pdftoppm adds just ".png" to the name given, without a page number, which is
  // why the file is opened as png + ".png".
  ASSERT_EQ(ReportGeneratorRunTool({"pdftoppm", "-r", "50", "-png", "-singlefile", pdf, png}), 0);
  std::optional<ui::Picture> page = LoadPngFile(png + ".png");
  ASSERT_TRUE(page);
  // The mask keeps the low 24 bits, so the top byte of the pixel plays no part in the comparison.
  const auto rgb = [&](int x, int y) { return page->At(x, y) & 0xFFFFFF; };
  // At 50 pixels an inch, (75, 75) is 1.5 inches across and down, in the box's left half. The next
  // two points lie at 2.2 and 2.8 inches across, on either side of the picture's middle at 2.5.
  EXPECT_EQ(rgb(75, 75), 0x0000FFu) << "the box's fill (blue)";
  EXPECT_EQ(rgb(110, 75), 0xFFFFFFu) << "white (the paper) under the transparent part";
  EXPECT_EQ(rgb(140, 75), 0xFF0000u) << "the picture's red part";

  // Renders again at three times the resolution, to give the QR reader more pixels for each
  // module. This overwrites the first PNG, which is already loaded in page.
  ASSERT_EQ(ReportGeneratorRunTool({"pdftoppm", "-r", "150", "-png", "-singlefile", pdf, png}), 0);
  const std::string decoded = (work / "qr.txt").string();
  // The shell is there for the redirection; the two paths after the script arrive as $0 and $1, so
  // they need no quoting of their own.
  ASSERT_EQ(ReportGeneratorRunTool(
                {"sh", "-c", "zbarimg -q --raw \"$0\" > \"$1\"", png + ".png", decoded}),
            0);
  EXPECT_EQ(testkit::ReadFile(decoded), "BIB-1234\n");
}

}  // namespace
