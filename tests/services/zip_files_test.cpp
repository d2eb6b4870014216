/*
 * Extracts and writes zip and gzip files in temporary folders and compares what ends up on disk.
 * The archives come from minizip called directly, from bytes the test kit lays out, or from the
 * writers under test, whose zip output is read back through minizip as well as through the
 * extractor. Success is 0 throughout and failure a non-zero code, in some cases a specific one.
 * Several tests put a file in place before a call that must fail, then check that it is unchanged
 * and that no partial file lies beside it.
 */
#include "services/zip_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "testkit/testkit.h"
#include "testkit/zip_bytes.h"

namespace fs = std::filesystem;

namespace {

// 1 May 2024 14:30:22 as DOS fields (seconds are kept in steps of two).
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (5 << 5) | 1;
// The hour starts at bit 11 and the minute at bit 5, so 14:30:22 is stored as 14, 30 and 11, and
// 11 x 2 gives 22 back. An odd second would come back one lower and fail the exact comparisons
// below.
constexpr uint16_t kDosTime = (14 << 11) | (30 << 5) | (22 / 2);

// One entry, written just as given. A name that ends in a slash and has no data stands for a
// folder. The high byte of `versionMadeBy` names the system whose attributes `externalAttr` holds;
// the default 20 has 0 there, for MS-DOS.
struct Entry {
  std::string name;
  std::string data;
  unsigned versionMadeBy = 20;  // MS-DOS
  unsigned long externalAttr = 0;
};

// Archives for the extraction tests are written with minizip directly, so that a name or
// an attribute our own writer would never produce can be put in them.
void BuildZip(const fs::path& path, const std::vector<Entry>& entries) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // The ASSERT macros return from this function only, and compile only because it returns void.
  // The calling test goes on after a failure here.
  ASSERT_NE(zf, nullptr);
  for (const Entry& e : entries) {
    zip_fileinfo zi{};
    // minizip takes date and time as one 32-bit value with the date in the upper half. A value of
    // 0 would make it use the separate `tmz_date` fields instead.
    zi.dosDate = (static_cast<uLong>(kDosDate) << 16) | kDosTime;
    zi.external_fa = e.externalAttr;
    // The negative window size asks for raw deflate data without a zlib header, as the zip format
    // requires. The final 0 is the flag word, so names written here are not marked as UTF-8.
    ASSERT_EQ(zipOpenNewFileInZip4(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                   Z_DEFAULT_STRATEGY, nullptr, 0, e.versionMadeBy, 0),
              ZIP_OK);
    if (!e.data.empty()) {
      ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())),
                ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  // The central directory is written only now. Readers find the entries through it, so the archive
  // cannot be used before this call.
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

struct ZipEntryRead {
  std::string name;
  std::string data;
};

// Gives the entries in archive order. A file that does not open and an archive without entries
// both give an empty vector, so callers have to check the size or the names.
std::vector<ZipEntryRead> ReadZip(const fs::path& path) {
  std::vector<ZipEntryRead> out;
  unzFile uf = unzOpen64(path.c_str());
  if (!uf) return out;
  for (int err = unzGoToFirstFile(uf); err == UNZ_OK; err = unzGoToNextFile(uf)) {
    // minizip ends the name with a zero only when it is shorter than the buffer, so this holds
    // names of up to 511 bytes.
    char name[512] = {};
    unzGetCurrentFileInfo64(uf, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    ZipEntryRead e{name, {}};
    unzOpenCurrentFile(uf);
    char buf[4096];
    // Reading returns the number of bytes, 0 at the end of the entry and a negative code on an
    // error; both of the latter end the loop.
    for (int got; (got = unzReadCurrentFile(uf, buf, sizeof buf)) > 0;) e.data.append(buf, got);
    unzCloseCurrentFile(uf);
    out.push_back(e);
  }
  unzClose(uf);
  return out;
}

// `stat` follows links and `st_mtime` holds whole seconds. The result is in local time because the
// DOS fields of an archive carry no time zone.
platform::LocalTime LocalMTime(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return platform::ToLocalTime(std::chrono::system_clock::from_time_t(st.st_mtime));
}

// Expects the moment held in `kDosDate` and `kDosTime`, read as local time, whatever zone the
// machine is set to.
void ExpectDatedFirstOfMay(const fs::path& path) {
  const platform::LocalTime t = LocalMTime(path);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 22);
}

// Folders get a closing slash, so an empty folder cannot pass for a file of that name. The names
// are sorted because the iterator's order is unspecified, and links to folders are listed but not
// entered. A root that does not exist throws.
std::vector<std::string> TreeOf(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(UnzipToFolder, ExtractsFoldersAndFilesWithTheirDates) {
  testkit::TempDir dir;
  const fs::path zip = dir / "package.zip";
  // There is no entry for a/, a/b/ or win/, so the extraction has to create these parents itself,
  // for win/ after taking the backslash as a separator.
  BuildZip(zip, {{"empty/", ""},
                 {"a/b/c.txt", "deep"},
                 {"win\\style.txt", "backslashes"},
                 {"top.txt", "new text"}});
  const fs::path target = dir / "out";
  // Longer than the 8 bytes that replace it, so an overwrite that kept the old tail would show.
  testkit::WriteFile(target / "top.txt", "old text that is longer");

  ASSERT_EQ(UnzipToFolder(zip.string(), target.string()), 0);

  EXPECT_EQ(TreeOf(target), (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt", "empty/",
                                                      "top.txt", "win/", "win/style.txt"}));
  EXPECT_EQ(testkit::ReadFile(target / "a/b/c.txt"), "deep");
  EXPECT_EQ(testkit::ReadFile(target / "win/style.txt"), "backslashes");
  EXPECT_EQ(testkit::ReadFile(target / "top.txt"), "new text");
  ExpectDatedFirstOfMay(target / "a/b/c.txt");
  ExpectDatedFirstOfMay(target / "top.txt");
}

TEST(UnzipToFolder, FileThatIsNoZipGivesMinusOneAndWritesNothing) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "plain.zip", "this is no archive at all");
  EXPECT_EQ(UnzipToFolder((dir / "plain.zip").string(), (dir / "out").string()), -1);
  // The target folder must not be created until the archive has been recognised as one.
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(UnzipToFolder((dir / "missing.zip").string(), (dir / "out").string()), -1);
}

TEST(UnzipToFolder, RefusesEntriesThatLeaveTheTargetFolder) {
  struct Case {
    Entry entry;
    const char* why;
  };
  // In the link case 0x0314 has 3, for Unix, in its high byte, which gives the upper 16 bits of
  // the attributes the meaning of a Unix mode. There 0120777 is the type of a symbolic link with
  // all permissions, and the entry's data is the link's target.
  const Case kCases[] = {
      {{"../evil.txt", "x"}, "parent folder"},
      {{"a/../../evil.txt", "x"}, "parent folder further down the name"},
      {{"..\\evil.txt", "x"}, "parent folder written with a backslash"},
      {{"/tmp/rimbo-absolute-evil.txt", "x"}, "absolute name"},
      {{"C:\\evil.txt", "x"}, "drive letter"},
      {{"link", "/etc/passwd", 0x0314, 0120777ul << 16}, "symbolic link made on Unix"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::TempDir dir;
    const fs::path zip = dir / "hostile.zip";
    // The refused entry stands in the middle to show where the extraction stops: what came before
    // it stays on disk, and what follows is not written.
    BuildZip(zip, {{"first.txt", "fine"}, c.entry, {"after.txt", "never reached"}});
    // Two levels down, so that a relative name that did get out would still land in the temporary
    // folder: a/../../evil.txt taken from out gives sub/evil.txt, which is checked below.
    const fs::path target = dir / "sub" / "out";
    fs::create_directories(target);

    EXPECT_EQ(UnzipToFolder(zip.string(), target.string()), UNZIP_UNSAFE_ENTRY);
    EXPECT_EQ(testkit::ReadFile(target / "first.txt"), "fine");
    EXPECT_FALSE(fs::exists(target / "after.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "evil.txt"));
    EXPECT_FALSE(fs::exists("/tmp/rimbo-absolute-evil.txt"));
    EXPECT_FALSE(fs::exists(target / "link"));
  }
}

TEST(UnzipToFolder, NeverWritesThroughALinkAlreadyInTheTarget) {
  testkit::TempDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  const fs::path target = dir / "out";
  fs::create_directories(target);
  fs::create_directory_symlink(outside, target / "linked");
  // The link's target does not exist, so writing through the link would create victim.txt and
  // `outside` would no longer be empty.
  fs::create_symlink(outside / "victim.txt", target / "file-link.txt");
  // Neither name leaves the target by its text; only the links on disk lead outside. A check of
  // the names alone would let both entries pass.
  BuildZip(dir / "a.zip", {{"linked/x.txt", "x"}});
  BuildZip(dir / "b.zip", {{"file-link.txt", "x"}});

  EXPECT_EQ(UnzipToFolder((dir / "a.zip").string(), target.string()), UNZIP_UNSAFE_ENTRY);
  EXPECT_EQ(UnzipToFolder((dir / "b.zip").string(), target.string()), UNZIP_UNSAFE_ENTRY);
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(UnzipToFolder, DamagedEntryIsAFailure) {
  testkit::TempDir dir;
  const fs::path zip = dir / "damaged.zip";
  // Stored entries keep the text as it is, so one byte can be changed behind the CRC.
  zipFile zf = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo zi{};
  // Method 0 stores the data uncompressed, which is what lets the search below find the text in
  // the archive's bytes.
  ASSERT_EQ(zipOpenNewFileInZip(zf, "data.txt", &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0),
            ZIP_OK);
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size()));
  zipCloseFileInZip(zf);
  zipClose(zf, nullptr);
  std::string bytes = testkit::ReadFile(zip);
  const size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos);
  // Turns the D into an x. The length stays the same, so the sizes in the headers still agree and
  // only the CRC-32 can tell.
  bytes[at + 3] = 'x';
  testkit::WriteFile(zip, bytes);

  // The damage shows only at the entry's end: the file the user had must still be whole.
  testkit::WriteFile(dir / "out" / "data.txt", "the user's data");
  EXPECT_NE(UnzipToFolder(zip.string(), (dir / "out").string()), 0);
  EXPECT_EQ(testkit::ReadFile(dir / "out" / "data.txt"), "the user's data");
  // A helper file that held the partial output and was not removed would show up here.
  EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"data.txt"});
}

// Archives come from the network: one whose entries unpack to more than the bound (100 times
// the archive's size) is refused before anything is written.
TEST(UnzipToFolder, ArchiveThatUnpacksPastTheBoundIsRefused) {
  struct Case {
    std::vector<Entry> entries;
    int result;
    const char* why;
  };
  // Deflate shrinks a run of one byte about a thousandfold: 8 MiB becomes some 8 KB, and 100 times
  // that is far below 8 MiB. The 40 bytes of `text`, by contrast, are fewer than the headers of
  // their own archive.
  const std::string zeros(size_t{8} << 20, '\0');
  const std::string text = "Dupont;Jean;1980;M\r\nMartin;Anne;1985;F\r\n";
  const Case kCases[] = {
      {{{"bomb.txt", zeros}}, UNZIP_TOO_LARGE, "one entry of zeros a thousand times its size"},
      {{{"a.txt", std::string(size_t{1} << 20, 'a')}, {"b.txt", std::string(size_t{1} << 20, 'b')}},
       UNZIP_TOO_LARGE,
       "entries that pass the bound together"},
      {{{"runners.txt", text}}, 0, "an ordinary file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::TempDir dir;
    BuildZip(dir / "package.zip", c.entries);
    const fs::path target = dir / "out";
    EXPECT_EQ(UnzipToFolder((dir / "package.zip").string(), target.string()), c.result);
    // A refused archive may or may not leave an empty target folder; what counts is that nothing
    // is in it.
    const bool written = fs::exists(target) && !fs::is_empty(target);
    EXPECT_EQ(written, c.result == 0);
  }
}

TEST(EtzUnGzFile, OutputPastTheBoundIsStoppedAndRemoved) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "big.txt", std::string(size_t{8} << 20, '\0'));
  ASSERT_EQ(GzipFile((dir / "big.txt").string(), (dir / "big.gz").string()), 0);
  // Makes sure that the input really passes the bound. With a larger `kExtractionRatio` this fails
  // first, instead of the next check failing for no visible reason.
  ASSERT_LT(fs::file_size(dir / "big.gz") * kExtractionRatio, uint64_t{8} << 20);
  EXPECT_EQ(etzUnGzFile((dir / "big.gz").string(), (dir / "back.txt").string()), -1);
  EXPECT_FALSE(fs::exists(dir / "back.txt")) << "nothing of it stays";
}

TEST(ZpZipDir, StoresTheTreeBelowTheFolderName) {
  testkit::TempDir dir;
  const fs::path day = dir / "Logs-20240312";
  testkit::WriteFile(day / "Log-20240312-101500.txt", "run one");
  testkit::WriteFile(day / "sub" / "inner.txt", "inner");
  testkit::WriteFile(day / ".hidden", "skipped");
  testkit::WriteFile(day / ".dotdir" / "skipped.txt", "skipped");
  fs::create_directories(day / "empty");
  const fs::path zip = dir / "Logs-20240312.zip";

  ASSERT_EQ(_zpZipDir(day.string(), zip.string()), 0);

  std::vector<ZipEntryRead> entries = ReadZip(zip);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // The archive follows the order in which the folder was listed, which is not fixed.
  std::sort(names.begin(), names.end());
  // The folder's own name leads each path. Dot files and whatever lies in a dot folder are
  // skipped, and neither `empty` nor `sub` gets an entry of its own.
  EXPECT_EQ(names, (std::vector<std::string>{"Logs-20240312/Log-20240312-101500.txt",
                                             "Logs-20240312/sub/inner.txt"}));

  // Back again, with the dates of the files.
  fs::last_write_time(day / "sub" / "inner.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  // Taken after the date was moved back 400 days, so that the time of extraction could not pass
  // for the stored one. The archive made above still holds the old date, hence the second call,
  // which also has to replace that file.
  const auto before = LocalMTime(day / "sub" / "inner.txt");
  ASSERT_EQ(_zpZipDir(day.string(), zip.string()), 0);
  const fs::path back = dir / "back";
  ASSERT_EQ(UnzipToFolder(zip.string(), back.string()), 0);
  EXPECT_EQ(testkit::ReadFile(back / "Logs-20240312" / "sub" / "inner.txt"), "inner");
  const auto after = LocalMTime(back / "Logs-20240312" / "sub" / "inner.txt");
  EXPECT_EQ(after.year, before.year);
  EXPECT_EQ(after.day, before.day);
  EXPECT_EQ(after.minute, before.minute);
  // DOS time drops the odd second: 37 / 2 * 2 = 36.
  EXPECT_EQ(after.second, before.second / 2 * 2);
}

TEST(ZpZipDir, EmptyFolderGivesAValidEmptyArchive) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "only-dots" / ".a", "x");
  fs::create_directories(dir / "empty");
  for (const char* name : {"empty", "only-dots"}) {
    SCOPED_TRACE(name);
    const fs::path zip = dir / (std::string(name) + ".zip");
    EXPECT_EQ(_zpZipDir((dir / name).string(), zip.string()), 0);
    // The end record alone: minizip itself refuses to open such an archive, other readers don't.
    EXPECT_EQ(testkit::ReadFile(zip), std::string("PK\x05\x06") + std::string(18, '\0'));
  }
}

TEST(ZpZipDir, UnreadableFileMakesTheWholeCallFail) {
  testkit::TempDir dir;
  const fs::path day = dir / "Logs-20240312";
  testkit::WriteFile(day / "a.txt", "a");
  // A link whose target is gone cannot be read, whoever runs the test.
  fs::create_symlink(dir / "gone.txt", day / "b.txt");
  testkit::WriteFile(day / "c.txt", "c");

  EXPECT_NE(_zpZipDir(day.string(), (dir / "out.zip").string()), 0);
  // The count of 3 includes an entry for b.txt, although its content could not be read. A non-zero
  // result therefore does not mean that no archive was written.
  EXPECT_EQ(ReadZip(dir / "out.zip").size(), 3u) << "the other files are still stored";
}

namespace {

// Names from other systems: "Lodz.txt" with its Polish letters (U+0141, U+00F3, U+017A), which
// Windows-1252 lacks, as UTF-8; "Arrivee.txt" with its e acute as the Windows-1252 byte 0xE9.
const std::string kPolishUtf8 = "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt";
// The literal is split because a hexadecimal escape takes in every hex digit that follows, and the
// e of "e.txt" is one. The same goes for the other split names here.
const std::string kFrenchCp1252 = "Arriv\xE9" "e.txt";
const std::string kFrenchUtf8 = "Arriv\xC3\xA9" "e.txt";

}  // namespace

// Every name an archive lists opens, whatever the code page of its writer: a name flagged as
// UTF-8 and one in the writer's code page (no flag), at the top and in a folder.
TEST(ZipEntryNames, EveryListedNameOpens) {
  struct Case {
    std::string stored;  // the name's bytes in the archive
    uint32_t flags;
    std::string onDisk;  // the name the file system holds once extracted (UTF-8)
    std::string data;
  };
  const std::vector<Case> cases = {
      {kPolishUtf8, testkit::kZipUtf8Name, kPolishUtf8, "lodz"},
      {kFrenchCp1252, 0, kFrenchUtf8, "arrivee"},
      {"Gda\xC5\x84sk/" + kPolishUtf8, testkit::kZipUtf8Name, "Gda\xC5\x84sk/" + kPolishUtf8,
       "gdansk"},
  };
  testkit::TempDir dir;
  std::vector<testkit::ZipEntry> entries;
  for (const Case& c : cases) entries.push_back({c.stored, c.data, 0, c.flags});
  const fs::path zip = dir / "names.zip";
  testkit::WriteFile(zip, testkit::ZipBytes(entries));
  const std::string folder = platform::FromFsPath(dir / "out");

  // The listed paths are in the form the program's own file functions take, not in the UTF-8 of
  // the disk, so they are opened through `platform` below while `onDisk` is read directly.
  const std::vector<std::string> listed = ListZipEntryPaths(platform::FromFsPath(zip));
  ASSERT_EQ(listed.size(), cases.size());
  ASSERT_EQ(UnzipToFolder(platform::FromFsPath(zip), folder), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].onDisk);
    EXPECT_EQ(testkit::ReadFile(dir / "out" / cases[i].onDisk), cases[i].data);
    // A question mark is what a lossy conversion leaves for a letter the code page lacks, and such
    // a path would no longer lead to the file.
    EXPECT_EQ(listed[i].find('?'), std::string::npos) << listed[i];
    std::string bytes;
    EXPECT_EQ(platform::ReadRegularFile(folder + "/" + listed[i], 100, bytes),
              platform::RegularFileRead::kDone)
        << listed[i];
    EXPECT_EQ(bytes, cases[i].data);
  }
  EXPECT_EQ(listed[1], kFrenchCp1252) << "a name of the code page reads as it is";

  // The first top-level entry alone, named so that it opens.
  std::string extracted;
  ASSERT_EQ(UnzipFirstTopLevelFile(platform::FromFsPath(zip), platform::FromFsPath(dir / "first"),
                                   extracted),
            0);
  std::string bytes;
  EXPECT_EQ(platform::ReadRegularFile(extracted, 100, bytes), platform::RegularFileRead::kDone)
      << extracted;
  // The Polish name is the first entry in `cases`, so its data is what the single extraction has
  // to give.
  EXPECT_EQ(bytes, "lodz");
}

// A name flagged UTF-8 that begins with U+008D and two hexadecimal digits: the path returned, and
// the one listed, open the file extracted, never the file of the name "\xC3.txt" beside it.
TEST(ZipEntryNames, ANameWithTheCodePointOfAnUndefinedByteOpensItsOwnFile) {
  // C2 8D is U+008D in UTF-8, and 0x8D is a byte Windows-1252 leaves undefined. The C3 after it is
  // plain text and must not be taken for the byte 0xC3.
  const std::string stored = "\xC2\x8D" "C3.txt";
  testkit::TempDir dir;
  const fs::path zip = dir / "odd.zip";
  testkit::WriteFile(zip, testkit::ZipBytes({{stored, "its own", 0, testkit::kZipUtf8Name}}));
  // Put there first, so that a path resolved to the wrong name would read this other content
  // rather than merely fail to open.
  testkit::WriteFile(dir / "out" / "\xC3.txt", "another file");
  const std::string folder = platform::FromFsPath(dir / "out");

  std::string extracted;
  ASSERT_EQ(UnzipFirstTopLevelFile(platform::FromFsPath(zip), folder, extracted), 0);
  EXPECT_EQ(testkit::ReadFile(dir / "out" / stored), "its own");
  const std::vector<std::string> listed = ListZipEntryPaths(platform::FromFsPath(zip));
  ASSERT_EQ(listed.size(), 1u);
  for (const std::string& path : {extracted, folder + "/" + listed[0]}) {
    SCOPED_TRACE(path);
    std::string bytes;
    EXPECT_EQ(platform::ReadRegularFile(path, 100, bytes), platform::RegularFileRead::kDone);
    EXPECT_EQ(bytes, "its own");
  }
}

// A folder holding such names is stored whole: a name of the code page as its bytes without the
// flag, as a writer of that system does; one the code page lacks in UTF-8, flagged.
TEST(ZipEntryNames, AFolderOfAnyNamesIsStoredWholeAndReadsBack) {
  testkit::TempDir dir;
  const fs::path logs = dir / "Logs";
  testkit::WriteFile(logs / kPolishUtf8, "lodz");
  testkit::WriteFile(logs / kFrenchUtf8, "arrivee");
  const fs::path zip = dir / "Logs.zip";

  ASSERT_EQ(_zpZipDir(platform::FromFsPath(logs), platform::FromFsPath(zip)), 0);

  // Maps the name's bytes as stored in the archive to its UTF-8 flag, so one comparison covers
  // both the encoding chosen and the mark that goes with it.
  std::map<std::string, unsigned long> flags;
  unzFile uf = unzOpen64(zip.c_str());
  ASSERT_NE(uf, nullptr);
  for (int err = unzGoToFirstFile(uf); err == UNZ_OK; err = unzGoToNextFile(uf)) {
    unz_file_info64 info{};
    char name[256] = {};
    // One byte less than the buffer is offered; as the buffer starts zeroed, the name is
    // terminated whatever its length.
    ASSERT_EQ(unzGetCurrentFileInfo64(uf, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0),
              UNZ_OK);
    // The other flag bits can depend on the compression level and would upset the comparison.
    flags[name] = info.flag & testkit::kZipUtf8Name;
  }
  unzClose(uf);
  // The French name is UTF-8 on disk but goes into the archive with the single byte 0xE9 and no
  // flag, since the code page has that letter.
  EXPECT_EQ(flags, (std::map<std::string, unsigned long>{
                       {"Logs/" + kPolishUtf8, testkit::kZipUtf8Name}, {"Logs/" + kFrenchCp1252, 0}}));

  ASSERT_EQ(UnzipToFolder(platform::FromFsPath(zip), platform::FromFsPath(dir / "back")), 0);
  EXPECT_EQ(testkit::ReadFile(dir / "back/Logs" / kPolishUtf8), "lodz");
  EXPECT_EQ(testkit::ReadFile(dir / "back/Logs" / kFrenchUtf8), "arrivee");
}

TEST(ZpZipFile, OneEntryNamedByTheFileNameWithItsDate) {
  testkit::TempDir dir;
  const fs::path source = dir / "export" / "results.txt";
  // More than the 4096 bytes `ReadZip` takes at a time, so the entry is put together from several
  // reads.
  testkit::WriteFile(source, std::string(20000, 'r'));
  const fs::path zip = dir / "results.zip";

  ASSERT_EQ(zpZipFile(source.string(), zip.string()), 0);
  const auto entries = ReadZip(zip);
  ASSERT_EQ(entries.size(), 1u);
  // Only the file name is stored; the `export` folder it came from is dropped.
  EXPECT_EQ(entries[0].name, "results.txt");
  EXPECT_EQ(entries[0].data, std::string(20000, 'r'));

  EXPECT_NE(zpZipFile((dir / "missing.txt").string(), (dir / "m.zip").string()), 0);
  EXPECT_EQ(zpZipFile(source.string(), (dir / "no-such-folder" / "r.zip").string()), -1);
}

TEST(GetFileDosTime, FieldsOfTheLastWriteTime) {
  testkit::TempDir dir;
  BuildZip(dir / "a.zip", {{"dated.txt", "x"}});
  // The extraction is what gives the file a known time, so this test also depends on
  // `UnzipToFolder` setting dates.
  ASSERT_EQ(UnzipToFolder((dir / "a.zip").string(), dir.Path().string()), 0);
  uint16_t date = 0, time = 0;
  ASSERT_TRUE(GetFileDosTime((dir / "dated.txt").string(), date, time));
  EXPECT_EQ(date, kDosDate);
  EXPECT_EQ(time, kDosTime);
  EXPECT_FALSE(GetFileDosTime((dir / "missing").string(), date, time));
}

TEST(IsGzipFile, LooksAtTheFirstTwoBytesOnly) {
  testkit::TempDir dir;
  BuildZip(dir / "a.zip", {{"x.txt", "x"}});
  struct Case {
    const char* name;
    std::string bytes;
    bool expected;
    const char* why;
  };
  // 1F 8B is the gzip signature. The n after it is no hex digit, so the escape ends there without
  // a split literal.
  const Case kCases[] = {
      {"one.gz", "\x1f", false, "one byte is too short"},
      {"garbage.gz", "\x1f\x8bnot really", true, "the signature is enough"},
      {"text.gz", "hello", false, "plain text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::WriteFile(dir / c.name, c.bytes);
    EXPECT_EQ(IsGzipFile((dir / c.name).string()), c.expected);
  }
  EXPECT_FALSE(IsGzipFile((dir / "a.zip").string()));
  EXPECT_FALSE(IsGzipFile((dir / "missing.gz").string()));
  EXPECT_TRUE(IsZipFile((dir / "a.zip").string()));
  // garbage.gz is still there from the loop above.
  EXPECT_FALSE(IsZipFile((dir / "garbage.gz").string()));
}

TEST(GzipFile, RoundTripThroughEtzUnGzFile) {
  testkit::TempDir dir;
  std::string data;
  for (int i = 0; i < 5000; ++i) data += "line " + std::to_string(i) + "\r\n";
  testkit::WriteFile(dir / "data.txt", data);

  ASSERT_EQ(GzipFile((dir / "data.txt").string(), (dir / "data.gz").string()), 0);
  EXPECT_TRUE(IsGzipFile((dir / "data.gz").string()));
  ASSERT_EQ(etzUnGzFile((dir / "data.gz").string(), (dir / "back.txt").string()), 0);
  EXPECT_EQ(testkit::ReadFile(dir / "back.txt"), data);

  EXPECT_EQ(GzipFile((dir / "missing.txt").string(), (dir / "m.gz").string()), -1);
  EXPECT_EQ(GzipFile((dir / "data.txt").string(), (dir / "no-folder" / "d.gz").string()), -1);
}

TEST(EtzUnGzFile, RefusesWhatIsNotWholeGzipData) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "data.txt", std::string(50000, 'z') + "end");
  ASSERT_EQ(GzipFile((dir / "data.txt").string(), (dir / "data.gz").string()), 0);
  const std::string gz = testkit::ReadFile(dir / "data.gz");
  // A gzip stream ends in 8 bytes, the CRC-32 and then the length. Cutting 6 leaves the compressed
  // data whole and only the trailer short, so the failure must come from checking the trailer.
  testkit::WriteFile(dir / "truncated.gz", gz.substr(0, gz.size() - 6));
  std::string badCrc = gz;
  // The sixth byte from the end is the third of the CRC's four. The exclusive or with a non-zero
  // value is certain to change it, while the length after it still agrees.
  badCrc[badCrc.size() - 6] ^= 0x55;
  testkit::WriteFile(dir / "bad-crc.gz", badCrc);
  testkit::WriteFile(dir / "plain.txt", "not compressed at all");

  struct Case {
    const char* name;
    const char* why;
  };
  // zlib's gzread hands on a file without the gzip signature unchanged, so plain.txt would seem to
  // succeed if the signature were not checked.
  const Case kCases[] = {
      {"plain.txt", "a plain file is not copied through as if it were decompressed"},
      {"truncated.gz", "the end of the stream is missing"},
      {"bad-crc.gz", "the checksum does not match"},
      {"missing.gz", "no file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(etzUnGzFile((dir / c.name).string(), (dir / "out.txt").string()), -1);
  }
}

TEST(EtzUnGzFile, FailureLeavesTheOlderOutputAsItWas) {
  // The output is replaced only by a whole, good stream: a bad input, an empty member or a
  // full disk leaves the file the user had.
  testkit::TempDir dir;
  testkit::WriteFile(dir / "empty.txt", "");
  // Compressing an empty file succeeds, yet the archive made from it counts as a failure when
  // unpacked.
  ASSERT_EQ(GzipFile((dir / "empty.txt").string(), (dir / "empty.gz").string()), 0);
  testkit::WriteFile(dir / "data.txt", std::string(5000, 'd'));
  ASSERT_EQ(GzipFile((dir / "data.txt").string(), (dir / "data.gz").string()), 0);
  testkit::WriteFile(dir / "plain.txt", "not compressed at all");
  const std::string gz = testkit::ReadFile(dir / "data.gz");
  testkit::WriteFile(dir / "truncated.gz", gz.substr(0, gz.size() - 6));

  struct Case {
    const char* input;
    uint64_t sizeLimit;
    const char* why;
  };
  const Case kCases[] = {
      {"plain.txt", 0, "not a gzip file"},
      {"truncated.gz", 0, "the end of the stream is missing"},
      {"empty.gz", 0, "an empty member decompresses to nothing"},
      {"data.gz", 1000, "a full disk"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::WriteFile(dir / "out" / "results.txt", "the user's results");
    {
      // The limit exists only inside this block. It has to be gone before the next round writes
      // its starting file. 1000 bytes are fewer than the 5000 that data.gz unpacks to, so that
      // output cannot be completed.
      std::optional<testkit::FileSizeLimit> full;
      if (c.sizeLimit) full.emplace(c.sizeLimit);
      EXPECT_EQ(etzUnGzFile((dir / c.input).string(), (dir / "out" / "results.txt").string()), -1);
    }
    EXPECT_EQ(testkit::ReadFile(dir / "out" / "results.txt"), "the user's results");
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"results.txt"}) << "nothing left";
  }
  // Without an older file the failure must not leave a new one, not even an empty one.
  EXPECT_EQ(etzUnGzFile((dir / "empty.gz").string(), (dir / "new.txt").string()), -1);
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST(GzipAndZipWriters, FailureLeavesTheOlderArchiveAsItWas) {
  testkit::TempDir dir;
  std::string data;
  // The numbers vary enough for the compressed result to exceed the 4096 bytes allowed below. A
  // run of one letter would fit, and the writers would succeed.
  for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919) + "\r\n";
  testkit::WriteFile(dir / "export" / "results.txt", data);
  struct Case {
    const char* target;
    std::function<int(const std::string&)> write;
    const char* why;
  };
  const std::string source = (dir / "export" / "results.txt").string();
  // The functions hold `source` and `dir` by reference, so they can be called only while this
  // test's locals exist.
  const Case kCases[] = {
      {"results.gz", [&](const std::string& to) { return GzipFile(source, to); }, "gzip"},
      {"results.zip", [&](const std::string& to) { return zpZipFile(source, to); }, "zip a file"},
      {"export.zip", [&](const std::string& to) { return _zpZipDir((dir / "export").string(), to); },
       "zip a folder"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::WriteFile(dir / "out" / c.target, "last week's archive");
    {
      testkit::FileSizeLimit full(4096);
      EXPECT_NE(c.write((dir / "out" / c.target).string()), 0);
    }
    EXPECT_EQ(testkit::ReadFile(dir / "out" / c.target), "last week's archive");
    // `out` is not emptied between the cases and each one adds its own target: one file after the
    // first, three after the last. A leftover helper file would raise the count.
    EXPECT_EQ(TreeOf(dir / "out").size(), static_cast<size_t>(&c - kCases + 1)) << "nothing left";
  }
}
