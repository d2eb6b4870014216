/*
 * Runs the folder, search, file name and profile builtins on a real temporary tree and checks both
 * their results and what is left on disk. Results follow several conventions: many calls give 0 or
 * -1, the copies give 1 or 2 for different failures, and FindClose, ReformatFileName and the
 * profile writers give a nonzero value on success. The searches and ReformatFileName also write
 * into variables passed to them, so those tests declare script variables first. The copy and
 * remove tests guard files outside the intended target, above all where links are involved.
 */
#include "script/quib_builtins_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

class QuibFolderBuiltins : public testing::Test {
 protected:
  void SetUp() override {
    QuibRegisterBuiltins();
    ASSERT_EQ(QuibExecute("double r_; string s_;"), 0);
  }
  std::string Literal(const std::string& name) const {
    return QuibStringLiteral((m_dir / name).string());
  }
  // The number a one-expression script gives.
  static double Number(const std::string& expression) { return QuibNumberOf(expression); }
  static std::string Text(const std::string& expression) { return QuibTextOf(expression); }
  QuibCapture m_capture;
  testkit::TempDir m_dir;
};

TEST_F(QuibFolderBuiltins, MakesMovesAndRemovesFilesAndFolders) {
  EXPECT_EQ(Number("mkdir(" + Literal("d") + ")"), 0);
  EXPECT_EQ(Number("mkdir(" + Literal("d") + ")"), -1) << "there already";
  EXPECT_EQ(Number("mkdir(" + Literal("no/such") + ")"), -1) << "one level only";
  EXPECT_EQ(Number("access(" + Literal("d") + ")"), 0);
  EXPECT_EQ(Number("access(" + Literal("e") + ")"), -1);
  testkit::WriteFile(m_dir / "d/a.txt", "A");
  testkit::WriteFile(m_dir / "taken.txt", "T");
  // The move may cross folders, and it takes the file out of d, so the later rename of d moves an
  // empty folder.
  EXPECT_EQ(Number("mvfile(" + Literal("d/a.txt") + ", " + Literal("b.txt") + ")"), 0);
  EXPECT_EQ(testkit::ReadFile(m_dir / "b.txt"), "A");
  EXPECT_EQ(Number("mvfile(" + Literal("b.txt") + ", " + Literal("taken.txt") + ")"), -1)
      << "a file already there is not replaced";
  EXPECT_EQ(testkit::ReadFile(m_dir / "taken.txt"), "T");
  EXPECT_EQ(Number("mvdir(" + Literal("d") + ", " + Literal("d2") + ")"), 0);
  EXPECT_TRUE(fs::is_directory(m_dir / "d2"));
  EXPECT_EQ(Number("rmfile(" + Literal("b.txt") + ")"), 0);
  EXPECT_EQ(Number("rmfile(" + Literal("b.txt") + ")"), -1);
  EXPECT_EQ(Number("rmfile(" + Literal("d2") + ")"), -1) << "a folder is no file";
  EXPECT_EQ(Number("cpfile(" + Literal("taken.txt") + ", " + Literal("copy.txt") + ")"), 0);
  EXPECT_EQ(testkit::ReadFile(m_dir / "copy.txt"), "T");
  // For cpfile, 1 stands for a source that cannot be read and 2 for a target that cannot be made.
  // The folder copy uses the same two numbers the other way round.
  EXPECT_EQ(Number("cpfile(" + Literal("none") + ", " + Literal("c2") + ")"), 1);
  EXPECT_EQ(Number("cpfile(" + Literal("taken.txt") + ", " + Literal("no/c2") + ")"), 2);
}

TEST_F(QuibFolderBuiltins, CpdirCopiesTheTreeAndPassesTheFirstFailureOn) {
  testkit::WriteFile(m_dir / "src/top.txt", "top");
  testkit::WriteFile(m_dir / "src/sub/inner.txt", std::string(2500, 'x'));
  EXPECT_EQ(Number("cpdir(" + Literal("src") + ", " + Literal("dst") + ")"), 0);
  EXPECT_EQ(testkit::ReadFile(m_dir / "dst/top.txt"), "top");
  EXPECT_EQ(testkit::ReadFile(m_dir / "dst/sub/inner.txt"), std::string(2500, 'x'));

  // A file holds the name of the sub-folder to make: the copy failed, and says so.
  testkit::WriteFile(m_dir / "bad/sub", "a file");
  // In cpdir, 1 reports a failure on the target side, here a file where the folder "sub" should
  // go, and 2 reports a missing source. The failure comes from one level down and still has to
  // reach the caller.
  EXPECT_EQ(Number("cpdir(" + Literal("src") + ", " + Literal("bad") + ")"), 1);
  EXPECT_EQ(testkit::ReadFile(m_dir / "bad/sub"), "a file");
  testkit::WriteFile(m_dir / "plain", "");
  EXPECT_EQ(Number("cpdir(" + Literal("src") + ", " + Literal("plain") + ")"), 1);
  EXPECT_EQ(Number("cpdir(" + Literal("nowhere") + ", " + Literal("d3") + ")"), 2);
}

TEST_F(QuibFolderBuiltins, CpdirIntoItsOwnTreeCopiesNothing) {
  testkit::WriteFile(m_dir / "src/top.txt", "top");
  testkit::WriteFile(m_dir / "src/sub/inner.txt", "inner");
  // The link gives the source a second name, so a path can lie inside the source without
  // containing "src" at all.
  fs::create_directory_symlink(m_dir / "src", m_dir / "alias");
  struct Case {
    const char* destination;
    const char* why;
  };
  // A target inside the source would be copied into itself as the walk goes on. The last row
  // shares no text with the source path, so paths have to be compared after links are resolved;
  // the neighbour "src2" below shows that whole folder names must match, not just the first
  // letters.
  const Case kCases[] = {
      {"src/copy", "a new folder inside the source"},
      {"src/sub", "a folder already inside the source"},
      {"src/sub/deeper", "two levels down"},
      {"src", "the source itself"},
      {"src/sub/../copy2", "a way round through .."},
      {"alias/copy3", "through a link to the source"},
  };
  // Folders are listed along with files, so even an empty folder made before the refusal changes
  // the set.
  const auto treeFiles = [&]() {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "src")) {
      files.insert(fs::relative(entry.path(), m_dir / "src").string());
    }
    return files;
  };
  // Taken once before the loop: something left behind by one row would fail the following rows as
  // well.
  const std::set<std::string> before = treeFiles();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Number("cpdir(" + Literal("src") + ", " + Literal(c.destination) + ")"), 1);
    EXPECT_EQ(treeFiles(), before) << "nothing made inside the source";
  }
  // A neighbour whose name only starts like the source is outside it.
  EXPECT_EQ(Number("cpdir(" + Literal("src") + ", " + Literal("src2") + ")"), 0);
  EXPECT_EQ(testkit::ReadFile(m_dir / "src2/sub/inner.txt"), "inner");
}

TEST_F(QuibFolderBuiltins, RmdirRemovesALinkNeverWhatItLeadsTo) {
  testkit::WriteFile(m_dir / "outside/keep.txt", "keep");
  testkit::WriteFile(m_dir / "tree/a/b.txt", "b");
  testkit::WriteFile(m_dir / "tree/c.txt", "c");
  // The link sits one level down, so the removal meets it while walking. Following it would delete
  // keep.txt outside the tree.
  fs::create_directory_symlink(m_dir / "outside", m_dir / "tree/a/link");
  fs::create_symlink(m_dir / "outside/keep.txt", m_dir / "tree/filelink");
  // A read-only file in the tree must not stop the removal.
  fs::permissions(m_dir / "tree/c.txt", fs::perms::owner_read);
  EXPECT_EQ(Number("rmdir(" + Literal("tree") + ")"), 0);
  // The status of the path itself is asked for, since a plain existence check follows a link and
  // would miss one that leads nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "tree")));
  EXPECT_EQ(testkit::ReadFile(m_dir / "outside/keep.txt"), "keep");
  EXPECT_EQ(Number("rmdir(" + Literal("tree") + ")"), -1) << "nothing there to remove";
}

TEST_F(QuibFolderBuiltins, CountsAndSizes) {
  testkit::WriteFile(m_dir / "d/one.txt", "12345");
  testkit::WriteFile(m_dir / "d/two.dat", "123");
  testkit::WriteFile(m_dir / "d/sub/three.txt", "1234567");
  // The sub-folder is not counted and its file is not either, which leaves one.txt and two.dat.
  EXPECT_EQ(Number("GetDirFilesCount(" + Literal("d") + ")"), 2);
  EXPECT_EQ(Number("GetDirFilesCount(" + Literal("missing") + ")"), -1);
  EXPECT_EQ(Number("GetSizeofDir(" + Literal("d") + ")"), 8);
  EXPECT_EQ(Number("GetSizeofDir(" + Literal("missing") + ")"), -1);
  EXPECT_EQ(Number("GetRecursiveSizeofDir(" + Literal("d") + ")"), 15);
  // The last part of the name may be a pattern. "t?o.*" fits two.dat with its 3 bytes but not
  // three.txt, and no match gives -1.
  EXPECT_EQ(Number("GetSizeofFile(" + Literal("d/t?o.*") + ")"), 3);
  EXPECT_EQ(Number("GetSizeofFile(" + Literal("d/*.none") + ")"), -1);
  // The superuser can list a folder whatever its permissions say, so the case cannot be set up in
  // that account.
  if (geteuid() != 0) {
    // A sub-folder that cannot be listed makes the whole size unknown, not smaller.
    fs::permissions(m_dir / "d/sub", fs::perms::none);
    EXPECT_EQ(Number("GetRecursiveSizeofDir(" + Literal("d") + ")"), -1);
    // The rights are given back so that the temporary folder can be emptied at the end.
    fs::permissions(m_dir / "d/sub", fs::perms::owner_all);
  }
}

TEST_F(QuibFolderBuiltins, FindGoesThroughTheMatchesThenEnds) {
  for (const char* name : {"a.txt", "b.txt", "c.TXT", "d.dat"}) {
    testkit::WriteFile(m_dir / "d" / name, "");
  }
  // The folder's name fits "*.txt" as well, so the file search has to leave it out by its kind and
  // the folder search has to find it.
  fs::create_directory(m_dir / "d/sub.txt");
  ASSERT_EQ(QuibExecute("double h, r; string p;"), 0);
  const std::string folder = Literal("d");
  ASSERT_EQ(QuibExecute("r = FindFirstFile(h, " + folder + ", \"*.txt\", p);"), 0);
  std::set<std::string> found;
  // A set is used because a folder's entries come in no fixed order. The step limit ends the loop
  // if the search never reports its end.
  int steps = 0;
  while (QuibGlobalNumber("r") == 0 && ++steps < 10) {
    found.insert(QuibGlobal("p").text);
    ASSERT_EQ(QuibExecute("r = FindNextFile(h, " + folder + ", p);"), 0);
  }
  EXPECT_EQ(QuibGlobalNumber("r"), -1);
  const std::string base = (m_dir / "d").string() + "/";
  EXPECT_EQ(found, (std::set<std::string>{base + "a.txt", base + "b.txt", base + "c.TXT"}));
  EXPECT_EQ(Number("FindClose(h)"), 1);
  EXPECT_EQ(Number("FindNextFile(h, " + folder + ", p)"), -1) << "the search is gone";

  ASSERT_EQ(QuibExecute("r = FindFirstDir(h, " + folder + ", p);"), 0);
  EXPECT_EQ(QuibGlobalNumber("r"), 0);
  EXPECT_EQ(QuibGlobal("p").text, base + "sub.txt") << "\".\" and \"..\" are no entries";
  EXPECT_EQ(Number("FindNextDir(h, " + folder + ", p)"), -1);
  EXPECT_EQ(Number("FindClose(h)"), 1);
  // A search with no match gives -1 at once. The pattern may also be left out, as in the next
  // call, which fails because the folder is missing.
  EXPECT_EQ(Number("FindFirstFile(h, " + folder + ", \"*.none\", p)"), -1);
  EXPECT_EQ(Number("FindFirstFile(h, " + Literal("missing") + ", p)"), -1);
}

TEST_F(QuibFolderBuiltins, NamesAreTakenApartAndCleaned) {
  struct Case {
    const char* expression;
    const char* text;
  };
  // ExtractFilename cuts at the last slash of either kind, while ExtractPath looks for a backslash
  // alone, so "a\b/c" gives "a". Without a separator they give "FileNameError" and "?". Device
  // names are refused in any case and after the bad characters are gone: "c:on" becomes "con" and
  // then nothing, while "com10" has one digit too many to be a device. In the last row the "t"
  // after the section sign goes with it.
  const Case kCases[] = {
      {"ExtractFilename(\"c:/dir/x.txt\")", "x.txt"},
      {"ExtractFilename(\"x.txt\")", "FileNameError"},
      {"ExtractFilename(\"a/b\\c\")", "c"},
      {"ExtractPath(\"a\\b\\c\")", "a\\b"},
      {"ExtractPath(\"a\\b/c\")", "a"},
      {"ExtractPath(\"x.txt\")", "?"},
      {"MakeStringCompatibleFilename(\"con\")", ""},
      {"MakeStringCompatibleFilename(\"c:on\")", ""},
      {"MakeStringCompatibleFilename(\"Lpt9\")", ""},
      {"MakeStringCompatibleFilename(\"com10\")", "com10"},
      {"MakeStringCompatibleFilename(\"a?b\")", "ab"},
      {"MakeStringCompatibleFilename(\"a§tb^ c\")", "ab^ c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Text(c.expression), c.text);
  }
  // ReformatFileName changes the variable itself and gives 1. The doubled quote in the script is
  // one quote character. Unlike MakeStringCompatibleFilename, it also removes "^" and the blank.
  ASSERT_EQ(QuibExecute("string n; double r; n = \"a/b\\c:d?e*f<g>h|i\"\"j^k l\";"), 0);
  ASSERT_EQ(QuibExecute("r = ReformatFileName(n);"), 0);
  EXPECT_EQ(QuibGlobalNumber("r"), 1);
  EXPECT_EQ(QuibGlobal("n").text, "abcdefghijkl");
}

TEST_F(QuibFolderBuiltins, ProfilesReadValuesAndWriteKeepingTheRest) {
  // The comment, the blanks around the values and the empty line are there to be lost if a write
  // rebuilt the file from parsed values.
  const std::string fixture =
      "; kept as it is\r\n[First]\r\nName = Rimbo \r\nCount=0x1F\r\n\r\n"
      "[Second]\r\nOther=1\r\n";
  testkit::WriteFile(m_dir / "p.ini", fixture);
  const std::string file = Literal("p.ini");
  // Section and key are found in any case, and the blanks around the value are dropped.
  EXPECT_EQ(Text("GetPrivateProfileString(\"first\", \"name\", \"d\", " + file + ")"), "Rimbo");
  EXPECT_EQ(Text("GetPrivateProfileString(\"First\", \"None\", \"d\", " + file + ")"), "d");
  // 0x1F is read as hexadecimal, 31. A missing key gives the default cut to a whole number, 5.9 to
  // 5, but a key that is there with a text instead of a number gives 0, not the default.
  EXPECT_EQ(Number("GetPrivateProfileInt(\"First\", \"Count\", 5, " + file + ")"), 31);
  EXPECT_EQ(Number("GetPrivateProfileInt(\"First\", \"None\", 5.9, " + file + ")"), 5);
  EXPECT_EQ(Number("GetPrivateProfileInt(\"First\", \"Name\", 5, " + file + ")"), 0);

  EXPECT_NE(Number("WritePrivateProfileString(\"Second\", \"Other\", \"2\", " + file + ")"), 0);
  // The number is cut toward zero before it is written, so -7.8 is read back as -7.
  EXPECT_NE(Number("WritePrivateProfileInt(\"Second\", \"N\", -7.8, " + file + ")"), 0);
  const std::string written = testkit::ReadFile(m_dir / "p.ini");
  EXPECT_EQ(written.substr(0, written.find("[Second]")),
            fixture.substr(0, fixture.find("[Second]")))
      << "the first section stays byte for byte";
  EXPECT_EQ(Number("GetPrivateProfileInt(\"Second\", \"N\", 0, " + file + ")"), -7);
  EXPECT_EQ(Text("GetPrivateProfileString(\"Second\", \"Other\", \"\", " + file + ")"), "2");
  EXPECT_EQ(Number("WritePrivateProfileString(\"S\", \"K\", \"v\", " + Literal("no/p.ini") + ")"),
            0);
}

}  // namespace
