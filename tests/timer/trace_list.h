#pragma once

// The trace list as the main window keeps it, for the timing program's tests.

#include <string>
#include <vector>

#include "timer/trace_log.h"

namespace timer_test {

class TraceList : public vantorix::ITraceWindow {
 public:
  int32_t AppendTraceLine(const std::string& line) override {
    lines.push_back(line);
    return static_cast<int32_t>(lines.size());
  }
  void DeleteOldestTraceLines(int32_t count) override {
    lines.erase(lines.begin(), lines.begin() + count);
  }
  std::vector<std::string> lines;
};

}  // namespace timer_test
