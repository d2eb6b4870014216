// The template designer run as its own process on the test's display (process_fixture.h): the
// pointer moved, pressed and dragged over its window, its saved templates read back, pictures of
// its page compared.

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

namespace rimbo_process_test {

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

  // The right-most column and the lowest row of the pixels dark in `after` and not in
  // `before`, inside the rectangle; -1, -1 for none.
  static std::pair<int, int> NewDarkExtent(const Picture& before, const Picture& after, int left,
                                           int top, int right, int bottom) {
    std::pair<int, int> extent{-1, -1};
    for (int y = std::max(top, 0); y < std::min(bottom, after.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, after.width); ++x) {
        if (after.Dark(x, y) && !before.Dark(x, y)) {
          extent.first = std::max(extent.first, x);
          extent.second = std::max(extent.second, y);
        }
      }
    }
    return extent;
  }

  // Pixels that differ between two pictures inside the rectangle.
  static int64_t Changed(const Picture& a, const Picture& b, int left, int top, int right,
                         int bottom) {
    int64_t n = 0;
    for (int y = std::max(top, 0); y < std::min({bottom, a.height, b.height}); ++y) {
      for (int x = std::max(left, 0); x < std::min({right, a.width, b.width}); ++x) {
        n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0 ? 1 : 0;
      }
    }
    return n;
  }

  // The save chooser that `open` brings up, given `path` and Return; whether the file came.
  bool SaveThroughChooser(const std::function<bool()>& open, const fs::path& path) {
    const std::string chooser = OpenNewModalBox(open);
    return !chooser.empty() && PressKeys(chooser, "ctrl+a") &&
           RunTool({"xdotool", "type", "--delay", "40", path.string()}, m_work / "type.out",
                   m_work / "type.err") == 0 &&
           PressKeys(chooser, "Return") && WaitFile(path);
  }

  // Keys typed with the pointer at (x0, y0), then the left button pressed there and the
  // pointer moved to (x1, y1), still pressed.
  bool KeysAndDrag(const std::string& window, const std::string& keys, int x0, int y0, int x1,
                   int y1) {
    return MoveTo(window, x0, y0) && PressKeys(window, keys) && MoveTo(window, x0, y0) &&
           Mouse(window, {"mousedown", "1"}) && MoveTo(window, (x0 + x1) / 2, (y0 + y1) / 2) &&
           MoveTo(window, x1, y1);
  }

  // The first visible window of the process whose title matches `pattern`, now; empty for none.
  std::string FirstWindow(pid_t pid, const std::string& pattern) {
    const std::vector<std::string> found = Windows(pid, pattern);
    return found.empty() ? std::string() : found.front();
  }

  // The size of a window as the server has it.
  bool WindowSize(const std::string& window, int& width, int& height) {
    const fs::path out = m_work / "xwininfo.txt";
    if (RunTool({"xwininfo", "-id", window}, out, m_work / "xwininfo.err") != 0) return false;
    const std::string info = testkit::ReadFile(out);
    const size_t at = info.find("-geometry ");
    return at != std::string::npos &&
           std::sscanf(info.c_str() + at + 10, "%dx%d", &width, &height) == 2;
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
