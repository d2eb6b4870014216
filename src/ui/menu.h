#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class Menu;

/// One entry of a menu: a command, a separator or a sub-menu.
struct MenuItem {
  int32_t id = 0;      // command id; 0 for separators and sub-menus
  std::string text{};  // "&Fichier", "Ouvrir...\tCtrl+O"
  bool checked = false;
  bool enabled = true;
  bool checkable = false;  // a check item even while unchecked
  bool separator = false;
  bool newColumn = false;  // starts a new column of the menu
  std::vector<MenuItem> subMenu{};
  std::string status{};  // shown in the status bar while the entry is highlighted
  bool IsSubMenu() const { return !subMenu.empty(); }
};

/// A menu built at run time: a popup menu, or the frame's menu bar (one sub-menu per title).
class Menu {
 public:
  Menu() = default;
  explicit Menu(std::vector<MenuItem> items) : m_items(std::move(items)) {}

  void AppendItem(int32_t id, const std::string& text, bool enabled = true, bool checked = false);
  void AppendSeparator();
  void AppendSubMenu(const std::string& text, std::vector<MenuItem> items);
  std::vector<MenuItem>& Items() { return m_items; }
  const std::vector<MenuItem>& Items() const { return m_items; }
  bool IsEmpty() const { return m_items.empty(); }
  /// Shown centred on the point it is opened at (its top edge there), not to its right.
  void SetCentredOnPoint(bool centred) { m_centred = centred; }
  bool IsCentredOnPoint() const { return m_centred; }

  /// The entry of a command id at any depth; null when absent.
  MenuItem* FindItem(int32_t id);
  const MenuItem* FindItem(int32_t id) const;
  /// Whether the command is an entry that can be chosen: enabled, in enabled sub-menus.
  bool IsChoosable(int32_t id) const;
  bool SetItemText(int32_t id, const std::string& text);
  bool EnableItem(int32_t id, bool enable);
  bool CheckItem(int32_t id, bool check);

 private:
  std::vector<MenuItem> m_items;
  bool m_centred = false;
};

}  // namespace ui
