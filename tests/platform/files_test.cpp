#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/system_text.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(ReplacementFile, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  testkit::TempDir dir;
  const std::string old(300, 'o');
  testkit::WriteFile(dir / "results.txt", old);
  {
    testkit::FileSizeLimit full(100);
    platform::ReplacementFile file((dir / "results.txt").string());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.Write(std::string(200, 'n')));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), std::errc::file_too_large);
    std::error_code error;
    EXPECT_FALSE(platform::ReplaceFileAtomically((dir / "results.txt").string(),
                                                 std::string(200, 'n'), &error));
    EXPECT_EQ(error, std::errc::file_too_large);
  }
  EXPECT_EQ(testkit::ReadFile(dir / "results.txt"), old);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"results.txt"});

  {
    // Abandoned without a commit: the same.
    platform::ReplacementFile file((dir / "results.txt").string());
    EXPECT_TRUE(file.Write("half"));
  }
  EXPECT_EQ(testkit::ReadFile(dir / "results.txt"), old);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"results.txt"});
}

TEST(ReplacementFile, ReplacesWhatALinkLeadsToAndKeepsItsPermissions) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "shared" / "Rimbo.ini", "old");
  fs::permissions(dir / "shared" / "Rimbo.ini", fs::perms(0640));
  fs::create_directories(dir / "mine");
  fs::create_symlink("../shared/Rimbo.ini", dir / "mine" / "Rimbo.ini");
  fs::create_symlink(dir / "mine" / "Rimbo.ini", dir / "link-to-link");
  fs::create_symlink("not-yet.txt", dir / "mine" / "dangling");

  struct Case {
    fs::path path;
    const char* why;
  };
  const Case kCases[] = {{dir / "mine" / "Rimbo.ini", "a relative link"},
                         {dir / "link-to-link", "a link to a link"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string bytes = std::string("new through ") + c.why;
    ASSERT_TRUE(platform::ReplaceFileAtomically(c.path.string(), bytes));
    EXPECT_TRUE(fs::is_symlink(c.path)) << "the link stays a link";
    EXPECT_EQ(testkit::ReadFile(dir / "shared" / "Rimbo.ini"), bytes);
    EXPECT_EQ(fs::status(dir / "shared" / "Rimbo.ini").permissions(), fs::perms(0640));
  }
  ASSERT_TRUE(platform::ReplaceFileAtomically((dir / "mine" / "dangling").string(), "made"));
  EXPECT_TRUE(fs::is_symlink(dir / "mine" / "dangling"));
  EXPECT_EQ(testkit::ReadFile(dir / "mine" / "not-yet.txt"), "made");
  EXPECT_EQ(fs::status(dir / "mine" / "not-yet.txt").permissions(), fs::perms(0644));
  EXPECT_EQ(Names(dir / "shared"), std::vector<std::string>{"Rimbo.ini"});
}

TEST(ReplacementFile, LeftoversOfCrashedReplacementsRemovedAndNothingElse) {
  testkit::TempDir dir;
  struct Case {
    const char* name;
    bool removed;
    const char* why;
  };
  const Case kCases[] = {
      {"Rimbo.ini.tmp~rimbo~A1b2C3", true, "the mark and mkstemp's six characters"},
      {"Rimbo.ini.tmp~rimbo~zzzzzz", true, "another crash"},
      {"Rimbo.ini", false, "the file itself"},
      {"Rimbo.ini.tmp~rimbo~12345", false, "five characters: not ours"},
      {"Rimbo.ini.tmp~rimbo~1234567", false, "seven characters: not ours"},
      {"Rimbo.ini.bak", false, "the user's copy"},
      {"Rimbo.ini.tmpMyCopy", false, "the user's copy named like a temporary file"},
      {"Rimbo.ini.tmpA1b2C3", false, "six letters and digits without the program's mark"},
      {"Other.ini.tmp~rimbo~A1b2C3", false, "another file's replacement"},
  };
  for (const Case& c : kCases) testkit::WriteFile(dir / c.name, c.name);
  fs::create_directories(dir / "Rimbo.ini.tmp~rimbo~FOLDER");
  EXPECT_EQ(platform::RemoveLeftoverReplacements((dir / "Rimbo.ini").string()), 2);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fs::exists(dir / c.name), !c.removed);
  }
  EXPECT_TRUE(fs::is_directory(dir / "Rimbo.ini.tmp~rimbo~FOLDER")) << "only files";
}

// A second name put in place of a backup: the target holds the file's bytes at once, keeps
// them once the file is replaced, and no temporary name is left, whatever the target was.
TEST(ReplaceWithLink, TheTargetIsTheFileAndKeepsItsBytesWhenTheFileIsReplaced) {
  testkit::TempDir dir;
  const fs::path file = dir / "Cross.zel";
  const fs::path backup = dir / "Cross.bak";
  testkit::WriteFile(file, "first");
  struct Case {
    const char* before;  // the backup's bytes before, empty for none
    bool sameFile;       // the backup is already a name of the file
    const char* why;
  };
  const Case kCases[] = {{"", false, "no backup yet"},
                         {"older backup", false, "an older backup is replaced"},
                         {"", true, "already a second name of the file (opened twice)"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    fs::remove(backup);
    if (*c.before != 0) testkit::WriteFile(backup, c.before);
    if (c.sameFile) fs::create_hard_link(file, backup);
    ASSERT_TRUE(platform::ReplaceWithLink(file.string(), backup.string()));
    EXPECT_EQ(testkit::ReadFile(backup), testkit::ReadFile(file));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"Cross.bak", "Cross.zel"}));
  }
  // The file replaced as every save replaces it: the backup keeps what the file was.
  ASSERT_TRUE(platform::ReplaceFileAtomically(file.string(), "second"));
  EXPECT_EQ(testkit::ReadFile(backup), "first");
  EXPECT_EQ(testkit::ReadFile(file), "second");
  // Through a link to the file: the file the link leads to is taken.
  fs::create_symlink("Cross.zel", dir / "Link.zel");
  ASSERT_TRUE(platform::ReplaceWithLink((dir / "Link.zel").string(), backup.string()));
  EXPECT_FALSE(fs::is_symlink(backup));
  EXPECT_EQ(testkit::ReadFile(backup), "second");
  // No file to name: false, the backup as it was.
  EXPECT_FALSE(platform::ReplaceWithLink((dir / "missing.zel").string(), backup.string()));
  EXPECT_EQ(testkit::ReadFile(backup), "second");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"Cross.bak", "Cross.zel", "Link.zel"}));
}

// A folder under one that cannot be searched: the creation fails and says so, it never throws
// (the program would end at start-up on a data folder it may not read).
TEST(CreateFolders, UnsearchableParentIsAFailureNotAnException) {
  testkit::TempDir dir;
  const std::filesystem::path closed = dir / "closed";
  std::filesystem::create_directory(closed);
  testkit::ReadOnlyFolder noAccess(closed, 0);
  std::error_code error;
  bool created = true;
  EXPECT_NO_THROW(created = platform::CreateFolders((closed / "a" / "b").string(), &error));
  EXPECT_FALSE(created);
  EXPECT_TRUE(error);
}

// Beyond the file-size limit a write fails (EFBIG) and the writer reports it; the program is
// not killed by SIGXFSZ. Run in a child: the limit and the signal belong to the process.
TEST(IgnoreFileSizeSignal, AWriteBeyondTheLimitFailsInsteadOfKilling) {
  testkit::TempDir dir;
  const std::string target = (dir / "big.txt").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::IgnoreFileSizeSignal();
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::ReplacementFile file(target);
    const bool written = file.Write(std::string(100, 'x'));
    _exit(!written && file.Error().value() == EFBIG && !file.Commit() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "big.txt"));
}

namespace {

// Whole-file reads: a regular file in one buffer of its size, a file that reports no size
// (what /proc gives), a pipe, an empty and a missing file; the mapped reading gives the same.
TEST(ReadWholeFile, EveryKindOfFileGivesItsBytes) {
  testkit::TempDir folder;
  std::string large(3 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  testkit::WriteFile(folder / "large.bin", large);
  testkit::WriteFile(folder / "empty.bin", "");
  const std::string largePath = (folder / "large.bin").string();
  const std::string emptyPath = (folder / "empty.bin").string();
  const std::string missingPath = (folder / "missing.bin").string();

  EXPECT_TRUE(platform::ReadWholeFile(largePath) == large);
  EXPECT_EQ(platform::ReadWholeFile(emptyPath), std::string());
  EXPECT_EQ(platform::ReadWholeFile(missingPath), std::nullopt);
  const auto status = platform::ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("Name:"), std::string::npos) << "a file that reports no size";

  // A pipe: read as it comes, past one buffer's worth.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    std::string_view left = large;
    while (!left.empty()) {
      const ssize_t n = write(fds[1], left.data(), left.size());
      if (n <= 0) break;
      left.remove_prefix(static_cast<size_t>(n));
    }
    close(fds[1]);
  });
  const auto piped = platform::ReadAllFromFd(fds[0]);
  writer.join();
  close(fds[0]);
  ASSERT_TRUE(piped.has_value());
  EXPECT_TRUE(*piped == large);
}

// A file large enough for its buffer to be asked in huge pages, of a size that is no whole
// number of pages, read whole and from an offset that is no page boundary either.
TEST(ReadWholeFile, LargeFileFromAnyOffsetGivesItsBytes) {
  testkit::TempDir folder;
  std::string large((9 << 20) + 123, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 % 253);
  testkit::WriteFile(folder / "large.bin", large);
  const std::string path = (folder / "large.bin").string();
  EXPECT_TRUE(platform::ReadWholeFile(path) == large);
  for (const off_t offset : {off_t{1}, off_t{4097}, static_cast<off_t>(large.size() - 1)}) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, offset, SEEK_SET), offset);
    const auto rest = platform::ReadAllFromFd(fd);
    close(fd);
    ASSERT_TRUE(rest.has_value()) << offset;
    EXPECT_TRUE(*rest == large.substr(static_cast<size_t>(offset))) << offset;
  }
}

}  // namespace

// A new file never takes the name of a file or of a link already there, dangling or not.
TEST(FirstFreeFileName, PassesOverFilesAndLinks) {
  testkit::TempDir dir;
  const std::string folder = dir.Path().string();
  EXPECT_EQ(platform::FirstFreeFileName(folder, "chart", ".pdf"), folder + "/chart.pdf");
  testkit::WriteFile(dir.Path() / "chart.pdf", "x");
  std::filesystem::create_symlink(dir.Path() / "nowhere", dir.Path() / "chart-2.pdf");
  EXPECT_EQ(platform::FirstFreeFileName(folder, "chart", ".pdf"), folder + "/chart-3.pdf");
  testkit::WriteFile(dir.Path() / "notes", "x");
  EXPECT_EQ(platform::FirstFreeFileName(folder, "notes", ""), folder + "/notes-2");
}

// Every name a folder lists opens under the name the listing gave, whatever the file system
// holds: letters Windows-1252 lacks, and bytes of a name written on Windows ("Arriv\xE9e" from
// a share), which are no UTF-8.
TEST(ListFolder, EveryListedNameOpens) {
  testkit::TempDir dir;
  const std::string kNames[] = {"\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "Arriv\xE9" "e.txt",
                                "\xC3\xA9t\xC3\xA9.txt", "plain.txt"};
  for (const std::string& name : kNames) testkit::WriteFile(dir / name, "bytes of " + name);
  const std::string folder = platform::FromFsPath(dir.Path());
  const std::vector<platform::DirEntry> listed = platform::ListFolder(folder, "*.txt");
  const std::vector<platform::DirEntry> entries = platform::ListFolderEntries(folder);
  ASSERT_EQ(listed.size(), std::size(kNames));
  ASSERT_EQ(entries.size(), std::size(kNames));
  for (const auto* list : {&listed, &entries}) {
    for (const platform::DirEntry& entry : *list) {
      SCOPED_TRACE(entry.name);
      const std::optional<std::string> bytes = platform::ReadWholeFile(folder + "/" + entry.name);
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(*bytes, "bytes of " + platform::Cp1252ToUtf8(entry.name));
      EXPECT_TRUE(platform::FileExists(folder + "/" + entry.name));
    }
  }
  // The letters the code page has are plain bytes of the program's text.
  EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                         [](const platform::DirEntry& e) { return e.name == "\xE9t\xE9.txt"; }),
            listed.end());
  // A path the file system gives back (a link followed, a path made from its parts) too.
  EXPECT_EQ(platform::ResolveLinks(folder + "/" + platform::SystemTextToCp1252(kNames[0])),
            folder + "/" + platform::SystemTextToCp1252(kNames[0]));
  EXPECT_EQ(platform::FromFsPath(dir / kNames[1]), folder + "/" + platform::SystemTextToCp1252(kNames[1]));
}

// The command line is read as the listings are: a script named outside Windows-1252 opens.
TEST(SystemArguments, EveryArgumentKeepsItsName) {
  const char* const argv[] = {"rimbo32", "--quib", "\xC5\x81\xC3\xB3" "d\xC5\xBA.quib",
                              "Arriv\xE9" "e.quib"};
  const std::vector<std::string> args = platform::SystemArguments(4, argv);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "--quib");
  EXPECT_EQ(platform::Cp1252ToUtf8(args[1]), argv[2]);
  EXPECT_EQ(platform::Cp1252ToUtf8(args[2]), argv[3]);
}

// What the file system takes in one name, counted in its own bytes ("é" takes two).
TEST(FileNameFits, CountsTheFileSystemsBytesAndWhatIsAdded) {
  struct Case {
    std::string name;
    size_t added;
    bool fits;
  };
  const Case kCases[] = {
      {std::string(250, 'a'), 5, true},
      {std::string(251, 'a'), 5, false},
      {std::string(125, '\xE9'), 5, true},   // 250 bytes on disk
      {std::string(126, '\xE9'), 5, false},  // 252
      {std::string(5004, 'a'), 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(platform::FileNameFits(c.name, c.added), c.fits);
  }
}
