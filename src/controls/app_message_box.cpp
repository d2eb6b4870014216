/*
 * Shows the program's message boxes and gives back the button chosen, from whichever thread asks.
 * Every variant ends in AppMessageBoxOwned, which runs the dialog directly on the user-interface
 * thread. A worker first tries the remembered answer, then hands the question over and either
 * waits or takes the default, depending on whether it holds the competition lock. The remaining
 * functions clear the remembered answers and refuse a number outside its range.
 */
#include "controls/app_message_box.h"

#include <cstdio>
#include <optional>
#include <thread>

#include "controls/message_box_dialog.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/dialog.h"
#include "ui/services.h"

int AppMessageBox(const std::string& text, uint32_t style, uint32_t messageId,
                  uint32_t timeoutSeconds) {
  return AppMessageBoxOwned(g_pMainWnd, text, style, messageId, timeoutSeconds);
}

int AppMessageBoxOwned(ui::Window* owner, const std::string& text, uint32_t style,
                       uint32_t messageId, uint32_t timeoutSeconds) {
  if (!ui::IsUiThread()) {
    // Looked up on the worker itself, so a question already settled costs no trip to the other
    // thread.
    if (std::optional<int> answer = CMessageBoxDialog::RememberedAnswerOf(style, messageId)) {
      return *answer;
    }
    const int fallback = ui::DefaultButtonOfStyle(style);
    const std::optional<DocLockHolder> holder = GetDocLockHolder();
    if (holder && holder->thread == std::this_thread::get_id()) {
      // A worker that holds the competition lock never waits for a person: the box is shown,
      // the worker goes on with the default.
      LogMessage(LOG_WINDOW | LOG_WARNING, "Question asked under the lock (%s), default answer %d: %s",
                 "Question posée sous le verrou (%s), réponse par défaut %d : %s",
                 holder->operation.c_str(), fallback, text.c_str());
      // The captures are copies because this worker returns before the box is shown. The user's
      // later answer is dropped, as the default has already been given back.
      ui::PostQuestionToUiThread([text, style, messageId, timeoutSeconds] {
        (void)AppMessageBoxOwned(g_pMainWnd, text, style, messageId, timeoutSeconds);
      });
      return fallback;
    }
    // Otherwise the worker waits for the user's answer, shown by the user-interface thread.
    return ui::AskOnUiThread(
        [text, style, messageId, timeoutSeconds] {
          // Runs on the user-interface thread, so this second call skips the worker branch and
          // opens the box. The main window replaces the caller's `owner`.
          return AppMessageBoxOwned(g_pMainWnd, text, style, messageId, timeoutSeconds);
        },
        fallback);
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

std::string MakeIntegerRangeText(int32_t low, int32_t high) {
  // Large enough for the longer French sentence: 45 fixed characters and two numbers of at most 11
  // make 67.
  char text[128];
  if (g_bLangFR) {
    std::snprintf(text, sizeof text, "Veuillez entrer un entier compris entre %d et %d.",
                  static_cast<int>(low), static_cast<int>(high));
  } else {
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.",
                  static_cast<int>(low), static_cast<int>(high));
  }
  return text;
}

void RefuseIntegerRange(ui::Dialog& dlg, int32_t id, int32_t low, int32_t high) {
  static_cast<void>(AppMessageBox(MakeIntegerRangeText(low, high), ui::MB_ICONEXCLAMATION));
  // Done after the modal box has closed; the full selection lets the next typed character replace
  // the refused number.
  dlg.SetFocusItem(id);
  dlg.SetEditSel(id, 0, -1);
}
