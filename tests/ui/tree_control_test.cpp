/*
 * Drives a tree control without a real widget, through the calls that stand for a user's actions,
 * and watches what it reports. A handler fills a level when its item is expanded, a peer collects
 * the changes a widget would be told of, and a selection handler collects the items selected. The
 * return values tell whether the user's action was accepted, which is not the same as whether
 * anything changed.
 */
#include "ui/tree_control.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the widget would hear.
class TreeControlRecordingPeer : public ui::TreePeer {
 public:
  void TreeChanged(ui::TreeChange what, ui::TreeItem item) override {
    changes.emplace_back(what, item);
  }
  std::vector<std::pair<ui::TreeChange, ui::TreeItem>> changes;
};

}  // namespace

// A level is read at its first expansion only; found empty, the item loses its button and
// stays closed.
TEST(TreeControl, FillsALevelAtItsFirstExpansion) {
  ui::TreeControl tree;
  TreeControlRecordingPeer peer;
  tree.AttachPeer(&peer);
  int fills = 0;
  tree.SetExpandingHandler([&](ui::TreeItem item) {
    // Children already present mean the level was read before; without this check a second call
    // would insert them again.
    if (!tree.GetChildren(item).empty()) return;
    ++fills;
    if (tree.GetItemText(item) == "full") {
      tree.InsertItem(item, "zeta", 1, 0);
      tree.InsertItem(item, "Alpha", 1, 0);
      tree.InsertItem(item, "beta", 1, 0);
      tree.SortChildren(item);
    } else {
      tree.SetHasChildren(item, false);
    }
  });
  const ui::TreeItem full = tree.InsertItem(ui::kTreeRoot, "full", 3, 3, true, "/full");
  const ui::TreeItem empty = tree.InsertItem(ui::kTreeRoot, "empty", 3, 3);
  EXPECT_EQ(tree.GetItemData(full), "/full");
  EXPECT_TRUE(tree.HasChildrenButton(empty));

  EXPECT_TRUE(tree.UserExpand(full));
  EXPECT_TRUE(tree.IsExpanded(full));
  std::vector<std::string> texts;
  for (const ui::TreeItem child : tree.GetChildren(full)) texts.push_back(tree.GetItemText(child));
  EXPECT_EQ(texts, (std::vector<std::string>{"Alpha", "beta", "zeta"})) << "case ignored";
  tree.Collapse(full);
  EXPECT_TRUE(tree.UserExpand(full));
  EXPECT_EQ(fills, 1) << "read once";

  // Accepted because the button is still there, though the handler then finds nothing and the item
  // stays closed.
  EXPECT_TRUE(tree.UserExpand(empty));
  EXPECT_FALSE(tree.IsExpanded(empty));
  EXPECT_FALSE(tree.HasChildrenButton(empty));
  EXPECT_FALSE(tree.UserExpand(empty));
  EXPECT_EQ(peer.changes.back(), std::make_pair(ui::TreeChange::Changed, empty));
}

TEST(TreeControl, TellsSelectionChangesAndRefusesAUserWhileDisabled) {
  ui::TreeControl tree;
  std::vector<ui::TreeItem> selected;
  tree.SetSelChangedHandler([&](ui::TreeItem item) { selected.push_back(item); });
  const ui::TreeItem a = tree.InsertItem(ui::kTreeRoot, "a", 1, 0, false);
  const ui::TreeItem b = tree.InsertItem(a, "b", 1, 0, false);
  EXPECT_EQ(tree.GetParent(b), a);
  EXPECT_TRUE(tree.UserSelect(b));
  // Selecting the current item again is accepted but does not call the handler, so b is listed
  // once.
  EXPECT_TRUE(tree.UserSelect(b));
  EXPECT_FALSE(tree.UserSelect(ui::kTreeRoot));
  // Only a and b were inserted, so this id names no item.
  EXPECT_FALSE(tree.UserSelect(42));
  tree.SetEnabled(false);
  EXPECT_FALSE(tree.UserSelect(a));
  EXPECT_EQ(selected, std::vector<ui::TreeItem>{b}) << "told once per change";
  // Deleting the selected item clears the selection, and the handler hears of that as well.
  tree.DeleteAllItems();
  EXPECT_FALSE(tree.Exists(a));
  EXPECT_EQ(tree.GetSelection(), ui::kNoTreeItem);
  EXPECT_EQ(selected.back(), ui::kNoTreeItem);
}
