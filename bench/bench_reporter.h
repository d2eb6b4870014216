#pragma once

// The console table of a benchmark program, keeping each benchmark's best time per iteration
// over its repetitions for the summary the program prints after it: the fastest run is the one
// least disturbed by the rest of the machine.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  /// Which time a run is judged by: the wall clock, or the processor time of the whole program
  /// (which counts the program's other threads too).
  enum class Clock { Real, Processor };

  explicit BestTimeReporter(Clock clock) : m_clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const double time =
          m_clock == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      const auto it = m_times.find(name);
      if (it == m_times.end() || time < it->second) m_times[name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  /// The best time of the benchmark named "function" or "function/arguments", in its own unit;
  /// 0 when it did not run.
  double TimeOf(const std::string& name) const {
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }

 private:
  const Clock m_clock;
  std::map<std::string, double> m_times;
};

}  // namespace bench
