/*
 * Builds a tree of menu entries and finds or changes them by command id. The append methods add to
 * the end of the top level, while lookups go depth first through the sub-menus. The setters go
 * through FindItem, so they change the first entry found and return false when there is none. A
 * pointer from FindItem stays good only while the lists it was found through are not resized.
 */
#include "ui/menu.h"

namespace ui {

namespace {

MenuItem* FindIn(std::vector<MenuItem>& items, int32_t id) {
  for (MenuItem& item : items) {
    if (item.IsSubMenu()) {
      // A miss here must not end the search, as later siblings may still hold the id.
      if (MenuItem* found = FindIn(item.subMenu, id)) return found;
    } else if (!item.separator && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

}  // namespace

void Menu::AppendItem(int32_t id, const std::string& text, bool enabled, bool checked) {
  MenuItem item;
  item.id = id;
  item.text = text;
  item.enabled = enabled;
  item.checked = checked;
  m_items.push_back(std::move(item));
}

void Menu::AppendSeparator() {
  MenuItem item;
  item.separator = true;
  m_items.push_back(std::move(item));
}

void Menu::AppendSubMenu(const std::string& text, std::vector<MenuItem> items) {
  MenuItem item;
  item.text = text;
  item.subMenu = std::move(items);
  m_items.push_back(std::move(item));
}

MenuItem* Menu::FindItem(int32_t id) { return FindIn(m_items, id); }

const MenuItem* Menu::FindItem(int32_t id) const {
  // FindIn does not write to the items and the result is const again, so the cast gives callers no
  // way to change them.
  return FindIn(const_cast<std::vector<MenuItem>&>(m_items), id);
}

bool Menu::SetItemText(int32_t id, const std::string& text) {
  MenuItem* item = FindItem(id);
  if (!item) return false;
  item->text = text;
  return true;
}

bool Menu::EnableItem(int32_t id, bool enable) {
  MenuItem* item = FindItem(id);
  if (!item) return false;
  item->enabled = enable;
  return true;
}

bool Menu::CheckItem(int32_t id, bool check) {
  MenuItem* item = FindItem(id);
  if (!item) return false;
  item->checked = check;
  return true;
}

namespace {

bool IsChoosableIn(const std::vector<MenuItem>& items, int32_t id) {
  for (const MenuItem& item : items) {
    if (item.IsSubMenu()) {
      // A disabled sub-menu is skipped whole; the same id further on can still count.
      if (item.enabled && IsChoosableIn(item.subMenu, id)) return true;
    } else if (!item.separator && item.id == id) {
      return item.enabled;
    }
  }
  return false;
}

}  // namespace

bool Menu::IsChoosable(int32_t id) const { return IsChoosableIn(m_items, id); }

}  // namespace ui
