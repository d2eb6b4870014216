#include <cstdio>
#include <string>

#include "designer/editor_view_settings.h"
#include "designer/lumadrex_frame.h"
#include "platform/encoding.h"
#include "platform/process.h"
#ifdef RIMBO_GUI
#include "ui/wx/wx_backend.h"
#endif

// The template designer: a frame with a tab per template. A file named on the command line
// opens in its tab.
int main(int argc, char** argv) {
  // A file-size limit makes a write fail and be told, never kills the program mid-save.
  platform::IgnoreFileSizeSignal();
#ifdef RIMBO_GUI
  if (!ui::wx::Initialize(argc, argv)) {
    std::fputs("Lumadrex: cannot open the display (is DISPLAY set?)\n", stderr);
    return 1;
  }
#else
  std::fputs("Lumadrex: built without a window system\n", stderr);
  return 1;
#endif
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.empty() && arg[0] != '-') file = platform::Utf8ToCp1252(arg);
  }
  int code = 1;
#ifdef RIMBO_GUI
  SetTemplatePreviewPresenter([](ui::PreviewWindow& preview) { ui::wx::ShowPreviewWindow(preview); });
#endif
  {
    CLumadrexApp app;
    if (app.InitInstance(file)) {
#ifdef RIMBO_GUI
      code = ui::wx::RunMainLoop();
#endif
    }
  }
#ifdef RIMBO_GUI
  ui::wx::Shutdown();
#endif
  return code;
}
