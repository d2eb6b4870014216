#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/system_text.h"
#include "printing/print_preview.h"
#ifdef RIMBO_GUI
#include "ui/wx/wx_backend.h"
#endif

int main(int argc, char** argv) {
  platform::UseHugePagesForHeap(argv);
  // A file-size limit makes a write fail and be told, never kills the program mid-save.
  platform::IgnoreFileSizeSignal();
  // A file named outside Windows-1252 ("Łódź.quib") is kept as the file system gives it.
  const std::vector<std::string> args = platform::SystemArguments(argc, argv);
  // "--help" and a wrong switch are answered before anything starts, display or not.
  const CRimboCommandLine line = ParseRimboCommandLine(args);
  {
    std::string out, err;
    if (const auto code = GetUsageExit(line, out, err)) {
      std::fputs(platform::Cp1252ToUtf8(out).c_str(), stdout);
      std::fputs(platform::Cp1252ToUtf8(err).c_str(), stderr);
      return *code;
    }
  }
  // A script runs without a window, on the built-in window system that answers every question
  // with its default: it needs no display, and runs in a build without one.
  const bool windows = !line.bScript;
#ifdef RIMBO_GUI
  if (windows && !ui::wx::Initialize(argc, argv)) {
    std::fputs("rimbo32: cannot open the display (is DISPLAY set?)\n", stderr);
    return 1;
  }
#else
  if (windows) {
    std::fputs("rimbo32: built without a window system\n", stderr);
    return 1;
  }
#endif
  // The "Logs" mutex lives from here to the end of main(): closed before any static object.
  const CLogsMutexScope logsMutex;
  InitStartupTables();
#ifdef RIMBO_GUI
  if (windows) {
    SetPreviewPresenter([](ui::PreviewWindow& preview) { ui::wx::ShowPreviewWindow(preview); });
  }
#endif
  int code = 0;
  if (theApp.InitInstance(args)) {
#ifdef RIMBO_GUI
    code = ui::wx::RunMainLoop();
#endif
  }
  const int exitCode = theApp.ExitInstance();
#ifdef RIMBO_GUI
  if (windows) ui::wx::Shutdown();
#endif
  return code != 0 ? code : exitCode;
}
