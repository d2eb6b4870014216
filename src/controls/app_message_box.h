#pragma once

#include <cstdint>
#include <string>

namespace ui {
class Dialog;
class Window;
}

// The program's message boxes (see CMessageBoxDialog for the style word). A numbered message
// whose style holds a remember bit is answered from the settings once the user ticked its box.

/// A box owned by the main window and titled with the application's title; the button
/// pressed or the remembered answer. `timeoutSeconds` > 0 presses the default button then.
/// From a worker thread: the remembered answer at once; else the box is shown by the
/// user-interface thread and the worker waits for the answer, unless it holds the competition
/// lock (the default at once, and a log line) or the program is closing (the default).
int AppMessageBox(const std::string& text, uint32_t style, uint32_t messageId = 0,
                  uint32_t timeoutSeconds = 0);
/// The same with an explicit owner window.
int AppMessageBoxOwned(ui::Window* owner, const std::string& text, uint32_t style,
                       uint32_t messageId = 0, uint32_t timeoutSeconds = 0);
/// AppMessageBox of a string of the table ("<unknown message text>" when it has none).
int AppMessageBoxFromId(int stringId, uint32_t style, uint32_t messageId);
/// The same with an explicit owner window.
int AppMessageBoxOwnedFromId(ui::Window* owner, int stringId, uint32_t style, uint32_t messageId);
/// "Veuillez entrer un entier compris entre %d et %d." in the program's language.
std::string MakeIntegerRangeText(int32_t low, int32_t high);
/// A whole number of a dialog's field refused: the range message, then the keyboard back on the
/// field with its text selected.
void RefuseIntegerRange(ui::Dialog& dlg, int32_t id, int32_t low, int32_t high);
/// Forgets every remembered answer: each question is asked again.
void ResetMessageBoxAnswers();
