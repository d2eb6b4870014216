/*
 * Pins down how temporary names, the list of files to delete, unique ids and the file helpers
 * behave on a real disk. The fixture points TMPDIR at a new folder and sets the clock, so a test
 * can expect an exact name or id, down to its counter. That counter moves on from call to call,
 * which makes the order of calls inside a test part of what it expects. The FileOperations tests
 * need no fixture: they work in a temporary folder of their own and then look at what is left
 * there.
 */
#include "services/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "services/file_operations.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace fs = std::filesystem;

namespace {

// Each test installs its own system temporary folder: the base folder and its numbering follow
// it, whatever tests ran before in the same process.
class TempFiles : public ::testing::Test {
 protected:
  // Declared first because m_env reads its path while being built; members are destroyed in
  // reverse order, so the folder also outlives the variable that names it.
  testkit::TempDir m_tmp;
  testkit::ScopedEnv m_env{"TMPDIR", m_tmp.Path().string()};
  testkit::ScopedClock m_clock{2024, 5, 1, 14, 30, 0};
};

}  // namespace

TEST_F(TempFiles, NamesFollowTheRuleAndNeverRepeat) {
  const std::string base = m_tmp.Path().string() + "/Rimbo";
  // Asking for the base folder must also create it, as the stat below shows. It uses up no number:
  // the first name made afterwards still ends in 00.
  EXPECT_EQ(GetTempBaseFolder(), base);
  struct stat st {};
  ASSERT_EQ(stat(base.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's own";

  // A name is RIMBO, the prefix if there is one, the stamp, the counter and the extension.
  // Prefixes share one counter: auto takes 00, and the name without a prefix goes on with 01, its
  // dash left out as well.
  EXPECT_EQ(MakeTempFileName("zel", "auto"), base + "/RIMBO-auto-20240501143000-00.zel");
  EXPECT_EQ(MakeTempFileName("txt", ""), base + "/RIMBO-20240501143000-01.txt")
      << "same second, next counter";
  EXPECT_EQ(GetTempFolder(), base);
  EXPECT_EQ(GetTempFolder(), base);
  EXPECT_EQ(MakeTempFileName("x", ""), base + "/RIMBO-20240501143000-04.x")
      << "each GetTempFolder used up one name";
  // Takes 05 to 99. None of these files is written, so it is the counter and not the disk that
  // moves the number on.
  for (int i = 5; i < 100; ++i) MakeTempFileName("x", "");
  EXPECT_EQ(MakeTempFileName("x", ""), base + "/RIMBO-20240501143000-100.x")
      << "the counter grows past two digits";
}

TEST_F(TempFiles, ANameAnotherInstanceTookIsPassedOver) {
  const std::string base = GetTempBaseFolder();
  // Another instance, numbering from 0 in the same second, has written its first two files.
  testkit::WriteFile(base + "/RIMBO-log-20240501143000-00.txt", "theirs");
  testkit::WriteFile(base + "/RIMBO-log-20240501143000-01.txt", "theirs");
  EXPECT_EQ(MakeTempFileName("txt", "log"), base + "/RIMBO-log-20240501143000-02.txt");
  EXPECT_EQ(testkit::ReadFile(base + "/RIMBO-log-20240501143000-00.txt"), "theirs");
}

TEST_F(TempFiles, NamesAreUniqueAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kNames = 200;
  // Sized before the threads start and not resized after, so each thread can append to its own
  // inner vector without a lock.
  std::vector<std::vector<std::string>> made(kThreads);
  {
    // A jthread joins in its destructor, so the closing brace of this block waits for all the
    // names before they are counted.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&made, t] {
        for (int i = 0; i < kNames; ++i) made[t].push_back(MakeTempFileName("tmp", "bg"));
      });
  }
  std::set<std::string> all;
  for (const auto& names : made) all.insert(names.begin(), names.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kNames));
}

TEST_F(TempFiles, ForeignOrMissingTempFolderGivesNoNames) {
  // A "Rimbo" that is a link elsewhere (another user could plant one in a shared /tmp) is not
  // used, and no name is made anywhere else.
  testkit::TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.Path(), m_tmp / "Rimbo");
  EXPECT_EQ(GetTempBaseFolder(), kNoTempFolder);
  // The user is told each time a name is asked for.
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  backend.QueueAnswer(ui::IDOK, "Error #78956412\nCan't create any temporary file...");
  backend.QueueAnswer(ui::IDOK, "Can't create any temporary file");
  EXPECT_EQ(MakeTempFileName("zel", "auto"), "");
  EXPECT_EQ(GetTempFolder(), "<unknown>");
  ASSERT_EQ(backend.Questions().size(), 2u);
  EXPECT_EQ(backend.Questions()[0].style & ui::MB_ICONMASK, ui::MB_ICONERROR);
}

TEST_F(TempFiles, RemembersFilesForDeletionAtExit) {
  const std::string a = MakeTempFileName("txt", "");
  const std::string upper = m_tmp.Path().string() + "/Rimbo/CASE.TXT";
  const std::string lower = m_tmp.Path().string() + "/Rimbo/case.txt";
  testkit::WriteFile(a, "a");
  testkit::WriteFile(upper, "b");
  testkit::WriteFile(lower, "c");
  const std::string kept = MakeTempFileName("txt", "kept");
  testkit::WriteFile(kept, "k");
  // The same file twice, and further down one that does not exist: neither may stop the rest of
  // the list from being deleted.
  AddTempFile(a);
  AddTempFile(a);
  AddTempFile(upper);
  AddTempFile(lower);
  AddTempFile(m_tmp.Path().string() + "/Rimbo/never-written.txt");
  DeleteTempFiles();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(upper)) << "the name keeps its case, so the file can be found";
  EXPECT_FALSE(fs::exists(lower)) << "another case is another file here";
  EXPECT_TRUE(fs::exists(kept)) << "only remembered files go";
  DeleteTempFiles();  // the list is empty now
}

TEST_F(TempFiles, UniqueIdsCountFrom1To9999) {
  EXPECT_EQ(MakeUniqueId(), "202405011430000001");
  EXPECT_EQ(MakeUniqueId(), "202405011430000002");
  // Takes 0003 to 9998, so the next id ends in 9999 and the one after starts again at 0001, not
  // 0000. With the clock unchanged that repeats the first id: ids are distinct for 9999 calls
  // within one second.
  for (int i = 3; i < 9999; ++i) MakeUniqueId();
  EXPECT_EQ(MakeUniqueId(), "202405011430009999");
  EXPECT_EQ(MakeUniqueId(), "202405011430000001");
}

TEST_F(TempFiles, UniqueIdsAreUniqueAcrossThreads) {
  std::vector<std::vector<std::string>> made(4);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&made, t] {
        // 4 times 2000 is 8000 ids, fewer than the 9999 the counter holds, so the wrap cannot
        // cause a repeat.
        for (int i = 0; i < 2000; ++i) made[t].push_back(MakeUniqueId());
      });
  }
  std::set<std::string> all;
  for (const auto& ids : made) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(all.size(), 8000u);
}

TEST(FileOperations, DeleteFolderTree) {
  testkit::TempDir dir;
  const fs::path root = dir / "tree";
  testkit::WriteFile(root / "a.txt", "a");
  testkit::WriteFile(root / "sub/b.txt", "b");
  testkit::WriteFile(root / "sub/deeper/c.txt", "c");
  testkit::WriteFile(root / ".svn/entries", "keep");
  chmod((root / "sub/b.txt").c_str(), 0444);

  // With false the folder itself stays, and the skipped dot folder does not count as a failure.
  // With true, further down, the same dot folder makes the result false, because the root cannot
  // be removed while it has content.
  EXPECT_TRUE(DeleteFolderTree(root.string(), false));
  EXPECT_FALSE(fs::exists(root / "a.txt"));
  EXPECT_FALSE(fs::exists(root / "sub")) << "read-only files and sub-folders go";
  EXPECT_TRUE(fs::exists(root / ".svn/entries")) << "a dot folder is left with its content";
  EXPECT_TRUE(fs::exists(root));

  EXPECT_FALSE(DeleteFolderTree(root.string(), true)) << "the folder could not go";
  EXPECT_TRUE(fs::exists(root)) << "the dot folder keeps the folder";
  fs::remove_all(root / ".svn");
  EXPECT_TRUE(DeleteFolderTree(root.string(), true));
  EXPECT_FALSE(fs::exists(root));
}

// Links in the tree are removed as links: the files they point to belong to somebody else.
TEST(FileOperations, DeleteFolderTreeNeverFollowsLinks) {
  struct Case {
    const char* link;    // where the link stands, below the temporary folder
    const char* target;  // what it points to, below the temporary folder
    bool removeSelf;
    bool result;
    const char* why;
  };
  const Case kCases[] = {
      {"tree/to-folder", "outside", true, true, "a link to a folder inside the tree"},
      {"tree/sub/to-file", "outside/keep.txt", true, true, "a link to a file"},
      {"tree/dangling", "outside/none", true, true, "a link that points nowhere goes too"},
      {"tree", "outside", true, true, "the folder named is itself a link: the link goes"},
      {"tree", "outside", false, false, "a link named without removal: nothing is touched"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "outside/keep.txt", "keep");
    testkit::WriteFile(dir / "outside/inner/deep.txt", "deep");
    // When tree is itself the link, no file may be written below it first: a real folder would
    // then occupy the name and create_symlink would throw.
    if (std::string(c.link) != "tree") testkit::WriteFile(dir / "tree/sub/file.txt", "x");
    fs::create_symlink(dir / c.target, dir / c.link);

    EXPECT_EQ(DeleteFolderTree((dir / "tree").string(), c.removeSelf), c.result);
    EXPECT_EQ(testkit::ReadFile(dir / "outside/keep.txt"), "keep");
    EXPECT_EQ(testkit::ReadFile(dir / "outside/inner/deep.txt"), "deep");
    // symlink_status looks at the link itself, whereas exists would follow it and report a
    // dangling link as missing. The name must be gone exactly when removal was asked for.
    EXPECT_EQ(fs::symlink_status(dir / "tree").type() == fs::file_type::not_found, c.removeSelf);
  }
}

TEST(FileOperations, CopyAndSize) {
  testkit::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 256);
  testkit::WriteFile(dir / "src.bin", bytes);
  testkit::WriteFile(dir / "empty", "");
  EXPECT_TRUE(CopyFileContents((dir / "src.bin").string(), (dir / "dst.bin").string()));
  EXPECT_EQ(testkit::ReadFile(dir / "dst.bin"), bytes) << "byte for byte, over several blocks";
  EXPECT_TRUE(CopyFileContents((dir / "empty").string(), (dir / "empty2").string()));
  EXPECT_TRUE(fs::exists(dir / "empty2"));
  EXPECT_FALSE(CopyFileContents((dir / "missing").string(), (dir / "x").string()));
  EXPECT_FALSE(CopyFileContents((dir / "src.bin").string(), (dir / "no/folder/x").string()));
  EXPECT_EQ(GetFileSizeByName((dir / "src.bin").string()), 5000u);
  EXPECT_EQ(GetFileSizeByName((dir / "missing").string()), 0u);
  EXPECT_EQ(GetFileSizeByName((dir / "empty").string()), 0u);
}

TEST(FileOperations, FailedCopyLeavesTheOlderTargetWhole) {
  // The competition's safety copy on a full disk: the previous copy must survive.
  testkit::TempDir dir;
  testkit::WriteFile(dir / "course.zel", std::string(10000, 'n'));
  testkit::WriteFile(dir / "copy" / "course.zel-wait", "yesterday's good copy");
  {
    // The source has 10000 bytes and the limit is 4096, so the copy cannot be completed. The block
    // ends the limit before the second copy, which has to succeed.
    testkit::FileSizeLimit full(4096);
    EXPECT_FALSE(CopyFileContents((dir / "course.zel").string(),
                                  (dir / "copy" / "course.zel-wait").string()));
  }
  EXPECT_EQ(testkit::ReadFile(dir / "copy" / "course.zel-wait"), "yesterday's good copy");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "copy")) ++files;
  EXPECT_EQ(files, 1) << "no partial file left beside it";
  EXPECT_TRUE(CopyFileContents((dir / "course.zel").string(),
                               (dir / "copy" / "course.zel-wait").string()));
  EXPECT_EQ(testkit::ReadFile(dir / "copy" / "course.zel-wait"), std::string(10000, 'n'));
}

TEST(FileOperations, RunProcessTakesArgumentsAsGiven) {
  testkit::TempDir dir;
  // Through a shell this would be split at the blank, and touch injected would run as a second
  // command in the current folder.
  const std::string target = (dir / "a b; touch injected").string();
  int exitCode = -1;
  // The return value tells whether the program could be started, and exitCode how it ended: exit 3
  // below gives 0 and 3.
  EXPECT_EQ(RunProcessHidden({"touch", target}, true, &exitCode), 0);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(fs::exists(target)) << "one argument, blanks and semicolon included";
  EXPECT_FALSE(fs::exists("injected"));
  EXPECT_EQ(RunProcessHidden({"sh", "-c", "exit 3"}, true, &exitCode), 0);
  EXPECT_EQ(exitCode, 3);
  EXPECT_NE(RunProcessHidden({"no-such-program-rimbo"}, true, &exitCode), 0);
  EXPECT_EQ(RunProcessHidden({"true"}, false), 0);
}
