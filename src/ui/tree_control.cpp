/*
 * Keeps a tree as a flat vector of nodes in which an item's number is its index, slot 0 being the
 * root, and parents and children refer to each other by number. Calls that take an item check it
 * through At, which throws for a number not in use, or through Exists. Changes are stored first,
 * then told to the peer, and the selection handler runs last, so both see the new state. The User
 * calls add the checks for a person's actions and then go through the same methods as the program.
 */
#include "ui/tree_control.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace ui {

namespace {

// Texts equal but for case fall back to an exact comparison, so only identical texts give 0: "ab"
// comes before "ABC" by length, and "ABC" before "abc" by the last step.
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast matters: tolower is undefined for negative char values other than EOF.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

// The reference lasts only until the next insertion, which may move the nodes.
TreeControl::Node& TreeControl::At(TreeItem item) {
  if (!Exists(item)) throw std::out_of_range("no tree item " + std::to_string(item));
  return m_nodes[static_cast<size_t>(item)];
}

const TreeControl::Node& TreeControl::At(TreeItem item) const {
  if (!Exists(item)) throw std::out_of_range("no tree item " + std::to_string(item));
  return m_nodes[static_cast<size_t>(item)];
}

bool TreeControl::Exists(TreeItem item) const {
  return item >= 0 && static_cast<size_t>(item) < m_nodes.size() &&
         m_nodes[static_cast<size_t>(item)].alive;
}

TreeItem TreeControl::InsertItem(TreeItem parent, const std::string& text, int32_t image,
                                 int32_t selectedImage, bool hasChildren,
                                 const std::string& data) {
  // Checks the parent before anything is added, so a bad number leaves the tree unchanged.
  At(parent);
  const auto item = static_cast<TreeItem>(m_nodes.size());
  m_nodes.push_back(Node{parent, text, data, image, selectedImage, hasChildren, false, true, {}});
  m_nodes[static_cast<size_t>(parent)].children.push_back(item);
  Tell(TreeChange::Inserted, item);
  return item;
}

void TreeControl::DeleteAllItems() {
  // Keeps the root alone; numbering restarts at 1, so an item number held from before may later
  // name another item.
  m_nodes.resize(1);
  m_nodes[0].children.clear();
  const bool hadSelection = m_selection != kNoTreeItem;
  m_selection = kNoTreeItem;
  Tell(TreeChange::Cleared, kTreeRoot);
  if (hadSelection && m_onSelChanged) m_onSelChanged(kNoTreeItem);
}

void TreeControl::SortChildren(TreeItem parent) {
  std::vector<TreeItem>& children = At(parent).children;
  std::stable_sort(children.begin(), children.end(), [this](TreeItem a, TreeItem b) {
    return CompareNoCase(At(a).text, At(b).text) < 0;
  });
  Tell(TreeChange::Sorted, parent);
}

TreeItem TreeControl::GetParent(TreeItem item) const { return At(item).parent; }

const std::vector<TreeItem>& TreeControl::GetChildren(TreeItem item) const {
  return At(item).children;
}

const std::string& TreeControl::GetItemText(TreeItem item) const { return At(item).text; }

const std::string& TreeControl::GetItemData(TreeItem item) const { return At(item).data; }

int32_t TreeControl::GetItemImage(TreeItem item) const { return At(item).image; }

int32_t TreeControl::GetItemSelectedImage(TreeItem item) const {
  return At(item).selectedImage;
}

bool TreeControl::HasChildrenButton(TreeItem item) const {
  const Node& n = At(item);
  return n.hasChildren || !n.children.empty();
}

void TreeControl::SetHasChildren(TreeItem item, bool hasChildren) {
  At(item).hasChildren = hasChildren;
  Tell(TreeChange::Changed, item);
}

bool TreeControl::IsExpanded(TreeItem item) const { return At(item).expanded; }

void TreeControl::Expand(TreeItem item) {
  At(item);
  // Runs on every call, even for an open item. It may insert children and so move the nodes, hence
  // the fresh lookup afterwards.
  if (m_onExpanding) m_onExpanding(item);
  // The handler may have found the level empty: nothing to open then.
  Node& n = At(item);
  if (n.children.empty()) return;
  if (n.expanded) return;
  n.expanded = true;
  Tell(TreeChange::Expanded, item);
}

void TreeControl::Collapse(TreeItem item) {
  Node& n = At(item);
  // The root starts expanded and stays so.
  if (!n.expanded || item == kTreeRoot) return;
  n.expanded = false;
  Tell(TreeChange::Collapsed, item);
}

void TreeControl::SelectItem(TreeItem item) {
  if (item != kNoTreeItem) At(item);
  if (item == m_selection) return;
  // Stored before the handler runs, so a handler selecting the same item again returns early
  // instead of recursing.
  m_selection = item;
  Tell(TreeChange::Selection, item);
  if (m_onSelChanged) m_onSelChanged(item);
}

void TreeControl::SetImages(std::vector<Picture> images) {
  m_images = std::move(images);
  Tell(TreeChange::Images, kTreeRoot);
}

void TreeControl::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  Tell(TreeChange::Enabled, kTreeRoot);
}

// True means the request was accepted, even if the item was already open or turned out to have no
// children.
bool TreeControl::UserExpand(TreeItem item) {
  if (!m_enabled || !Exists(item) || item == kTreeRoot || !HasChildrenButton(item)) return false;
  Expand(item);
  return true;
}

bool TreeControl::UserCollapse(TreeItem item) {
  if (!m_enabled || !Exists(item) || item == kTreeRoot) return false;
  Collapse(item);
  return true;
}

bool TreeControl::UserSelect(TreeItem item) {
  if (!m_enabled || !Exists(item) || item == kTreeRoot) return false;
  SelectItem(item);
  return true;
}

}  // namespace ui
