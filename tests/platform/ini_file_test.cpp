/*
 * Tests INI handling in layers: the document held in memory, the number reader, the functions that
 * work on a file path, and a store of typed values kept in such a file. A document is parsed from
 * text, searched or edited, and serialized again, while the path functions do the whole round of
 * read, edit and save in one call. The file tests therefore check the bytes on disk and what else
 * lies in the folder, not just the results returned. Each of them works in its own temporary
 * folder, so they share no state.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/legacy_store.h"
#include "testkit/testkit.h"

using platform::IniDocument;

TEST(IniDocument, ReadsAsWindowsProfileFilesDo) {
  // Port stands three times under the two spellings of Settings, as 8283, 2 and 1, so an answer of
  // 8283 shows that the first key of the first heading wins. Line ends are mixed, and the last
  // heading has blanks inside its brackets that must not count as part of the name.
  const IniDocument doc = IniDocument::Parse(
      "; written by hand\n"
      "[Settings]\r\n"
      "  Port = 8283  \r\n"
      "Name=\"  quoted  \"\n"
      "Empty=\n"
      "NoEquals\n"
      "Port=2\n"
      "[settings]\n"
      "Port=1\n"
      "Later=1\n"
      "[View]\n"
      "Port=7931\n"
      "[ Équipe ]\n"
      "Clé='x'\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
    const char* why;
  };
  const Case kCases[] = {
      {"Settings", "Port", "8283", "blanks around key and value are trimmed"},
      {"SETTINGS", "port", "8283", "names compare without regard to case; first section wins"},
      {"Settings", "Name", "  quoted  ", "one pair of enclosing quotes goes"},
      {"Settings", "Empty", "", "an empty value is present"},
      {"Settings", "NoEquals", std::nullopt, "a line without '=' is no key"},
      {"View", "Port", "7931", "same key in another section"},
      {"Missing", "Port", std::nullopt, "missing section"},
      {"Settings", "Later", std::nullopt, "a second heading of a section is not searched"},
      {"équipe", "CLÉ", "x", "accented letters compare without case too"},
      {"", "Port", std::nullopt, "no section without a heading"},
  };
  // The lookup table of frequent reads answers as the document does.
  const platform::IniLookup lookup(doc);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(doc.Get(c.section, c.key), c.value);
    const std::optional<std::string_view> fast = lookup.Get(c.section, c.key);
    // An absent value stays nullopt here and is not turned into an empty text, so the rows for
    // "Empty" and "NoEquals" remain distinct.
    EXPECT_EQ(fast ? std::optional<std::string>(*fast) : std::nullopt, c.value);
  }
  // Names longer than the lookup's own buffer answer the same, without regard to case.
  const std::string longSection(200, 's');
  const std::string longKey(100, 'k');
  const IniDocument wide = IniDocument::Parse("[" + longSection + "]\n" + longKey + "=far\n");
  const platform::IniLookup wideLookup(wide);
  // The section is asked for in capitals at its full 200 characters, so ignoring case must work
  // for long names as well.
  EXPECT_EQ(wideLookup.Get(std::string(200, 'S'), longKey), "far");
  // One character short of the real key: 99 against 100. A lookup that cut long names or compared
  // just the common start would wrongly find it.
  EXPECT_EQ(wideLookup.Get(longSection, std::string(99, 'k')), std::nullopt);
}

TEST(IniDocument, EditsKeepEverythingElse) {
  IniDocument doc = IniDocument::Parse(
      "; comment\n[Settings]\nPORT=1\nunknown line\n\n[View]\nShowHandicap=1\nShowMarker=0\n");
  // The key is found without regard to case and keeps the spelling in the file: PORT=1 becomes
  // PORT=2, not Port=2.
  EXPECT_TRUE(doc.Set("settings", "Port", "2"));
  EXPECT_FALSE(doc.Set("Settings", "Port", "2")) << "same value: nothing changes";
  // A new key goes below the last line of its section that is not blank, so the empty line before
  // [View] still separates the two.
  EXPECT_TRUE(doc.Set("Settings", "New", "x"));
  // A line break inside a value would start a new line in the file, so \r and \n each become a
  // blank, which gives the two blanks in "line1  line2".
  EXPECT_TRUE(doc.Set("Added", "Key", "line1\r\nline2"));
  EXPECT_TRUE(doc.RemoveKey("VIEW", "ShowMarker"));
  EXPECT_FALSE(doc.RemoveKey("View", "ShowMarker"));
  // The input had bare \n and the output has \r\n throughout. The comment and the line without '='
  // come through unchanged, and an empty line is put before the added section.
  EXPECT_EQ(doc.Serialize(),
            "; comment\r\n[Settings]\r\nPORT=2\r\nunknown line\r\nNew=x\r\n\r\n"
            "[View]\r\nShowHandicap=1\r\n\r\n[Added]\r\nKey=line1  line2\r\n");
  EXPECT_TRUE(doc.RemoveSection("view"));
  EXPECT_FALSE(doc.HasSection("View"));
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Settings", "Added"}));
}

TEST(ParseProfileInt, ReadsLikeTheWindowsReader) {
  struct Case {
    const char* text;
    int32_t value;
    const char* why;
  };
  // Worked values: 0x1F is 1 * 16 + 15 = 31, and 4294967295 is 2^32 - 1, whose 32 set bits read as
  // -1 when signed. A word gives 0, so a caller cannot tell it from a real zero.
  const Case kCases[] = {
      {"42", 42, "plain"},
      {"  -17", -17, "blanks and sign"},
      {"+5", 5, "plus sign"},
      {"12abc", 12, "stops at the first other character"},
      {"0x1F", 31, "hexadecimal"},
      {"YES", 0, "a word reads as zero"},
      {"4294967295", -1, "wraps in 32 bits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(platform::ParseProfileInt(c.text), c.value);
  }
}

TEST(IniFile, CreatedOnFirstWriteOnly) {
  testkit::TempDir dir;
  const std::string path = (dir / "a.ini").string();
  // Deleting from a missing file counts as success, since the value is already gone, while
  // RemoveKey on a document returns false when it finds nothing.
  EXPECT_TRUE(platform::DeleteIniValue(path, "S", "K"));
  EXPECT_TRUE(platform::DeleteIniSectionOf(path, "S"));
  EXPECT_FALSE(std::filesystem::exists(path)) << "deleting from a missing file creates nothing";
  EXPECT_EQ(platform::ReadIniValue(path, "S", "K"), std::nullopt);
  EXPECT_TRUE(platform::WriteIniValue(path, "S", "K", "v"));
  EXPECT_EQ(testkit::ReadFile(path), "[S]\r\nK=v\r\n");
  // A write creates the file but not the folders above it, so a missing folder is reported as a
  // failed write.
  EXPECT_FALSE(platform::WriteIniValue((dir / "no/such/folder.ini").string(), "S", "K", "v"));
  EXPECT_FALSE(platform::WriteIniValue("", "S", "K", "v"));
}

TEST(IniFile, WritesAreAtomicAndNoneIsLost) {
  // Writers on several threads, readers meanwhile: every reader sees a whole file and at the
  // end every writer's keys are there. No temporary file is left behind.
  testkit::TempDir dir;
  const std::string path = (dir / "Rimbo.ini").string();
  ASSERT_TRUE(platform::WriteIniValue(path, "Settings", "Marker", "present"));
  constexpr int kThreads = 4;
  constexpr int kKeys = 50;
  std::atomic<bool> torn{false};
  {
    // The threads join when this vector is destroyed at the end of the block, so the checks below
    // run after the last write.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop goes on changing t while the
      // thread runs.
      threads.emplace_back([&, t] {
        for (int k = 0; k < kKeys; ++k)
          platform::WriteIniValue(path, "T" + std::to_string(t), "K" + std::to_string(k), "v");
      });
      // No writer touches Marker, which was written before the threads started, so a reader that
      // misses it has seen an absent or partial file.
      threads.emplace_back([&] {
        for (int k = 0; k < kKeys; ++k)
          if (platform::ReadIniValue(path, "Settings", "Marker") != "present") torn = true;
      });
    }
  }
  EXPECT_FALSE(torn);
  // Each writer has its own section, T0 to T3, with 50 keys. If two saves read the same old text
  // and both wrote it back, the later one would drop the other's key and a count would fall below
  // 50.
  const IniDocument doc = platform::ReadIniDocument(path);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(doc.Entries("T" + std::to_string(t)).size(), static_cast<size_t>(kKeys));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(LegacyStore, KeepsTypedValuesUnderKeyPaths) {
  testkit::TempDir dir;
  platform::LegacyStore store((dir / "Registry.ini").string());
  const std::string base = "Software\\Taluvek\\Rimbo";
  EXPECT_TRUE(store.WriteDword(base + "\\Settings", "CATEGORY_CHANGE_DATE", 20240901));
  // Stored as the unsigned 4294967293, a number with its top bit set.
  EXPECT_TRUE(store.WriteDword(base + "\\Settings", "Negative", static_cast<uint32_t>(-3)));
  EXPECT_TRUE(store.WriteString(base + "\\Settings", "Text", "dword:00000001"));
  EXPECT_TRUE(store.WriteString(base + "\\View\\Deep", "A", "b"));
  EXPECT_TRUE(store.WriteString("Software\\7-zip", "Path", "/usr/lib/p7zip"));

  auto date = store.Read(base + "\\settings", "category_change_date");
  ASSERT_TRUE(date);
  EXPECT_EQ(date->type, platform::LegacyValue::Dword);
  EXPECT_EQ(date->dword, 20240901u);
  auto text = store.Read(base + "\\Settings", "Text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, platform::LegacyValue::String) << "a text that looks typed stays a text";
  EXPECT_EQ(text->text, "dword:00000001");

  // Nothing was written to View itself, just to View\Deep, yet View is listed: a key exists as
  // soon as one below it does. Deep is not listed, as it is two levels down.
  EXPECT_EQ(store.EnumSubKeys(base), (std::vector<std::string>{"Settings", "View"}));
  EXPECT_EQ(store.EnumValues(base + "\\Settings").size(), 3u);
  EXPECT_TRUE(store.DeleteValue(base + "\\Settings", "Text"));
  // The second delete finds no value and says so, unlike DeleteIniValue on a missing file.
  EXPECT_FALSE(store.DeleteValue(base + "\\Settings", "Text"));
  EXPECT_TRUE(store.DeleteKey(base + "\\View"));
  EXPECT_FALSE(store.KeyExists(base + "\\View\\Deep")) << "keys below go with their parent";
  EXPECT_EQ(store.EnumSubKeys(base), std::vector<std::string>{"Settings"});
  EXPECT_TRUE(store.KeyExists("software\\7-ZIP"));
}

TEST(IniFile, SavesThroughALinkIntoTheFileItLeadsTo) {
  // Settings kept on another disk, reached by a link: the link stays and its file changes.
  testkit::TempDir dir;
  testkit::WriteFile(dir / "elsewhere" / "Rimbo.ini", "[Settings]\r\nA=1\r\n");
  std::filesystem::create_symlink(dir / "elsewhere" / "Rimbo.ini", dir / "Rimbo.ini");
  const std::string path = (dir / "Rimbo.ini").string();
  ASSERT_TRUE(platform::WriteIniValue(path, "Settings", "B", "2"));
  ASSERT_TRUE(platform::DeleteIniValue(path, "Settings", "A"));
  // Renaming a new file over the link's own path would leave a plain file here and the old
  // settings at the other end, so the save has to work on the link's target.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(testkit::ReadFile(dir / "elsewhere" / "Rimbo.ini"), "[Settings]\r\nB=2\r\n");
}

TEST(IniFile, LeftoversOfCrashedSavesRemoved) {
  testkit::TempDir dir;
  const std::string path = (dir / "Rimbo.ini").string();
  ASSERT_TRUE(platform::WriteIniValue(path, "Settings", "A", "1"));
  testkit::WriteFile(dir / "Rimbo.ini.tmp~rimbo~Q7xZ0a", "[Settings]\r\nA=");
  testkit::WriteFile(dir / "Rimbo.ini.tmp~rimbo~b81KkP", "");
  testkit::WriteFile(dir / "notes.txt", "the user's");
  // The result is the number of files removed. Both names carry the mark and six characters, and
  // whether the crash left some bytes or none makes no difference.
  EXPECT_EQ(platform::RemoveIniLeftovers(path), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "Rimbo.ini.tmp~rimbo~Q7xZ0a"));
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
  EXPECT_EQ(platform::ReadIniValue(path, "Settings", "A"), "1");

  // Before the first save there is no file to lock: its leftovers go all the same.
  testkit::WriteFile(dir / "New.ini.tmp~rimbo~Q7xZ0a", "");
  EXPECT_EQ(platform::RemoveIniLeftovers((dir / "New.ini").string()), 1);
}

TEST(IniFile, FailedSavesReportedAndTheFileKept) {
  // A full disk (here a file-size limit) during a save: every writer says so, nothing changes.
  testkit::TempDir dir;
  const std::string path = (dir / "Registry.ini").string();
  platform::LegacyStore store(path);
  const std::string key = "Software\\Taluvek\\Rimbo\\Settings";
  // These 200 characters take any save that still holds Text past the 64-byte limit set below.
  ASSERT_TRUE(store.WriteString(key, "Text", std::string(200, 'x')));
  ASSERT_TRUE(store.WriteDword(key + "\\Deep", "N", 1));
  const std::string before = testkit::ReadFile(path);
  {
    testkit::FileSizeLimit full(64);
    EXPECT_FALSE(platform::WriteIniValue(path, "Other", "K", "v"));
    // A delete writes the remaining document anew, so it can run out of room too and must report
    // that instead of success.
    EXPECT_FALSE(platform::DeleteIniValue(path, "Software\\Taluvek\\Rimbo\\Settings", "Text"));
    EXPECT_FALSE(store.WriteString(key, "More", "v"));
    EXPECT_FALSE(store.WriteDword(key, "More", 2));
    EXPECT_FALSE(store.DeleteValue(key, "Text"));
    EXPECT_FALSE(store.DeleteKey(key + "\\Deep"));
  }
  EXPECT_EQ(testkit::ReadFile(path), before);
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1) << "no temporary file left";
}
