/*
 * Turns a table of command rows into a menu bar, a popup menu and an accelerator list, and runs a
 * command by its id. Both menu builders take an item's text from GetCommandItemText, which adds
 * the key name from GetKeyText, and ask the row's callbacks for its check and enabled state while
 * they build. The menus are snapshots, so one has to be built again to show a changed state or
 * text. RunCommandRow asks enabled() afresh instead of relying on a menu.
 */
#include "controls/command_table.h"

#include <algorithm>

#include "services/globals.h"

namespace {

// "Fichier > Importer" has 18 characters: the first part ends at 7, the next starts at 10, and its
// end at 18 moves start to 21, which stops the loop. A path without a separator gives one part.
std::vector<std::string> SplitMenuPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(" > ", start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 3;
  }
  return parts;
}

// The sub-menu of that title (compared without "&") in `items`, appended when missing.
ui::MenuItem& SubMenuOf(std::vector<ui::MenuItem>& items, const std::string& title) {
  const std::string bare = StripMnemonic(title);
  for (ui::MenuItem& item : items)
    if (item.id == 0 && !item.separator && StripMnemonic(item.text) == bare) return item;
  ui::MenuItem sub;
  sub.text = title;
  // The push may move the items of this vector, so references into it taken earlier no longer
  // hold; the menu bar builder keeps just the newest one.
  items.push_back(std::move(sub));
  return items.back();
}

}  // namespace

std::string StripMnemonic(std::string_view title) {
  std::string bare;
  for (char c : title)
    if (c != '&') bare += c;
  return bare;
}

std::string GetKeyText(uint32_t modifiers, int32_t key) {
  if (key == 0) return {};
  std::string text;
  if (modifiers & ui::ACC_CTRL) text += "Ctrl+";
  if (modifiers & ui::ACC_ALT) text += "Alt+";
  if (modifiers & ui::ACC_SHIFT) text += "Shift+";
  // KEY_F1 + 11 is the last code taken here and gives "F12".
  if (key >= ui::KEY_F1 && key < ui::KEY_F1 + 12) return text + "F" + std::to_string(key - ui::KEY_F1 + 1);
  switch (key) {
    case ui::KEY_RETURN:
      return text + (g_bLangFR ? "Entrée" : "Enter");
    case ui::KEY_DELETE:
      return text + (g_bLangFR ? "Suppr" : "Del");
    case ui::KEY_INSERT:
      return text + (g_bLangFR ? "Inser" : "Ins");
    case ui::KEY_ESCAPE:
      return text + (g_bLangFR ? "Echap" : "Esc");
    case ' ':
      return text + (g_bLangFR ? "Espace" : "Space");
    case ui::KEY_PLUS_SIGN:
      return text + "+";
    case ui::KEY_MINUS_SIGN:
      return text + "-";
    default:
      return text + static_cast<char>(key);
  }
}

std::string GetCommandItemText(const CommandRow& row) {
  std::string text;
  if (row.text) {
    text = row.text();
    // Returns before the key is added: a tab and a key alone would not be empty, and the builders'
    // tests would let the item through.
    if (text.empty()) return {};
  } else {
    text = g_bLangFR || row.textEN.empty() ? row.textFR : row.textEN;
  }
  const std::string key = GetKeyText(row.modifiers, row.key);
  return key.empty() ? text : text + "\t" + key;
}

ui::Menu BuildCommandMenuBar(const CommandTable& table, const std::vector<std::string>& order) {
  std::vector<ui::MenuItem> bar;
  for (const std::string& title : order) {
    ui::MenuItem top;
    top.text = title;
    bar.push_back(std::move(top));
  }
  for (const CommandRow& row : table) {
    if (row.menu.empty()) continue;
    const std::string text = GetCommandItemText(row);
    // Tested before the path is walked, so a row without text creates no sub-menu, and its
    // separator is dropped with it.
    if (text.empty()) continue;
    std::vector<ui::MenuItem>* items = &bar;
    for (const std::string& title : SplitMenuPath(row.menu)) items = &SubMenuOf(*items, title).subMenu;
    if (row.separatorBefore && !items->empty() && !items->back().separator) {
      ui::MenuItem separator;
      separator.separator = true;
      items->push_back(separator);
    }
    ui::MenuItem item;
    item.id = row.id;
    item.text = text;
    item.status = row.status;
    item.checked = row.checked && row.checked();
    item.enabled = !row.enabled || row.enabled();
    items->push_back(std::move(item));
  }
  // A top-level menu without items today is left out.
  bar.erase(std::remove_if(bar.begin(), bar.end(),
                           [](const ui::MenuItem& top) { return top.subMenu.empty(); }),
            bar.end());
  return ui::Menu(std::move(bar));
}

ui::Menu BuildCommandPopupMenu(const CommandTable& table) {
  ui::Menu menu;
  for (const CommandRow& row : table) {
    const std::string text = GetCommandItemText(row);
    if (text.empty() && row.text) continue;
    if (row.separatorBefore && !menu.IsEmpty() && !menu.Items().back().separator)
      menu.AppendSeparator();
    ui::MenuItem item;
    item.id = row.id;
    item.text = text;
    item.status = row.status;
    item.checkable = static_cast<bool>(row.checked);
    item.checked = row.checked && row.checked();
    item.enabled = !row.enabled || row.enabled();
    menu.Items().push_back(std::move(item));
  }
  return menu;
}

bool RunCommandRow(const CommandTable& table, int32_t id) {
  const CommandRow* row = FindCommandRow(table, id);
  if (row == nullptr || !row->handler || (row->enabled && !row->enabled())) return false;
  row->handler();
  return true;
}

std::vector<ui::Accelerator> BuildCommandAccelerators(const CommandTable& table) {
  std::vector<ui::Accelerator> keys;
  for (const CommandRow& row : table) {
    // Disabled rows are listed too, since enabled() is not asked here.
    if (row.key != 0) keys.push_back({row.modifiers, row.key, row.id});
    if (row.secondKey != 0) keys.push_back({row.secondModifiers, row.secondKey, row.id});
  }
  return keys;
}

// The first row wins when ids repeat. The pointer goes into the table, so it holds only until the
// table is changed or destroyed.
const CommandRow* FindCommandRow(const CommandTable& table, int32_t id) {
  for (const CommandRow& row : table)
    if (row.id == id) return &row;
  return nullptr;
}
