// The template designer as its own process on the test's display: a tab per template with its
// rulers, a rectangle drawn with the mouse, the unit box, a save through the file chooser, the
// question on closing, and undo by key.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "process_fixture.h"

namespace rimbo_process_test {
namespace {

class LumadrexProcess : public ProgramProcess {
 protected:
  bool Mouse(const std::string& window, const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return RunTool({"xdotool", "windowfocus", window}, m_work / "mouse.out", m_work / "mouse.err") == 0 &&
           RunTool(argv, m_work / "mouse.out", m_work / "mouse.err") == 0;
  }
  bool MoveTo(const std::string& window, int x, int y) {
    return Mouse(window, {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
  }

  // Pixels dark in `after` and not in `before`, inside the rectangle.
  static int64_t NewDark(const Picture& before, const Picture& after, int left, int top,
                         int right, int bottom) {
    int64_t n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, after.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, after.width); ++x) {
        if (after.Dark(x, y) && !before.Dark(x, y)) ++n;
      }
    }
    return n;
  }

  // Rows of a column band holding a dark pixel.
  static int DarkRows(const Picture& p, int left, int right, int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
      bool dark = false;
      for (int x = left; x < right && !dark; ++x) dark = p.Dark(x, y);
      rows += dark ? 1 : 0;
    }
    return rows;
  }
};

TEST_F(LumadrexProcess, DrawRectangleRulersSaveCloseAndUndo) {
  const pid_t pid = StartProgram("Lumadrex", "lumadrex");
  ASSERT_GT(pid, 0);
  const std::string frame = WaitWindow(pid, "^Lumadrex$");
  ASSERT_FALSE(frame.empty()) << "the window \"Lumadrex\"";

  SCOPED_TRACE("Ctrl+N opens a tab");
  ASSERT_FALSE(KeysOpenWindow(pid, frame, "ctrl+n", "^Lumadrex - Untitled$").empty());
  std::optional<Picture> empty;
  ASSERT_TRUE(Eventually([&] { return (empty = Grab(frame)).has_value() && empty->width > 400; }));
  const int x0 = empty->width * 4 / 10, y0 = empty->height * 4 / 10;
  const int x1 = empty->width * 6 / 10, y1 = empty->height * 6 / 10;

  SCOPED_TRACE("Ctrl+R and a drag draw a rectangle, the rulers' triangles follow");
  ASSERT_TRUE(MoveTo(frame, x0, y0));
  ASSERT_TRUE(PressKeys(frame, "ctrl+r"));
  ASSERT_TRUE(MoveTo(frame, x0, y0));
  ASSERT_TRUE(Mouse(frame, {"mousedown", "1"}));
  ASSERT_TRUE(MoveTo(frame, (x0 + x1) / 2, (y0 + y1) / 2));
  ASSERT_TRUE(MoveTo(frame, x1, y1));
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
  ASSERT_TRUE(Mouse(frame, {"mouseup", "1"}));
  std::optional<Picture> drawn;
  EXPECT_TRUE(Eventually([&] {
    return (drawn = Grab(frame)) &&
           DarkRows(*drawn, x0 - 3, x0 + 4, y0 + 10, y1 - 10) >= (y1 - y0 - 20) * 9 / 10 &&
           DarkRows(*drawn, x1 - 3, x1 + 4, y0 + 10, y1 - 10) >= (y1 - y0 - 20) * 9 / 10;
  })) << "no dark border where the rectangle was dragged";

  SCOPED_TRACE("Ctrl+S saves through the chooser");
  const fs::path saved = m_data.Path() / "drawn.tarn";
  const std::string chooser = OpenNewModalBox([&] { return PressKeys(frame, "ctrl+s"); });
  ASSERT_FALSE(chooser.empty()) << "the save chooser";
  ASSERT_TRUE(PressKeys(chooser, "ctrl+a"));
  ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "40", saved.string()}, m_work / "type.out",
                    m_work / "type.err"),
            0);
  ASSERT_TRUE(PressKeys(chooser, "Return"));
  ASSERT_TRUE(WaitFile(saved));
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
  // A new change: Insert duplicates the one rectangle selected.
  ASSERT_TRUE(PressKeys(frame, "ctrl+a Insert"));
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
  ASSERT_TRUE(PressKeys(frame, "ctrl+s"));
  EXPECT_TRUE(Eventually([&] {
    const std::string text = testkit::ReadFile(saved);
    const size_t first = text.find("\r\nreport_box");
    return first != std::string::npos && text.find("\r\nreport_box", first + 1) != std::string::npos;
  })) << "the copy was not saved";

  ExpectCleanEnd(pid, "lumadrex");
  EXPECT_FALSE(fs::exists(m_data.Path() / "Taluvek" / "Rimbo" / "Logfiles"));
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

}  // namespace
}  // namespace rimbo_process_test
