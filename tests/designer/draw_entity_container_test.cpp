/*
 * Drives a CDrawEntityContainer through the edits the designer makes and checks the object list,
 * the undo and redo states and the clipboard it ends up with. Objects sit in one list whose index
 * is their stacking order, so results are read back by index. A state is recorded by its own call
 * before a change, not by AddObject, which is why the undo tests go through AddBox while the
 * others add objects directly.
 */
#include "designer/draw_entity_container.h"

#include <gtest/gtest.h>

#include <set>

#include "designer_fixture.h"

namespace {

using designer_test::DesignerTest;

// The container is a member, so each test starts with an empty list and an empty history.
class ContainerTest : public DesignerTest {
 protected:
  // Each change as the editor makes it: a snapshot, then the change.
  void AddBox(double left) {
    container.RecordState();
    container.AddObject(New(REPORT_KIND_BOX, left, 0, left + 10, 10));
  }
  // The tests give each box its own left edge, so this list tells which objects are present and in
  // which order, from the bottom of the stack to the top.
  std::vector<double> Lefts() const {
    std::vector<double> lefts;
    for (int32_t i = 0; i < container.GetObjectCount(); ++i) {
      lefts.push_back(container.GetObjectAt(i)->GetLeft());
    }
    return lefts;
  }

  CDrawEntityContainer container;
};

TEST_F(ContainerTest, UndoKeepsAHundredStatesByDefault) {
  EXPECT_EQ(container.GetUndoLimit(), 100) << "undo works from the start";
  // 101 changes record 101 states, one over the limit, so the oldest, the empty container, is
  // dropped.
  for (int i = 0; i < 101; ++i) AddBox(i);
  EXPECT_EQ(container.GetUndoCount(), 100);
  // The newest state was recorded just before box 101 was added, hence 100 objects after one undo.
  container.UndoLastChange();
  EXPECT_EQ(container.GetObjectCount(), 100);
}

TEST_F(ContainerTest, TheNewestStatesAreKeptAndRedoEndsWithAChange) {
  container.SetUndoLimit(3);
  // The snapshots are {}, {1}, {1,2} and {1,2,3}. A limit of 3 drops the empty one, so three undos
  // stop at {1}.
  for (double left : {1.0, 2.0, 3.0, 4.0}) AddBox(left);
  EXPECT_EQ(container.GetUndoCount(), 3);
  container.UndoLastChange();
  container.UndoLastChange();
  container.UndoLastChange();
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0})) << "the oldest state went";
  container.UndoLastChange();
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0})) << "nothing left to undo";

  // The redo side holds {1,2,3,4}, {1,2,3}, {1,2} and {1}, and gives back the last one first. The
  // first redo therefore seems to do nothing and the second brings back {1,2}.
  container.RedoLastChange();
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0})) << "the state recorded by the empty undo";
  container.RedoLastChange();
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0, 2.0}));
  ASSERT_TRUE(container.CanRedo());
  AddBox(9.0);
  EXPECT_FALSE(container.CanRedo()) << "a change ends redo";
  container.RedoLastChange();
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0, 2.0, 9.0}));
}

TEST_F(ContainerTest, TheBackgroundAndPageStayOutsideOrInsideTheHistory) {
  container.SetPageSize(85000, 110000);
  AddBox(1.0);
  // The snapshot taken in AddBox holds the first page size, so a single undo takes back both the
  // box and this turn of the page. The background also changes after that snapshot but is not
  // restored with it.
  container.SetPageSize(110000, 85000);
  container.SetBackground("fond.jpg");
  container.UndoLastChange();
  EXPECT_EQ(container.GetPageSize(), (platform::Size{85000, 110000}));
  EXPECT_EQ(container.GetBackgroundPath(), "fond.jpg");
  EXPECT_EQ(container.GetObjectCount(), 0);
}

TEST_F(ContainerTest, ALimitOfZeroKeepsNothing) {
  container.SetUndoLimit(0);
  AddBox(1.0);
  container.UndoLastChange();
  container.RedoLastChange();
  EXPECT_EQ(container.GetUndoCount(), 0);
  EXPECT_EQ(container.GetRedoCount(), 0);
  EXPECT_EQ(container.GetObjectCount(), 1);
}

TEST_F(ContainerTest, DuplicateAndPasteAtAPoint) {
  CDrawEntity* source = container.AddObject(New(REPORT_KIND_BOX, 0, 0, 100, 50));
  container.DuplicateObject(source);
  ASSERT_EQ(container.GetObjectCount(), 2);
  EXPECT_EQ(container.GetObjectAt(1)->GetPixelBounds(), (platform::Rect{10, 10, 110, 60}));

  // Copied objects at (100,50) and (140,80) are held at (110,60) and (150,90).
  CDrawEntityContainer other;
  CDrawEntity* a = other.AddObject(New(REPORT_KIND_BOX, 100, 50, 120, 70));
  CDrawEntity* b = other.AddObject(New(REPORT_KIND_LINE, 140, 80, 160, 85));
  a->SetSelected(true);
  b->SetSelected(true);
  CDrawClipboardHandler clipboard;
  clipboard.CopySelection(other);
  ASSERT_EQ(clipboard.GetCount(), 2);
  EXPECT_EQ(clipboard.Held()[0]->GetPixelBounds().TopLeft(), (platform::Point{110, 60}));
  container.SetClipboardHandler(&clipboard);
  // Adding objects may already have set the flag; clearing it here lets the check below see the
  // paste alone.
  container.SetModified(false);
  container.PasteClipboardAt({200, 300});
  ASSERT_EQ(container.GetObjectCount(), 4);
  // The held objects move together by the shift that takes (110,60) to (200,300), which is
  // (90,240). The second one goes from (150,90) to (240,330), so their distance and sizes are
  // kept.
  EXPECT_EQ(container.GetObjectAt(2)->GetPixelBounds(), (platform::Rect{200, 300, 220, 320}));
  EXPECT_EQ(container.GetObjectAt(3)->GetPixelBounds(), (platform::Rect{240, 330, 260, 335}));
  EXPECT_TRUE(container.GetObjectAt(3)->GetSelected());
  EXPECT_TRUE(container.IsModified()) << "pasted objects are a change to save";
}

TEST_F(ContainerTest, PastedGroupsBecomeNewGroups) {
  CDrawEntityContainer other;
  for (int32_t group : {5, 5, 0}) {
    CDrawEntity* e = other.AddObject(New(REPORT_KIND_BOX, 0, 0, 10, 10));
    e->SetGroup(group);
    e->SetSelected(true);
  }
  container.CopySelection();  // nothing selected here: the clipboard empties
  EXPECT_EQ(container.GetClipboardCount(), 0);
  CDrawClipboardHandler clipboard;
  clipboard.CopySelection(other);
  container.SetClipboardHandler(&clipboard);
  container.PasteClipboard();
  container.PasteClipboard();
  ASSERT_EQ(container.GetObjectCount(), 6);
  std::set<int32_t> groups;
  // Objects 0 to 2 come from the first paste and 3 to 5 from the second. Each paste maps its two
  // objects of group 5 to one fresh number and leaves the loose object at 0.
  for (int32_t i = 0; i < 6; ++i) groups.insert(container.GetObjectAt(i)->GetGroup());
  EXPECT_EQ(groups.size(), 3u) << "two new groups and group 0";
  EXPECT_EQ(groups.count(0), 1u);
  EXPECT_EQ(groups.count(5), 0u) << "never a number in use";
  EXPECT_EQ(container.GetObjectAt(0)->GetGroup(), container.GetObjectAt(1)->GetGroup());
  EXPECT_EQ(container.GetObjectAt(5)->GetGroup(), 0);
  // The set is sorted, so its last element is the highest number handed out so far.
  EXPECT_GT(NewGroupNumber(), *groups.rbegin());
}

TEST_F(ContainerTest, StackingMovesStopAtTheEnds) {
  CDrawEntity* bottom = container.AddObject(New(REPORT_KIND_BOX, 1, 0, 2, 1));
  CDrawEntity* top = container.AddObject(New(REPORT_KIND_BOX, 2, 0, 3, 1));
  container.RaiseObject(top);
  container.LowerObject(bottom);
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0, 2.0}));
  container.BringObjectToTop(bottom);
  EXPECT_EQ(Lefts(), (std::vector<double>{2.0, 1.0}));
  container.SendObjectToBottom(bottom);
  EXPECT_EQ(Lefts(), (std::vector<double>{1.0, 2.0}));
  // The object is not selected: the cut takes the one it is given.
  container.CutObject(top);
  EXPECT_EQ(container.GetObjectCount(), 1);
  EXPECT_EQ(container.GetClipboardCount(), 1);
}

}  // namespace
