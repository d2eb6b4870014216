// Whole scripts as rimbo32 runs them: the input as a statement text given to the interpreter,
// then as a file it includes (so its lines pass through the preprocessor), with the builtin
// groups that touch neither files, processes nor the clock (the XML builtins without loading
// and saving). Standard input is /dev/null (for `include "keyboard"`) and the current folder
// the fuzzer's own. Loops, self-including files and growing lists are ended by the
// interpreter's stop check: after 20,000 statements or lines, or once the script holds too
// much memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#define QUIB_FUZZ_HEAP_BYTES() __sanitizer_get_current_allocated_bytes()
#else
#include <malloc.h>
#define QUIB_FUZZ_HEAP_BYTES() mallinfo2().uordblks
#endif

#include "fuzz_input.h"
#include "script/quib.h"
#include "script/quib_builtins.h"
#include "script/quib_include.h"

namespace {

constexpr int kMaxSteps = 20000;
// Lists copied whole at each read stay small enough for 20,000 reads within the time limit.
constexpr size_t kMaxHeapBytes = 64u * 1024u * 1024u;

int g_steps = 0;

bool Stop() { return ++g_steps > kMaxSteps || QUIB_FUZZ_HEAP_BYTES() > kMaxHeapBytes; }

int Discard(const std::string&) { return 0; }

void Start() {
  (void)QuibInit();
  // The groups that reach neither files, processes nor the clock.
  QuibRegisterOutputBuiltins();
  QuibRegisterXmlBuiltins(false);
  (void)QuibSetOutputCallback(&Discard);
  (void)QuibSetErrorCallback(&Discard);
  QuibSetStopCheck(&Stop);
  g_steps = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int input = open("/dev/null", O_RDONLY);
  if (input >= 0) {
    dup2(input, STDIN_FILENO);
    close(input);
  }
  if (chdir(fuzz::WorkFolder().c_str()) != 0) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::AsText(data, size));
  Start();
  (void)QuibExecute(text);
  Start();
  (void)fuzz::WriteInputFile(data, size, "input.qb");
  (void)QuibExecute("include \"input.qb\"");
  (void)QuibTerm();
  QuibSetStopCheck(nullptr);
  return 0;
}
