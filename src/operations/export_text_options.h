#pragma once

#include <cstdint>
#include <functional>

class CCourse;
class CRimboDoc;

// What the text export command asks of its option dialogs: the dialog layer installs them.

/// What the option dialog starts from and gives back.
struct ExportTextChoice {
  /// The full dialog (with the content flags), else the simple one.
  bool full = false;
  /// The export option word: one of 0x01, 0x02, 0x04 and one of 0x10, 0x20.
  uint16_t optionWord = 0x0011;
  /// The race chosen; null for every race.
  CCourse* race = nullptr;
  /// The content flags of the full dialog.
  uint32_t contentFlags = 0;
};

/// Shows the option dialog for the document; true on OK with the choice filled.
using ExportTextOptionsDialog = std::function<bool(CRimboDoc&, ExportTextChoice&)>;
/// Installs the option dialogs (empty: the command is cancelled at once).
void SetExportTextOptionsDialog(ExportTextOptionsDialog dialog);

/// The installed option dialog on `choice`; false on Cancel or when none is installed.
bool AskExportTextOptions(CRimboDoc& doc, ExportTextChoice& choice);

/// The export option word of the run of the program (0x0011 at start).
uint16_t GetExportOptionWord();
void SetExportOptionWord(uint16_t word);

/// Calls made by the exports that write from a copy of the competition (the text export, the
/// runner exports, the detection exports) on their way, on the thread that exports: `copied`
/// once the competition is copied (the lock still held), `writing` once the first line is
/// made, before the file is complete (the lock free). Empty ones are not called.
struct ExportTextStages {
  std::function<void()> copied;
  std::function<void()> writing;
};
/// Installs the calls of the exports that start from now on.
void SetExportTextStages(ExportTextStages stages);
/// The calls installed, for an export that starts.
ExportTextStages GetExportTextStages();
