/*
 * Exercises folder lookup, path splitting, directory creation, deletion, file listing and accent
 * removal, mostly against real temporary folders. Environment variables decide where the data
 * folder lies, so the tests set or clear them through scoped objects before they call the lookup
 * functions. The path-splitting cases work on text alone and need no such files on disk. The
 * listing tests share one fixture whose names, sizes and write times are chosen so that a wrong
 * sort order or a missed filter shows.
 */
#include "services/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

std::string Text(const fs::path& p) { return p.string(); }

// Sets access and write time to whole seconds, so that tests can compare exact numbers and need no
// waiting between files. ASSERT_EQ leaves only this helper: a failure is recorded, but the calling
// test goes on.
void SetWriteTime(const fs::path& p, int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

}  // namespace

TEST(DataFolders, LayoutFollowsTheDataRoot) {
  testkit::DataRoot root;
  const std::string data = Text(root.Path()) + "/Taluvek/Rimbo";
  EXPECT_EQ(GetCommonAppDataFolder(), Text(root.Path()));
  EXPECT_EQ(GetCommonDataFolder(), data);
  EXPECT_TRUE(fs::is_directory(data)) << "the data folder is created when missing";
  EXPECT_EQ(GetDataFolder(), data);
  EXPECT_EQ(GetLogFilesFolder(), data + "/Logfiles");
  EXPECT_EQ(GetFtpServersFile(), data + "/FtpServers.dat");
  EXPECT_EQ(GetCustomFolder(), data + "/Custom");
}

TEST(DataFolders, FallsBackToXdgDataHomeThenHome) {
  testkit::TempDir xdg;
  testkit::TempDir home;
  // RIMBO_DATA_ROOT comes before both fallbacks, so it has to be absent or neither would be
  // reached.
  testkit::ScopedEnv noRoot("RIMBO_DATA_ROOT", std::nullopt);
  {
    testkit::ScopedEnv xdgEnv("XDG_DATA_HOME", Text(xdg.Path()));
    EXPECT_EQ(GetDataFolder(), Text(xdg.Path()) + "/Taluvek/Rimbo");
  }
  // Cleared explicitly because the environment the tests run in may define it, and it would win
  // over HOME.
  testkit::ScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
  testkit::ScopedEnv homeEnv("HOME", Text(home.Path()));
  EXPECT_EQ(GetDataFolder(), Text(home.Path()) + "/.local/share/Taluvek/Rimbo");
  EXPECT_TRUE(fs::is_directory(home / ".local/share/Taluvek/Rimbo"));
}

TEST(DataFolders, UnavailableDataFolderGivesEmptyPathsNotTheRoot) {
  // A data root that is a file cannot hold the folder: every derived path must be empty, so
  // that nothing is written to "/Logfiles" or "/FtpServers.dat".
  testkit::TempDir dir;
  testkit::WriteFile(dir / "not-a-folder", "x");
  testkit::ScopedEnv env("RIMBO_DATA_ROOT", Text(dir / "not-a-folder"));
  EXPECT_EQ(GetCommonDataFolder(), "");
  EXPECT_EQ(GetDataFolder(), "");
  EXPECT_EQ(GetLogFilesFolder(), "");
  EXPECT_EQ(GetFtpServersFile(), "");
  EXPECT_EQ(GetCustomFolder(), "");
}

TEST(DataFolders, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = GetProgramFolder();
  ASSERT_FALSE(folder.empty());
  // Ties the test to the name of its own executable: renaming services_tests breaks this check.
  EXPECT_TRUE(fs::exists(fs::path(folder) / "services_tests"));
}

TEST(DataFolders, SpecialFolders) {
  testkit::DataRoot root;
  testkit::ScopedEnv desktop("XDG_DESKTOP_DIR", "/somewhere/Bureau");
  EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), Text(root.Path()));
  EXPECT_EQ(GetDesktopFolder(), "/somewhere/Bureau");
  EXPECT_FALSE(fs::exists("/somewhere/Bureau")) << "special folders are never created";
  EXPECT_EQ(GetSpecialFolder(9999), "");
}

TEST(PathParts, SplitsNamesFoldersAndExtensions) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
    const char* noExt;
    const char* why;
  };
  // All four functions run on each path. A backslash is preferred as separator and a slash counts
  // only when there is none, so "C:\a.b/c" splits after "C:", and what follows the dot, "b/c", is
  // its extension. A dot counts only after the separator, which is why "/data/v1.2/readme" has no
  // extension.
  const Case kCases[] = {
      {"C:\\Courses\\marathon.zel", "marathon.zel", "C:\\Courses", "zel", "C:\\Courses\\marathon",
       "backslashes from a stored Windows path"},
      {"/data/courses/marathon.zel", "marathon.zel", "/data/courses", "zel",
       "/data/courses/marathon", "forward slashes"},
      {"marathon.zel", "", "", "zel", "marathon", "a bare name has no folder and no name part"},
      {"/data/v1.2/readme", "readme", "/data/v1.2", "", "/data/v1.2/readme",
       "a dot in the folder is no extension"},
      {"/data/v1.2/readme.", "readme.", "/data/v1.2", "", "/data/v1.2/readme",
       "a trailing dot goes, nothing more"},
      {"/data/archive.tar.gz", "archive.tar.gz", "/data", "gz", "/data/archive.tar",
       "only the last of a double extension"},
      {"C:\\a.b/c", "a.b/c", "C:", "b/c", "C:\\a", "a backslash wins over a later slash"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(GetFileNamePart(c.path), c.name);
    EXPECT_EQ(GetFolderPart(c.path), c.folder);
    EXPECT_EQ(GetFileExtension(c.path), c.ext);
    EXPECT_EQ(RemoveFileExtension(c.path), c.noExt);
  }
}

TEST(FolderOperations, MakeDirectoryTree) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "file", "x");
  // Three missing levels are made in one call, and the trailing slash does not matter.
  EXPECT_TRUE(MakeDirectoryTree(Text(dir / "a/b/c/")));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(MakeDirectoryTree(Text(dir / "a/b"))) << "an existing folder";
  EXPECT_FALSE(MakeDirectoryTree(Text(dir / "file/sub"))) << "a parent that is a file";
  EXPECT_FALSE(MakeDirectoryTree(""));
}

TEST(FolderOperations, DeleteFileForceAndModifiedTime) {
  testkit::TempDir dir;
  const fs::path file = dir / "locked.txt";
  testkit::WriteFile(file, "data");
  SetWriteTime(file, 1'000'000'000);
  const int64_t mtime = GetFileModifiedTime(Text(file));
  EXPECT_EQ(mtime, 1000000000);
  // On POSIX systems unlinking a file needs write access to its folder, not to the file itself, so
  // mode 0444 does not stop the deletion.
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(DeleteFileForce(Text(file))) << "a read-only file is deleted too";
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFileForce(Text(file))) << "a missing file";
  // Zero is the answer for a missing file, so callers have to read it as "no time" and not as a
  // date.
  EXPECT_EQ(GetFileModifiedTime(Text(file)), 0);
}

// Gives each test a fresh folder with four files and a subfolder whose name also matches *.doz, so
// a listing that fails to skip folders is caught. Order by name and order by size (1, 2 and 3
// bytes) agree, while the write times, ending in 100, 200 and 300, give c.doz, A.DOZ, b.doz. The
// capitals of A.DOZ test that case is ignored.
class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile(m_dir / "b.doz", "22");
    testkit::WriteFile(m_dir / "A.DOZ", "1");
    testkit::WriteFile(m_dir / "c.doz", "333");
    testkit::WriteFile(m_dir / "notes.txt", "");
    fs::create_directories(m_dir / "sub.doz");
    // The times are set after the files are written, since writing would move them to the present.
    SetWriteTime(m_dir / "b.doz", 1'000'000'300);
    SetWriteTime(m_dir / "A.DOZ", 1'000'000'200);
    SetWriteTime(m_dir / "c.doz", 1'000'000'100);
  }
  std::string Folder() const { return Text(m_dir.Path()); }
  std::string In(const char* name) const { return Folder() + "/" + name; }
  testkit::TempDir m_dir;
};

TEST_F(FolderListing, SortsByModeAndSkipsFolders) {
  struct Case {
    int mode;
    std::vector<std::string> names;
    const char* why;
  };
  const Case kCases[] = {
      {1, {"A.DOZ", "b.doz", "c.doz"}, "by name, without regard to case"},
      {-1, {"c.doz", "b.doz", "A.DOZ"}, "a negative mode reverses"},
      {3, {"c.doz", "A.DOZ", "b.doz"}, "by last-write time"},
      {5, {"A.DOZ", "b.doz", "c.doz"}, "by size"},
      {-5, {"c.doz", "b.doz", "A.DOZ"}, "by size, largest first"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The list starts with an entry of its own to show that a listing adds to the caller's list
    // and does not replace it.
    std::vector<std::string> list{"kept"};
    EXPECT_TRUE(ListFolderFiles(Folder(), list, c.mode, "*.doz"));
    std::vector<std::string> expected;
    // The sign of the mode also decides where the results go: before the existing entries when
    // negative, after them when positive. Mode -1 gives c.doz, b.doz, A.DOZ, kept; mode 1 gives
    // kept, A.DOZ, b.doz, c.doz.
    if (c.mode < 0)
      for (const auto& n : c.names) expected.push_back(In(n.c_str()));
    if (c.mode < 0) expected.push_back("kept");
    if (c.mode > 0) {
      expected.push_back("kept");
      for (const auto& n : c.names) expected.push_back(In(n.c_str()));
    }
    EXPECT_EQ(list, expected);
  }
}

TEST_F(FolderListing, UnsortedListsAndSubfolders) {
  std::vector<std::string> files;
  EXPECT_TRUE(ListFolderFiles(Folder(), files, 0, "*.*"));
  // Mode 0 promises no order, so the result is sorted here before it is compared. Byte order puts
  // A.DOZ first because capitals come before small letters.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{In("A.DOZ"), In("b.doz"), In("c.doz"), In("notes.txt")}));

  std::vector<std::string> plain;
  // The pattern in capitals finds notes.txt, so case is ignored when matching as well as when
  // sorting.
  EXPECT_TRUE(ListFilesInFolder(Folder(), plain, "*.TXT"));
  EXPECT_EQ(plain, std::vector<std::string>{In("notes.txt")});

  std::vector<std::string> subs;
  EXPECT_TRUE(ListSubfolders(Folder(), subs, "*"));
  EXPECT_EQ(subs, std::vector<std::string>{In("sub.doz")});

  std::vector<std::string> none;
  // A missing folder is treated like an empty one, so a true result does not prove that the folder
  // exists.
  EXPECT_TRUE(ListFolderFiles(Folder() + "/missing", none, 1, "*"));
  EXPECT_TRUE(none.empty());
}

TEST(ToUpperNoAccent, ReplacesTheTableThenUpperCases) {
  struct Case {
    const char* in;
    const char* out;
    const char* why;
  };
  // Replacement has to come before upper-casing: à is in the table and becomes A, but À is not, so
  // upper-casing first would turn à into À and keep the accent. The same holds for ç, which gives
  // C, while Ç stays.
  const Case kCases[] = {
      {"éèêëÉÈÊË", "EEEEEEEE", "every e of the table"},
      {"âàäÂÄ îìïÎÌÏ", "AAAAA IIIIII", "a and i"},
      {"ôòöÔÒÖ ûùüÙÛÜ ÿñç", "OOOOOO UUUUUU YNC", "o, u and the single letters"},
      {"À Á Ç á", "À Á Ç Á", "capitals outside the table stay; á only upper-cases"},
      {"Zoë-Léa Müller", "ZOE-LEA MULLER", "a real name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ToUpperNoAccent(c.in), c.out);
  }
}
