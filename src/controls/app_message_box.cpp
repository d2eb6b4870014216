#include "controls/app_message_box.h"

#include "services/globals.h"
#include "ui/services.h"

int AppMessageBox(const std::string& text, uint32_t style) {
  return AppMessageBoxOwned(g_pMainWnd, text, style);
}

int AppMessageBoxOwned(ui::Window* owner, const std::string& text, uint32_t style) {
  return ui::MessageBox(text, g_strAppTitle, style, owner);
}
