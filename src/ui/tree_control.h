#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/picture.h"

namespace ui {

/// An item of a tree control; kTreeRoot is the invisible root above the top-level items.
using TreeItem = int32_t;
inline constexpr TreeItem kTreeRoot = 0;
inline constexpr TreeItem kNoTreeItem = -1;

/// What changed in a tree, for the backend's widget.
enum class TreeChange { Inserted, Changed, Cleared, Sorted, Expanded, Collapsed, Selection, Images, Enabled };

/// The backend's side of a tree control.
class TreePeer {
 public:
  virtual ~TreePeer() = default;
  virtual void TreeChanged(TreeChange what, TreeItem item) = 0;
};

/// A tree with buttons and lines, filled level by level: an item inserted as having children
/// shows an expand button until its first expansion finds it empty. The control keeps the
/// items (text, pictures, the caller's data text) in memory; the backend shows them. The same
/// code runs without a display.
class TreeControl {
 public:
  using ItemHandler = std::function<void(TreeItem)>;

  /// Adds an item at the end of `parent`'s children; `data` is the caller's own text.
  TreeItem InsertItem(TreeItem parent, const std::string& text, int32_t image, int32_t selectedImage,
                      bool hasChildren = true, const std::string& data = {});
  /// Removes every item.
  void DeleteAllItems();
  /// Sorts the children of an item by their text (case ignored, then exactly).
  void SortChildren(TreeItem parent);

  bool Exists(TreeItem item) const;
  TreeItem GetParent(TreeItem item) const;
  const std::vector<TreeItem>& GetChildren(TreeItem item) const;
  const std::string& GetItemText(TreeItem item) const;
  const std::string& GetItemData(TreeItem item) const;
  int32_t GetItemImage(TreeItem item) const;
  int32_t GetItemSelectedImage(TreeItem item) const;
  /// Whether the item shows an expand button.
  bool HasChildrenButton(TreeItem item) const;
  void SetHasChildren(TreeItem item, bool hasChildren);
  bool IsExpanded(TreeItem item) const;

  /// Expands an item: the expanding handler runs first (it fills a level not read yet).
  void Expand(TreeItem item);
  void Collapse(TreeItem item);
  /// Selects an item (kNoTreeItem: none); the selection handler runs when it changed.
  void SelectItem(TreeItem item);
  TreeItem GetSelection() const { return m_selection; }

  /// The pictures the items' image numbers refer to.
  void SetImages(std::vector<Picture> images);
  const std::vector<Picture>& GetImages() const { return m_images; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }

  /// Runs before an item expands (not on a collapse).
  void SetExpandingHandler(ItemHandler handler) { m_onExpanding = std::move(handler); }
  /// Runs after the selection changed.
  void SetSelChangedHandler(ItemHandler handler) { m_onSelChanged = std::move(handler); }

  // The user's actions: from the widget, or from a test that plays the user. False when the
  // user could not do it (no such item, control disabled, no button to expand).
  bool UserExpand(TreeItem item);
  bool UserCollapse(TreeItem item);
  bool UserSelect(TreeItem item);

  // Backend side.
  void AttachPeer(TreePeer* peer) { m_peer = peer; }
  TreePeer* GetPeer() const { return m_peer; }

 private:
  struct Node {
    TreeItem parent = kNoTreeItem;
    std::string text;
    std::string data;
    int32_t image = -1;
    int32_t selectedImage = -1;
    bool hasChildren = false;
    bool expanded = false;
    bool alive = false;
    std::vector<TreeItem> children;
  };
  Node& At(TreeItem item);
  const Node& At(TreeItem item) const;
  void Tell(TreeChange what, TreeItem item) {
    if (m_peer) m_peer->TreeChanged(what, item);
  }

  std::vector<Node> m_nodes{Node{kNoTreeItem, {}, {}, -1, -1, true, true, true, {}}};
  TreeItem m_selection = kNoTreeItem;
  std::vector<Picture> m_images;
  bool m_enabled = true;
  ItemHandler m_onExpanding;
  ItemHandler m_onSelChanged;
  TreePeer* m_peer = nullptr;
};

}  // namespace ui
