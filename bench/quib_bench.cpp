// Scripts run through the interpreter's entry point beside the same work in C++ and in
// `python3` (the system's, /usr/bin/python3, when there is one; run as a separate process in the
// same run, timing its own loop), each figure the
// loop alone, without start-up:
// - Loop: a million turns of arithmetic, a number joined to a text and a comparison of texts
//   (goal: under 2 s, within 40 times the C++ loop);
// - IntegerSum: the sum of the first 10^7 integers (goal: within 2 times python3);
// - StringAppends: 10^6 appends of two characters to a text, which starts again empty at 1,000
//   characters since a script's texts hold at most 2,045 (goal: within 2 times python3);
// - ListAppends: 10^5 texts appended to a list one at a time with `l = l + {v}`, then sorted
//   with strSortStringList (goal: under 1 s; python3 appends with l.append and sorts).
// A script's time goes to walking the statement trees: every variable read and store goes
// through the variable's storage conversions and handler lists, and every value is a struct
// holding a string and a list, built and released at each node.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_program_main.h"
#include "script/quib.h"

namespace {

int Discard(const std::string&) { return 0; }

double g_sink = 0;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A script's seconds: `setup` runs first, then `work` is timed.
double ScriptOnce(benchmark::State& state, const std::string& setup, const std::string& work) {
  (void)QuibInit();
  QuibRegisterBuiltins();
  (void)QuibSetOutputCallback(&Discard);
  (void)QuibSetErrorCallback(&Discard);
  if (QuibExecute(setup) != 0) state.SkipWithError("the script's declarations failed");
  const int64_t errors = QuibErrorCount();
  const auto start = std::chrono::steady_clock::now();
  const int status = QuibExecute(work);
  const double seconds = Since(start);
  if (status != 0 || QuibErrorCount() != errors) state.SkipWithError("the script failed");
  (void)QuibTerm();
  return seconds;
}

// The seconds python3 reports for its own loop, or nothing when it cannot be run.
std::optional<double> PythonOnce(const std::string& body) {
  const std::string program =
      "import time\nt = time.perf_counter()\n" + body + "print(time.perf_counter() - t)\n";
  char path[] = "/tmp/quib_bench_XXXXXX.py";
  const int fd = mkstemps(path, 3);
  if (fd < 0) return std::nullopt;
  std::FILE* file = fdopen(fd, "w");
  if (!file) return std::nullopt;
  std::fputs(program.c_str(), file);
  std::fclose(file);
  // The system's python3 when there is one: a python3 first on the PATH may be a local build
  // of another speed. The path is ours, made by mkstemps: no text of another's reaches the
  // command.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " + path + " 2>/dev/null";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::optional<double> seconds;
  std::array<char, 128> line{};
  if (pipe && std::fgets(line.data(), line.size(), pipe.get())) seconds = std::atof(line.data());
  pipe.reset();
  std::remove(path);
  return seconds;
}

// Runs the three sides `state.iterations()` times, turn about, and reports their mean seconds
// and the script's ratios to the others.
template <typename Native>
void Compare(benchmark::State& state, const std::string& setup, const std::string& work,
             Native native, const std::string& python) {
  double script = 0, cpp = 0, py = 0;
  bool pythonRan = true;
  for (auto _ : state) {
    script += ScriptOnce(state, setup, work);
    cpp += native();
    const std::optional<double> seconds = PythonOnce(python);
    pythonRan = pythonRan && seconds.has_value();
    py += seconds.value_or(0);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["script_s"] = script / runs;
  state.counters["native_s"] = cpp / runs;
  state.counters["ratio"] = cpp > 0 ? script / cpp : 0;
  if (pythonRan) {
    state.counters["python_s"] = py / runs;
    state.counters["to_python"] = py > 0 ? script / py : 0;
  }
}

template <typename Body>
double Timed(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return Since(start);
}

void Loop(benchmark::State& state) {
  Compare(
      state, "double x; double i; double n; string s;",
      "while (i < 1000000) { x = x + i * 3 / 7; s = \"run\" + i; if (s == \"run500\") n = n + "
      "1; i = i + 1 }",
      [] {
        return Timed([] {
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
          g_sink += n;
        });
      },
      "x = 0.0\ni = 0\nn = 0\nwhile i < 1000000:\n    x = x + i * 3 / 7\n    s = 'run' + "
      "str(i)\n    if s == 'run500':\n        n = n + 1\n    i = i + 1\n");
}
BENCHMARK(Loop)->Unit(benchmark::kMillisecond)->Iterations(3);

void IntegerSum(benchmark::State& state) {
  Compare(
      state, "double sum; double i;", "while (i < 10000000) { sum = sum + i; i = i + 1 }",
      [] {
        return Timed([] {
          double sum = 0, i = 0;
          while (i < 10000000) {
            sum = sum + i;
            i = i + 1;
            benchmark::DoNotOptimize(sum);
          }
          g_sink += sum;
        });
      },
      "s = 0\ni = 0\nwhile i < 10000000:\n    s = s + i\n    i = i + 1\n");
}
BENCHMARK(IntegerSum)->Unit(benchmark::kMillisecond)->Iterations(3);

void StringAppends(benchmark::State& state) {
  Compare(
      state, "string s; double i; double n;",
      "while (i < 1000000) { s = s + \"ab\"; n = n + 2; if (n == 1000) { s = \"\"; n = 0 }; i = "
      "i + 1 }",
      [] {
        return Timed([] {
          std::string s;
          double i = 0, n = 0;
          while (i < 1000000) {
            s = s + "ab";
            n = n + 2;
            if (n == 1000) {
              s.clear();
              n = 0;
            }
            i = i + 1;
            benchmark::DoNotOptimize(s);
          }
        });
      },
      "s = ''\ni = 0\nn = 0\nwhile i < 1000000:\n    s = s + 'ab'\n    n = n + 2\n    if n == "
      "1000:\n        s = ''\n        n = 0\n    i = i + 1\n");
}
BENCHMARK(StringAppends)->Unit(benchmark::kMillisecond)->Iterations(3);

void ListAppends(benchmark::State& state) {
  Compare(
      state, "list l; double i;",
      "while (i < 100000) { l = l + {strMakeReverse(\"r\" + i)}; i = i + 1 }; l = "
      "strSortStringList(l)",
      [] {
        return Timed([] {
          std::vector<std::string> l;
          for (int i = 0; i < 100000; ++i) {
            std::string text = "r" + std::to_string(i);
            std::reverse(text.begin(), text.end());
            l.push_back(std::move(text));
          }
          std::stable_sort(l.begin(), l.end());
          g_sink += static_cast<double>(l.size());
        });
      },
      "l = []\ni = 0\nwhile i < 100000:\n    l.append(('r' + str(i))[::-1])\n    i = i + 1\nl "
      "= sorted(l)\n");
}
BENCHMARK(ListAppends)->Unit(benchmark::kMillisecond)->Iterations(3);

// docs/script.md's walk down a list: the first element read, then dropped, 100,000 times.
void ListWalk(benchmark::State& state) {
  Compare(
      state, "list l; double i; double sum;",
      "while (i < 100000) { l = l + {i}; i = i + 1 }; while (!null(l)) { sum = sum + car(l); l = "
      "cdr(l) }",
      [] {
        return Timed([] {
          std::vector<double> l;
          for (int i = 0; i < 100000; ++i) l.push_back(i);
          double sum = 0;
          for (size_t at = 0; at < l.size(); ++at) sum += l[at];
          g_sink += sum;
        });
      },
      "l = []\ni = 0\nwhile i < 100000:\n    l.append(i)\n    i = i + 1\ns = 0\nfor v in l:\n    "
      "s = s + v\n");
}
BENCHMARK(ListWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAsTheProgram(argc, argv); }
