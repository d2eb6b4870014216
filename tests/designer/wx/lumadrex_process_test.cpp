// The template designer as its own process on the test's display: a tab per template with its
// rulers, a rectangle drawn with the mouse, the unit box, a save through the file chooser, the
// question on closing, and undo by key.

#include <gtest/gtest.h>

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

// A template printed with Ctrl+P: one PDF in the Prints folder, named after the template, whose
// text shows the field as typed, handed to lp; the Editor settings dialog's "Inches" reaches the
// settings file at once; Print Preview shows the page.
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

  SCOPED_TRACE("View > Settings: Inches, saved at once on OK");
  ASSERT_TRUE(MoveTo(frame, shown->width / 2, shown->height / 2));
  const std::string dialog = KeysOpenWindow(pid, frame, "alt+v s", "^Editor settings$");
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

  SCOPED_TRACE("File > Print Preview shows the page");
  const std::string preview = KeysOpenWindow(pid, frame, "alt+f v", "^Aper");
  ASSERT_FALSE(preview.empty()) << "the preview window";
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> page = Grab(preview);
    return page && page->width > 100 && page->DarkPixels(0) < int64_t(page->width) * page->height / 2;
  })) << "the preview shows no page";
  // Ending the program closes the preview too.

  ExpectCleanEnd(pid, "lumadrex");
}

}  // namespace
}  // namespace rimbo_process_test
