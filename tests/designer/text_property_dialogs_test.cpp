/*
 * Drives the property dialogs of labels, fields and QR codes as a user would, and checks what
 * reaches the object, the undo history and the defaults of later objects. A test adds an object to
 * the container, opens its dialog, types or clicks, then confirms or cancels. Colour, font, menu
 * and message answers come from a recording backend and must be queued before the click that asks
 * for them. The variables offered by the menu are read from files copied into a temporary data
 * folder, and their parser is also tested alone.
 */
#include "designer/text_property_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "designer/designer_fixture.h"
#include "designer/draw_entity.h"
#include "designer/draw_entity_container.h"
#include "designer/lumadrex_frame.h"
#include "designer/report_entities.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"
#include "ui/menu.h"

namespace designer_test {
namespace {

namespace fs = std::filesystem;

using Text = CReportTextProperties;
using QR = CReportQRCodeProperties;

/// The window system of the tests, also keeping the font each chooser opened with and the
/// point each menu was asked for.
class RecordingBackend : public ui::headless::HeadlessBackend {
 public:
  bool ChooseFont(ui::Window* owner, ui::FontDesc& font) override {
    // Copied before the base call, which takes the font by reference and can overwrite it with the
    // queued choice.
    opened.push_back(font);
    return HeadlessBackend::ChooseFont(owner, font);
  }
  int TrackPopupMenu(ui::Window* owner, const ui::Menu& menu, platform::Point at) override {
    menuPoints.emplace_back(at, menu.IsCentredOnPoint());
    return HeadlessBackend::TrackPopupMenu(owner, menu, at);
  }
  std::vector<ui::FontDesc> opened;
  std::vector<std::pair<platform::Point, bool>> menuPoints;
};

/// A container holding the object whose dialog a test opens, in a data folder of its own.
class TextDialogTest : public DesignerTest {
 protected:
  TextDialogTest() : m_recording(recording) {}
  // An answer that was queued but never asked for fails the test, so a chooser, menu or message
  // that did not open cannot go unnoticed.
  ~TextDialogTest() override { EXPECT_EQ(recording.UnusedAnswers(), ""); }

  CDrawEntity& Add(int32_t kind) { return AddSelected(container, kind, 0.5, 0.5, 200.5, 60.5); }
  static ui::Dialog& Open(CDrawEntity& e) { return OpenPropertyDialog(e); }
  // The variable-fields file of the data folder, copied from a fixture.
  static void UseFieldsFile(const char* fixture) {
    // copy_file does not create folders, so the parent must exist first; create_directories
    // accepts one that is already there.
    fs::create_directories(fs::path(GetFieldsFilePath()).parent_path());
    fs::copy_file(DesignerData(fixture), GetFieldsFilePath(), fs::copy_options::overwrite_existing);
  }

  testkit::TempDir data;
  // The initialiser reads the path of data, so data must stay declared above this member.
  // Destruction runs in reverse, so the variable is restored before the folder goes.
  testkit::ScopedEnv dataRoot{"RIMBO_DATA_ROOT", data.Path().string()};
  RecordingBackend recording;
  CDrawEntityContainer container;

 private:
  // Declared last so that it is built after recording, which it is given, and is destroyed before
  // it.
  ui::ScopedBackend m_recording;
};

TEST_F(TextDialogTest, EachKindOpensItsTemplateFilledFromTheObject) {
  const struct {
    int32_t kind;
    int32_t templateId;
    const char* caption;
    const char* text;
    bool variables;
  } cases[] = {
      {REPORT_KIND_LABEL, CReportLabelProperties::IDD, "Text properties", "Label", false},
      {REPORT_KIND_FIELD, CReportFieldProperties::IDD, "Text properties", "Label", true},
      {REPORT_KIND_QRCODE, QR::IDD, "QR Code properties", "QRCode string to encode", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateId);
    CDrawEntity& e = Add(c.kind);
    ui::Dialog& d = Open(e);
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_EQ(d.GetTemplate().id, c.templateId);
    EXPECT_EQ(d.GetWindowText(), c.caption);
    // The identifiers of Text are used on the QR code dialog as well: these checks depend on both
    // templates numbering the text and variable controls alike.
    EXPECT_EQ(d.GetItemText(Text::IDC_TEXT), c.text);
    EXPECT_EQ(d.HasControl(Text::IDC_VARIABLE), c.variables);
    if (c.variables) {
      EXPECT_EQ(d.GetItemText(Text::IDC_VARIABLE), "Insert variable   v");
    }
    if (c.kind != REPORT_KIND_QRCODE) {
      EXPECT_EQ(d.GetCheckedRadioButton(Text::IDC_LEFT, Text::IDC_RIGHT), Text::IDC_LEFT);
      EXPECT_EQ(d.GetCheckedRadioButton(Text::IDC_TURN_LEFT, Text::IDC_TURN_NONE),
                Text::IDC_TURN_NONE);
    }
    // Closes the dialog without writing, so the next kind starts with no dialog left open by this
    // one.
    d.UserClick(ui::IDCANCEL);
  }
}

TEST_F(TextDialogTest, FieldOkWritesTextAlignmentTurnAndColourInOneUndoStep) {
  CDrawEntity& field = Add(REPORT_KIND_FIELD);
  // The object's whole line as it would be saved; comparing it after the undo covers every saved
  // field, not just the four edited here.
  const std::string before = field.WriteLine();
  ui::Dialog& d = Open(field);
  d.UserType(Text::IDC_TEXT, "Bravo [FNAME]");
  d.UserClick(Text::IDC_RIGHT);
  d.UserClick(Text::IDC_TURN_LEFT);
  recording.QueueColor(0x0000FF);
  ASSERT_TRUE(d.UserClick(Text::IDC_COLOUR));
  d.UserClick(ui::IDOK);
  EXPECT_FALSE(d.IsWindowVisible());
  const CDrawObjectFields& f = field.Object().Fields();
  EXPECT_EQ(f.title, "Bravo [FNAME]");
  // Justification is stored as a number, 0 for left and 2 for right. The turn is in tenths of a
  // degree, so a left turn of 90 degrees is 900.
  EXPECT_EQ(f.justification, 2);
  EXPECT_EQ(f.escapement, 900);
  EXPECT_EQ(f.colour, 0x0000FF);
  EXPECT_TRUE(container.IsModified());
  ASSERT_EQ(container.GetUndoCount(), 1);
  container.UndoLastChange();
  // The object is fetched from the container again, so the check does not depend on the reference
  // field still being current after the undo.
  EXPECT_EQ(container.GetObjectAt(0)->WriteLine(), before);

  // The next text starts with the colour chosen, left-aligned all the same.
  const std::unique_ptr<CDrawEntity> next = CDrawEntity::CreateNew(REPORT_KIND_LABEL);
  EXPECT_EQ(next->Object().Fields().colour, 0x0000FF);
  EXPECT_EQ(next->Object().Fields().justification, 0);
}

TEST_F(TextDialogTest, LabelKeepsItsTitleAndCancelForgetsWhatWasTyped) {
  CDrawEntity& label = Add(REPORT_KIND_LABEL);
  // The title is set apart from the name to show which one the dialog edits: a label shows and
  // writes its name, while fields and QR codes use the title.
  label.SetTitleText("kept");
  ui::Dialog& d = Open(label);
  d.UserType(Text::IDC_TEXT, "typed then cancelled");
  d.UserClick(Text::IDC_CENTRED);
  d.UserClick(ui::IDCANCEL);
  EXPECT_EQ(label.GetNameText(), "Label");
  // Opening again refills the dialog that d already refers to, from the object, so neither the
  // typed text nor the centred option survives the cancel.
  Open(label);
  EXPECT_EQ(d.GetItemText(Text::IDC_TEXT), "Label");
  EXPECT_EQ(d.GetCheckedRadioButton(Text::IDC_LEFT, Text::IDC_RIGHT), Text::IDC_LEFT);
  d.UserType(Text::IDC_TEXT, "Résultats");
  d.UserClick(ui::IDOK);
  EXPECT_EQ(label.GetNameText(), "Résultats");
  EXPECT_EQ(label.Object().GetText(), "Résultats");
  EXPECT_EQ(label.GetTitleText(), "kept");
}

TEST_F(TextDialogTest, TurnsTheDialogDoesNotOfferLeaveTheOptionAndOkWritesNone) {
  // Read from a file: 450 = left-aligned, turned 45 degrees.
  std::unique_ptr<CDrawEntity> read = CDrawEntity::ReadLine(
      "", "report_label:0.1,0.1,1.0,0.5,Tilted,x,0,Arial,120,0,0,0,0,0,450,0;");
  ASSERT_NE(read, nullptr);
  // Makes sure the reader kept the unusual angle; if it had dropped it, the checks below would
  // pass without proving anything.
  ASSERT_EQ(read->Object().Fields().escapement, 450);
  // Ownership moves to the container; the pointer returned is only for access.
  CDrawEntity* label = container.AddObject(std::move(read));
  ui::Dialog& d = Open(*label);
  EXPECT_EQ(d.GetCheckedRadioButton(Text::IDC_TURN_LEFT, Text::IDC_TURN_NONE),
            Text::IDC_TURN_NONE);
  d.UserClick(ui::IDOK);
  // OK writes the option shown, not the angle read, so confirming without touching anything
  // changes 45 degrees to 0.
  EXPECT_EQ(label->Object().Fields().escapement, 0);
  EXPECT_EQ(label->Object().Fields().justification, 0);
}

TEST_F(TextDialogTest, FontOpensAtWholePointsAndStoresTenths) {
  CDrawEntity& label = Add(REPORT_KIND_LABEL);
  CDrawObjectFields& f = label.Object().Fields();
  // 125 tenths are 12.5 points, which the chooser cannot show: it opens at 12. Had cancel written
  // that back, the height would be 120.
  f.size = 125;
  f.underline = 1;
  ui::Dialog& d = Open(label);
  auto& text = static_cast<Text&>(d);

  // Cancel keeps 12.5 points.
  recording.QueueFont(std::nullopt);
  ASSERT_TRUE(d.UserClick(Text::IDC_FONT));
  ASSERT_EQ(recording.opened.size(), 1u);
  EXPECT_EQ(recording.opened[0].pointSize, 12);
  EXPECT_EQ(text.GetFontDescription().height, 125);

  const struct {
    int32_t points;
    int32_t weight;
    int32_t bold;
    const char* why;
  } cases[] = {
      {14, 700, 1, "14 points bold"},
      {9, 600, 0, "semi-bold is not bold"},
      {11, 400, 0, "normal"},
  };
  // The weights bracket the rule for bold: 700 counts, 600 does not. Each pass reopens the dialog,
  // since OK closed it, and f keeps reading the same object.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Open(label);
    ui::FontDesc chosen;
    chosen.face = "DejaVu Sans";
    chosen.pointSize = c.points;
    chosen.weight = c.weight;
    chosen.italic = true;
    // The chooser of texts offers no effects: what it gives of them is not taken.
    chosen.underline = false;
    chosen.color = 0x00FF00;
    recording.QueueFont(chosen);
    ASSERT_TRUE(d.UserClick(Text::IDC_FONT));
    d.UserClick(ui::IDOK);
    EXPECT_EQ(f.size, c.points * 10);
    EXPECT_EQ(f.bold, c.bold);
    EXPECT_EQ(f.face, "DejaVu Sans");
    EXPECT_EQ(f.italic, 1);
    // The 1 set on the object before the loop remains, although the chooser returned false;
    // likewise the colour stays 0 although it returned 0x00FF00.
    EXPECT_EQ(f.underline, 1);
    EXPECT_EQ(f.colour, 0);
  }
  // The next text starts with the last font.
  const std::unique_ptr<CDrawEntity> next = CDrawEntity::CreateNew(REPORT_KIND_FIELD);
  // 110 comes from the last row of the table, 11 points times ten.
  EXPECT_EQ(next->Object().Fields().size, 110);
  EXPECT_EQ(next->Object().Fields().face, "DejaVu Sans");
}

TEST_F(TextDialogTest, QRCodeOkTakesTheTextAndEncodesItAgain) {
  CDrawEntity& e = Add(REPORT_KIND_QRCODE);
  auto& code = static_cast<CReportEntityQRCode&>(e);
  const ui::Picture* first = code.GetCodeImage();
  ASSERT_NE(first, nullptr);
  // The width is copied now because encoding again may replace the picture; first is not used
  // after the dialog closes.
  const int32_t firstWidth = first->width;
  ui::Dialog& d = Open(e);
  d.UserType(QR::IDC_TEXT, std::string(200, 'x'));
  d.UserClick(ui::IDOK);
  EXPECT_EQ(e.GetTitleText(), std::string(200, 'x'));
  const ui::Picture* second = code.GetCodeImage();
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->width, firstWidth) << "a longer text makes a larger code";
  EXPECT_EQ(container.GetUndoCount(), 1);
  EXPECT_TRUE(container.IsModified());
}

// The variables ---------------------------------------------------------------------------------

TEST(ParseVariableFieldsTest, CommentsTabsBlanksAndLongLines) {
  // 522 characters in all. The first piece of 509 is the bracket and 508 letters; without a tab it
  // gives no variable. The other 12 letters and the closing bracket then start a new line, which
  // has the tab.
  const std::string longVariable = "[" + std::string(520, 'A') + "]";
  const struct {
    std::string text;
    std::vector<std::pair<std::string, std::string>> expected;
    const char* why;
  } cases[] = {
      {"[A]\tone\n[B]\ttwo", {{"[A]", "one"}, {"[B]", "two"}}, "in file order, last line open"},
      {" [A] \t one \r\n", {{"[A]", "one"}}, "blanks and the CR of CR LF go"},
      {"#[A]\tx\n;[B]\ty\n", {}, "comments"},
      {" #[A]\tx\n", {{"#[A]", "x"}}, "a comment starts the line"},
      {"[A] no tab\n\n", {}, "no tab, no variable"},
      {"[A]\t\n", {{"[A]", ""}}, "no description"},
      {"[A]\tone\ttwo\n", {{"[A]", "one\ttwo"}}, "split at the first tab"},
      // 509 characters without a tab, then the rest of the line as a line of its own.
      {longVariable + "\tlong\n[B]\ttwo\n",
       {{std::string(12, 'A') + "]", "long"}, {"[B]", "two"}},
       "the rest of a long line is a line of its own"},
      {std::string(500, 'v') + "\t" + std::string(20, 'd') + "\n",
       {{std::string(500, 'v'), std::string(8, 'd')}},
       "the piece ends at 509"},
  };
  // In the last row, 500 letters, the tab and 8 letters of the description fill the 509. The 12
  // letters left over form a line without a tab and yield nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::pair<std::string, std::string>> got;
    for (const CReplacementField& f : ParseVariableFields(c.text))
      got.emplace_back(f.variable, f.description);
    // Whole lists are compared, so order, duplicates and extra entries count as well as the texts.
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(TextDialogTest, FourLineFileGivesOneItemInsertedAtTheCaretAndLeftOnTheClipboard) {
  UseFieldsFile("TarnFields-four-lines.txt");
  CDrawEntity& field = Add(REPORT_KIND_FIELD);
  field.SetTitleText("Bravo !");
  ui::Dialog& d = Open(field);
  // Position 6 is just after the blank of "Bravo ", before the exclamation mark.
  d.SetEditSel(Text::IDC_TEXT, 6, 6);
  recording.SetMessagePoint({300, 200});
  recording.QueueMenuChoice(1325);
  ASSERT_TRUE(d.UserClick(Text::IDC_VARIABLE));
  ASSERT_EQ(recording.MenusShown().size(), 1u);
  EXPECT_EQ(recording.MenusShown()[0], "1325 [FNAME]\tFirst name");
  ASSERT_EQ(recording.menuPoints.size(), 1u);
  // The menu opens 6 below the message point: 200 + 6 = 206, with the same horizontal position.
  EXPECT_EQ(recording.menuPoints[0].first, (platform::Point{300, 206}));
  EXPECT_TRUE(recording.menuPoints[0].second) << "centred on the point";
  EXPECT_EQ(d.GetItemText(Text::IDC_TEXT), "Bravo [FNAME]!");
  // The caret ends behind the insertion: 6 plus the 7 characters of [FNAME] is 13, with nothing
  // selected.
  EXPECT_EQ(d.GetEditSel(Text::IDC_TEXT), (platform::Point{13, 13}));
  EXPECT_EQ(d.GetFocusItem(), Text::IDC_TEXT);
  EXPECT_EQ(ui::GetClipboardText(), std::optional<std::string>("[FNAME]"));

  // A selection is replaced; a dismissed menu changes nothing.
  d.SetEditSel(Text::IDC_TEXT, 0, 5);
  // Positions 0 to 5 cover "Bravo", so the variable takes its place and the blank after it stays.
  recording.QueueMenuChoice(1325);
  d.UserClick(Text::IDC_VARIABLE);
  EXPECT_EQ(d.GetItemText(Text::IDC_TEXT), "[FNAME] [FNAME]!");
  // Zero stands for a menu closed without a choice.
  recording.QueueMenuChoice(0);
  d.UserClick(Text::IDC_VARIABLE);
  EXPECT_EQ(d.GetItemText(Text::IDC_TEXT), "[FNAME] [FNAME]!");
  d.UserClick(ui::IDOK);
  EXPECT_EQ(field.GetTitleText(), "[FNAME] [FNAME]!");
}

TEST_F(TextDialogTest, OnlyCoverStringsBetweenAnglesFollowTheFileInTheQRCodeMenu) {
  UseFieldsFile("TarnFields-four-lines.txt");
  fs::copy_file(DesignerData("Rimbo-cover-strings.ini"), GetMainSettingsFilePath());
  CDrawEntity& e = Add(REPORT_KIND_QRCODE);
  ui::Dialog& d = Open(e);
  d.SetItemText(QR::IDC_TEXT, "");
  // Item numbers run on from the file's variables to the cover strings: the file's single variable
  // has 1325, so the first cover string gets 1326.
  recording.QueueMenuChoice(1326);
  ASSERT_TRUE(d.UserClick(QR::IDC_VARIABLE));
  ASSERT_EQ(recording.MenusShown().size(), 1u);
  // This menu joins name and description with a dash, where the field's menu uses a tab.
  EXPECT_EQ(recording.MenusShown()[0],
            "1325 [FNAME] - First name, 1326 <<EVENT>> - Name of the event");
  EXPECT_EQ(d.GetItemText(QR::IDC_TEXT), "<<EVENT>>");
  EXPECT_EQ(ui::GetClipboardText(), std::optional<std::string>("<<EVENT>>"));
}

// A text longer than a template keeps is refused with the bound named, the dialog open on the
// part beyond it; at the bound it is taken.
TEST_F(TextDialogTest, TextsLongerThanATemplateKeepsAreRefused) {
  for (const int32_t kind : {REPORT_KIND_FIELD, REPORT_KIND_QRCODE}) {
    SCOPED_TRACE(kind);
    CDrawEntity& e = Add(kind);
    e.SetTitleText("Bravo");
    ui::Dialog& d = Open(e);
    // One character over the bound: 4097 where 4096 are allowed. The refusal must leave both the
    // title and the dialog as they were.
    d.SetItemText(Text::IDC_TEXT, std::string(kMaxTemplateTextLength + 1, 'x'));
    recording.QueueAnswer(ui::IDOK, "The text is too long: 4096 characters at most.");
    d.UserClick(ui::IDOK);
    EXPECT_EQ(e.GetTitleText(), "Bravo");
    EXPECT_TRUE(d.IsWindowVisible()) << "open for a correction";
    // Exactly at the bound, so a comparison that also refused equality would fail here.
    d.SetItemText(Text::IDC_TEXT, std::string(kMaxTemplateTextLength, 'x'));
    d.UserClick(ui::IDOK);
    EXPECT_EQ(e.GetTitleText(), std::string(kMaxTemplateTextLength, 'x'));
    EXPECT_FALSE(d.IsWindowVisible());
  }
}

TEST_F(TextDialogTest, MissingFileIsToldWithItsPathAndShowsNoMenu) {
  // The cover strings are in place on purpose: with them available, an empty menu list shows that
  // the missing fields file alone stops the menu.
  fs::copy_file(DesignerData("Rimbo-cover-strings.ini"), GetMainSettingsFilePath());
  CDrawEntity& field = Add(REPORT_KIND_FIELD);
  ui::Dialog& d = Open(field);
  recording.QueueAnswer(ui::IDOK, "Variable fields file not found: " + GetFieldsFilePath());
  ASSERT_TRUE(d.UserClick(Text::IDC_VARIABLE));
  ASSERT_EQ(recording.Questions().size(), 1u);
  // The style also carries other flags, so the icon bits are masked out before comparing.
  EXPECT_EQ(recording.Questions()[0].style & ui::MB_ICONMASK, ui::MB_ICONWARNING);
  EXPECT_TRUE(recording.MenusShown().empty()) << "not even the cover strings";
  EXPECT_EQ(d.GetItemText(Text::IDC_TEXT), "Label");
}

}  // namespace
}  // namespace designer_test
