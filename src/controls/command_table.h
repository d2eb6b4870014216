#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/frame.h"
#include "ui/menu.h"

// The program's commands as data: each row says where its menu item sits, what it reads, its
// key, what runs it and when it is enabled. The menu bar, the accelerators and the enabling of
// the items are all built from the rows, so that a command joins the program with one row.

/// One command of the program.
struct CommandRow {
  int32_t id = 0;
  /// Top-level menu and sub-menus, " > " between them ("Fichier > Importer"); empty for a
  /// command reached by its key only.
  std::string menu{};
  /// Item text in French, and in English (empty: the French one).
  std::string textFR{};
  std::string textEN{};
  /// Key (ui::ACC_* modifiers and a ui key code); key 0: none.
  uint32_t modifiers = 0;
  int32_t key = 0;
  /// What runs the command.
  std::function<void()> handler{};
  /// When the command may run (empty: always).
  std::function<bool()> enabled{};
  /// Shows a check mark while true (empty: the item is no check item).
  std::function<bool()> checked{};
  /// A text made when the menu is built (the recent files); empty result: no item this time.
  std::function<std::string()> text{};
  /// A separator comes before the item in its menu.
  bool separatorBefore = false;
  /// A second key of the same command (key 0: none); the item shows the first one.
  uint32_t secondModifiers = 0;
  int32_t secondKey = 0;
  /// The status bar's text while the item is highlighted (empty: none).
  std::string status{};
};

using CommandTable = std::vector<CommandRow>;

/// The key's text as the menus show it: "Ctrl+Shift+M", "F12", "Ctrl+Entrée", "Shift+Suppr".
std::string GetKeyText(uint32_t modifiers, int32_t key);
/// The row's item text in the program's language, its key after a tab; empty when a dynamic
/// text gives nothing.
std::string GetCommandItemText(const CommandRow& row);
/// The menu bar: the top-level menus in `order` (titles with their "&"), then any other menu a
/// row names, each item where its row says, in row order.
ui::Menu BuildCommandMenuBar(const CommandTable& table, const std::vector<std::string>& order);
/// A popup menu of the rows in order (their menu paths ignored), checks, enabling and
/// separators as the rows say; a row with a fixed empty text is an empty item.
ui::Menu BuildCommandPopupMenu(const CommandTable& table);
/// Runs the handler of the command's row when the row is there and enabled; false otherwise.
bool RunCommandRow(const CommandTable& table, int32_t id);
/// One accelerator for each key of a row.
std::vector<ui::Accelerator> BuildCommandAccelerators(const CommandTable& table);
/// The row of a command; null when none.
const CommandRow* FindCommandRow(const CommandTable& table, int32_t id);
/// A menu title without its "&" marks.
std::string StripMnemonic(std::string_view title);
