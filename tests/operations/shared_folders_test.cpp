/*
 * Checks the copy of the competition file to the export disk folder and the settings that name the
 * shared folders. SetUp saves a document to course/Cross.zel; a test then sets the target folder,
 * runs CopyCompetitionToExportDisk and looks at the files on disk. The command saves a modified
 * document before copying it, so one failure test blocks the save and another the copy, each
 * checking what is left. A message expected by a test is queued in m_ui before the command runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "operations/shared_folders.h"
#include "services/settings.h"

namespace {

class CopyToExportDiskTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.m_strCompetitionName = "Cross des Bois";
    AddClub("AS Montbrison");
    std::filesystem::create_directories(m_dir / "course");
    m_source = PathOf("course/Cross.zel");
    ASSERT_TRUE(m_doc.SaveDocument(m_source, false));
  }
  // Writes the key the command takes its target folder from, so it has to be called before the
  // command.
  void SetDiskFolder(const std::string& folder) {
    ASSERT_TRUE(WriteSettingString("SharedDir", "ExpDiskDir", folder));
  }
  std::string m_source;
};

TEST_F(CopyToExportDiskTest, SavesThenCopiesTheFileByteForByte) {
  std::filesystem::create_directories(m_dir / "disk");
  SetDiskFolder(PathOf("disk"));
  // A change since the last save: the copy holds it.
  AddClub("US Feurs");
  m_doc.SetModifiedFlag(true);
  CopyCompetitionToExportDisk(m_doc);
  EXPECT_FALSE(m_doc.IsModified());
  const std::string saved = Read("course/Cross.zel");
  EXPECT_NE(saved.find("US Feurs"), std::string::npos);
  EXPECT_EQ(Read("disk/Cross.zel"), saved);
  // A second copy replaces the first; no temporary file stays beside it.
  CopyCompetitionToExportDisk(m_doc);
  EXPECT_EQ(Read("disk/Cross.zel"), saved);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir / "disk"))
    ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(CopyToExportDiskTest, FolderNotSetOrMissingIsToldAndNothingIsCopied) {
  const struct {
    std::string folder;
    std::string told;
  } cases[] = {
      {"", "Création du fichier\nA:/Cross.zel\nimpossible !"},  // never set: "A:"
      {"disque", "Création du fichier\ndisque/Cross.zel\nimpossible !"},
      {PathOf("missing"), "Création du fichier\n" + PathOf("missing/Cross.zel") + "\nimpossible !"},
  };
  for (const auto& c : cases) {
    // The row with an empty folder must stay first: it needs the key never written, and the later
    // rows write it.
    if (!c.folder.empty()) SetDiskFolder(c.folder);
    m_ui.QueueAnswer(ui::IDOK, c.told);
    CopyCompetitionToExportDisk(m_doc);
  }
  // A folder that does not exist is reported and not created.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
  EXPECT_FALSE(std::filesystem::exists("disque"));
}

TEST_F(CopyToExportDiskTest, FailedSaveCopiesNothing) {
  std::filesystem::create_directories(m_dir / "disk");
  SetDiskFolder(PathOf("disk"));
  // The saved file loses its write permission while the disk folder exists, so the missing copy
  // can only come from the failed save.
  std::filesystem::permissions(m_source, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  m_doc.SetModifiedFlag(true);
  m_ui.QueueAnswer(ui::IDOK, "lecture seule");
  CopyCompetitionToExportDisk(m_doc);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "disk/Cross.zel"));
}

// A copy that cannot be written is told, and the copy made before stays whole beside no
// temporary file.
TEST_F(CopyToExportDiskTest, FailedCopyKeepsThePreviousCopy) {
  std::filesystem::create_directories(m_dir / "disk");
  SetDiskFolder(PathOf("disk"));
  testkit::WriteFile(m_dir / "disk/Cross.zel", "copy of yesterday");
  AddClub("US Feurs");
  m_doc.SetModifiedFlag(true);
  {
    // The folder turns read-only after the earlier copy is in place, and course stays writable:
    // the save succeeds and just the copy fails.
    testkit::ReadOnlyFolder readOnly(m_dir / "disk");
    m_ui.QueueAnswer(ui::IDOK, "Erreur d'écriture fichier");
    CopyCompetitionToExportDisk(m_doc);
  }
  EXPECT_FALSE(m_doc.IsModified()) << "the save itself went through";
  EXPECT_NE(Read("course/Cross.zel").find("US Feurs"), std::string::npos);
  EXPECT_EQ(Read("disk/Cross.zel"), "copy of yesterday");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir / "disk"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Cross.zel"});
}

TEST_F(CopyToExportDiskTest, SharedFoldersReadADefaultAndWriteAllFiveKeys) {
  // Only one of the five keys is set, so the others show the default "A:"; its place in the array,
  // index 3, shows the order of the keys.
  ASSERT_TRUE(WriteSettingString("SharedDir", "ImpTimesDir", "/srv/temps"));
  const std::array<std::string, 5> read = ReadSharedFolders();
  EXPECT_EQ(read, (std::array<std::string, 5>{"A:", "A:", "A:", "/srv/temps", "A:"}));
  ASSERT_TRUE(WriteSharedFolders({"/a", "/b", "A:", "/srv/temps", "/e"}));
  // The default "-" is none of the values written, so a key left out would show, even for "A:".
  EXPECT_EQ(GetSettingString("SharedDir", "ExpCoulDir", "-"), "/a");
  EXPECT_EQ(GetSettingString("SharedDir", "ImpCoulDir", "-"), "/b");
  EXPECT_EQ(GetSettingString("SharedDir", "ExpTimesDir", "-"), "A:");
  EXPECT_EQ(GetSettingString("SharedDir", "ImpTimesDir", "-"), "/srv/temps");
  EXPECT_EQ(GetSettingString("SharedDir", "ExpDiskDir", "-"), "/e");
  // The default "A:", a relative name and an empty string all count as not set; the absolute path
  // below counts as set.
  EXPECT_FALSE(IsSetSharedFolder("A:"));
  EXPECT_FALSE(IsSetSharedFolder("partage"));
  EXPECT_FALSE(IsSetSharedFolder(""));
  EXPECT_TRUE(IsSetSharedFolder("/mnt/cle"));
}

}  // namespace
