/*
 * Tests the extraction of a password-protected zip that must hold exactly one file, against
 * archives built on the spot. A test stages files with WriteFile, Make zips them,
 * Extract7zSingleFile unpacks into a target folder, and Listing shows what remains there. The
 * result code, the error text and the folder's contents are checked together, since a refusal must
 * also leave no debris. The settings path and the language are globals that the fixture sets and
 * puts back around each test.
 */
#include "services/archive_7z.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/zip_files.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// Archives are made by the real 7z command, as the federation makes them.
class FederationArchive : public ::testing::Test {
 protected:
  // Fixture members are built before SetUp runs, so m_root already exists when GetCommonDataFolder
  // is asked for the path.
  void SetUp() override { g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini"; }
  void TearDown() override {
    g_strSettingsPath.clear();
    // WrongPasswordGivesTheCommandStatus switches to English. Without this reset, later tests that
    // expect French messages would depend on the order of the run.
    g_bLangFR = true;
  }

  // Stores `members` (paths relative to a staging folder) into `name` with that password.
  fs::path Make(const std::string& name, const std::vector<std::string>& members,
                const std::string& password, const std::vector<std::string>& extra = {}) {
    const fs::path zip = m_dir / name;
    // The password is joined to -p in a single element, so one with spaces stays in one piece.
    std::vector<std::string> argv = {"7z", "a", "-tzip", "-p" + password, zip.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    for (const std::string& m : members) argv.push_back((m_dir / "stage" / m).string());
    // Starts as a failure, so a spawn that never sets the status cannot pass the second check.
    int status = -1;
    EXPECT_EQ(platform::SpawnProcess(argv, true, &status), 0);
    EXPECT_EQ(status, 0) << "7z a " << name;
    return zip;
  }

  std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    // The iterator would throw on a missing folder. An empty list lets callers check for leftovers
    // whether or not the target was ever created.
    if (!fs::exists(folder)) return names;
    // Folders are listed too, so an extraction folder left behind empty would still show up.
    for (const auto& e : fs::recursive_directory_iterator(folder))
      names.push_back(fs::relative(e.path(), folder).string());
    // The order of a directory walk is unspecified, so the names are sorted before any comparison.
    std::sort(names.begin(), names.end());
    return names;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
};

}  // namespace

TEST_F(FederationArchive, OneFileComesBackByItsPath) {
  testkit::WriteFile(m_dir / "stage" / "licffa.txt", "licensees");
  const fs::path zip = Make("lic.zip", {"licffa.txt"}, GetFederationArchivePassword());
  const fs::path target = m_dir / "ffa-zip";
  testkit::WriteFile(target / "mine.txt", "the user's file");

  // The preset text shows that success leaves the error string alone.
  std::string file, error = "untouched";
  ASSERT_EQ(Extract7zSingleFile(zip.string(), target.string(), file, error), 0) << error;
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(fs::path(file).filename(), "licffa.txt");
  // The file comes back as target/<new folder>/licffa.txt, hence two steps up to reach the target.
  EXPECT_EQ(fs::path(file).parent_path().parent_path(), target) << "a fresh folder inside";
  EXPECT_EQ(testkit::ReadFile(file), "licensees");
  EXPECT_EQ(testkit::ReadFile(target / "mine.txt"), "the user's file") << "nothing else lost";
}

TEST_F(FederationArchive, AnythingButOneFileIsRefusedAndCleanedAway) {
  const std::string password = GetFederationArchivePassword();
  testkit::WriteFile(m_dir / "stage" / "a.txt", "a");
  testkit::WriteFile(m_dir / "stage" / "b.txt", "b");
  testkit::WriteFile(m_dir / "stage" / "sub" / "c.txt", "c");
  // With -snl, 7z stores the link itself instead of the contents of the file it points to.
  fs::create_symlink("/etc/hostname", m_dir / "stage" / "link");
  struct Case {
    fs::path zip;
    const char* expectedError;
    const char* why;
  };
  // The three archives are made while this array is initialised, before the first extraction.
  const Case kCases[] = {
      {Make("two.zip", {"a.txt", "b.txt"}, password),
       "Zip archive does not contain exactly one file. 2 files found", "two files"},
      {Make("sub.zip", {"sub"}, password),
       "Zip archive does not contain exactly one file. 0 files found",
       "sub-folders are not counted"},
      {Make("link.zip", {"link"}, password, {"-snl"}),
       "Zip archive does not contain exactly one file. 0 files found", "a link is no file to read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const fs::path target = m_dir / "ffa-zip";
    testkit::WriteFile(target / "mine.txt", "kept");
    std::string file, error;
    EXPECT_EQ(Extract7zSingleFile(c.zip.string(), target.string(), file, error), 1);
    EXPECT_EQ(error, c.expectedError);
    EXPECT_EQ(Listing(target), std::vector<std::string>{"mine.txt"});
  }
}

TEST_F(FederationArchive, WrongPasswordGivesTheCommandStatus) {
  testkit::WriteFile(m_dir / "stage" / "a.txt", "a");
  const fs::path zip = Make("other.zip", {"a.txt"}, "not-the-federation-password");
  std::string file, error;
  // The status comes from 7z, so the test compares the number in the message with the returned one
  // instead of fixing a value.
  const int result = Extract7zSingleFile(zip.string(), (m_dir / "out").string(), file, error);
  EXPECT_NE(result, 0);
  EXPECT_EQ(error, "Erreur 7zip (err " + std::to_string(result) + ")");
  EXPECT_TRUE(Listing(m_dir / "out").empty());

  g_bLangFR = false;
  const int missing =
      Extract7zSingleFile((m_dir / "missing.zip").string(), (m_dir / "out").string(), file, error);
  EXPECT_NE(missing, 0);
  EXPECT_EQ(error, "7zip failed (err " + std::to_string(missing) + ")");
}

TEST_F(FederationArchive, PasswordComesFromTheSettings) {
  EXPECT_TRUE(
      WriteSettingString("Settings", "FederationArchivePassword", "a new season's password"));
  EXPECT_EQ(GetFederationArchivePassword(), "a new season's password");
  testkit::WriteFile(m_dir / "stage" / "clubs.txt", "clubs");
  const fs::path zip = Make("clubs.zip", {"clubs.txt"}, "a new season's password");
  std::string file, error;
  // Extract7zSingleFile takes no password, so success shows that it looks up the stored one
  // itself.
  EXPECT_EQ(Extract7zSingleFile(zip.string(), (m_dir / "out").string(), file, error), 0) << error;
}

TEST_F(FederationArchive, ArchiveNameThatLooksLikeASwitch) {
  testkit::WriteFile(m_dir / "stage" / "a.txt", "a");
  const fs::path zip = Make("-ao.zip", {"a.txt"}, GetFederationArchivePassword());
  const fs::path previous = fs::current_path();
  // From inside the folder the archive can be named without a path, so its name really starts with
  // a dash. Make passed the full path and did not meet this case.
  fs::current_path(m_dir.Path());
  std::string file, error;
  const int result = Extract7zSingleFile("-ao.zip", (m_dir / "out").string(), file, error);
  // The current folder belongs to the whole process, so it is put back before the check and before
  // m_dir goes away.
  fs::current_path(previous);
  EXPECT_EQ(result, 0) << error;
}

// A federation archive comes from the network: one that unpacks to far more than its size is
// stopped and leaves nothing behind.
TEST_F(FederationArchive, ArchiveThatUnpacksPastTheBoundIsStoppedAndRemoved) {
  testkit::WriteFile(m_dir / "stage" / "bomb.txt", std::string(size_t{16} << 20, '\0'));
  const fs::path zip = Make("bomb.zip", {"bomb.txt"}, GetFederationArchivePassword());
  // Guards the test itself: if the archive were larger, 16 MiB could lie within the allowed ratio
  // and nothing would be stopped.
  ASSERT_LT(fs::file_size(zip) * kExtractionRatio, uint64_t{16} << 20) << "compresses enough";
  const fs::path target = m_dir / "ffa-zip";
  std::string file, error;
  EXPECT_EQ(Extract7zSingleFile(zip.string(), target.string(), file, error), -1);
  EXPECT_NE(error.find("trop grande"), std::string::npos) << error;
  EXPECT_EQ(Listing(target), std::vector<std::string>{}) << "what was written is gone";
}

TEST_F(FederationArchive, PasswordNeverAmongTheArguments) {
  // Other users of the computer read every process's arguments: the password must not be one.
  // A 7z in front of the real one records its arguments, then runs it.
  std::string real;
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (real.empty() && fs::exists(fs::path(folder) / "7z")) real = (fs::path(folder) / "7z").string();
  // The script must run 7z by its full path: once PATH is changed, the bare name would find the
  // script again.
  ASSERT_FALSE(real.empty());
  const fs::path spy = m_dir / "spy";
  // Each run overwrites arguments.txt. Make does put the password among its arguments, but the
  // later extraction replaces that record before the test reads it.
  testkit::WriteFile(spy / "7z", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                     (m_dir / "arguments.txt").string() + "'\nexec '" + real +
                                     "' \"$@\"\n");
  fs::permissions(spy / "7z", fs::perms(0755));
  testkit::ScopedEnv path("PATH", spy.string() + ":" + std::getenv("PATH"));

  EXPECT_TRUE(WriteSettingString("Settings", "FederationArchivePassword", "S3cret-season"));
  testkit::WriteFile(m_dir / "stage" / "licffa.txt", "licensees");
  const fs::path zip = Make("lic.zip", {"licffa.txt"}, "S3cret-season");
  std::string file, error;
  ASSERT_EQ(Extract7zSingleFile(zip.string(), (m_dir / "out").string(), file, error), 0) << error;
  EXPECT_EQ(testkit::ReadFile(file), "licensees");
  const std::string arguments = testkit::ReadFile(m_dir / "arguments.txt");
  // Without this check, an empty record would let the next one pass.
  EXPECT_NE(arguments.find("lic.zip"), std::string::npos) << "the spy saw the extraction";
  EXPECT_EQ(arguments.find("S3cret"), std::string::npos) << arguments;
}
