#include "controls/app_message_box.h"

#include "controls/message_box_dialog.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/services.h"

int AppMessageBox(const std::string& text, uint32_t style, uint32_t messageId,
                  uint32_t timeoutSeconds) {
  return AppMessageBoxOwned(g_pMainWnd, text, style, messageId, timeoutSeconds);
}

int AppMessageBoxOwned(ui::Window* owner, const std::string& text, uint32_t style,
                       uint32_t messageId, uint32_t timeoutSeconds) {
  if (!ui::IsUiThread()) {
    // A worker never waits for the user: it takes the remembered answer, or the default
    // while the user-interface thread shows the box.
    if (std::optional<int> answer = CMessageBoxDialog::RememberedAnswerOf(style, messageId)) {
      return *answer;
    }
    ui::PostToUiThread([text, style, messageId, timeoutSeconds] {
      (void)AppMessageBoxOwned(g_pMainWnd, text, style, messageId, timeoutSeconds);
    });
    return ui::DefaultButtonOfStyle(style);
  }
  CMessageBoxDialog box(owner, text, g_strAppTitle, style, messageId);
  if (timeoutSeconds != 0) box.SetTimeout(timeoutSeconds, false);
  return box.DoModal();
}

int AppMessageBoxFromId(int stringId, uint32_t style, uint32_t messageId) {
  return AppMessageBox(LoadResString(stringId, "<unknown message text>"), style, messageId);
}

int AppMessageBoxOwnedFromId(ui::Window* owner, int stringId, uint32_t style,
                             uint32_t messageId) {
  return AppMessageBoxOwned(owner, LoadResString(stringId, "<unknown message text>"), style,
                            messageId);
}

void ResetMessageBoxAnswers() {
  if (!DeleteSettingsSection(kMessageBoxesSection))
    ReportSettingNotSaved(kMessageBoxesSection, "*");
}
