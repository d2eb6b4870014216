/*
 * Checks the settings services by writing values through one accessor and reading them back
 * through another, or as raw bytes, so that both the typed result and the stored text are pinned.
 * The global g_strSettingsPath routes the accessors that take no path: when it names a file they
 * work on that file, and when it is empty they work on the older store. The fixture sets it around
 * its tests, while the legacy tests clear and switch it themselves once a data root exists. The
 * tests of named files pass their path explicitly and so do not depend on that global.
 */
#include "services/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/legacy_store.h"
#include "services/paths.h"
#include "services/profile_file.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// A fresh data root with the settings file in place, as start-up leaves it.
class SettingsFile : public ::testing::Test {
 protected:
  // The fixture's members, m_root included, are built before SetUp runs, so the data root exists
  // by the time the common folder is asked for.
  void SetUp() override {
    m_ini = GetCommonDataFolder() + "/Rimbo.ini";
    g_strSettingsPath = m_ini;
  }
  // TearDown runs before m_root is destroyed, so the global stops naming a file before the root
  // goes, and the path does not leak into the next test.
  void TearDown() override { g_strSettingsPath.clear(); }
  // Reads by explicit path, bypassing both the routing and the typed accessors. The "<absent>"
  // default tells a missing key from one stored with empty text, which reads as "".
  std::string Stored(const char* section, const char* key) {
    return ReadIniFileString(section, key, "<absent>", m_ini);
  }

  testkit::DataRoot m_root;
  std::string m_ini;
};

}  // namespace

// The same values are checked twice: through the typed getters, then as text, since a getter and a
// writer sharing one mistake would still agree with each other.
TEST_F(SettingsFile, RoundTripsThroughTheFile) {
  EXPECT_TRUE(WriteSettingString("Settings", "CompetName", "Trail des Crêtes"));
  EXPECT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
  EXPECT_TRUE(WriteSettingInt("Settings", "Offset", -45));
  EXPECT_TRUE(WriteSettingBool("Settings", "BUseMilliIO", true));
  EXPECT_TRUE(WriteSettingRect("MainFrame", "Window", platform::Rect{-8, 10, 1288, 1010}));
  EXPECT_TRUE(WriteSettingIntList("ListCtrl", "Widths", {0, 1, 2}));
  EXPECT_TRUE(WriteSettingIntList("ListCtrl", "None", {}));

  // Written as Settings/CompetName and read in lower case: section and key names match whatever
  // their case.
  EXPECT_EQ(GetSettingString("settings", "competname", "x"), "Trail des Crêtes");
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
  EXPECT_EQ(GetSettingInt("Settings", "Offset", 0), -45);
  EXPECT_EQ(GetSettingBool("Settings", "BUseMilliIO", false), 1);
  EXPECT_EQ(GetSettingRect("MainFrame", "Window"), (platform::Rect{-8, 10, 1288, 1010}));
  EXPECT_EQ(GetSettingIntList("ListCtrl", "Widths"), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(GetSettingIntList("ListCtrl", "None").empty());

  // The stored forms are what other tools and older versions read.
  EXPECT_EQ(Stored("Settings", "BUseMilliIO"), "1");
  EXPECT_EQ(Stored("MainFrame", "Window"), "[-8,10,1288,1010]");
  EXPECT_EQ(Stored("ListCtrl", "Widths"), "{0, 1, 2}");
  // An empty list still writes its braces, so the key exists in the file even though it reads back
  // as no items.
  EXPECT_EQ(Stored("ListCtrl", "None"), "{}");
  // The ê takes two bytes in the UTF-8 text the accessors handle but the single byte EA in the
  // file. Searching the raw bytes, line ending included, also shows that nothing follows the
  // value.
  EXPECT_NE(testkit::ReadFile(m_ini).find("CompetName=Trail des Cr\xEAtes\r\n"), std::string::npos)
      << "texts are stored as Windows-1252 bytes";
}

// 3000 characters go in and 2047 come back, whether through the routed accessor, the named-file
// reader or CProfileFile. All are ASCII, so characters and bytes count alike here.
TEST_F(SettingsFile, LongTextsAreCutTo2047Characters) {
  const std::string text(3000, 'x');
  EXPECT_TRUE(WriteSettingString("Settings", "Long", text));
  EXPECT_EQ(GetSettingString("Settings", "Long", ""), text.substr(0, 2047));
  EXPECT_EQ(ReadIniFileString("Settings", "Long", "", m_ini).size(), 2047u);
  EXPECT_EQ(CProfileFile(m_ini).GetString("Settings", "Long", "").size(), 2047u);
}

TEST_F(SettingsFile, AbsentKeysGiveTheDefaultWithoutCreatingThem) {
  EXPECT_EQ(GetSettingString("Settings", "Missing", "def"), "def");
  EXPECT_EQ(GetSettingInt("Settings", "Missing", 8559), 8559);
  EXPECT_EQ(GetSettingBool("Settings", "Missing", true), 1);
  // Checked after the three plain getters and before the creating one, so a default written by a
  // plain getter would show up here.
  EXPECT_EQ(Stored("Settings", "Missing"), "<absent>");

  EXPECT_EQ(GetSettingStringOrCreate("Settings", "Created", "abc"), "abc");
  EXPECT_EQ(Stored("Settings", "Created"), "abc");
  EXPECT_TRUE(WriteSettingString("Settings", "Blank", ""));
  EXPECT_EQ(GetSettingStringOrCreate("Settings", "Blank", "abc"), "")
      << "an empty value is present";
}

// Each text is stored once under one key and read as three kinds, because nothing in the file says
// which kind a value is. For "[1,2,3]" the boolean gives 0, the rectangle falls back to its
// default and the list still yields 1, 2, 3.
TEST_F(SettingsFile, StoredValuesReadAsTheirKind) {
  struct Case {
    const char* stored;
    // An integer rather than a bool, so that "2" can be seen to come back as 2 and not as 1.
    int32_t asBool;
    platform::Rect rect;
    std::vector<int32_t> list;
    const char* why;
  };
  // Differs from the empty rectangle and from the one valid rectangle in the table, so a fallback
  // cannot be mistaken for a parsed value.
  const platform::Rect def{1, 1, 9, 9};
  const Case kCases[] = {
      {"2", 2, def, {}, "a boolean keeps its stored integer"},
      {"YES", 0, def, {}, "YES is no integer: false"},
      {"[1, 2, 3, 4]",
       0,
       {1, 2, 3, 4},
       {1, 2, 3, 4},
       "blanks after the commas still read; a list takes any opening character"},
      {"[1,2,3]", 0, def, {1, 2, 3}, "three numbers are no rectangle"},
      {"{5}", 0, def, {5}, "a single item"},
      {"{1, x, 3}", 0, def, {1}, "reading stops at the first bad item"},
      {"{1, 2", 0, def, {1, 2}, "a missing closing brace is tolerated"},
      {"{ -3 ,4 }", 0, def, {-3, 4}, "blanks anywhere between items"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(WriteSettingString("Kinds", "Value", c.stored));
    // The default is true on purpose: a 0 for "YES" then proves that text which is present but not
    // an integer reads as false instead of giving the default.
    EXPECT_EQ(GetSettingBool("Kinds", "Value", true), c.asBool);
    EXPECT_EQ(GetSettingRect("Kinds", "Value", def), c.rect);
    EXPECT_EQ(GetSettingIntList("Kinds", "Value"), c.list);
  }
  EXPECT_TRUE(WriteSettingString("Kinds", "Value", "[1,2,3]"));
  EXPECT_EQ(GetSettingRect("Kinds", "Value"), platform::Rect{}) << "malformed without default";
  EXPECT_TRUE(WriteSettingString("Kinds", "Value", ""));
  EXPECT_EQ(GetSettingRect("Kinds", "Value", def), def) << "empty text gives the default";
}

TEST_F(SettingsFile, DeletesKeysAndSections) {
  EXPECT_TRUE(WriteSettingInt("MessageBoxes", "Ask1", 6));
  EXPECT_TRUE(WriteSettingInt("MessageBoxes", "Ask2", 7));
  EXPECT_TRUE(WriteSettingInt("Settings", "Keep", 1));
  // Deletes by the lower-case name; the next two reads show that Ask1 is gone and its neighbour
  // Ask2 is untouched.
  EXPECT_TRUE(DeleteSetting("MessageBoxes", "ask1"));
  EXPECT_EQ(GetSettingInt("MessageBoxes", "Ask1", -1), -1);
  EXPECT_EQ(GetSettingInt("MessageBoxes", "Ask2", -1), 7);
  EXPECT_TRUE(DeleteSettingsSection("messageboxes"));
  EXPECT_EQ(GetSettingInt("MessageBoxes", "Ask2", -1), -1);
  EXPECT_EQ(GetSettingInt("Settings", "Keep", -1), 1);
  // Looks at the raw file because the getters cannot show whether the section's heading was left
  // behind.
  EXPECT_EQ(testkit::ReadFile(m_ini).find("MessageBoxes"), std::string::npos);
}

TEST_F(SettingsFile, WorkersReadWhileTheInterfaceWrites) {
  // The interface thread rewrites values while workers read them in their loops: a reader
  // must always see one of the values written, never a missing key or a torn file.
  EXPECT_TRUE(WriteSettingInt("ImportBgDet", "Period", 0));
  // The value is seeded with 0 before any worker starts and only values from 1 to 200 follow, so a
  // negative result means that a reader was given its default of -1.
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::jthread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      while (!stop)
        if (GetSettingInt("ImportBgDet", "Period", -1) < 0) ++bad;
    });
  // EXPECT and not ASSERT: an early return here would leave stop unset, and destroying the workers
  // would then wait for loops that never end.
  for (int i = 1; i <= 200; ++i) EXPECT_TRUE(WriteSettingInt("ImportBgDet", "Period", i));
  // Must come before clear(), which destroys the threads and so joins them. The loops watch this
  // flag and not the jthread's own stop token. Once joined, no worker can still change bad.
  stop = true;
  workers.clear();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(GetSettingInt("ImportBgDet", "Period", -1), 200);
}

TEST_F(SettingsFile, WritesThatFailSaySoAndChangeNothing) {
  // A full disk (a file-size limit here) while settings are saved: each writer returns false
  // and the file keeps what it had.
  EXPECT_TRUE(WriteSettingString("Settings", "Padding", std::string(300, 'p')));
  // With the 300 characters of padding above, the file stays larger than the 128 bytes allowed
  // below even after this section is deleted, so the deletions run into the limit as the writes
  // do.
  EXPECT_TRUE(WriteSettingInt("MessageBoxes", "Ask1", 6));
  const std::string before = testkit::ReadFile(m_ini);
  CProfileFile file(m_ini);
  struct Case {
    std::function<bool()> write;
    const char* why;
  };
  // The writes are wrapped in lambdas so that they run inside the limited block and not while the
  // table is built.
  const Case kCases[] = {
      {[] { return WriteSettingString("Settings", "Name", "x"); }, "text"},
      {[] { return WriteSettingInt("Settings", "Number", 1); }, "integer"},
      {[] { return WriteSettingBool("Settings", "BFlag", true); }, "boolean"},
      {[] { return WriteSettingRect("Settings", "Window", platform::Rect{1, 2, 3, 4}); }, "rect"},
      {[] { return WriteSettingIntList("Settings", "Widths", {1, 2}); }, "integer list"},
      {[] { return DeleteSetting("MessageBoxes", "Ask1"); }, "deleting a value"},
      {[] { return DeleteSettingsSection("MessageBoxes"); }, "deleting a section"},
      {[&] { return WriteIniFileString("Settings", "Name", "x", m_ini); }, "named file"},
      {[&] { return file.WriteString("Settings", "Name", "x"); }, "profile file text"},
      {[&] { return file.WriteInt("Settings", "Number", 1); }, "profile file integer"},
      {[&] { return RenameIniFileKey("MessageBoxes", "Ask1", "Other", "Ask1", m_ini); },
       "renaming a key"},
  };
  {
    // Lives only for this block: the comparison and the write after it need the limit lifted.
    testkit::FileSizeLimit full(128);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.why);
      EXPECT_FALSE(c.write());
    }
  }
  EXPECT_EQ(testkit::ReadFile(m_ini), before);
  EXPECT_TRUE(WriteSettingString("Settings", "Name", "x")) << "the limit lifted, it works again";
  EXPECT_TRUE(DeleteSetting("Settings", "Absent")) << "an absent value is gone already";
}

TEST_F(SettingsFile, UserToldWhenASettingIsNotSaved) {
  // Declared before the ScopedBackend that refers to it, so it is destroyed after it.
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  g_bLangFR = false;
  // Queued first, because the box is raised and answered within the call to ReportSettingNotSaved.
  backend.QueueAnswer(ui::IDOK, "could not be saved");
  ReportSettingNotSaved("DetectorsTranslation", "From.1");
  // Process-wide state is put back before the ASSERT, which would leave the test at once and let
  // the change reach later tests. The title below is restored before its ASSERT for the same
  // reason.
  g_bLangFR = true;
  ASSERT_EQ(backend.Questions().size(), 1u);
  EXPECT_EQ(backend.Questions()[0].text,
            "The setting DetectorsTranslation/From.1 could not be saved in " + m_ini);
  EXPECT_EQ(backend.Questions()[0].caption, "Rimbo");

  // The designer shares these settings services; its boxes carry its own name.
  const std::string before = g_strAppTitle;
  g_strAppTitle = "Lumadrex";
  backend.QueueAnswer(ui::IDOK, "Settings/Units");
  ReportSettingNotSaved("Settings", "Units");
  g_strAppTitle = before;
  ASSERT_EQ(backend.Questions().size(), 2u);
  EXPECT_EQ(backend.Questions()[1].caption, "Lumadrex");
}

// Covers what the key list leaves out: neighbouring sections, comment lines and repeats. <<event>>
// repeats <<EVENT>> in another case, so it is dropped and the first spelling and position stay.
TEST(NamedProfileFiles, KeysOfASectionInFileOrderEachOnce) {
  testkit::TempDir dir;
  const std::string ini = (dir / "Rimbo.ini").string();
  {
    // Binary mode writes the \r\n pairs and the single-byte accents exactly as given.
    std::ofstream out(ini, std::ios::binary);
    out << "[Other]\r\nZed=1\r\n"
           "[CoverStrings]\r\n<<EVENT>>=Race\r\nPlain=x\r\n; a comment\r\n"
           "<<Date>>=\xE9t\xE9\r\n<<event>>=again\r\n"
           "[Last]\r\nA=1\r\n";
  }
  EXPECT_EQ(ReadIniFileKeys("CoverStrings", ini),
            (std::vector<std::string>{"<<EVENT>>", "Plain", "<<Date>>"}));
  // An absent section and an absent file both give an empty list.
  EXPECT_TRUE(ReadIniFileKeys("Absent", ini).empty());
  EXPECT_TRUE(ReadIniFileKeys("CoverStrings", (dir / "none.ini").string()).empty());
}

TEST(NamedProfileFiles, KeysListIsCutAtWholeKeysWithinItsSize) {
  testkit::TempDir dir;
  const std::string ini = (dir / "Rimbo.ini").string();
  // Keys of 99 characters take 100 each with their terminator: 199 of them and the list's own
  // terminator fill 19901; the 200th would need 20001.
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[CoverStrings]\r\n";
    for (int i = 0; i < 250; ++i) {
      char head[16];
      // Three digits and 96 letters make the 99 characters; the digits keep the keys distinct,
      // since repeats would be dropped from the list.
      std::snprintf(head, sizeof head, "%03d", i);
      out << head << std::string(96, 'k') << "=v\r\n";
    }
  }
  const std::vector<std::string> keys = ReadIniFileKeys("CoverStrings", ini);
  // ASSERT, because back() on an empty list is undefined. Numbering starts at 000, so the 199th
  // key is 198.
  ASSERT_EQ(keys.size(), 199u);
  EXPECT_EQ(keys.back(), "198" + std::string(96, 'k'));
  // Starts at 1 for the list's own terminator: 1 + 199 * 100 = 19901.
  size_t chars = 1;
  for (const std::string& key : keys) chars += key.size() + 1;
  EXPECT_LE(chars, kIniKeysListChars);
}

TEST(NamedProfileFiles, RenameAndReal) {
  testkit::TempDir dir;
  const std::string ini = (dir / "package.ini").string();
  EXPECT_TRUE(WriteIniFileString("Settings", "BDDRecomputeInactive", "12", ini));
  EXPECT_TRUE(WriteIniFileString("Settings", "EmptyOld", "", ini));
  EXPECT_TRUE(RenameIniFileKey("Settings", "BDDRecomputeInactive", "Settings",
                               "DirectRecomputeInactive", ini));
  EXPECT_TRUE(RenameIniFileKey("Settings", "EmptyOld", "Settings", "EmptyNew", ini));
  // Renaming an absent key counts as success but creates nothing, as the "none" read below shows.
  EXPECT_TRUE(RenameIniFileKey("Settings", "Absent", "Settings", "AbsentNew", ini));
  EXPECT_EQ(ReadIniFileInt("Settings", "DirectRecomputeInactive", 0, ini), 12);
  EXPECT_EQ(ReadIniFileString("Settings", "BDDRecomputeInactive", "gone", ini), "gone");
  EXPECT_EQ(ReadIniFileString("Settings", "EmptyNew", "x", ini), "") << "an empty value moves";
  EXPECT_EQ(ReadIniFileString("Settings", "AbsentNew", "none", ini), "none");

  struct Case {
    const char* stored;
    double value;
    const char* why;
  };
  // The default passed below is 7.25, which no stored number equals, so the "km" row shows a true
  // fallback.
  const Case kCases[] = {{"12.5", 12.5, "point"},
                         {"12,5", 12.5, "comma"},
                         {"km", 7.25, "no number gives the default"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(WriteIniFileString("Course1", "Distance", c.stored, ini));
    EXPECT_DOUBLE_EQ(ReadIniReal("Course1", "Distance", 7.25, ini), c.value);
  }
  EXPECT_DOUBLE_EQ(ReadIniReal("Course1", "Missing", 7.25, ini), 7.25);
  EXPECT_EQ(ReadIniInt("Settings", "DirectRecomputeInactive", 0, ini), 12);
  EXPECT_EQ(ReadIniString("Settings", "Missing", "d", ini), "d");
}

// The designer's accessors: a missing integer is written with its default, the marker
// -8559 counts as missing, a real key that is no number gives its default and stays as it was.
TEST(NamedProfileFiles, IntegersCreatedAndRealsReadAndWritten) {
  testkit::TempDir dir;
  const std::string ini = (dir / "Lumadrex.ini").string();
  // The returned 1890 would look the same without creation; the next read, with an empty default,
  // shows that the key was written.
  EXPECT_EQ(ReadIniFileIntOrCreate("Application", "GridSize", 1890, ini), 1890);
  EXPECT_EQ(ReadIniFileString("Application", "GridSize", "", ini), "1890") << "written at once";
  EXPECT_TRUE(WriteIniFileInt("Application", "GridSize", 945, ini));
  EXPECT_EQ(ReadIniFileIntOrCreate("Application", "GridSize", 1890, ini), 945);
  // The marker is stored as ordinary text, yet the creating reader treats it as missing: it
  // returns -1 and replaces the text with it.
  EXPECT_TRUE(WriteIniFileString("Application", "Width", "-8559", ini));
  EXPECT_EQ(ReadIniFileIntOrCreate("Application", "Width", -1, ini), -1);
  EXPECT_EQ(ReadIniFileString("Application", "Width", "", ini), "-1") << "the marker is rewritten";

  EXPECT_TRUE(WriteIniFileDouble("Application", "ZoomLevel", 1.25, ini));
  // Reals are written with six decimals, so 1.25 becomes "1.250000".
  EXPECT_EQ(ReadIniFileString("Application", "ZoomLevel", "", ini), "1.250000");
  struct Case {
    const char* stored;
    bool skipBlanks;
    double value;
    const char* why;
  };
  const Case kCases[] = {{"2,54", false, 2.54, "comma"},
                         {"abc", false, 1.0, "no number: the default"},
                         {"0.5x", true, 0.5, "the number the text begins with"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(WriteIniFileString("Application", "ZoomLevel", c.stored, ini));
    EXPECT_DOUBLE_EQ(ReadIniFileDouble("Application", "ZoomLevel", 1.0, ini, c.skipBlanks), c.value);
    // Reading must leave the text alone, even for "abc", where the default was returned; this is
    // unlike the creating integer reader above.
    EXPECT_EQ(ReadIniFileString("Application", "ZoomLevel", "", ini), c.stored);
  }
  EXPECT_DOUBLE_EQ(ReadIniFileDouble("Application", "Missing", 0.05, ini), 0.05);
  EXPECT_EQ(ReadIniFileString("Application", "Missing", "<none>", ini), "<none>");
}

// The boolean and integer readers judge the same text differently. "FF" is a nonzero hexadecimal
// number, so true, but no decimal one, so GetInt gives its default 77. "FALSE" is true because its
// leading FA is hexadecimal, whereas "maybe" begins with no hexadecimal digit and gives the
// default.
TEST(CProfileFile, ReadsTypedValues) {
  testkit::TempDir dir;
  CProfileFile file((dir / "upd-rimbo.ini").string());
  struct Case {
    const char* stored;
    bool asBool;
    int32_t asInt;
    const char* why;
  };
  const Case kCases[] = {
      {"yes", true, 77, "yes in any case"},
      {"NO", false, 77, "no"},
      {"0", false, 0, "zero"},
      {"1", true, 1, "one"},
      {"FF", true, 77, "hexadecimal"},
      {"maybe", false, 77, "a word gives the default"},
      {"FALSE", true, 77, "FA reads as hexadecimal"},
      {"-12x", true, -12, "a number prefix"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    file.WriteString("Update", "Value", c.stored);
    EXPECT_EQ(file.GetBool("Update", "Value", false), c.asBool);
    EXPECT_EQ(file.GetInt("Update", "Value", 77), c.asInt);
  }
  EXPECT_TRUE(file.GetBool("Update", "Missing", true));
  file.WriteInt("Update", "Build", -5);
  EXPECT_EQ(file.GetString("Update", "Build", ""), "-5");
}

// Follows one key through both stores to show that the path is consulted at each call, so that
// changing the global redirects the very next access.
TEST(LegacySettings, RoutedThereUntilTheFileIsSet) {
  testkit::DataRoot root;
  g_strSettingsPath.clear();
  const std::string ini = GetCommonDataFolder() + "/Rimbo.ini";
  EXPECT_TRUE(WriteSettingString("Settings", "IniFileMigrationDate", "20240501-143000"));
  EXPECT_TRUE(WriteSettingInt("Settings", "CATEGORY_CHANGE_DATE", 20240901));
  EXPECT_EQ(GetSettingString("Settings", "IniFileMigrationDate", ""), "20240501-143000");
  EXPECT_EQ(GetSettingInt("Settings", "CATEGORY_CHANGE_DATE", 8559), 20240901);
  EXPECT_FALSE(std::filesystem::exists(ini)) << "nothing reached the settings file";

  platform::LegacyStore store(GetLegacyStorePath());
  auto stored = store.Read("Software\\Taluvek\\Rimbo\\Settings", "CATEGORY_CHANGE_DATE");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, platform::LegacyValue::Dword);

  // Removed from the older store here so that the later check can show that the write made with
  // the path set did not go there.
  EXPECT_TRUE(DeleteSetting("Settings", "IniFileMigrationDate"));
  EXPECT_EQ(GetSettingString("Settings", "IniFileMigrationDate", "gone"), "gone");

  g_strSettingsPath = ini;
  EXPECT_TRUE(WriteSettingString("Settings", "IniFileMigrationDate", "file"));
  EXPECT_EQ(ReadIniFileString("Settings", "IniFileMigrationDate", "", ini), "file");
  EXPECT_FALSE(store.Read("Software\\Taluvek\\Rimbo\\Settings", "IniFileMigrationDate"));
  // Cleared again so that the section is deleted from the older store and not from the file.
  g_strSettingsPath.clear();
  EXPECT_TRUE(DeleteSettingsSection("Settings"));
  EXPECT_FALSE(store.KeyExists("Software\\Taluvek\\Rimbo\\Settings"));
}

TEST(LegacySettings, MigrationCopiesEverySectionOnce) {
  testkit::DataRoot root;
  g_strSettingsPath.clear();
  const std::string ini = GetCommonDataFolder() + "/Rimbo.ini";
  EXPECT_TRUE(WriteSettingInt("Settings", "CATEGORY_CHANGE_DATE", 20240901));
  EXPECT_TRUE(WriteSettingInt("Settings", "Negative", -7));
  EXPECT_TRUE(WriteSettingString("View", "Font", "Arial"));
  EXPECT_TRUE(WriteSettingString("DetectServer", "Host", "localhost"));

  // Starts with one entry to show that names are appended. The returned 4 is the resulting size of
  // the list, 1 + 3, not the number of sections found.
  std::vector<std::string> sections{"existing"};
  EXPECT_EQ(EnumRegistrySections(sections), 4);
  EXPECT_EQ(sections, (std::vector<std::string>{"existing", "Settings", "View", "DetectServer"}));

  MigrateRegistryToIni(ini);
  EXPECT_EQ(ReadIniFileInt("Settings", "CATEGORY_CHANGE_DATE", 8559, ini), 20240901);
  // As an unsigned 32-bit number -7 would read 4294967289, so the sign must survive the copy into
  // text.
  EXPECT_EQ(ReadIniFileString("Settings", "Negative", "", ini), "-7") << "signed decimal";
  EXPECT_EQ(ReadIniFileString("View", "Font", "", ini), "Arial");
  EXPECT_EQ(ReadIniFileString("DetectServer", "Host", "", ini), "localhost");
  EXPECT_EQ(GetSettingString("View", "Font", ""), "Arial") << "the older store stays in place";
}

// With nothing in the older store, migrating must not even create an empty settings file.
TEST(LegacySettings, MigrationWithoutOlderSettingsWritesNothing) {
  testkit::DataRoot root;
  g_strSettingsPath.clear();
  const std::string ini = GetCommonDataFolder() + "/Rimbo.ini";
  MigrateRegistryToIni(ini);
  EXPECT_FALSE(std::filesystem::exists(ini));
}
