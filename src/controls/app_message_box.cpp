#include "controls/app_message_box.h"

#include "mainwindow/main_frame.h"
#include "shell/globals.h"
#include "ui/services.h"

int AppMessageBox(const std::string& text, uint32_t style) {
  return AppMessageBoxOwned(g_pMainFrame, text, style);
}

int AppMessageBoxOwned(ui::Window* owner, const std::string& text, uint32_t style) {
  return ui::MessageBox(text, g_strAppTitle, style, owner);
}
