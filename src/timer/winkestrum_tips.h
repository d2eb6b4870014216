#pragma once

#include <string>

// The rich tips of the timing program's main window, in the tooltips' rich text.

namespace vantorix {

/// Buttons "Configuration..." and "Enregistrer détection": Ctrl changes the source detector.
std::string DetectorTipText();
/// The help button.
std::string HelpTipText();
/// The direct connection's button while rimbo32 leaves a line unanswered.
std::string LinkNotAnsweringTipText();
/// The midnight rollover icon: why 24 hours are added to every time (French only).
std::string RolloverTipText();

}  // namespace vantorix
