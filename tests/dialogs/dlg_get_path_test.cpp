/*
 * Drives the folder picker with scripted callbacks: each one is queued before DoModal, then reads
 * the tree and the path field as the window shows them and ends it with a key. Two plain tests
 * cover the display names and the mount table without opening a window. The others give the dialog
 * its roots by hand, so the tree comes from a temporary folder and not from the disks of the
 * machine running the tests.
 */
#include "dialogs/dlg_get_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgGetPath = CDlgGetPath;

// Builds a small real folder tree for the dialog to read. DATA is the one folder with a subfolder;
// bravo and Results are empty, and notes.txt and .cache are entries the tree must leave out.
class GetPathTest : public ::testing::Test {
 protected:
  GetPathTest() {
    std::filesystem::create_directories(m_dir / "DATA" / "Sub");
    std::filesystem::create_directories(m_dir / "Results");
    std::filesystem::create_directories(m_dir / "bravo");
    std::filesystem::create_directories(m_dir / ".cache");
    testkit::WriteFile(m_dir / "notes.txt", "not a folder");
    m_root = platform::FromFsPath(m_dir.Path());
  }
  // An answer still queued means that a window the test expected did not open, so it fails the
  // test here.
  ~GetPathTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  // The texts of an item's children, in the tree's order.
  static std::vector<std::string> Texts(const ui::TreeControl& tree, ui::TreeItem item) {
    std::vector<std::string> texts;
    for (const ui::TreeItem child : tree.GetChildren(item)) texts.push_back(tree.GetItemText(child));
    return texts;
  }

  // Order matters: m_installed refers to m_ui, and members are destroyed in reverse order, so the
  // installation ends while the backend still exists.
  testkit::TempDir m_dir;
  std::string m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// A name changes when it has capitals and no lower-case letter: "CLE_USB" becomes "Cle_usb", the
// underscore starting no new word. One lower-case letter is enough to keep "aBC" as it is.
TEST(FolderItemName, UpperCaseNamesAreShownInTitleCase) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"DATA", "Data"},           {"WINDOWS", "Windows"}, {"Data", "Data"},
               {"résultats", "résultats"}, {"2026", "2026"},       {"CLE_USB", "Cle_usb"},
               {"", ""},                   {"aBC", "aBC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatFolderItemName(c.name), c.shown);
  }
}

// Roots are compared by position, so the order of the parsed list counts as well as its content.
// In the expected rows the network flag goes with the network drive image, even for a path such as
// /mnt/portable.
TEST(FolderRoots, TheMountTableGivesDisksMediaAndNetworkShares) {
  const std::string table = testkit::ReadFile(testkit::DataDir() / "dialogs/mounts-mixed.txt");
  const std::vector<FolderRoot> roots = ParseMountTable(table);
  struct Expected {
    const char* path;
    int32_t image;
    bool network;
  } expected[] = {
      {"/srv/courses", DlgGetPath::kImageFixed, false},
      {"/media/chrono/CLE USB", DlgGetPath::kImageRemovable, false},
      {"/media/chrono/RESULTATS", DlgGetPath::kImageOptical, false},
      {"/run/media/chrono/Disque", DlgGetPath::kImageRemovable, false},
      {"/mnt/partage", DlgGetPath::kImageNetworkDrive, true},
      {"/mnt/nfs", DlgGetPath::kImageNetworkDrive, true},
      {"/mnt/portable", DlgGetPath::kImageNetworkDrive, true},
  };
  // The loop below indexes expected by the size of roots, so a wrong count has to stop the test
  // first.
  ASSERT_EQ(roots.size(), std::size(expected));
  for (size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(roots[i].path, expected[i].path);
    EXPECT_EQ(roots[i].image, expected[i].image);
    EXPECT_EQ(roots[i].network, expected[i].network);
  }
}

// "DATA" is shown "Data", but the path is built from the real name: on this file system
// ".../Data/" does not exist.
TEST_F(GetPathTest, OpensOnTheStartPathAndReturnsTheRealName) {
  DlgGetPath dlg;
  dlg.SetRoots({{m_root, DlgGetPath::kImageFixed, false}});
  dlg.SetPath(m_root + "/DATA");
  m_ui.QueueDialog(DlgGetPath::IDD, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Select a directory");
    ui::TreeControl& tree = d.GetTree(DlgGetPath::IDC_TREE);
    EXPECT_EQ(tree.GetImages().size(), 15u);
    // The network item comes after the given roots and is there even when none of them is a
    // network share.
    ASSERT_EQ(Texts(tree, ui::kTreeRoot), (std::vector<std::string>{m_root, "Voisinage Réseau"}));
    const ui::TreeItem root = tree.GetChildren(ui::kTreeRoot)[0];
    EXPECT_TRUE(tree.IsExpanded(root));
    // The order ignores case: "bravo" comes before "Data", where a plain byte order would put the
    // capitals first.
    EXPECT_EQ(Texts(tree, root), (std::vector<std::string>{"bravo", "Data", "Results"}))
        << "folders only, hidden ones left out, sorted";
    const ui::TreeItem data = tree.GetSelection();
    ASSERT_NE(data, ui::kNoTreeItem);
    EXPECT_EQ(tree.GetItemText(data), "Data");
    EXPECT_EQ(tree.GetItemImage(data), DlgGetPath::kImageFolder);
    EXPECT_EQ(tree.GetItemSelectedImage(data), DlgGetPath::kImageOpenFolder);
    EXPECT_TRUE(tree.IsExpanded(data));
    EXPECT_EQ(d.GetItemText(DlgGetPath::IDC_SELECTED), m_root + "/DATA/");
    EXPECT_TRUE(d.IsItemEnabled(ui::IDOK));
    EXPECT_TRUE(d.PressEnter());
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetPath(), m_root + "/DATA/");
  EXPECT_TRUE(platform::IsFolder(dlg.GetPath()));
}

TEST_F(GetPathTest, TheStartPathIsWalkedAsFarAsItsFoldersExist) {
  // A second folder that differs from DATA by case alone, so that the start path "/data" has two
  // candidates and must take the exact one. This needs a file system that tells case apart.
  std::filesystem::create_directories(m_dir / "data");
  struct Case {
    std::string start;
    std::string selected;
    const char* why;
  } cases[] = {
      {m_root + "/DATA/Sub", m_root + "/DATA/Sub/", "every component found"},
      {m_root + "/data", m_root + "/data/", "the exact name first"},
      {m_root + "/Results/", m_root + "/Results/", "a final separator"},
      {m_root + "/results", m_root + "/Results/", "then without case"},
      {m_root + "/Missing", m_root + "/", "a missing second component: the root stays"},
      {m_root + "/DATA/Missing", m_root + "/DATA/", "the last folder found stays selected"},
      {"/elsewhere/DATA", "", "outside every root: nothing selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DlgGetPath dlg;
    dlg.SetRoots({{m_root, DlgGetPath::kImageFixed, false}});
    dlg.SetPath(c.start);
    m_ui.QueueDialog(DlgGetPath::IDD, [&c](ui::Dialog& d) {
      EXPECT_EQ(d.GetItemText(DlgGetPath::IDC_SELECTED), c.selected);
      // OK follows the selection: it is enabled exactly when the start path led to a folder.
      EXPECT_EQ(d.IsItemEnabled(ui::IDOK), !c.selected.empty());
      EXPECT_TRUE(d.PressEscape());
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  }
}

TEST_F(GetPathTest, AnEmptyFolderLosesItsButtonAndTheNetworkCannotBeChosen) {
  // The share is really the DATA folder of the same tree. Its network flag is what puts it under
  // the network item instead of among the top-level roots.
  const std::string share = platform::FromFsPath(m_dir / "DATA");
  DlgGetPath dlg;
  dlg.SetRoots(
      {{m_root, DlgGetPath::kImageFixed, false}, {share, DlgGetPath::kImageNetworkDrive, true}});
  m_ui.QueueDialog(DlgGetPath::IDD, [this, &share](ui::Dialog& d) {
    ui::TreeControl& tree = d.GetTree(DlgGetPath::IDC_TREE);
    const ui::TreeItem root = tree.GetChildren(ui::kTreeRoot)[0];
    EXPECT_FALSE(tree.IsExpanded(root)) << "no start path: nothing read yet";
    EXPECT_TRUE(tree.HasChildrenButton(root));
    EXPECT_TRUE(tree.UserExpand(root));
    // Index 2 follows from the sorted order bravo, Data, Results; a new folder in the fixture
    // could shift it.
    const ui::TreeItem results = tree.GetChildren(root)[2];
    ASSERT_EQ(tree.GetItemText(results), "Results");
    EXPECT_TRUE(tree.HasChildrenButton(results)) << "until a first expansion";
    // The first expansion is accepted but finds no subfolder: the item loses its button and stays
    // closed.
    EXPECT_TRUE(tree.UserExpand(results));
    EXPECT_FALSE(tree.HasChildrenButton(results));
    EXPECT_FALSE(tree.IsExpanded(results));
    EXPECT_EQ(tree.GetSelection(), results) << "an expanded item is selected";
    EXPECT_FALSE(tree.UserExpand(results)) << "no button any more";

    const ui::TreeItem network = tree.GetChildren(ui::kTreeRoot)[1];
    // The network item only groups the shares and has no path of its own, hence the empty field
    // and the disabled OK.
    EXPECT_TRUE(tree.UserSelect(network));
    EXPECT_FALSE(d.IsItemEnabled(ui::IDOK));
    EXPECT_EQ(d.GetItemText(DlgGetPath::IDC_SELECTED), "");
    EXPECT_TRUE(tree.UserExpand(network));
    ASSERT_EQ(Texts(tree, network), std::vector<std::string>{share});
    const ui::TreeItem mounted = tree.GetChildren(network)[0];
    EXPECT_EQ(tree.GetItemImage(mounted), DlgGetPath::kImageNetworkDrive);
    EXPECT_TRUE(tree.UserSelect(mounted));
    EXPECT_TRUE(d.IsItemEnabled(ui::IDOK));
    EXPECT_EQ(d.GetItemText(DlgGetPath::IDC_SELECTED), share + "/");
    EXPECT_TRUE(tree.UserExpand(mounted));
    EXPECT_EQ(Texts(tree, mounted), std::vector<std::string>{"Sub"});
    EXPECT_TRUE(tree.UserSelect(tree.GetChildren(mounted)[0]));
    EXPECT_TRUE(d.PressEnter());
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  // The path is joined from the share's own path and the folder names below it; the network item
  // adds nothing to it.
  EXPECT_EQ(dlg.GetPath(), share + "/Sub/");
}
