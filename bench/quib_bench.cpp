// A script loop of a million turns (arithmetic, a number joined to a text, a comparison of
// texts) run through the interpreter's entry point, beside the same loop in C++ (doubles, "%d"
// into a std::string, a comparison). Goal: the script under 2 s, within 40 times the C++ loop.
// The script's time goes to walking the statement trees: every variable read and store goes
// through the variable's storage conversions and handler lists, and every value is a struct
// holding a string and a list, built and released at each node.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "script/quib.h"

namespace {

int Discard(const std::string&) { return 0; }

double g_sink = 0;

// The loop in C++; its seconds.
double NativeLoopOnce() {
  const auto start = std::chrono::steady_clock::now();
  double x = 0, i = 0, n = 0;
  std::string s;
  char text[32];
  while (i < 1000000) {
    x = x + i * 3 / 7;
    std::snprintf(text, sizeof text, "%d", static_cast<int>(i));
    s = std::string("run") + text;
    if (s == "run500") n = n + 1;
    i = i + 1;
  }
  benchmark::DoNotOptimize(x);
  benchmark::DoNotOptimize(n);
  g_sink += n;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The loop as a script; its seconds.
double ScriptLoopOnce(benchmark::State& state) {
  (void)QuibInit();
  QuibRegisterBuiltins();
  (void)QuibSetOutputCallback(&Discard);
  (void)QuibSetErrorCallback(&Discard);
  (void)QuibExecute("double x; double i; double n; string s;");
  const auto start = std::chrono::steady_clock::now();
  const int status = QuibExecute(
      "while (i < 1000000) { x = x + i * 3 / 7; s = \"run\" + i; if (s == \"run500\") n = n + "
      "1; i = i + 1 }");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) state.SkipWithError("the script failed");
  (void)QuibTerm();
  return seconds;
}

// Reports the script's seconds, the C++ loop's and their ratio.
void ScriptLoop(benchmark::State& state) {
  double script = 0, native = 0;
  for (auto _ : state) {
    script += ScriptLoopOnce(state);
    native += NativeLoopOnce();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["script_s"] = script / runs;
  state.counters["native_s"] = native / runs;
  state.counters["ratio"] = native > 0 ? script / native : 0;
}
BENCHMARK(ScriptLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
