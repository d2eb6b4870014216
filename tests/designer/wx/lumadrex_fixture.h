// The template designer run as its own process on the test's display (process_fixture.h): the
// pointer moved, pressed and dragged over its window (template_drawing.h), its saved templates
// read back, its rulers read from pictures of its page.

#pragma once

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

#include "process_fixture.h"
#include "template_drawing.h"

namespace rimbo_process_test {

class LumadrexProcess : public TemplateDrawing<ProgramProcess> {
 protected:
  // The designer started on a new template ("--newfile"): its process, its window and the
  // picture of its empty page once painted.
  void StartOnNewTemplate(pid_t& pid, std::string& frame, std::optional<Picture>& empty) {
    pid = StartProgram("Lumadrex", "lumadrex", {"--newfile"});
    ASSERT_GT(pid, 0);
    frame = WaitWindow(pid, "^Lumadrex - Untitled$");
    ASSERT_FALSE(frame.empty()) << "the template's window";
    empty = StillEmptyPage(frame);
    ASSERT_TRUE(empty) << "the empty page, painted";
  }

  // Where the rulers of the template's window `frame` stand, from their triangles while an
  // insertion waits for its click (Escape then gives it up); the pointer is left over the page,
  // which has the keyboard.
  void FindRulers(const std::string& frame, int& pageLeft, int& pageTop) {
    std::optional<Picture> shown;
    ASSERT_TRUE(Eventually([&] { return (shown = Grab(frame)).has_value() && shown->width > 400; }));
    const int x = shown->width / 2, y = shown->height / 2;
    ASSERT_TRUE(MoveTo(frame, x, y));
    std::optional<Picture> idle;
    ASSERT_TRUE(Eventually([&] { return (idle = Grab(frame)).has_value(); }));
    ASSERT_TRUE(PressKeys(frame, "ctrl+r"));
    ASSERT_TRUE(MoveTo(frame, x + 10, y + 10));
    std::optional<Picture> waiting;
    ASSERT_TRUE(Eventually([&] {
      if (!MoveTo(frame, x, y) || !(waiting = Grab(frame))) return false;
      pageLeft = NewDarkExtent(*idle, *waiting, 0, y - 4, x - 40, y + 5).first - 21;
      pageTop = NewDarkExtent(*idle, *waiting, x - 4, 0, x + 5, y - 40).second - 21;
      return pageLeft >= 0 && pageTop >= 0;
    })) << "no triangle in the rulers";
    ASSERT_TRUE(PressKeys(frame, "Escape"));
  }

  // The template's object lines of a kind ("report_box"), in file order.
  static std::vector<std::string> ObjectLines(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(kind, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // The four coordinates after an object line's keyword.
  static std::vector<double> Coordinates(const std::string& line) {
    std::vector<double> values;
    const char* at = std::strchr(line.c_str(), ':');
    while (at && values.size() < 4) {
      char* end = nullptr;
      const double value = std::strtod(at + 1, &end);
      if (end == at + 1) break;
      values.push_back(value);
      at = end;
    }
    return values;
  }

  // Where a ruler's major ticks cross the line 4 or 5 pixels inside its near edge, which no
  // label, minor tick or border reaches: the horizontal ruler's columns, the vertical one's rows,
  // in order. The ruler stands 24 pixels thick from (left, top).
  static std::vector<int> MajorTicks(const Picture& p, bool horizontal, int left, int top) {
    std::vector<int> ticks;
    const int from = horizontal ? left + 4 : top + 4;
    const int to = (horizontal ? p.width : p.height) - 30;
    for (int i = from; i < to; ++i) {
      const bool dark = horizontal ? p.Dark(i, top + 5) : p.Dark(left + 4, i);
      if (dark && (ticks.empty() || ticks.back() != i - 1)) ticks.push_back(i);
    }
    return ticks;
  }

  // The first major ticks of both rulers are `step` pixels apart: three on the horizontal
  // ruler, two on the vertical one (below it the status bar's text may follow).
  static bool RulersStep(const Picture& p, int pageLeft, int pageTop, int step) {
    for (const bool horizontal : {true, false}) {
      const std::vector<int> ticks = horizontal ? MajorTicks(p, true, pageLeft + 24, pageTop)
                                                : MajorTicks(p, false, pageLeft, pageTop + 24);
      const size_t needed = horizontal ? 3 : 2;
      if (ticks.size() < needed) return false;
      for (size_t i = 1; i < needed; ++i)
        if (ticks[i] - ticks[i - 1] != step) return false;
    }
    return true;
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

}  // namespace rimbo_process_test
