#pragma once

#include <benchmark/benchmark.h>

#include "platform/process.h"

// main() of a bench whose work runs inside rimbo32 (scripts and their XML documents): the heap
// asks for huge pages as the program's does, so that the figures are those of the program.
inline int RunBenchmarksAsTheProgram(int argc, char** argv) {
  platform::UseHugePagesForHeap(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
