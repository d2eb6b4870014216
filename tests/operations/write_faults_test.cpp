// Every file writer of the competition against the faults a timekeeper meets: a folder that
// cannot be written, a disk that fills up in the middle of the write (a file-size limit), a
// folder that is gone. Each time the user is told, the previous file is as it was, and no
// temporary file stays beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "export_fixture.h"
#include "model/interm_chrono.h"
#include "operations/background_export.h"
#include "operations/club_exports.h"
#include "operations/export_text_options.h"
#include "operations/federation_exports.h"
#include "operations/publisher_texts.h"
#include "operations/races_json.h"
#include "operations/runner_exports.h"
#include "operations/settings_commands.h"
#include "platform/files.h"
#include "services/settings.h"

namespace {

namespace fs = std::filesystem;
using optest::Hms;

class StatusWindows : public IDocumentWindows {
 public:
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  std::vector<std::string> statuses;
};

enum class Fault { ReadOnlyFolder, SizeLimit, MissingFolder };

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::ReadOnlyFolder:
      return "read-only folder";
    case Fault::SizeLimit:
      return "file-size limit";
    case Fault::MissingFolder:
      return "missing folder";
  }
  return "";
}

// The previous file a failed write must leave as it was.
const std::string kPrevious = "previous file, written whole\r\n";
// Small enough to cut every writer's file, large enough for the previous file.
constexpr uint64_t kSizeLimit = 64;

class WriteFaultsTest : public optest::ExportTest {
 public:
  void SetUp() override {
    ExportTest::SetUp();
    m_race = AddRace("10 km");
    for (int bib = 1; bib <= 40; ++bib)
      AddRunner(m_race, bib, "Coureur" + std::to_string(bib), "Prenom", bib % 2, Hms(0, 40, bib));
    m_doc.SetWindows(&m_windows);
  }
  void TearDown() override {
    m_doc.SetWindows(nullptr);
    SetFfpmExportDialog({});
    SetFftriExportDialog({});
    SetDetectorIdPrompt({});
    SetExportTextOptionsDialog({});
    ExportTest::TearDown();
  }

  /// A relay race whose team has passings, for the relay laps file (once).
  void AddRelayTeam() {
    if (m_relayAdded) return;
    m_relayAdded = true;
    CCourse* relay = AddRace("Relais");
    relay->m_nRaceType = CCourse::kRelay;
    CRunner* team = AddRunner(relay, 100, "Equipe", "E", 0);
    for (int leg = 0; leg < 6; ++leg)
      team->m_passings.push_back(
          std::make_unique<CIntermChrono>(Hms(9, 10 + leg, 0), "REL", 101 + leg));
  }

  /// Names in the folder that hold ".tmp": temporary files left behind.
  std::vector<std::string> LeftoverTemporaries(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  /// Runs `write` under the fault; `folder` is where the writer's file goes.
  void UnderFault(Fault fault, const fs::path& folder, const std::function<void()>& write) {
    switch (fault) {
      case Fault::ReadOnlyFolder: {
        testkit::ReadOnlyFolder readOnly(folder);
        write();
        break;
      }
      case Fault::SizeLimit: {
        testkit::FileSizeLimit limit(kSizeLimit);
        write();
        break;
      }
      case Fault::MissingFolder:
        write();
        break;
    }
  }

  CCourse* m_race = nullptr;
  bool m_relayAdded = false;
  StatusWindows m_windows;
};

// How one writer is run, and the words the user sees when it fails.
struct Writer {
  const char* name;
  const char* file;  ///< the file written, in the folder of the test
  /// Runs the writer to `path`; the test has queued the expected answer to a message box.
  std::function<void(WriteFaultsTest&, CRimboDoc&, ui::headless::HeadlessBackend&,
                     const std::string& path)>
      run;
  bool toStatusLine;  ///< the background export tells the status line, never a box
  const char* told = "Erreur";  ///< part of the message box's text
  /// Questions answered with OK before the failure is told, when the previous file is there.
  std::vector<const char*> askedFirst = {};
  /// A first message of the failure, before `told`.
  const char* toldFirst = nullptr;
};

class WriteFaultsTable : public WriteFaultsTest {};

TEST_F(WriteFaultsTable, EveryWriterTellsTheUserKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  // The single individual race is what the federation exports and ITRA export; the relay race
  // comes with the relay laps file, after them.
  CCourse* race = m_race;
  SetFfpmExportDialog([race](CRimboDoc&, CCourse*, FfpmExportChoice& choice) {
    choice.race = race;
    return true;
  });
  SetFftriExportDialog([](CRimboDoc&, CCourse&, FftriExportKeys&) { return true; });
  SetDetectorIdPrompt([](CRimboDoc&) { return std::optional<std::string>("ARR"); });
  SetExportTextOptionsDialog([](CRimboDoc&, ExportTextChoice& choice) {
    choice.optionWord = 0x11;
    return true;
  });
  m_doc.SetPathName(PathOf("Course.zel"));

  const auto background = [](CRimboDoc& doc, const std::string& path) {
    doc.m_strBgExportPath = path;
    doc.m_nBgExportContent = 0x18;
    doc.ExportInBackground();
  };
  const Writer kWriters[] = {
      {"text export", "export.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
          const std::string& path) {
         std::string error;
         EXPECT_EQ(doc.ExportAsText(path, nullptr, 0x18, 0x01, error), 0);
         EXPECT_NE(error, "");
       },
       false},
      {"ITRA export", "itra.txt",
       [race](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
              const std::string& path) {
         std::string error;
         EXPECT_EQ(doc.ExportItra(path, race, error), 0);
       },
       false},
      {"FFPM export command", "ffpm.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         doc.OnExportPM();
       },
       false},
      {"FFTRI export command", "fftri.csv",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         doc.OnExportFFTri();
       },
       false},
      {"detections file command", "times.doz",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         doc.OnExportAsDozInput();
       },
       false},
      {"FFSki command", "ffs.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         doc.OnExportFFS();
       },
       false},
      {"Logica export command", "logica.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         doc.OnExportLogica();
       },
       false},
      {"eLog export command", "elog.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         doc.OnExportELogica();
       },
       false},
      {"races as JSON command", "races.json",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         ExportJsonRaces(doc);
       },
       false},
      {"Sport-Info command", "sportinfo.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         ExportPublisherText(doc, PublisherText::kSportInfo);
       },
       false},
      {"videotex command", "scratch.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         ExportPublisherText(doc, PublisherText::kVideotex);
       },
       false},
      {"clubs text command", "clubs.txt",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         // A club, so that the file outgrows the size limit.
         if (doc.GetTeamList().empty()) {
           doc.GetTeamList().push_back(std::make_unique<CTeam>());
           doc.GetTeamList().back()->m_strName = "Athlétic Club du Pays de Montbrison";
         }
         ui.QueueFile(path);
         ExportTextTeams(doc);
       },
       false},
      {"clubs-only competition file command", "clubs.zel",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         ui.QueueFile(path);
         ExportTeamsFile(doc);
         EXPECT_EQ(doc.GetRunnerList().size(), 40u) << "the runners are back";
       },
       false, "Erreur d'écriture fichier", {"existe déjà. L'écraser ?"},
       "Impossible d'enregistrer le fichier"},
      {"relay laps command", "laps.txt",
       [](WriteFaultsTest& test, CRimboDoc& doc, ui::headless::HeadlessBackend& ui,
          const std::string& path) {
         test.AddRelayTeam();
         ui.SetKeyDown(0x11, true);  // Ctrl
         ui.SetKeyDown(0x10, true);  // Shift
         ui.QueueFile(path);
         doc.OnExportTextData();
         ui.SetKeyDown(0x11, false);
         ui.SetKeyDown(0x10, false);
       },
       false},
      {"background export, text", "live.txt",
       [background](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
                    const std::string& path) { background(doc, path); },
       true},
      {"background export, zip", "live.zip",
       [background](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
                    const std::string& path) { background(doc, path); },
       true},
      {"background export, gzip", "live.gz",
       [background](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
                    const std::string& path) { background(doc, path); },
       true},
      {"settings (the background export confirmed)", "Rimbo.ini",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
          const std::string& path) {
         const std::string settings = g_strSettingsPath;
         g_strSettingsPath = path;
         BackgroundSettings s = GetBackgroundSettings(doc, BackgroundTask::Export);
         s.path = "/var/www/results/live-" + std::to_string(path.size()) + ".txt";
         s.activeOnComputer = true;
         SetBackgroundSettings(doc, BackgroundTask::Export, s);
         g_strSettingsPath = settings;
       },
       false, "n'a pas pu être enregistré"},
      {"save", "Course.zel",
       [](WriteFaultsTest&, CRimboDoc& doc, ui::headless::HeadlessBackend&,
          const std::string& path) {
         doc.SetModifiedFlag(true);
         EXPECT_FALSE(doc.SaveDocument(path, false));
         EXPECT_TRUE(doc.IsModified()) << "a failed save leaves the competition to save";
       },
       false},
  };

  const Fault kFaults[] = {Fault::ReadOnlyFolder, Fault::SizeLimit, Fault::MissingFolder};
  for (const Writer& writer : kWriters) {
    for (const Fault fault : kFaults) {
      SCOPED_TRACE(std::string(writer.name) + ", " + FaultName(fault));
      const fs::path folder = m_dir / (std::string("case-") + writer.file);
      fs::create_directories(folder);
      const fs::path target =
          fault == Fault::MissingFolder ? folder / "gone" / writer.file : folder / writer.file;
      if (fault != Fault::MissingFolder) testkit::WriteFile(target, kPrevious);
      m_windows.statuses.clear();
      if (fault != Fault::MissingFolder)
        for (const char* question : writer.askedFirst) m_ui.QueueAnswer(ui::IDOK, question);
      if (writer.toldFirst != nullptr) m_ui.QueueAnswer(ui::IDOK, writer.toldFirst);
      if (!writer.toStatusLine) m_ui.QueueAnswer(ui::IDOK, writer.told);
      // Confirmed on this computer before the fault: the settings file is no part of it.
      if (writer.toStatusLine) {
        ASSERT_TRUE(EnableBackgroundExportPath(target.string()));
      }

      UnderFault(fault, folder, [&] { writer.run(*this, m_doc, m_ui, target.string()); });

      m_ui.RunPostedCalls();
      EXPECT_EQ(m_ui.UnusedAnswers(), "") << "no failure message was shown";
      if (writer.toStatusLine) {
        ASSERT_FALSE(m_windows.statuses.empty()) << "nothing on the status line";
        EXPECT_EQ(m_windows.statuses.back().find("Export Ok"), std::string::npos)
            << m_windows.statuses.back();
        EXPECT_NE(m_windows.statuses.back(), "");
      }
      if (fault == Fault::MissingFolder) {
        EXPECT_FALSE(fs::exists(folder / "gone"));
      } else {
        EXPECT_EQ(testkit::ReadFile(target), kPrevious) << "the previous file changed";
      }
      EXPECT_EQ(LeftoverTemporaries(folder), std::vector<std::string>{});
      fs::remove_all(folder);
    }
  }
}

// The copy of the previous competition file cannot be written (the disk fills up with it): the
// save stops with one message, the file and the previous backup stay as they were. The backup
// is a link to a file on another disk (a memory file system): no second name of the competition
// file can be made there, so the backup is a copy.
TEST_F(WriteFaultsTest, ABackupThatCannotBeWrittenStopsTheSaveWithOneMessage) {
  std::string pattern = "/dev/shm/rimbo-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path other = pattern;
  struct Remove {
    fs::path folder;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } removeOther{other};
  const std::string path = PathOf("Course.zel");
  ASSERT_TRUE(m_doc.SaveDocument(PathOf("Size.zel"), false));
  const uint64_t size = fs::file_size(m_dir / "Size.zel");
  const std::string previous(size + 4096, 'P');
  testkit::WriteFile(path, previous);
  testkit::WriteFile(other / "Course.bak", "previous backup");
  fs::create_symlink(other / "Course.bak", m_dir / "Course.bak");
  m_doc.SetModifiedFlag(true);
  m_ui.QueueAnswer(ui::IDOK, "Error #2132");
  {
    testkit::FileSizeLimit limit(size + 512);
    EXPECT_FALSE(m_doc.SaveDocument(path, false));
  }
  EXPECT_EQ(testkit::ReadFile(path), previous);
  EXPECT_EQ(testkit::ReadFile(PathOf("Course.bak")), "previous backup");
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(LeftoverTemporaries(m_dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(LeftoverTemporaries(other), std::vector<std::string>{});
  size_t boxes = 0;
  for (const auto& q : m_ui.Questions()) boxes += q.text.find("Error #2132") != std::string::npos;
  EXPECT_EQ(boxes, 1u);
}

// A competition file the user made read-only is not replaced behind their back.
TEST_F(WriteFaultsTest, AReadOnlyCompetitionFileIsNotReplaced) {
  const std::string path = PathOf("Course.zel");
  testkit::WriteFile(path, kPrevious);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  m_doc.SetModifiedFlag(true);
  m_ui.QueueAnswer(ui::IDOK, "Impossible d'enregistrer le fichier\n" + path);
  EXPECT_FALSE(m_doc.SaveDocument(path, false));
  EXPECT_EQ(testkit::ReadFile(path), kPrevious);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_FALSE(fs::exists(m_dir / "Course.bak"));
}

// Published files keep the permissions they were given: a web server under another account
// reads a 0644 file, a 0640 file stays for its group only; a new one gets the umask's.
TEST_F(WriteFaultsTest, PublishedFilesKeepTheirPermissionsAcrossReplacements) {
  const auto modeOf = [](const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
  };
  const mode_t umaskWas = umask(022);
  for (const char* name : {"live.zip", "live.gz", "live.txt"}) {
    SCOPED_TRACE(name);
    const fs::path file = m_dir / name;
    m_doc.m_strBgExportPath = file.string();
    ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
    m_doc.ExportInBackground();
    EXPECT_EQ(modeOf(file), 0644u) << "a new file: 0666 less the umask";
    m_doc.ExportInBackground();
    EXPECT_EQ(modeOf(file), 0644u);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    m_doc.ExportInBackground();
    EXPECT_EQ(modeOf(file), 0640u);
  }
  umask(027);
  m_doc.m_strBgExportPath = PathOf("fresh.txt");
  ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
  m_doc.ExportInBackground();
  EXPECT_EQ(modeOf(m_dir / "fresh.txt"), 0640u);
  umask(umaskWas);
  m_ui.RunPostedCalls();
}

}  // namespace
