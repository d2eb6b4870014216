#pragma once

#include <functional>
#include <optional>
#include <string>

// The folder chooser of the settings dialogs' "..." buttons. The program installs its own
// ("Select a directory", a tree of this computer's folders); the dialogs lie below it.

/// Gives the chosen folder for a starting folder; nothing when the user cancels.
using FolderChooser = std::function<std::optional<std::string>(const std::string& start)>;

/// Installs the chooser (empty: the window system's own).
void SetFolderChooser(FolderChooser chooser);
/// The folder the user chooses from `start`, without a final separator; nothing on Cancel.
std::optional<std::string> ChooseFolder(const std::string& start);
