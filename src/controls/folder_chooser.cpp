/*
 * Asks for a folder through the installed chooser or, when that is empty, the window system's
 * prompt, and drops one final separator from the answer.
 */
#include "controls/folder_chooser.h"

#include "ui/services.h"

namespace {

// Made at the first call, so installing works during static initialisation.
FolderChooser& Installed() {
  static FolderChooser chooser;
  return chooser;
}

}  // namespace

void SetFolderChooser(FolderChooser chooser) { Installed() = std::move(chooser); }

std::optional<std::string> ChooseFolder(const std::string& start) {
  std::optional<std::string> folder =
      Installed() ? Installed()(start) : ui::PromptForFolder("Select a directory", start);
  // "/" itself keeps its separator: it is the whole path.
  if (folder && folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return folder;
}
