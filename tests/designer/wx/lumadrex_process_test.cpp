// The template designer as its own process on the test's display: a tab per template with its
// rulers, a rectangle drawn with the mouse, the unit box, a save through the file chooser, the
// question on closing, and undo by key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumadrex_fixture.h"

namespace rimbo_process_test {
namespace {

TEST_F(LumadrexProcess, DrawRectangleRulersSaveCloseAndUndo) {
  const pid_t pid = StartProgram("Lumadrex", "lumadrex");
  ASSERT_GT(pid, 0);
  const std::string frame = WaitWindow(pid, "^Lumadrex$");
  ASSERT_FALSE(frame.empty()) << "the window \"Lumadrex\"";

  SCOPED_TRACE("without a template the File menu holds New, Open..., Exit");
  {
    const std::vector<std::string> before = ProgramWindows();
    // A click on the menu bar's first title, as a person opens it.
    ASSERT_TRUE(Mouse(frame, {"mousemove", "--window", frame, "20", "10", "click", "1"}));
    const std::string menu = WaitNewWindow(before, 20s);
    ASSERT_FALSE(menu.empty()) << "the File menu";
    EXPECT_TRUE(SavePainted(menu, "lumadrex-menu-128.png"));
    // The menu has the keyboard while it is open.
    ASSERT_TRUE(EscapeClosesMenu(menu)) << "the File menu stayed open";
  }

  SCOPED_TRACE("Ctrl+N opens a tab");
  ASSERT_FALSE(KeysOpenWindow(pid, frame, "ctrl+n", "^Lumadrex - Untitled$").empty());
  std::optional<Picture> empty;
  ASSERT_TRUE(Eventually([&] { return (empty = Grab(frame)).has_value() && empty->width > 400; }));
  const int x0 = empty->width * 4 / 10, y0 = empty->height * 4 / 10;
  const int x1 = empty->width * 6 / 10, y1 = empty->height * 6 / 10;

  SCOPED_TRACE("Ctrl+R and a drag draw a rectangle, the rulers' triangles follow");
  ASSERT_TRUE(KeysAndDrag(frame, "ctrl+r", x0, y0, x1, y1));
  std::optional<Picture> dragging;
  // The horizontal ruler's triangle above the pointer, the vertical one's left of it.
  EXPECT_TRUE(Eventually(
      [&] {
        return (dragging = Grab(frame)) &&
               NewDark(*empty, *dragging, x1 - 4, 0, x1 + 5, y0 - 8) > 0 &&
               NewDark(*empty, *dragging, 0, y1 - 4, x0 - 8, y1 + 5) > 0;
      },
      20s))
      << "no triangle in the rulers";
  // The triangles point at the rulers' far edges, 3 pixels inside the 24-pixel rulers: where
  // the tab's rulers, and the corner box between them, stand.
  int pageLeft = -1, pageTop = -1;
  if (dragging) {
    pageLeft = NewDarkExtent(*empty, *dragging, 0, y1 - 4, x0 - 8, y1 + 5).first - 21;
    pageTop = NewDarkExtent(*empty, *dragging, x1 - 4, 0, x1 + 5, y0 - 8).second - 21;
  }
  ASSERT_TRUE(Mouse(frame, {"mouseup", "1"}));
  std::optional<Picture> drawn;
  EXPECT_TRUE(Eventually([&] {
    return (drawn = Grab(frame)) &&
           DarkRows(*drawn, x0 - 3, x0 + 4, y0 + 10, y1 - 10) >= (y1 - y0 - 20) * 9 / 10 &&
           DarkRows(*drawn, x1 - 3, x1 + 4, y0 + 10, y1 - 10) >= (y1 - y0 - 20) * 9 / 10;
  })) << "no dark border where the rectangle was dragged";

  SCOPED_TRACE("the corner box's \"Inches\" relabels the rulers");
  ASSERT_GE(pageLeft, 0);
  ASSERT_GE(pageTop, 0);
  {
    ASSERT_TRUE(MoveTo(frame, x0 - 40, y0 - 40));
    std::optional<Picture> pixels;
    ASSERT_TRUE(Eventually([&] { return (pixels = Grab(frame)).has_value(); }));
    const std::string units = OpenNewModalBox([&] {
      return MoveTo(frame, pageLeft + 12, pageTop + 12) && Mouse(frame, {"click", "1"});
    });
    ASSERT_FALSE(units.empty()) << "the unit box";
    // The list has the keyboard: Pixels, Inches, Centimeters; then OK.
    ASSERT_TRUE(PressKeys(units, "Home Down Tab space"));
    const bool closed = Eventually([&] { return !Showing(units); });
    if (!closed) {
      ASSERT_TRUE(EscapeCloses(units));
    }
    ASSERT_TRUE(closed) << "OK did not close the unit box";
    // Both rulers draw other ticks and numbers.
    std::optional<Picture> inches;
    EXPECT_TRUE(Eventually([&] {
      return (inches = Grab(frame)) &&
             Changed(*pixels, *inches, pageLeft + 24, pageTop, inches->width, pageTop + 24) > 20 &&
             Changed(*pixels, *inches, pageLeft, pageTop + 24, pageLeft + 24, inches->height) > 20;
    })) << "the rulers kept their pixel ticks";
    EXPECT_TRUE(Grab(frame, fs::path(RIMBO_PICTURE_FOLDER) / "lumadrex-rulers-inches.png"));
  }

  SCOPED_TRACE("Ctrl+S saves through the chooser");
  const fs::path saved = m_data.Path() / "drawn.tarn";
  ASSERT_TRUE(SaveThroughChooser([&] { return PressKeys(frame, "ctrl+s"); }, saved));
  EXPECT_NE(testkit::ReadFile(saved).find("\r\nreport_box"), std::string::npos)
      << testkit::ReadFile(saved);
  ASSERT_FALSE(WaitWindow(pid, "^Lumadrex - drawn.tarn$").empty());

  SCOPED_TRACE("Ctrl+A, Delete empties the page, Ctrl+Z brings the rectangle back");
  ASSERT_TRUE(MoveTo(frame, x0 - 40, y0 - 40));
  ASSERT_TRUE(PressKeys(frame, "ctrl+a Delete"));
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(frame);
    return now && DarkRows(*now, x0 - 3, x0 + 4, y0 + 10, y1 - 10) < (y1 - y0 - 20) / 4;
  })) << "the rectangle stayed";
  ASSERT_TRUE(PressKeys(frame, "ctrl+z"));
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(frame);
    return now && DarkRows(*now, x0 - 3, x0 + 4, y0 + 10, y1 - 10) >= (y1 - y0 - 20) * 9 / 10;
  })) << "undo did not bring the rectangle back";

  SCOPED_TRACE("closing the changed template asks to save");
  // A new change: Insert duplicates the one rectangle selected, 10 pixels right and down.
  ASSERT_TRUE(PressKeys(frame, "ctrl+a Insert"));
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(frame);
    return now && DarkRows(*now, x1 + 10 - 3, x1 + 10 + 4, y0 + 20, y1) >= (y1 - y0 - 20) * 9 / 10;
  })) << "no copy 10 pixels to the right";
  // The File menu opens first; its third item is Close. The question is titled "Lumadrex".
  const size_t shown = ProgramWindows().size();
  // A click on the menu bar's first title, as a person opens it.
  ASSERT_TRUE(Mouse(frame, {"mousemove", "--window", frame, "20", "10", "click", "1"}));
  ASSERT_TRUE(Eventually([&] { return ProgramWindows().size() > shown; }, 20s)) << "the File menu";
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "100", "Down", "Down", "Return"},
                    m_work / "keys.out", m_work / "keys.err"),
            0);
  const std::string question = WaitWindow(pid, "^Lumadrex$");
  ASSERT_FALSE(question.empty()) << "the question on closing";
  // Cancel keeps the tab; a save then leaves nothing to ask at the end.
  ASSERT_TRUE(EscapeCloses(question));
  {
    // A middle click on the tab, just above the rulers, asks the same.
    const std::string again = OpenNewModalBox([&] {
      return MoveTo(frame, pageLeft + 40, pageTop - 20) && Mouse(frame, {"click", "2"});
    });
    ASSERT_FALSE(again.empty()) << "no question on a middle click on the tab";
    ASSERT_TRUE(EscapeCloses(again));
    EXPECT_FALSE(WaitWindow(pid, "^Lumadrex - drawn.tarn$").empty()) << "Cancel keeps the tab";
  }
  ASSERT_TRUE(PressKeys(frame, "ctrl+s"));
  EXPECT_TRUE(Eventually([&] {
    const std::string text = testkit::ReadFile(saved);
    const size_t first = text.find("\r\nreport_box");
    return first != std::string::npos && text.find("\r\nreport_box", first + 1) != std::string::npos;
  })) << "the copy was not saved";
  {
    // The copy's line is the rectangle's own with 10 / 96 inch more on each coordinate: the
    // file holds inches, 6 decimals.
    const std::vector<std::string> boxes = ObjectLines(testkit::ReadFile(saved), "report_box");
    ASSERT_EQ(boxes.size(), 2u) << testkit::ReadFile(saved);
    const std::vector<double> first = Coordinates(boxes[0]), copy = Coordinates(boxes[1]);
    ASSERT_EQ(first.size(), 4u) << boxes[0];
    ASSERT_EQ(copy.size(), 4u) << boxes[1];
    // Inches are pixels over the screen's resolution, which the toolkit reports as 96 under
    // xvfb-run; the values below are worked out for it.
    ASSERT_GT(copy[0] - first[0], 0.0) << boxes[1];
    ASSERT_NEAR(10.0 / (copy[0] - first[0]), 96.0, 0.05)
        << "the designer's screen resolution is not 96 dots per inch here";
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(copy[i] - first[i], 0.104167, 2e-6) << boxes[0] << "\n" << boxes[1];
    }
  }

  SCOPED_TRACE("an end signal keeps an unsaved change in a recovery copy");
  const std::string beforeEnd = testkit::ReadFile(saved);
  ASSERT_TRUE(MoveTo(frame, x0 - 40, y0 - 40));
  ASSERT_TRUE(PressKeys(frame, "ctrl+a Delete"));
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(frame);
    return now && DarkRows(*now, x0 - 3, x0 + 4, y0 + 10, y1 - 10) < (y1 - y0 - 20) / 4;
  })) << "the rectangles stayed";

  ExpectCleanEnd(pid, "lumadrex");
  EXPECT_EQ(testkit::ReadFile(saved), beforeEnd) << "the template's file stays as saved";
  const fs::path recovered = m_data.Path() / "drawn.recovered.tarn";
  ASSERT_TRUE(fs::exists(recovered)) << testkit::ReadFile(m_work / "lumadrex.err");
  EXPECT_TRUE(ObjectLines(testkit::ReadFile(recovered), "report_box").empty())
      << "the copy holds the emptied page";
  EXPECT_FALSE(fs::exists(m_data.Path() / "Taluvek" / "Rimbo" / "Logfiles"));
}


// Ctrl+T and a drag put a text on the page; a double click opens its dialog, whose
// "Insert variable   v" lists the variables of TarnFields.txt under the pointer; the one
// chosen is typed into the text, and OK shows it on the page and in the saved template.
TEST_F(LumadrexProcess, TextDialogInsertsAVariableFromTheMenu) {
  const fs::path data = m_data.Path() / "Taluvek" / "Rimbo" / "Data";
  fs::create_directories(data);
  testkit::WriteFile(data / "TarnFields.txt",
                     "# the certificates' variables\r\n[FNAME]\tFirst name\r\n"
                     "[LNAME]\tLast name\r\n");
  const pid_t pid = StartProgram("Lumadrex", "lumadrex", {"--newfile"});
  ASSERT_GT(pid, 0);
  const std::string frame = WaitWindow(pid, "^Lumadrex - Untitled$");
  ASSERT_FALSE(frame.empty()) << "the template's window";
  // The page painted (a window not painted yet is black).
  std::optional<Picture> empty;
  ASSERT_TRUE(Eventually(
      [&] { return (empty = Grab(frame)).has_value() && empty->width > 400 && empty->Painted(); }));
  const int x0 = empty->width * 3 / 10, y0 = empty->height * 4 / 10;
  const int x1 = empty->width * 7 / 10, y1 = y0 + 80;

  SCOPED_TRACE("Ctrl+T and a drag make a text");
  // On a loaded machine the key may come before the new window takes keys: tried again.
  bool made = false;
  for (int attempt = 0; attempt < 3 && !made; ++attempt) {
    ASSERT_TRUE(KeysAndDrag(frame, "ctrl+t", x0, y0, x1, y1));
    ASSERT_TRUE(Mouse(frame, {"mouseup", "1"}));
    made = Eventually(
        [&] {
          std::optional<Picture> drawn = Grab(frame);
          return drawn && NewDark(*empty, *drawn, x0, y0, x1, y1) > 20;
        },
        10s);
  }
  ASSERT_TRUE(made) << "no text where it was dragged";

  SCOPED_TRACE("a double click opens the text's dialog");
  ASSERT_TRUE(MoveTo(frame, (x0 + x1) / 2, (y0 + y1) / 2));
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    ASSERT_TRUE(Mouse(frame, {"click", "--repeat", "2", "--delay", "80", "1"}));
    Eventually([&] { return !(dialog = FirstWindow(pid, "^Text properties$")).empty(); }, 10s);
  }
  ASSERT_FALSE(dialog.empty()) << "the dialog \"Text properties\"";
  EXPECT_TRUE(SavePainted(dialog, "lumadrex-text-properties.png"));

  SCOPED_TRACE("the text emptied, Tab to \"Insert variable   v\" and its menu");
  // The text box is the first control: a click into it, everything selected and deleted.
  ASSERT_TRUE(Mouse(dialog, {"mousemove", "--window", dialog, "60", "30", "click", "1"}));
  ASSERT_TRUE(PressKeys(dialog, "ctrl+a BackSpace"));
  std::string menu;
  {
    const std::vector<std::string> before = ProgramWindows();
    ASSERT_TRUE(PressKeys(dialog, "Tab space"));
    menu = WaitNewWindow(before, 20s);
    ASSERT_FALSE(menu.empty()) << "no menu of the variables";
  }
  EXPECT_TRUE(SavePainted(menu, "lumadrex-variables-menu.png"));
  // Two variables, one above the other: the first fills the upper half.
  int menuWidth = 0, menuHeight = 0;
  ASSERT_TRUE(WindowSize(menu, menuWidth, menuHeight));
  EXPECT_GT(menuHeight, 30);
  EXPECT_LT(menuHeight, 120) << "more than the two variables";
  ASSERT_TRUE(Mouse(menu, {"mousemove", "--window", menu, std::to_string(menuWidth / 3),
                           std::to_string(menuHeight / 4), "click", "1"}));
  ASSERT_TRUE(Eventually([&] { return !Showing(menu); })) << "the menu stayed";

  SCOPED_TRACE("OK shows the variable on the page, Ctrl+S writes it");
  std::optional<Picture> before = Grab(frame);
  ASSERT_TRUE(before.has_value());
  // OK is the first of the two buttons at the foot of the dialog: a click on it.
  int dialogWidth = 0, dialogHeight = 0;
  ASSERT_TRUE(WindowSize(dialog, dialogWidth, dialogHeight));
  ASSERT_TRUE(Mouse(dialog, {"mousemove", "--window", dialog, "40",
                             std::to_string(dialogHeight - 25), "click", "1"}));
  ASSERT_TRUE(Eventually([&] { return Windows(pid, "^Text properties$").empty(); }))
      << "OK did not close the dialog";
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(frame);
    return now && Changed(*before, *now, x0, y0, x1, y1) > 20;
  })) << "the page shows the same text";
  EXPECT_TRUE(Grab(frame, fs::path(RIMBO_PICTURE_FOLDER) / "lumadrex-text-variable.png"));
  const fs::path saved = m_data.Path() / "variable.tarn";
  ASSERT_TRUE(SaveThroughChooser(
      [&] { return MoveTo(frame, x0 - 40, y0 - 40) && PressKeys(frame, "ctrl+s"); }, saved));
  const std::vector<std::string> fields = ObjectLines(testkit::ReadFile(saved), "report_field");
  EXPECT_EQ(std::count_if(fields.begin(), fields.end(),
                          [](const std::string& line) {
                            return line.find(",[FNAME],") != std::string::npos;
                          }),
            1)
      << testkit::ReadFile(saved);
  ExpectCleanEnd(pid, "lumadrex");
}

// The first and the last row of the window that are pure white across a quarter of its width:
// the top of the tab's rulers and the bottom of its page, the rows where the bars above and
// below the document area end; -1, -1 when none is.
std::pair<int, int> DocumentRows(const Picture& p) {
  std::pair<int, int> rows{-1, -1};
  for (int y = 0; y < p.height; ++y) {
    int white = 0;
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* q = p.At(x, y);
      white += q[0] == 255 && q[1] == 255 && q[2] == 255 ? 1 : 0;
    }
    if (white < p.width / 4) continue;
    if (rows.first < 0) rows.first = y;
    rows.second = y;
  }
  return rows;
}

// View > Toolbar, reached by its keys once the page has the keyboard, hides the tool bar: the
// document area's top moves up into its room, its bottom stays; again, and the top comes back
// down. View > Status Bar hides the status bar: the bottom moves down, the top stays; again, and
// it ends where it did.
TEST_F(LumadrexProcess, ViewToolbarAndStatusBarHideAndShowTheirBars) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  pid_t pid = -1;
  std::string frame;
  std::optional<Picture> empty;
  ASSERT_NO_FATAL_FAILURE(StartOnNewTemplate(pid, frame, empty));
  const std::pair<int, int> shown = DocumentRows(*empty);
  const int top = shown.first, bottom = shown.second;
  ASSERT_GT(top, 0) << "no ruler below the bars";
  ASSERT_GT(bottom, top + 100) << "no page in the tab";
  // The page clicked first, as a user does: the page has the keyboard, the menus still open
  // with Alt and their letter.
  ASSERT_TRUE(ClickIn(frame, empty->width / 2, (top + bottom) / 2));

  std::pair<int, int> rows{-1, -1};
  // The menu's keys, typed again when they were lost (nothing changed within the wait); the
  // window as it is then is kept as `png`.
  const auto toggle = [&](const std::string& keys, const std::function<bool()>& done,
                          const std::string& png) {
    const std::vector<std::string> initial = ProgramWindows();
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) CloseWindowsSince(initial);
      if (!PressMenuKeys(frame, keys)) return false;
      if (Eventually(
              [&] {
                const std::optional<Picture> now = Grab(frame);
                return now && (rows = DocumentRows(*now), done());
              },
              20s))
        return Grab(frame, fs::path(RIMBO_PICTURE_FOLDER) / png).has_value();
    }
    return false;
  };

  SCOPED_TRACE("View > Toolbar hides the tool bar, the document area reaches higher");
  ASSERT_TRUE(toggle(
      "alt+v t", [&] { return rows.first < top - 10 && rows.second == bottom; },
      "lumadrex-no-toolbar.png"))
      << "the document area from " << rows.first << " to " << rows.second << ", not above " << top;
  SCOPED_TRACE("View > Toolbar again shows it, the document area as it was");
  ASSERT_TRUE(toggle(
      "alt+v t", [&] { return rows == shown; }, "lumadrex-toolbar-again.png"))
      << "the document area from " << rows.first << " to " << rows.second;

  SCOPED_TRACE("View > Status Bar hides the status bar, the document area reaches lower");
  ASSERT_TRUE(toggle(
      "alt+v s", [&] { return rows.first == top && rows.second > bottom + 10; },
      "lumadrex-no-status-bar.png"))
      << "the document area from " << rows.first << " to " << rows.second << ", not below "
      << bottom;
  SCOPED_TRACE("View > Status Bar again shows it, the document area as it was");
  ASSERT_TRUE(toggle(
      "alt+v s", [&] { return rows == shown; }, "lumadrex-status-bar-again.png"))
      << "the document area from " << rows.first << " to " << rows.second;

  ExpectCleanEnd(pid, "lumadrex");
}

// Registering the file type needs no display: the desktop entry quotes a program path with a
// blank, and both files are as written by hand.
TEST_F(LumadrexProcess, RegisterWritesTheFileTypeWithoutADisplay) {
  const fs::path folder = m_work.Path() / "mes programmes";
  fs::create_directories(folder);
  const fs::path program = folder / "Lumadrex";
  fs::copy_file(fs::path(RIMBO_APPS_FOLDER) / "Lumadrex", program);
  const fs::path xdg = m_work.Path() / "register-data";
  {
    testkit::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    testkit::ScopedEnv data("XDG_DATA_HOME", xdg.string());
    EXPECT_EQ(RunTool({program.string(), "--register"}, m_work / "register.out",
                      m_work / "register.err"),
              0);
  }
  std::string desktop = testkit::ReadFile(testkit::DataDir() / "designer" / "lumadrex.desktop");
  desktop.replace(desktop.find("@EXEC@"), 6, "\"" + program.string() + "\"");
  EXPECT_EQ(testkit::ReadFile(xdg / "applications" / "lumadrex.desktop"), desktop);
  EXPECT_EQ(testkit::ReadFile(xdg / "mime" / "packages" / "application-x-lumadrex-tarn.xml"),
            testkit::ReadFile(testkit::DataDir() / "designer" / "application-x-lumadrex-tarn.xml"));
  // A switch not understood: the usage and status 2, before any window.
  EXPECT_EQ(RunTool({program.string(), "--p"}, m_work / "usage.out", m_work / "usage.err"), 2);
  EXPECT_NE(testkit::ReadFile(m_work / "usage.err").find("Usage: Lumadrex"), std::string::npos);
}

// A second start hands its template to the first window, which opens it in a tab of its own,
// and ends with success; a plain second start ends once the first window is in front.
TEST_F(LumadrexProcess, SecondStartHandsItsTemplateToTheFirst) {
  const pid_t first = StartProgram("Lumadrex", "first", {"--newfile"});
  ASSERT_GT(first, 0);
  ASSERT_FALSE(WaitWindow(first, "^Lumadrex - Untitled$").empty());
  const fs::path model = m_work.Path() / "mon modele.tarn";
  fs::copy_file(testkit::DataDir() / "designer" / "new-objects.tarn", model);
  const pid_t second = StartProgram("Lumadrex", "second", {"--", model.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, kDeadline), std::optional<int>(0));
  EXPECT_FALSE(WaitWindow(first, "^Lumadrex - mon modele.tarn$").empty());
  const pid_t third = StartProgram("Lumadrex", "third");
  ASSERT_GT(third, 0);
  EXPECT_EQ(WaitExit(third, kDeadline), std::optional<int>(0));
  ExpectCleanEnd(first, "first");
}

// "--ping" shows its box before the window; French users get the French texts.
TEST_F(LumadrexProcess, PingBoxAndFrenchTexts) {
  testkit::ScopedEnv noAll("LC_ALL", std::nullopt);
  testkit::ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
  testkit::ScopedEnv lang("LANG", "fr_FR.UTF-8");
  const pid_t pid = StartProgram("Lumadrex", "ping", {"--ping", "--newfile"});
  ASSERT_GT(pid, 0);
  std::string box;
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& w : Windows(pid, "^Lumadrex$"))
      if (IsModalBox(w)) box = w;
    return !box.empty();
  })) << "the box \"Lumadrex has been pinged\"";
  const auto boxGone = [&] {
    const std::vector<std::string> now = Windows(pid, "^Lumadrex$");
    return std::find(now.begin(), now.end(), box) == now.end();
  };
  for (int attempt = 0; attempt < 3 && !boxGone(); ++attempt) {
    ASSERT_TRUE(PressKeys(box, "Return"));
    Eventually(boxGone, 20s);
  }
  ASSERT_TRUE(boxGone());
  EXPECT_FALSE(WaitWindow(pid, "^Lumadrex - Sans titre$").empty());
  ExpectCleanEnd(pid, "ping");
}

// A template printed with Ctrl+P: one PDF in the Prints folder, named after the template, whose
// text shows the field as typed, handed to lp; the Editor settings dialog's "Inches" reaches the
// settings file at once and relabels the rulers, its zoom of 200 doubles their steps; Print
// Preview shows the page.
TEST_F(LumadrexProcess, PrintPreviewAndEditorSettings) {
  const fs::path tarn = m_work.Path() / "sheet.tarn";
  fs::copy_file(testkit::DataDir() / "designer" / "fname-field.tarn", tarn);
  const pid_t pid = StartProgram("Lumadrex", "lumadrex", {tarn.string()});
  ASSERT_GT(pid, 0);
  const std::string frame = WaitWindow(pid, "^Lumadrex - sheet.tarn$");
  ASSERT_FALSE(frame.empty()) << "the template's window";
  std::optional<Picture> shown;
  ASSERT_TRUE(Eventually([&] { return (shown = Grab(frame)).has_value() && shown->width > 400; }));
  // The keyboard follows the pointer: over the window first.
  ASSERT_TRUE(MoveTo(frame, shown->width / 2, shown->height / 2));

  SCOPED_TRACE("Ctrl+P prints one page to a PDF that lp gets");
  ASSERT_TRUE(PressKeys(frame, "ctrl+p"));
  ASSERT_TRUE(WaitLpCalls(1)) << "lp got no job";
  const fs::path prints = m_data.Path() / "Taluvek" / "Rimbo" / "Prints";
  std::vector<fs::path> pdfs;
  for (const auto& entry : fs::directory_iterator(prints)) {
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  }
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].filename().string(), "sheet.tarn.pdf");
  const std::vector<std::vector<std::string>> calls = LpCalls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].empty());
  EXPECT_EQ(calls[0].back(), pdfs[0].string());
  EXPECT_NE(PdfText(pdfs[0], m_work.Path()).find("[FNAME]"), std::string::npos)
      << PdfText(pdfs[0], m_work.Path());

  SCOPED_TRACE("the rulers' place: their triangles while an insertion waits for its click");
  int pageLeft = -1, pageTop = -1;
  ASSERT_NO_FATAL_FAILURE(FindRulers(frame, pageLeft, pageTop));

  SCOPED_TRACE("Layout > Settings: Inches, saved at once on OK");
  ASSERT_TRUE(MoveTo(frame, shown->width / 2, shown->height / 2));
  const std::string dialog = KeysOpenWindow(pid, frame, "alt+l t", "^Editor settings$");
  ASSERT_FALSE(dialog.empty()) << "the Editor settings dialog";
  // The keyboard follows the pointer: over the dialog, on no control, first. The unit list has
  // the keyboard first: one up from "Centimeters" is "Inches"; Return is OK.
  ASSERT_TRUE(MoveTo(dialog, 2, 2));
  ASSERT_TRUE(PressKeys(dialog, "Up Return"));
  const fs::path ini = m_data.Path() / "Taluvek" / "Rimbo" / "Lumadrex.ini";
  EXPECT_TRUE(Eventually([&] {
    return testkit::ReadFile(ini).find("Units=1") != std::string::npos;
  })) << testkit::ReadFile(ini);
  ASSERT_TRUE(Eventually([&] { return Windows(pid, "^Editor settings$").empty(); }))
      << "the dialog stayed";
  // An inch is 96 pixels at zoom 1 here (the resolution the toolkit reports under xvfb-run).
  std::optional<Picture> inches;
  EXPECT_TRUE(Eventually([&] {
    return (inches = Grab(frame)) && RulersStep(*inches, pageLeft, pageTop, 96);
  })) << "the rulers' majors are not an inch apart";

  SCOPED_TRACE("Layout > Settings again: the whole dialog, then a zoom of 200 doubles the rulers");
  {
    const std::string again = KeysOpenWindow(pid, frame, "alt+l t", "^Editor settings$");
    ASSERT_FALSE(again.empty()) << "the Editor settings dialog";
    EXPECT_TRUE(SavePainted(again, "lumadrex-editor-settings.png"));
    std::optional<Picture> look;
    ASSERT_TRUE(Eventually([&] { return (look = Grab(again)).has_value(); }));
    // Every control inside the window: nothing drawn in the last rows and columns, where a
    // control cut by the window's edge would show.
    int64_t edge = 0;
    for (int y = 0; y < look->height; ++y) {
      for (int x = 0; x < look->width; ++x) {
        const bool border = x < 3 || y < 3 || x >= look->width - 3 || y >= look->height - 3;
        edge += border && look->Dark(x, y) ? 1 : 0;
      }
    }
    EXPECT_EQ(edge, 0) << "a control reaches the dialog's edge";
    // A click in the middle of the zoom box, the lowest white box of the right-hand column
    // (the buttons below it are grey), then 200 in place of its text; Return is OK.
    const int zoomX = look->width * 17 / 20;
    int zoomY = -1;
    for (int y = look->height - 1, white = 0; y >= 0 && zoomY < 0; --y) {
      const unsigned char* p = look->At(zoomX, y);
      white = p[0] == 255 && p[1] == 255 && p[2] == 255 ? white + 1 : 0;
      if (white == 12) zoomY = y + 6;
    }
    ASSERT_GT(zoomY, look->height / 2) << "no zoom box in the dialog's lower half";
    ASSERT_TRUE(Mouse(again, {"mousemove", "--window", again, std::to_string(zoomX),
                              std::to_string(zoomY), "click", "1"}));
    ASSERT_TRUE(PressKeys(again, "ctrl+a 2 0 0 Return"));
    EXPECT_TRUE(Eventually([&] {
      return testkit::ReadFile(ini).find("ZoomLevel=2.000000") != std::string::npos;
    })) << testkit::ReadFile(ini);
    ASSERT_TRUE(Eventually([&] { return Windows(pid, "^Editor settings$").empty(); }))
        << "the dialog stayed";
    std::optional<Picture> doubled;
    EXPECT_TRUE(Eventually([&] {
      return (doubled = Grab(frame)) && RulersStep(*doubled, pageLeft, pageTop, 192);
    })) << "the rulers' majors are not two inches of the screen apart";
    EXPECT_TRUE(
        Grab(frame, fs::path(RIMBO_PICTURE_FOLDER) / "lumadrex-rulers-inches-zoom-200.png"));
  }

  SCOPED_TRACE("File > Print Preview shows the page");
  const std::string preview = KeysOpenWindow(pid, frame, "alt+f v", "^Aper");
  ASSERT_FALSE(preview.empty()) << "the preview window";
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> page = Grab(preview);
    return page && page->width > 100 && page->Painted();
  })) << "the preview shows no page";
  // Ending the program closes the preview too.

  ExpectCleanEnd(pid, "lumadrex");
}


// The session ends the designer (SIGTERM, Ctrl+C: SIGINT) whatever it shows: the box of a
// template that did not open at its start, File > Open's chooser over an unsaved drawing. It
// ends cleanly each time, and the drawing is kept in its recovery copy.
TEST_F(LumadrexProcess, EndSignalWithABoxOrTheChooserUp) {
  {
    SCOPED_TRACE("the start-up box of a template that does not exist");
    const pid_t pid = StartProgram("Lumadrex", "box", {(m_work.Path() / "absent.tarn").string()});
    ASSERT_GT(pid, 0);
    std::string box;
    ASSERT_TRUE(Eventually([&] {
      for (const std::string& w : Windows(pid, "^Lumadrex$"))
        if (IsModalBox(w)) box = w;
      return !box.empty();
    })) << "the box \"The file does not exist\"";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, kDeadline), std::optional<int>(0))
        << testkit::ReadFile(m_work / "box.err");
  }
  SCOPED_TRACE("File > Open's chooser over a rectangle not saved");
  pid_t pid = 0;
  std::string frame;
  std::optional<Picture> empty;
  ASSERT_NO_FATAL_FAILURE(StartOnNewTemplate(pid, frame, empty));
  const int x0 = empty->width * 4 / 10, y0 = empty->height * 4 / 10;
  ASSERT_TRUE(DrawWithKeys(frame, "ctrl+r", {x0, y0, x0 + 96, y0 + 48})) << "no rectangle";
  const std::string chooser = OpenNewModalBox([&] { return PressKeys(frame, "ctrl+o"); });
  ASSERT_FALSE(chooser.empty()) << "the chooser of File > Open";
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitExit(pid, kDeadline), std::optional<int>(0))
      << testkit::ReadFile(m_work / "lumadrex.err");
  const fs::path recovered = m_data.Path() / "Taluvek" / "Rimbo" / "Untitled.recovered.tarn";
  ASSERT_TRUE(fs::exists(recovered)) << testkit::ReadFile(m_work / "lumadrex.err");
  EXPECT_EQ(ObjectLines(testkit::ReadFile(recovered), "report_box").size(), 1u)
      << testkit::ReadFile(recovered);
}

// "+" and "-" zoom the page as the tool bar's buttons do: typed as keys of the keyboard ("+" is
// Shift and "=" here), over the page that has the keyboard.
TEST_F(LumadrexProcess, PlusAndMinusKeysZoom) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path tarn = m_work.Path() / "zoom.tarn";
  fs::copy_file(testkit::DataDir() / "designer" / "fname-field.tarn", tarn);
  const pid_t pid = StartProgram("Lumadrex", "lumadrex", {tarn.string()});
  ASSERT_GT(pid, 0);
  const std::string frame = WaitWindow(pid, "^Lumadrex - zoom.tarn$");
  ASSERT_FALSE(frame.empty()) << "the template's window";
  int pageLeft = -1, pageTop = -1;
  ASSERT_NO_FATAL_FAILURE(FindRulers(frame, pageLeft, pageTop));
  // From the horizontal ruler's first major tick to its third.
  const auto span = [&]() -> int {
    const std::optional<Picture> now = Grab(frame);
    if (!now) return -1;
    const std::vector<int> ticks = MajorTicks(*now, true, pageLeft + 24, pageTop);
    return ticks.size() < 3 ? -1 : ticks[2] - ticks[0];
  };
  int before = -1;
  ASSERT_TRUE(Eventually([&] { return (before = span()) > 0; })) << "no ticks on the ruler";
  ASSERT_TRUE(PressKeys(frame, "plus"));
  int zoomed = -1;
  EXPECT_TRUE(Eventually([&] { return (zoomed = span()) > before; }))
      << "\"+\" left the ruler at " << zoomed << " pixels for " << before;
  ASSERT_TRUE(PressKeys(frame, "minus"));
  EXPECT_TRUE(Eventually([&] {
    const int now = span();
    return now > 0 && now < zoomed;
  })) << "\"-\" did not zoom back";
  // The keypad's "+" is one step as well: the same ruler as "+" gave.
  ASSERT_TRUE(Eventually([&] { return span() == before; })) << "back where it started";
  ASSERT_TRUE(PressKeys(frame, "KP_Add"));
  EXPECT_TRUE(Eventually([&] { return span() > before; })) << "the keypad's \"+\" zooms in";
  int keypad = -1;
  EXPECT_TRUE(Eventually([&] { return (keypad = span()) == zoomed; }))
      << "the keypad's \"+\" left the ruler at " << keypad << " pixels, \"+\" at " << zoomed;
  ASSERT_TRUE(PressKeys(frame, "KP_Subtract"));
  ASSERT_TRUE(Eventually([&] { return span() == before; })) << "the keypad's \"-\": one step back";
  ASSERT_TRUE(PressKeys(frame, "KP_Subtract KP_Subtract"));
  EXPECT_TRUE(Eventually([&] {
    const int now = span();
    return now > 0 && now < before;
  })) << "the keypad's \"-\" zooms out too";
  ExpectCleanEnd(pid, "lumadrex");
}

// A template named with letters Windows-1252 lacks ("Łódź.tarn") opens from the command line,
// shows its name in the title, and saves into the same file.
TEST_F(LumadrexProcess, TemplateNamedOutsideWindows1252OpensAndSaves) {
  const std::string name = "\xC5\x81\xC3\xB3" "d\xC5\xBA.tarn";  // Łódź.tarn in UTF-8
  const fs::path tarn = m_work.Path() / name;
  fs::copy_file(testkit::DataDir() / "designer" / "new-objects.tarn", tarn);
  const size_t boxes = ObjectLines(testkit::ReadFile(tarn), "report_box").size();
  const pid_t pid = StartProgram("Lumadrex", "lumadrex", {tarn.string()});
  ASSERT_GT(pid, 0);
  // The window tool's search knows no title beyond its locale's letters: the program's windows
  // are listed by class and their titles read whole.
  std::string frame;
  ASSERT_TRUE(Eventually([&] {
    const fs::path ids = m_work / "ids.txt", title = m_work / "title.txt";
    RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--class", "."},
            ids, m_work / "ids.err");
    std::istringstream lines(testkit::ReadFile(ids));
    for (std::string id; std::getline(lines, id) && frame.empty();) {
      if (RunTool({"xdotool", "getwindowname", id}, title, m_work / "title.err") == 0 &&
          testkit::ReadFile(title) == "Lumadrex - " + name + "\n")
        frame = id;
    }
    return !frame.empty();
  })) << "no window titled with the template's name\n"
      << testkit::ReadFile(m_work / "lumadrex.err");
  std::optional<Picture> shown;
  ASSERT_TRUE(Eventually([&] { return (shown = Grab(frame)).has_value() && shown->width > 400; }));
  const int x0 = shown->width * 6 / 10, y0 = shown->height * 6 / 10;
  ASSERT_TRUE(DrawWithKeys(frame, "ctrl+r", {x0, y0, x0 + 96, y0 + 48})) << "no rectangle";
  ASSERT_TRUE(PressKeys(frame, "ctrl+s"));
  EXPECT_TRUE(Eventually([&] {
    return ObjectLines(testkit::ReadFile(tarn), "report_box").size() == boxes + 1;
  })) << testkit::ReadFile(tarn);
  ExpectCleanEnd(pid, "lumadrex");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(m_work.Path()))
    files += entry.path().extension() == ".tarn" ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no template of another name beside it";
}


}  // namespace
}  // namespace rimbo_process_test
