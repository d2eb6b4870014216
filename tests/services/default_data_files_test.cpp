#include "services/default_data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/paths.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

class DefaultDataFilesTest : public ::testing::Test {
 protected:
  fs::path Nations() const { return fs::path(GetDataFolder()) / "Data" / "Nations.txt"; }
  fs::path Variables() const { return fs::path(GetDataFolder()) / "Data" / "TarnFields.txt"; }

  testkit::DataRoot m_root;
};

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A fresh data folder gets the nations list as the programs read it: Windows-1252 text, CR LF
// line ends, a label, a tab and the code on each line.
TEST_F(DefaultDataFilesTest, FreshDataFolderGetsTheNationsList) {
  ASSERT_FALSE(fs::exists(Nations()));
  EXPECT_EQ(InstallDefaultDataFiles(GetDataFolder()), 2) << "the nations and the variables";
  ASSERT_TRUE(fs::exists(Nations()));
  const std::string bytes = testkit::ReadFile(Nations());
  EXPECT_EQ(bytes, GetDefaultDataFileText("Nations.txt"));
  EXPECT_EQ(bytes.find("#default FRA\r\n"), bytes.find('#'));
  struct Case {
    const char* line;
    const char* why;
  };
  const Case kCases[] = {
      {"\r\nFrance\tFRA\r\n", "the runners' default nation"},
      {"\r\nAlg\xE9rie\tALG\r\n", "an accented label in one byte"},
      {"\r\nAllemagne\tGER\r\n", "the sports code, not the ISO one"},
      {"\r\nSuisse\tSUI\r\n", "the sports code, not the ISO one"},
      {"\r\nC\xF4te d'Ivoire\tCIV\r\n", "a quote in the label"},
      {"\r\nZimbabwe\tZIM\r\n", "the last line ends too"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CountOf(bytes, c.line), 1);
  }
  EXPECT_EQ(CountOf(bytes, "\t"), 206) << "one line a nation";
  EXPECT_EQ(CountOf(bytes, "\n"), CountOf(bytes, "\r\n")) << "every line ends with CR LF";
  EXPECT_EQ(CountOf(bytes, "\xC3"), 0) << "no UTF-8 left";
  EXPECT_TRUE(GetDefaultDataFileText("Absent.txt").empty());
}

// A file already there is the user's, even an empty one: never replaced.
TEST_F(DefaultDataFilesTest, TheUsersFileIsKept) {
  for (const char* mine : {"Pays de Galles\tWAL\r\n", ""}) {
    SCOPED_TRACE(mine);
    testkit::WriteFile(Nations(), mine);
    testkit::WriteFile(Variables(), mine);
    EXPECT_EQ(InstallDefaultDataFiles(GetDataFolder()), 0);
    EXPECT_FALSE(InstallDefaultDataFile(GetDataFolder(), "TarnFields.txt"));
    EXPECT_EQ(testkit::ReadFile(Nations()), mine);
    EXPECT_EQ(testkit::ReadFile(Variables()), mine);
  }
  fs::remove(Nations());
  fs::remove(Variables());
  EXPECT_EQ(InstallDefaultDataFiles(GetDataFolder()), 2);
  EXPECT_EQ(InstallDefaultDataFiles(GetDataFolder()), 0) << "the second start finds them there";
  // No temporary file is left beside them.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(Nations().parent_path())) {
    static_cast<void>(entry);
    ++files;
  }
  EXPECT_EQ(files, 2);
}

// One file alone, as the designer writes its variables: the other files stay unwritten, and a
// name that is not shipped writes nothing.
TEST_F(DefaultDataFilesTest, OneFileAloneIsWrittenOnlyWhenMissing) {
  EXPECT_TRUE(InstallDefaultDataFile(GetDataFolder(), "TarnFields.txt"));
  EXPECT_EQ(testkit::ReadFile(Variables()), GetDefaultDataFileText("TarnFields.txt"));
  EXPECT_FALSE(fs::exists(Nations()));
  EXPECT_FALSE(InstallDefaultDataFile(GetDataFolder(), "TarnFields.txt")) << "there already";
  EXPECT_FALSE(InstallDefaultDataFile(GetDataFolder(), "Absent.txt"));
  EXPECT_FALSE(fs::exists(fs::path(GetDataFolder()) / "Data" / "Absent.txt"));
}

// A "Data" that cannot be made writes nothing and stops nothing.
TEST_F(DefaultDataFilesTest, DataFolderThatIsAFileWritesNothing) {
  testkit::WriteFile(fs::path(GetDataFolder()) / "Data", "not a folder");
  EXPECT_EQ(InstallDefaultDataFiles(GetDataFolder()), 0);
  EXPECT_EQ(InstallDefaultDataFiles(""), 0);
}

}  // namespace
