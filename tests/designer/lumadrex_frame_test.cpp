/*
 * Drives the designer's application and its main frame the way a user does, by keys, menu
 * commands, dropped files and dialogs, then checks titles, menus, tabs and the files on disk. The
 * fixture starts an application before the test body runs, and NewTemplateWith opens a tab with a
 * known number of boxes. Questions, file choosers and dialogs are answered from the backend's
 * queue, so an answer is queued before the step that raises its question. Ticks and enabled states
 * are read after UserMenuOpen. The ruler arithmetic is checked by a plain test that needs no
 * window.
 */
#include "designer/lumadrex_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "designer/report_entities.h"
#include "designer/text_property_dialogs.h"
#include "designer_fixture.h"
#include "platform/ini_file.h"
#include "reports/template_format.h"
#include "services/paths.h"
#include "ui/document_window.h"

namespace designer_test {
namespace {

// Binary mode keeps "\r\n" as stored, so the tests compare exact bytes. A file that cannot be
// opened gives an empty string, not an error, and then shows up as a failed comparison with the
// expected text.
std::string LumadrexFrameReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest builds a new fixture for each test, so no tab, clipboard or file list carries over
// through app. root is declared before app: it is constructed first and destroyed last, and the
// application never runs without it. Keep that order.
class LumadrexFrameTest : public DesignerTest {
 protected:
  // An ASSERT cannot be used in a constructor because it returns a value-less "return" from a
  // helper expression, so EXPECT records a failed start and the test body still runs.
  LumadrexFrameTest() { EXPECT_TRUE(app.InitInstance()); }

  // Each box is 30 wide and high and starts 40 further right than the one before: two objects span
  // x 10 to 40 and 50 to 80, so they never overlap. The editor belongs to the new tab's view; do
  // not use the reference after closing that tab.
  CReportEditor& NewTemplateWith(int32_t objects) {
    CChildFrame* child = app.OnFileNew();
    EXPECT_NE(child, nullptr);
    CReportEditor& editor = child->GetView().GetEditor();
    for (int32_t i = 0; i < objects; ++i) {
      editor.AddNewObject(New(REPORT_KIND_BOX, 10 + 40 * i, 10, 40 + 40 * i, 40));
    }
    return editor;
  }

  // Gives the File menu's items in order, without separators. The shortcut after the tab character
  // is cut off, then the mnemonic mark goes: "Cu&t\tCtrl+X" would read "Cut". Without a tab
  // character find gives npos and substr keeps the whole text.
  std::vector<std::string> FileMenuItems() {
    std::vector<std::string> items;
    for (const ui::MenuItem& top : app.GetMainFrame().GetMenuBar().Items()) {
      if (StripMnemonic(top.text) != "File") continue;
      for (const ui::MenuItem& item : top.subMenu) {
        if (!item.separator) items.push_back(StripMnemonic(item.text.substr(0, item.text.find('\t'))));
      }
    }
    return items;
  }

  testkit::DataRoot root;
  CLumadrexApp app;
};

// The fixture opens no template, so the first two checks see the bare frame; Ctrl+N then has to
// change both the title and the menu.
TEST_F(LumadrexFrameTest, MenusWithoutAndWithATemplate) {
  EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex");
  EXPECT_EQ(FileMenuItems(), (std::vector<std::string>{"New", "Open...", "Print Setup...", "Exit"}));
  ASSERT_TRUE(app.GetMainFrame().UserKey(ui::ACC_CTRL, 'N'));
  EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex - Untitled");
  EXPECT_EQ(FileMenuItems(),
            (std::vector<std::string>{"New", "Open...", "Close", "Save", "Save As...", "Print...",
                                      "Print Preview", "Print Setup...", "Exit"}));
  // The data folder's own folder is made at start.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(GetDataSubfolder())));
}

// The menus as the user sees them, every item with its command: menu 128 without a template,
// menu 129 with one. A submenu's items follow its title and ":".
using MenuLayout = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Flattens a menu bar to text that can be compared in one go. An ordinary item becomes "New
// 57600"; an item of a submenu gets the submenu's title in front, as in "Align: Left 32786". The
// submenu's own id is left out, and only one level of submenus is opened.
MenuLayout LayoutOf(const ui::Menu& bar) {
  const auto shown = [](const ui::MenuItem& item) {
    return StripMnemonic(item.text.substr(0, item.text.find('\t')));
  };
  MenuLayout layout;
  for (const ui::MenuItem& top : bar.Items()) {
    std::vector<std::string> items;
    for (const ui::MenuItem& item : top.subMenu) {
      if (item.IsSubMenu()) {
        for (const ui::MenuItem& inner : item.subMenu)
          items.push_back(shown(item) + ": " + shown(inner) + " " + std::to_string(inner.id));
      } else if (!item.separator) {
        items.push_back(shown(item) + " " + std::to_string(item.id));
      }
    }
    layout.emplace_back(shown(top), items);
  }
  return layout;
}

// On a fresh computer the designer writes the variables rimbo32 fills: "Insert variable" offers
// them at once. A list of the user's own is never written over, at any later start.
TEST_F(LumadrexFrameTest, FreshDataFolderOffersTheShippedVariables) {
  // The fixture's start has already run on its own data root, so the list must exist before
  // anything here asks for it.
  ASSERT_TRUE(std::filesystem::exists(GetFieldsFilePath()));
  CChildFrame* child = app.OnFileNew();
  ASSERT_NE(child, nullptr);
  CDrawEntity& field =
      AddSelected(child->GetDocument().GetContainer(), REPORT_KIND_FIELD, 10, 10, 200, 40);
  ui::Dialog& d = OpenPropertyDialog(field);
  // The field is emptied first so that the text at the end is exactly what the menu inserted.
  d.SetItemText(CReportTextProperties::IDC_TEXT, "");
  // The choice is queued before the click because the menu is answered while it is being shown.
  // 1325 is the first entry's command, as the menu text below shows.
  backend.QueueMenuChoice(1325);
  ASSERT_TRUE(d.UserClick(CReportTextProperties::IDC_VARIABLE));
  ASSERT_EQ(backend.MenusShown().size(), 1u) << "no box, a menu";
  // rfind with position 0 can match only at the very start, so this is a prefix test and later
  // variables may change freely. \xE9 is one byte, the Latin-1 "é"; the escape ends before the
  // "n", which is no hex digit.
  EXPECT_EQ(backend.MenusShown()[0].rfind("1325 [FNAME]\tPr\xE9nom / First name, 1326 [LNAME]\t", 0),
            0u)
      << backend.MenusShown()[0];
  EXPECT_EQ(d.GetItemText(CReportTextProperties::IDC_TEXT), "[FNAME]");

  // The list holds one variable that is not in the shipped text, so any rewriting at the next
  // start changes the bytes compared below.
  const std::string mine = "[<<PODIUM>>]\tmine\r\n";
  testkit::WriteFile(GetFieldsFilePath(), mine);
  // A second application object on the same data root plays the later start, while the fixture's
  // own is still there.
  CLumadrexApp again;
  ASSERT_TRUE(again.InitInstance());
  EXPECT_EQ(LumadrexFrameReadFile(GetFieldsFilePath()), mine);
}

TEST_F(LumadrexFrameTest, MenusFollowTheDesignersMenuTable) {
  ui::Frame& frame = app.GetMainFrame();
  // The command numbers are written out instead of using the ID_ constants: a constant that
  // changes its value then fails here, though the code using it would still agree with itself.
  const MenuLayout without = {
      {"File", {"New 57600", "Open... 57601", "Print Setup... 57606", "Exit 57665"}},
      {"View", {"Toolbar 59392", "Status Bar 59393"}},
      {"?", {"Help 57670", "About Lumadrex... 57664"}},
  };
  EXPECT_EQ(LayoutOf(frame.GetMenuBar()), without);
  ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'N'));
  const MenuLayout with = {
      {"File",
       {"New 57600", "Open... 57601", "Close 57602", "Save 57603", "Save As... 57604",
        "Print... 57607", "Print Preview 57609", "Print Setup... 57606", "Exit 57665"}},
      {"Edit", {"Undo 57643", "Cut 57635", "Copy 57634", "Paste 57637"}},
      {"Objects",
       {"Select Background Image... 32806", "Remove Background Image 32807", "Insert Text 32783",
        "Insert Rectangle 32781", "Insert Ellipse 32778", "Insert Line 32780",
        "Insert QRCode 32808", "Object properties... 32793"}},
      {"Layout",
       {"Align: Left 32786", "Align: Right 32787", "Align: Top 32789", "Align: Bottom 32790",
        "Snap to grid 32772", "Group 32798", "Ungroup 32799", "Settings... 32771"}},
      {"View", {"Toolbar 59392", "Status Bar 59393", "Grid 32774", "Margins 32775"}},
      {"?", {"Help 57670", "About Lumadrex... 57664"}},
  };
  EXPECT_EQ(LayoutOf(frame.GetMenuBar()), with);
  // Closing the last template brings menu 128 back.
  ASSERT_TRUE(frame.UserCommand(ID_FILE_CLOSE));
  EXPECT_EQ(LayoutOf(frame.GetMenuBar()), without);
}

// Toolbar and Status Bar hide and show the frame's bars, ticked while shown, with or without a
// template; the bar's state outlives the change of menus.
TEST_F(LumadrexFrameTest, ToolbarAndStatusBarToggleTheirBars) {
  ui::Frame& frame = app.GetMainFrame();
  // The two member pointers let one loop body test both bars: shown is the bar the command
  // toggles, other is the one that must not move.
  struct Case {
    int32_t id;
    bool (ui::Frame::*shown)() const;
    bool (ui::Frame::*other)() const;
  };
  for (const Case c :
       {Case{ID_VIEW_TOOLBAR, &ui::Frame::IsToolBarShown, &ui::Frame::IsStatusBarShown},
        Case{ID_VIEW_STATUS_BAR, &ui::Frame::IsStatusBarShown, &ui::Frame::IsToolBarShown}}) {
    SCOPED_TRACE(c.id);
    // The menu is opened again before every look at a tick, because a user sees the item's state
    // at that moment and not at the time of the command.
    frame.UserMenuOpen();
    EXPECT_TRUE((frame.*c.shown)());
    EXPECT_TRUE(frame.IsCommandEnabled(c.id));
    EXPECT_TRUE(frame.IsCommandChecked(c.id));
    ASSERT_TRUE(frame.UserCommand(c.id));
    EXPECT_FALSE((frame.*c.shown)());
    EXPECT_TRUE((frame.*c.other)()) << "the other bar stays";
    frame.UserMenuOpen();
    EXPECT_FALSE(frame.IsCommandChecked(c.id));
    // A template's menus keep the bar hidden and its item unticked.
    ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'N'));
    EXPECT_FALSE((frame.*c.shown)());
    frame.UserMenuOpen();
    EXPECT_FALSE(frame.IsCommandChecked(c.id));
    // The second toggle shows the bar again, this time with a template open. It also restores the
    // state the next round starts from, which expects both bars shown.
    ASSERT_TRUE(frame.UserCommand(c.id));
    EXPECT_TRUE((frame.*c.shown)());
    frame.UserMenuOpen();
    EXPECT_TRUE(frame.IsCommandChecked(c.id));
    // The tab is closed so that the next round again begins without a template. Nothing was
    // changed in it, so no answer is queued.
    ASSERT_TRUE(frame.UserCommand(ID_FILE_CLOSE));
  }
  // The bars' own contents stay as they were.
  EXPECT_EQ(frame.GetStatusPaneCount(), 4);
  EXPECT_FALSE(frame.GetToolBar().empty());
}

// The three rounds run in one application: tabs of earlier rounds stay open, and so does whatever
// they copied. Checks that depend on the clipboard have to allow for that.
TEST_F(LumadrexFrameTest, EnablingFollowsTheSelectionClipboardAndHistory) {
  struct Case {
    int32_t selected;
    bool cutCopy, properties, several;
  };
  for (const Case c : {Case{0, false, false, false}, Case{1, true, true, false},
                       Case{2, true, false, true}}) {
    SCOPED_TRACE(c.selected);
    CReportEditor& editor = NewTemplateWith(2);
    // Adding objects may leave some selected, so the selection is cleared first and then holds
    // exactly c.selected objects.
    editor.UnselectAll();
    CDrawEntityContainer& objects = *editor.GetContainer();
    for (int32_t i = 0; i < c.selected; ++i) editor.SelectObject(objects.GetObjectAt(i), true);
    ui::Frame& frame = app.GetMainFrame();
    frame.UserMenuOpen();
    EXPECT_EQ(frame.IsCommandEnabled(ID_EDIT_CUT), c.cutCopy);
    EXPECT_EQ(frame.IsCommandEnabled(ID_EDIT_COPY), c.cutCopy);
    EXPECT_EQ(frame.IsCommandEnabled(ID_OBJECT_PROPERTIES), c.properties);
    // Aligning, sizing and grouping need objects to relate to each other, so one selected object
    // is not enough: the round with 1 expects these disabled and the round with 2 expects them
    // enabled.
    for (int32_t id : {ID_ALIGN_LEFT, ID_ALIGN_RIGHT, ID_ALIGN_TOP, ID_ALIGN_BOTTOM, ID_SAME_SIZE,
                       ID_GROUP, ID_UNGROUP}) {
      EXPECT_EQ(frame.IsCommandEnabled(id), c.several) << id;
    }
    // The expected value comes from the clipboard itself because it differs by round: it is empty
    // in the rounds with 0 and 1 selected, and in the round with 2 it still holds the object
    // copied before.
    EXPECT_EQ(frame.IsCommandEnabled(ID_EDIT_PASTE), app.GetClipboard().GetCount() > 0);
    // No round sets a background image, so there is nothing to remove.
    EXPECT_FALSE(frame.IsCommandEnabled(ID_REMOVE_BACKGROUND));
    // Copying fills the one clipboard of every template.
    if (c.selected > 0) {
      ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'C'));
      frame.UserMenuOpen();
      EXPECT_TRUE(frame.IsCommandEnabled(ID_EDIT_PASTE));
    }
  }
  // A new template shares the clipboard: pasting into it adds the objects held.
  CReportEditor& other = NewTemplateWith(0);
  ui::Frame& frame = app.GetMainFrame();
  frame.UserMenuOpen();
  EXPECT_FALSE(frame.IsCommandEnabled(ID_EDIT_UNDO));
  ASSERT_TRUE(frame.UserKey(ui::ACC_SHIFT, ui::KEY_INSERT));
  // Two, not three: the copy of the last round replaced the single object copied in the round
  // before.
  EXPECT_EQ(other.GetObjectCount(), 2);
  frame.UserMenuOpen();
  EXPECT_TRUE(frame.IsCommandEnabled(ID_EDIT_UNDO));
  // Snap, grid and margins show their state ticked.
  other.SetSnap(true);
  // The grid is switched off on purpose, so the three ticks differ and Ctrl+G below has to turn it
  // on.
  other.SetGridShown(false);
  other.SetMarginsShown(true);
  frame.UserMenuOpen();
  EXPECT_TRUE(frame.IsCommandChecked(ID_SNAP_TO_GRID));
  EXPECT_FALSE(frame.IsCommandChecked(ID_GRID));
  EXPECT_TRUE(frame.IsCommandChecked(ID_MARGINS));
  ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'G'));
  EXPECT_TRUE(other.GetGridShown());
}

TEST_F(LumadrexFrameTest, SelectAllDeleteUndoAndRedoByKey) {
  CReportEditor& editor = NewTemplateWith(2);
  ui::Frame& frame = app.GetMainFrame();
  ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'A'));
  EXPECT_EQ(editor.CountSelected(), 2);
  // Deleting both objects is one step of the history: a single Ctrl+Z brings the count from 0 back
  // to 2, and a single Ctrl+Y takes it to 0 again.
  ASSERT_TRUE(frame.UserKey(0, ui::KEY_DELETE));
  EXPECT_EQ(editor.GetObjectCount(), 0);
  ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'Z'));
  EXPECT_EQ(editor.GetObjectCount(), 2);
  ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'Y'));
  EXPECT_EQ(editor.GetObjectCount(), 0);
  // Ctrl+R waits for the click that places a rectangle.
  ASSERT_TRUE(frame.UserKey(ui::ACC_CTRL, 'R'));
  // ASSERT stops the test on null, since the next line reads the pending object.
  ASSERT_NE(editor.GetInsertTemplate(), nullptr);
  EXPECT_EQ(editor.GetInsertTemplate()->GetKind(), REPORT_KIND_BOX);
}

TEST_F(LumadrexFrameTest, SaveCloseAndRecentFiles) {
  const std::filesystem::path file = std::filesystem::path(GetDataFolder()) / "first.tarn";
  CReportEditor& editor = NewTemplateWith(1);
  // Saving an untitled template asks for its name.
  backend.QueueFile(file.string());
  ASSERT_TRUE(app.GetMainFrame().UserKey(ui::ACC_CTRL, 'S'));
  // The file is read back as bytes: the last line must end in "\r\n" too, and the paper line must
  // stand in it just as the container formats it.
  const std::string text = LumadrexFrameReadFile(file);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find(editor.GetContainer()->FormatPaperLine() + "\r\n"), std::string::npos);
  EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex - first.tarn");
  // The saved file goes to the head of the recent list, the entry that ID_FILE_MRU_FILE1 opens
  // further down.
  EXPECT_EQ(platform::ReadIniValue(GetSettingsFilePath(), "Recent File List", "File1"),
            file.string());
  // A change, then closing: the question comes, and Cancel keeps the tab.
  editor.AddNewObject(New(REPORT_KIND_ELLIPSE, 50, 50, 90, 90));
  backend.QueueAnswer(ui::IDCANCEL, "first.tarn");
  // Either result of the command is accepted here; what fails is a command that succeeds and
  // leaves no tab. The next line then pins down that the tab is still there.
  EXPECT_FALSE(app.GetMainFrame().UserCommand(ID_FILE_CLOSE) && app.GetChildren().empty());
  EXPECT_EQ(app.GetChildren().size(), 1u);
  // No drops the ellipse, so the file keeps the single box it was saved with.
  backend.QueueAnswer(ui::IDNO, "first.tarn");
  ASSERT_TRUE(app.GetMainFrame().UserCommand(ID_FILE_CLOSE));
  EXPECT_TRUE(app.GetChildren().empty());
  EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex");
  // The recent file opens it again, as saved (one object).
  ASSERT_TRUE(app.GetMainFrame().UserCommand(ID_FILE_MRU_FILE1));
  ASSERT_NE(app.GetActiveChild(), nullptr);
  // One object, not two, proves that the template came from the file and not from the state before
  // closing.
  EXPECT_EQ(app.GetActiveChild()->GetView().GetEditor().GetObjectCount(), 1);
  EXPECT_FALSE(app.GetActiveChild()->GetDocument().IsModified());
}

// Two changed templates need two answers. No closes the first one, Cancel at the second stops the
// exit, and the tab already closed stays closed: one of two is left and the frame remains open.
TEST_F(LumadrexFrameTest, ExitAsksForEachModifiedTemplate) {
  NewTemplateWith(1);
  NewTemplateWith(1);
  backend.QueueAnswer(ui::IDNO, "Untitled");
  backend.QueueAnswer(ui::IDCANCEL, "Untitled");
  EXPECT_FALSE(app.GetMainFrame().UserClose());
  EXPECT_EQ(app.GetChildren().size(), 1u);
  EXPECT_TRUE(app.GetMainFrame().IsOpen());
  // Only the remaining template asks now, so one answer is enough for the exit to go through.
  backend.QueueAnswer(ui::IDNO, "Untitled");
  ASSERT_TRUE(app.GetMainFrame().UserCommand(ID_APP_EXIT));
  EXPECT_TRUE(app.GetChildren().empty());
  EXPECT_FALSE(app.GetMainFrame().IsOpen());
}

TEST_F(LumadrexFrameTest, EndingKeepsUnsavedTemplatesInRecoveryCopiesWithoutAsking) {
  // A saved template changed since, and an untitled one: a signal ends the program, nobody can
  // answer the save question, and a Cancel in their place must not keep it running.
  const std::filesystem::path folder = std::filesystem::path(GetDataFolder()) / "templates";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "diploma.tarn";
  CReportEditor& saved = NewTemplateWith(1);
  backend.QueueFile(file.string());
  ASSERT_TRUE(app.OnFileSave());
  // Read right after saving, as the reference for the check that ending leaves this file alone.
  const std::string onDisk = LumadrexFrameReadFile(file);
  saved.AddNewObject(New(REPORT_KIND_ELLIPSE, 50, 50, 90, 90));
  // The text is taken now because the document is gone once the frame has closed. It includes the
  // ellipse that the file on disk lacks.
  const std::string changed = app.GetActiveChild()->GetDocument().WriteTemplateText();
  // A copy of an earlier end not looked at yet stays.
  std::ofstream(folder / "diploma.recovered.tarn") << "older";
  CReportEditor& untitled = NewTemplateWith(2);
  const std::string untitledText = app.GetActiveChild()->GetDocument().WriteTemplateText();
  ASSERT_FALSE(untitled.GetContainer()->GetObjectCount() == 0);

  // The flag is set through a free function, not on this application, so it would outlast the test
  // if it were not cleared again.
  ui::SetClosingForQuestions(true);
  // The result is kept and checked only after the flag is cleared. A failing ASSERT leaves the
  // test at once and would otherwise leave the flag set for the tests that follow.
  const bool closed = app.GetMainFrame().UserClose();
  ui::SetClosingForQuestions(false);
  ASSERT_TRUE(closed) << "the frame closes with no question asked";
  EXPECT_TRUE(app.GetChildren().empty());
  EXPECT_EQ(LumadrexFrameReadFile(file), onDisk) << "the template's own file stays as last saved";
  // The name diploma.recovered.tarn is taken by the older copy, so the new one moves on to "-2"
  // and both survive.
  EXPECT_EQ(LumadrexFrameReadFile(folder / "diploma.recovered.tarn"), "older");
  EXPECT_EQ(LumadrexFrameReadFile(folder / "diploma.recovered-2.tarn"), changed);
  EXPECT_EQ(LumadrexFrameReadFile(std::filesystem::path(GetDataFolder()) / "Untitled2.recovered.tarn"),
            untitledText)
      << "an untitled template goes to the data folder";
}

TEST_F(LumadrexFrameTest, ToolBarPicturesStatusTextsAndTips) {
  const std::vector<ui::ToolItem>& tools = app.GetMainFrame().GetToolBar();
  // The strip's pictures in the bar's order: New first, the zoom buttons after the alignment.
  std::vector<int32_t> ids;
  for (const ui::ToolItem& tool : tools) {
    // Separators carry no command, so ids holds the buttons alone.
    if (tool.kind == ui::ToolKind::Separator) continue;
    ids.push_back(tool.id);
    SCOPED_TRACE(tool.id);
    EXPECT_EQ(tool.picture.width, kToolBarButtonWidth);
    EXPECT_EQ(tool.picture.height, kToolBarButtonHeight);
    EXPECT_FALSE(tool.status.empty());
  }
  // Guards the access to ids[0]; with an empty bar the test stops here.
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], ID_FILE_NEW);
  // picture is the button's position in the strip, counted from 0.
  struct Case {
    int32_t id;
    int32_t picture;
    const char* tip;
    const char* status;
  };
  const Case kCases[] = {
      {ID_FILE_NEW, 0, "New", "Create a new template"},
      {ID_EDIT_PASTE, 5, "Paste", "Insert the Clipboard contents"},
      {ID_INSERT_RECTANGLE, 8, "Insert Rectangle", "Insert a rectangle"},
      {ID_SAME_SIZE, 19, "Same size", "Give the selected objects the same size"},
      {ID_MARGINS, 24, "Margins", "Show or hide the margins"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const auto it = std::find_if(tools.begin(), tools.end(),
                                 [&](const ui::ToolItem& t) { return t.id == c.id; });
    // A button missing from the bar ends the test here, before the iterator is read.
    ASSERT_NE(it, tools.end());
    EXPECT_EQ(it->tip, c.tip);
    EXPECT_EQ(it->status, c.status);
    // Comparing all pixels with the strip's picture catches a button that shows its neighbour's
    // image, which the size check above cannot.
    EXPECT_EQ(it->picture.argb, GetToolBarPicture(c.picture).argb);
  }
  // The light grey around a picture is transparent; the new page's outline is black.
  const ui::Picture page = GetToolBarPicture(0);
  // The top byte of an ARGB value is its alpha. Only that byte is compared, so the colour beneath
  // a transparent pixel does not matter; the outline must be fully opaque black.
  EXPECT_EQ(page.At(0, 0) >> 24, 0u);
  EXPECT_EQ(page.At(3, 7), 0xFF000000u);
  EXPECT_NE(GetToolBarPicture(20).argb, GetToolBarPicture(21).argb) << "zoom in is not zoom out";
  // Positions run from 0 to 25, so 26 is the first one past the end and gives an empty picture
  // instead of a failure.
  EXPECT_TRUE(GetToolBarPicture(26).IsEmpty()) << "the strip holds 26 buttons";
}

// Panes 1, 2 and 3 stand for Caps Lock, Num Lock and Scroll Lock, and a pane is empty while its
// lock is off. The clock is moved on by a second after each change so that the frame can pick up
// the new state.
TEST_F(LumadrexFrameTest, LockIndicatorsFollowTheKeyboard) {
  ui::Frame& frame = app.GetMainFrame();
  ASSERT_EQ(frame.GetStatusPaneCount(), 4);
  EXPECT_EQ(frame.GetStatusText(1), "");
  backend.SetKeyDown(ui::KEY_CAPITAL, true);
  backend.SetKeyDown(ui::KEY_SCROLL, true);
  backend.AdvanceTime(std::chrono::seconds(1));
  EXPECT_EQ(frame.GetStatusText(1), "CAP");
  EXPECT_EQ(frame.GetStatusText(2), "");
  EXPECT_EQ(frame.GetStatusText(3), "SCRL");
  backend.SetKeyDown(ui::KEY_CAPITAL, false);
  backend.SetKeyDown(ui::KEY_NUMLOCK, true);
  backend.AdvanceTime(std::chrono::seconds(1));
  EXPECT_EQ(frame.GetStatusText(1), "");
  EXPECT_EQ(frame.GetStatusText(2), "NUM");
  // Caps Lock is already off; these two are released so that the test ends with no lock held.
  backend.SetKeyDown(ui::KEY_SCROLL, false);
  backend.SetKeyDown(ui::KEY_NUMLOCK, false);
}

TEST_F(LumadrexFrameTest, DroppedTemplatesOpenEachInItsTab) {
  const std::filesystem::path folder = std::filesystem::path(GetDataFolder());
  // A single paper line is enough for a template that opens. The files are written in binary mode
  // so that "\r\n" is stored unchanged.
  const std::string line = "paper:850,1100;\r\n";
  std::ofstream(folder / "a.tarn", std::ios::binary) << line;
  std::ofstream(folder / "b.tarn", std::ios::binary) << line;
  ASSERT_TRUE(app.GetMainFrame().UserDropFiles({(folder / "a.tarn").string(),
                                                (folder / "b.tarn").string()}));
  ASSERT_EQ(app.GetChildren().size(), 2u);
  // The files open in the order dropped, so the last one ends up active and names the window.
  EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex - b.tarn");
  // A file that cannot be read is told, the others still open.
  backend.QueueAnswer(ui::IDOK, "The file does not exist");
  // The drop still counts as handled when its file cannot be opened; the message and the unchanged
  // number of tabs show the failure.
  EXPECT_TRUE(app.GetMainFrame().UserDropFiles({(folder / "missing.tarn").string()}));
  EXPECT_EQ(app.GetChildren().size(), 2u);
}

TEST_F(LumadrexFrameTest, ClosingATabFromItsTabAsksToSave) {
  CReportEditor& editor = NewTemplateWith(1);
  // The editor is not needed here; the cast keeps the compiler from warning about an unused
  // variable.
  static_cast<void>(editor);
  CChildFrame* child = app.GetActiveChild();
  ASSERT_NE(child, nullptr);
  backend.QueueAnswer(ui::IDCANCEL, "Save changes to Untitled");
  // UserClose reports whether the tab really closed: false after Cancel, true after No.
  EXPECT_FALSE(child->UserClose());
  EXPECT_EQ(app.GetChildren().size(), 1u);
  backend.QueueAnswer(ui::IDNO, "Save changes to Untitled");
  EXPECT_TRUE(child->UserClose());
  EXPECT_TRUE(app.GetChildren().empty());
  EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex");
}

TEST(RulerTicks, MajorsSubdivisionsAndScroll) {
  // At zoom 2 in inches the majors stand 2R apart with 8 subdivisions each.
  const RulerTicks inches = ComputeRulerTicks(UNITS_INCHES, 96, 2.0, 0, 500);
  EXPECT_EQ(inches.majorStep, 192);
  EXPECT_EQ(inches.subdivisions, 8);
  EXPECT_EQ(inches.majors, (std::vector<RulerMajor>{{0, 0}, {192, 1}, {384, 2}}));
  EXPECT_EQ(inches.minors[1], 24);
  // Pixels: a label every hundred; centimetres: R / 2.54 in halves.
  const RulerTicks pixels = ComputeRulerTicks(UNITS_PIXELS, 96, 1.0, 0, 250);
  EXPECT_EQ(pixels.majors, (std::vector<RulerMajor>{{0, 0}, {100, 1}, {200, 2}}));
  // Subdivisions are 10 pixels apart and counted from 0, so index 3 stands at 30.
  EXPECT_EQ(pixels.minors[3], 30);
  const RulerTicks cm = ComputeRulerTicks(UNITS_CENTIMETRES, 96, 1.0, 0, 100);
  // 96 / 2.54 is about 37.8, rounded to 38; label 2 stands at about 75.6, rounded to 76.
  EXPECT_EQ(cm.majorStep, 38);
  EXPECT_EQ(cm.subdivisions, 2);
  EXPECT_EQ(cm.majors[2], (RulerMajor{76, 2}));
  // Scrolled 150 px: 0 and 1 are out of view, the first label is the first at or right of
  // the edge.
  const RulerTicks scrolled = ComputeRulerTicks(UNITS_PIXELS, 96, 1.0, 150, 300);
  ASSERT_FALSE(scrolled.majors.empty());
  // Label 2 belongs at 200, and 200 - 150 = 50. Label 4 comes to 400 - 150 = 250, while label 5
  // would be at 350, outside the length of 300.
  EXPECT_EQ(scrolled.majors.front(), (RulerMajor{50, 2}));
  EXPECT_EQ(scrolled.majors.back(), (RulerMajor{250, 4}));
}

TEST_F(LumadrexFrameTest, RulersFollowTheCanvasAndTheCornerBoxUnit) {
  CChildFrame* child = app.OnFileNew();
  ASSERT_NE(child, nullptr);
  CLumadrexView& view = child->GetView();
  CHorzRuler& horz = view.GetHorzRuler();
  CVertRuler& vert = view.GetVertRuler();
  // The layout: the box, the rulers, the canvas at (24, 24).
  EXPECT_EQ(view.GetCanvasWindow().GetWindowRect().left, kRulerThickness);
  EXPECT_EQ(view.GetCanvasWindow().GetWindowRect().top, kRulerThickness);
  EXPECT_EQ(horz.GetWindowRect().Height(), kRulerThickness);
  EXPECT_EQ(vert.GetWindowRect().Width(), kRulerThickness);
  // The canvas's zoom reaches both rulers and clears the pointer.
  horz.SetPointer(40);
  ASSERT_TRUE(app.GetMainFrame().UserKey(0, ui::KEY_PLUS_SIGN));
  const double zoom = view.GetEditor().GetZoom();
  EXPECT_GT(zoom, 1.0);
  // The rulers hold the zoom cut, not rounded, to four decimals: 1.23456 would become 12345 /
  // 10000 = 1.2345. Comparing with the editor's full value could fail.
  EXPECT_DOUBLE_EQ(horz.GetZoom(), static_cast<int32_t>(zoom * 10000) / 10000.0);
  EXPECT_DOUBLE_EQ(vert.GetZoom(), horz.GetZoom());
  EXPECT_EQ(horz.GetPointer(), -1);
  // "Centimeters" in the corner box's dialog goes to both rulers and the objects' defaults.
  backend.QueueDialog(CRulerMeasurementsDialog::IDD, [](ui::Dialog& dialog) {
    // The unit constants serve as positions in the list as well, so GetCurSel can be compared with
    // them directly.
    EXPECT_EQ(dialog.GetCurSel(CRulerMeasurementsDialog::IDC_UNIT), UNITS_CENTIMETRES);
    dialog.UserSelect(CRulerMeasurementsDialog::IDC_UNIT, UNITS_INCHES);
    dialog.UserClick(ui::IDOK);
  });
  // The box acts when the button is released. The dialog's script has to be queued by then,
  // because the dialog runs inside this call.
  ASSERT_TRUE(view.GetCornerBox().UserMouse({ui::MouseAction::LeftUp, {5, 5}, {}}));
  EXPECT_EQ(horz.GetUnit(), UNITS_INCHES);
  EXPECT_EQ(vert.GetUnit(), UNITS_INCHES);
  EXPECT_EQ(GetObjectDefaults().GetDisplayUnit(), UNITS_INCHES);
  backend.QueueDialog(CRulerMeasurementsDialog::IDD, [](ui::Dialog& dialog) {
    dialog.UserSelect(CRulerMeasurementsDialog::IDC_UNIT, UNITS_CENTIMETRES);
    dialog.UserClick(ui::IDOK);
  });
  ASSERT_TRUE(view.GetCornerBox().UserMouse({ui::MouseAction::LeftUp, {5, 5}, {}}));
  EXPECT_EQ(horz.GetUnit(), UNITS_CENTIMETRES);
  // Two subdivisions are the centimetre division, so the ticks were computed anew and not just the
  // unit stored.
  EXPECT_EQ(horz.GetTicks().subdivisions, 2);
  EXPECT_EQ(GetObjectDefaults().GetDisplayUnit(), UNITS_CENTIMETRES);
  // Cancel changes nothing.
  backend.QueueDialog(CRulerMeasurementsDialog::IDD, [](ui::Dialog& dialog) {
    dialog.UserSelect(CRulerMeasurementsDialog::IDC_UNIT, UNITS_PIXELS);
    dialog.UserClick(ui::IDCANCEL);
  });
  ASSERT_TRUE(view.GetCornerBox().UserMouse({ui::MouseAction::LeftUp, {5, 5}, {}}));
  EXPECT_EQ(vert.GetUnit(), UNITS_CENTIMETRES);
  // A second template keeps its own zoom.
  CChildFrame* second = app.OnFileNew();
  ASSERT_NE(second, nullptr);
  EXPECT_DOUBLE_EQ(second->GetView().GetEditor().GetZoom(), 1.0);
  EXPECT_DOUBLE_EQ(second->GetView().GetHorzRuler().GetZoom(), 1.0);
  // The first template's ruler still has its own zoom after the second one opened at 1.0.
  EXPECT_DOUBLE_EQ(horz.GetZoom(), static_cast<int32_t>(zoom * 10000) / 10000.0);
}

}  // namespace
}  // namespace designer_test
