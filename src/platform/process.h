#pragma once

#include <cstddef>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Starting other programs. Always an argument vector, never a command text through a shell, so
// that no file name or value can change what runs.

namespace platform {

/// Starts argv[0] (searched in PATH) with the given arguments (Windows-1252 texts). With `wait`,
/// waits for its end and stores its exit code (128 + signal number when a signal ended it) in
/// `exitCode` when given. Returns 0, or the error number of the failed start.
int SpawnProcess(const std::vector<std::string>& argv, bool wait, int* exitCode = nullptr);
/// As SpawnProcess, the program started in `folder` (this program's current folder when empty).
int SpawnProcessIn(const std::vector<std::string>& argv, std::string_view folder, bool wait,
                   int* exitCode = nullptr);

/// Starts argv[0] as SpawnProcess does and waits for its end, asking `keepGoing` every
/// `everyMs` meanwhile: when it answers false the program is killed and `stopped` set. Returns
/// 0 (with the exit code as SpawnProcess gives it), or the error number of the failed start.
/// The program reads `input` on its standard input, as with SpawnProcessWithInput.
int RunProcessWatched(const std::vector<std::string>& argv, const std::function<bool()>& keepGoing,
                      int everyMs, int* exitCode, bool* stopped, std::string_view input = {});
/// Starts argv[0] as SpawnProcess does, without waiting: the caller waits for it with
/// WaitProcessWatched (on another thread, say). Returns 0, or the error number of the failed start.
int StartProcess(const std::vector<std::string>& argv, int& pid);
/// Waits for the end of a program StartProcess started, as RunProcessWatched does.
int WaitProcessWatched(int pid, const std::function<bool()>& keepGoing, int everyMs, int* exitCode,
                       bool* stopped);
/// As SpawnProcess with `wait`, the program reading `input` on its standard input (then its end):
/// the way to hand it a secret, which its arguments would show to every user of the computer.
/// `input` is at most 64 KiB.
int SpawnProcessWithInput(const std::vector<std::string>& argv, std::string_view input,
                          int* exitCode = nullptr);

/// As SpawnProcess with `wait`, what the program writes on its error output kept in `errors`
/// (its first `maxErrors` bytes): what a program that failed says of its failure.
int SpawnProcessReadingErrors(const std::vector<std::string>& argv, std::string& errors,
                              int* exitCode = nullptr, size_t maxErrors = 4096);

/// Opens a file, folder or address with the desktop's associated program (xdg-open).
int OpenWithDefaultApp(const std::string& target);
/// A write beyond the file-size limit of the process (ulimit -f) fails with EFBIG, which the
/// writer reports, instead of killing the program (SIGXFSZ). Called once at start.
void IgnoreFileSizeSignal();

/// First thing in main: restarts the program once (same process, same arguments) with the C
/// library's allocator told to ask for huge pages for its heap, when this machine gives huge
/// pages on request only. A competition of 60,000 runners is read into some 100 MB of small
/// objects, and with 4 KB pages each page costs a fault of its own: opening it takes several
/// times longer. Returns when no restart is needed or possible (the program runs on as it is).
void UseHugePagesForHeap(char** argv);
/// Gives the memory the heap holds free back to the system (after a large competition was let
/// go, whose room the next one would not fill in the same places); resident memory then shows
/// what the program uses. While a PreparedHeap lives (on any thread), the trim waits for the
/// last one to go and runs then.
void ReleaseFreeMemory();
/// Room for many small allocations this thread is about to make where a wait counts (a copy
/// taken while the competition is held): `bytes` of the thread's heap taken and written once
/// now (the first write to a page costs a fault, a long one on a virtual machine), then handed
/// back to the heap, which carves the next allocations of this thread from it. Kept from going
/// back to the system until the object goes, whichever thread asks for a trim meanwhile.
class PreparedHeap {
 public:
  explicit PreparedHeap(size_t bytes);
  ~PreparedHeap();
  PreparedHeap(const PreparedHeap&) = delete;
  PreparedHeap& operator=(const PreparedHeap&) = delete;

 private:
  void* m_pGuard = nullptr;
};
/// The value of GLIBC_TUNABLES that asks for huge pages, from the current one (empty or not);
/// empty when the current one already says something about them.
std::string HugePageTunables(std::string_view current);
/// Opens a text file in the user's editor: $VISUAL (its words as the program and its first
/// arguments), else the desktop's associated program.
int OpenInTextEditor(const std::string& path);

}  // namespace platform
