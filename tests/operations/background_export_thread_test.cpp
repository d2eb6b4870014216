#include "operations/background_export_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "export_fixture.h"
#include "document/zel_file.h"
#include "model/coul_item.h"
#include "model/pr_perso.h"
#include "model/pushed_time.h"
#include "operations/background_export.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "ui/sound_output.h"

namespace {

using optest::Hms;

// Ticks handed out by the test: Tick() returns once the thread has done that second and waits
// for the next one.
class ManualTicks : public IExportTicks {
 public:
  bool WaitTick() override {
    std::unique_lock lock(m_mutex);
    m_bWaiting = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_nPending > 0 || m_bStop; });
    m_bWaiting = false;
    if (m_bStop) return false;
    --m_nPending;
    return true;
  }
  void Stop() override {
    {
      std::scoped_lock lock(m_mutex);
      m_bStop = true;
    }
    m_changed.notify_all();
  }
  void Tick() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_bWaiting || m_bStop; });
    ++m_nPending;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_bStop || (m_nPending == 0 && m_bWaiting); });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_nPending = 0;
  bool m_bWaiting = false;
  bool m_bStop = false;
};

class RecordingSound : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string& /*path*/) override { return true; }
  bool PlayWaveMemory(const unsigned char* /*data*/, size_t /*size*/) override {
    ++played;
    return true;
  }
  void ErrorBeep() override {}
  int played = 0;
};

class BackgroundExportThreadTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    CCourse* race = AddRace("10 km");
    AddRunner(race, 1, "Un", "A", 0, Hms(0, 40, 0));
    AddRunner(race, 2, "Deux", "B", 1, Hms(0, 41, 0));
    m_doc.m_nBgExportContent = 0x18;
    m_doc.m_nBgExportPeriod = 3;
    m_doc.m_bBgExportActive = 1;
    m_doc.m_strBgExportPath = PathOf("live.txt");
    ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
    g_pCurrentDoc = &m_doc;
    g_bExpBgActiveOnComputer = true;
    g_bExportBgSoundActive = true;
    g_bExportAsZelFile = false;
    g_strZelCopyPath.clear();
    SetSoundOutput(&m_sound);
    m_thread.Start();
  }
  void TearDown() override {
    m_thread.Stop();
    SetSoundOutput(nullptr);
    g_bExpBgActiveOnComputer = false;
    g_bExportBgSoundActive = false;
    g_bExportAsZelFile = false;
    g_strZelCopyPath.clear();
    g_dMinDetectionDelta = m_savedMinDelta;
    g_wDefaultChipBib = m_savedChipBib;
    m_ui.RunPostedCalls();
    ExportTest::TearDown();
  }
  bool Exported() const { return std::filesystem::exists(m_dir / "live.txt"); }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) m_ticks->Tick();
  }

  static std::unique_ptr<IExportTicks> MakeTicks(ManualTicks*& ticks) {
    auto made = std::make_unique<ManualTicks>();
    ticks = made.get();
    return made;
  }

  // A race timed on a section (the file holds full-race results and the section), with what
  // the file holds beyond what a writer reads: pushed times and their reserved numbers, exit
  // lanes, the competition's own prints, the values the program holds for the open competition
  // (put back at the end of the test), club and marker lists swapped on screen.
  CCourse* AddEverythingTheFileHolds() {
    CCourse* race = AddRace("Trail", Hms(8, 0, 0));
    optest::AddDetectors(*race, 1);
    CTeam* club = AddClub("  CLUB\\DU NORD ");
    m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
    CTeam* marker = m_doc.GetMarkerList().back().get();
    marker->m_strName = "Rouge";
    for (int32_t bib = 10; bib < 14; ++bib) {
      CRunner* runner = AddRunner(race, bib, "Coureur " + std::to_string(bib), "P", bib % 2);
      runner->m_pTeam = club;
      runner->m_pMarker = marker;
      EXPECT_EQ(optest::PushFromAnotherThread(m_doc, bib, "CP1", Hms(8, 20, bib)),
                std::optional<int32_t>(1));
      if (bib != 13) {
        EXPECT_EQ(optest::PushFromAnotherThread(m_doc, bib, "ARR", Hms(8, 50, 60 - bib)),
                  std::optional<int32_t>(1));
      }
    }
    // Timed from the start to the checkpoint, as the split-time commands leave a race.
    race->m_timedSection = CIntermDesc(-1, 1, 1, 1);
    race->RecomputeRunnerResults(m_doc.GetRunnerList());
    m_doc.m_pushedTimes.push_back(std::make_unique<CPushedTime>(Hms(9, 1, 2), 12));
    m_doc.m_pushedTimes.push_back(std::make_unique<CPushedTime>(Hms(9, 1, 3), 0));
    m_doc.m_reservedTimes.push_back(
        std::make_unique<CReservedChrono>(7, m_doc.m_pushedTimes.back().get()));
    m_doc.m_laneItems.push_back(std::make_unique<CCoulItem>());
    m_doc.m_laneItems.back()->m_wLane = 3;
    m_doc.m_laneItems.back()->m_wBib = 11;
    m_doc.m_customPrints.push_back(std::make_unique<CPrPerso>());
    m_doc.m_customPrints.back()->m_strTitle = "Podiums";
    g_dMinDetectionDelta = 7.5;
    g_wDefaultChipBib = 77;
    m_doc.InvertTeamsAndMarkers();
    return race;
  }
  double m_savedMinDelta = g_dMinDetectionDelta;
  uint16_t m_savedChipBib = g_wDefaultChipBib;

  RecordingSound m_sound;
  ManualTicks* m_ticks = nullptr;  // owned by the thread
  CBackgroundExportThread m_thread{MakeTicks(m_ticks)};
};

TEST_F(BackgroundExportThreadTest, APeriodOfThreeTicksExportsAtTheThirdAndWarnsThreeAhead) {
  Ticks(2);
  EXPECT_FALSE(Exported());
  Ticks(1);
  ASSERT_TRUE(Exported());
  EXPECT_NE(Read("live.txt").find("Un\tA"), std::string::npos);
  // A period of 5: the warning after 2 s (3 s ahead), played by the user-interface thread.
  std::filesystem::remove(m_dir / "live.txt");
  m_doc.m_nBgExportPeriod = 5;
  m_ui.RunPostedCalls();
  const int before = m_sound.played;
  Ticks(1);
  m_ui.RunPostedCalls();
  EXPECT_EQ(m_sound.played, before);
  Ticks(1);
  m_ui.RunPostedCalls();
  EXPECT_EQ(m_sound.played, before + 1);
  Ticks(2);
  EXPECT_FALSE(Exported());
  Ticks(1);
  EXPECT_TRUE(Exported());
}

TEST_F(BackgroundExportThreadTest, SwitchingOffStartsTheCountAgain) {
  struct Case {
    const char* what;
    void (*off)(CRimboDoc& doc);
    void (*on)(CRimboDoc& doc);
  } cases[] = {
      {"competition", [](CRimboDoc& d) { d.m_bBgExportActive = 0; },
       [](CRimboDoc& d) { d.m_bBgExportActive = 1; }},
      {"computer", [](CRimboDoc&) { g_bExpBgActiveOnComputer = false; },
       [](CRimboDoc&) { g_bExpBgActiveOnComputer = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(m_dir / "live.txt");
    Ticks(3);  // a whole period: exported, the count at 0 again
    ASSERT_TRUE(Exported());
    std::filesystem::remove(m_dir / "live.txt");
    Ticks(2);
    c.off(m_doc);
    Ticks(1);
    EXPECT_EQ(m_thread.GetCount(), 0);
    c.on(m_doc);
    Ticks(2);
    EXPECT_FALSE(Exported());
    Ticks(1);
    EXPECT_TRUE(Exported());
  }
}

// A run killed during a write leaves the temporary files of its copy and export (as large as
// they are) beside them: the thread removes them at its first second with the competition,
// before it writes there. Files of other forms, and a path not confirmed here, are left alone.
TEST_F(BackgroundExportThreadTest, LeftoversOfAKilledRunGoAtTheThreadsStart) {
  namespace fs = std::filesystem;
  const char* const kLeftovers[] = {"live.txt.tmp~rimbo~Ab12Cd", "copy.zel.tmp~rimbo~9xYz01",
                                    "pub.zip.tmp~rimbo~Q1w2E3", "pub.txt.tmp~rimbo~R4t5Y6"};
  // "copy.zel.tmpMyCopy": a timekeeper's own copy, named like a temporary file.
  const char* const kKept[] = {"live.txt.tmp-notes", "copy.zel.tmp", "other.txt.tmp~rimbo~Z9z9Z9",
                               "copy.zel.tmpMyCopy", "live.txt.tmpAb12Cd"};
  for (const char* name : kLeftovers) testkit::WriteFile(m_dir / name, "half written");
  for (const char* name : kKept) testkit::WriteFile(m_dir / name, "the user's");
  g_bExportAsZelFile = true;
  g_strZelCopyPath = PathOf("copy.zel");
  Ticks(1);
  EXPECT_FALSE(Exported()) << "before the first export";
  EXPECT_FALSE(fs::exists(m_dir / kLeftovers[0]));
  EXPECT_FALSE(fs::exists(m_dir / kLeftovers[1]));
  // A competition exporting to an archive: the archive's and its text's leftovers.
  {
    CDocLocker lock("test");
    m_doc.m_strBgExportPath = PathOf("pub.zip");
  }
  ASSERT_TRUE(EnableBackgroundExportPath(PathOf("pub.zip")));
  Ticks(1);
  EXPECT_FALSE(fs::exists(m_dir / kLeftovers[2]));
  EXPECT_FALSE(fs::exists(m_dir / kLeftovers[3]));
  {
    CDocLocker lock("test");
    m_doc.m_strBgExportPath = PathOf("other.txt");  // never confirmed here
  }
  Ticks(1);
  for (const char* name : kKept) EXPECT_TRUE(fs::exists(m_dir / name)) << name;
}

TEST_F(BackgroundExportThreadTest, AMissingCopyFolderTurnsTheCopyOffAndSaysSo) {
  g_bExportAsZelFile = true;
  ASSERT_TRUE(WriteSettingBool("Settings", "BExportAsZelFile", true));
  g_strZelCopyPath = PathOf("missing/copy.zel");
  Ticks(3);
  EXPECT_TRUE(Exported());  // the export itself goes on
  EXPECT_FALSE(g_bExportAsZelFile);
  EXPECT_EQ(GetSettingInt("Settings", "BExportAsZelFile", 1), 0);
  m_ui.QueueAnswer(ui::IDOK, "Erreur d'enregistrement du fichier ZEL sous le nom\n\t" +
                                 PathOf("missing/copy.zel") +
                                 "\nDésactivation de l'export automatique du fichier ZEL...");
  m_ui.RunPostedCalls();
  // The document keeps its own name and state.
  EXPECT_EQ(m_doc.GetPathName(), "");
}

// The copy holds the runners' data and the service's post fields: its owner's alone, also where
// an earlier version left it readable by all; the competition file itself keeps its mode.
TEST_F(BackgroundExportThreadTest, TheCopyIsTheOwnersAlone) {
  namespace fs = std::filesystem;
  const std::string copy = PathOf("copy.zel");
  testkit::WriteFile(m_dir / "copy.zel", "an earlier copy");
  fs::permissions(m_dir / "copy.zel", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
  g_bExportAsZelFile = true;
  g_strZelCopyPath = copy;
  Ticks(3);
  EXPECT_NE(Read("copy.zel"), "an earlier copy");
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const std::string file = PathOf("race.zel");
  testkit::WriteFile(m_dir / "race.zel", "");
  fs::permissions(m_dir / "race.zel", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(m_doc.SaveDocument(file, false));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(BackgroundExportThreadTest, AReaderOfTheCopyNeverFindsItMissingOrPartial) {
  const std::string copy = PathOf("copy.zel");
  std::string failure;
  ASSERT_TRUE(m_doc.SaveCopy(copy, failure)) << failure;
  const std::string whole = Read("copy.zel");
  ASSERT_FALSE(whole.empty());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "copy.zel.bak"));
  EXPECT_EQ(m_doc.GetPathName(), "");
  g_bExportAsZelFile = true;
  g_strZelCopyPath = copy;
  m_doc.m_nBgExportPeriod = 1;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      const std::optional<std::string> bytes = platform::ReadWholeFile(copy);
      if (!bytes || bytes->size() != whole.size()) ++bad;
      ++reads;
    }
  });
  Ticks(20);
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(g_bExportAsZelFile);
  EXPECT_EQ(Read("copy.zel").size(), whole.size());
}

// The copy's bytes are made under the competition lock; its flush to the disk and its rename,
// seconds on a busy disk, leave the lock to the detections. The copy is what a save writes.
TEST_F(BackgroundExportThreadTest, TheCopyReachesTheDiskWithTheCompetitionFree) {
  const std::string copy = PathOf("copy.zel");
  g_bExportAsZelFile = true;
  g_strZelCopyPath = copy;
  std::optional<bool> freeAtRename;
  m_doc.SetBeforeReplaceHook([&](const std::string& /*temp*/) {
    // Another thread, as the detection thread: it waits a while for the lock, then gives up.
    std::thread detections([&] {
      CDocLocker lock("PushDetection", std::chrono::seconds(2));
      freeAtRename = lock.OwnsLock();
    });
    detections.join();
    return true;
  });
  Ticks(3);
  m_doc.SetBeforeReplaceHook({});
  ASSERT_TRUE(freeAtRename.has_value());
  EXPECT_TRUE(*freeAtRename);
  EXPECT_TRUE(g_bExportAsZelFile);
  std::string failure;
  ASSERT_TRUE(m_doc.SaveCopy(PathOf("saved.zel"), failure)) << failure;
  EXPECT_EQ(Read("copy.zel"), Read("saved.zel"));
}

// The copy's bytes are made from a copy of the competition taken in a short hold: the
// detections go in while the copy's writer runs (a few hundred milliseconds at 60,000 runners).
TEST_F(BackgroundExportThreadTest, TheCopysBytesAreMadeWithTheCompetitionFree) {
  std::optional<bool> freeWhileMade;
  m_doc.SetCompetitionFile({}, [&](CRimboDoc& doc, platform::Archive& ar) {
    std::thread detections([&] {
      CDocLocker lock("PushDetection", std::chrono::seconds(2));
      freeWhileMade = lock.OwnsLock();
    });
    detections.join();
    ar << static_cast<int32_t>(doc.GetRunnerList().size());
    return true;
  });
  std::string failure;
  ASSERT_TRUE(m_doc.SaveCopyOutsideLock(PathOf("copy.zel"), "ExportThreadSaveDoc", failure))
      << failure;
  m_doc.SetCompetitionFile({}, {});
  ASSERT_TRUE(freeWhileMade.has_value());
  EXPECT_TRUE(*freeWhileMade);
  EXPECT_EQ(Read("copy.zel"), std::string("\x02\0\0\0", 4));
}

// Everything the file holds reaches the copy: the lists a writer never reads (pushed times and
// their reserved numbers, exit lanes, the competition's own prints), the values the program
// holds for the open competition, a race timed on a section (the file holds full-race results
// and the section), club and marker lists swapped on screen (the file holds them unswapped).
TEST_F(BackgroundExportThreadTest, TheCopyIsByteForByteWhatASaveWrites) {
  CCourse* race = AddEverythingTheFileHolds();
  std::string failure;
  ASSERT_TRUE(m_doc.SaveCopyOutsideLock(PathOf("copy.zel"), "ExportThreadSaveDoc", failure))
      << failure;
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0) << "the lists are put back as a save puts them back";
  EXPECT_EQ(race->m_timedSection, CIntermDesc(-1, 1, 1, 1));
  ASSERT_TRUE(m_doc.SaveCopy(PathOf("saved.zel"), failure)) << failure;
  const std::string saved = Read("saved.zel");
  EXPECT_EQ(Read("copy.zel"), saved);
  for (const char* part : {"Podiums", "Rouge", "CLUB DU NORD"})
    EXPECT_NE(saved.find(part), std::string::npos) << part;
}

// The save (Ctrl+S) makes its bytes from a copy taken in one short hold and writes them with the
// competition free: the detections go in meanwhile. The file is byte for byte what the save
// holding the competition all along writes; the file it replaces goes to the ".bak", its mode
// stays, the competition takes the path, and stays modified only if it changed after the copy.
TEST_F(BackgroundExportThreadTest, ASaveIsWrittenWithTheCompetitionFree) {
  CCourse* race = AddEverythingTheFileHolds();
  const std::string path = PathOf("Trail.zel");
  for (const bool changedMeanwhile : {false, true}) {
    SCOPED_TRACE(changedMeanwhile ? "a detection while the file is written" : "a quiet link");
    testkit::WriteFile(path, "the previous file");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    m_doc.SetModifiedFlag(true);
    std::optional<bool> freeWhileWritten;
    m_doc.SetBeforeReplaceHook([&](const std::string& /*temp*/) {
      std::thread detections([&] {
        CDocLocker lock("PushDetection", std::chrono::seconds(2));
        freeWhileWritten = lock.OwnsLock();
        if (lock.OwnsLock() && changedMeanwhile) m_doc.SetModifiedFlag(true);
      });
      detections.join();
      return true;
    });
    ASSERT_TRUE(m_doc.SaveDocument(path, true));
    m_doc.SetBeforeReplaceHook({});
    ASSERT_TRUE(freeWhileWritten.has_value());
    EXPECT_TRUE(*freeWhileWritten) << "the detections waited for the whole save";
    EXPECT_EQ(Read("Trail.bak"), "the previous file");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(m_doc.GetPathName(), path);
    EXPECT_EQ(m_doc.IsModified(), changedMeanwhile);
    EXPECT_EQ(race->m_timedSection, CIntermDesc(-1, 1, 1, 1));
    // The bytes of the save that holds the competition all along, on the same competition.
    std::string failure;
    ASSERT_TRUE(m_doc.SaveCopy(PathOf("held.zel"), failure)) << failure;
    EXPECT_EQ(Read("Trail.zel"), Read("held.zel"));
  }
}

// A copy saved while detections arrive is a save of one moment between two of them: it loads,
// and its bytes are those a save wrote at that moment.
TEST_F(BackgroundExportThreadTest, ACopyBesideTheDetectionsIsTheSaveOfOneMoment) {
  constexpr int32_t kFirstBib = 101;
  constexpr int kDetections = 400;
  CCourse* race = AddRace("Semi");
  optest::AddDetectors(*race, 0);
  for (int32_t i = 0; i < kDetections; ++i)
    AddRunner(race, kFirstBib + i, "Coureur " + std::to_string(i), "P", static_cast<uint16_t>(i % 2));
  // The bytes of a save after each count of detections, by their hash.
  std::unordered_map<size_t, int> moments;
  const auto saveMoment = [&](int pushed) {
    std::string failure;
    ASSERT_TRUE(m_doc.SaveCopy(PathOf("moment.zel"), failure)) << failure;
    moments.emplace(std::hash<std::string>{}(Read("moment.zel")), pushed);
  };
  saveMoment(0);
  std::atomic<int> pushed{0};
  std::atomic<int> copiesFromHalfway{0};
  std::thread detections([&] {
    for (int i = 0; i < kDetections; ++i) {
      {
        CDocLocker lock("PushDetection");
        CDozResultItem item;
        item.m_nNumber = item.m_nStoredNumber = kFirstBib + i;
        item.m_strDetectorId = "ARR";
        item.m_time = Hms(10, 0, 0) + Hms(0, 0, i % 60, i);
        std::string reply;
        int32_t status = 0;
        EXPECT_EQ(m_doc.PushDetection(item, reply, status), 1) << reply;
        saveMoment(i + 1);
        pushed = i + 1;
      }
      // Halfway, the detections wait for one whole copy begun after them.
      if (i + 1 == kDetections / 2)
        while (copiesFromHalfway == 0) std::this_thread::yield();
    }
  });
  std::vector<std::string> copies;
  while (pushed < kDetections) {
    const bool fromHalfway = pushed >= kDetections / 2;
    std::string failure;
    if (!m_doc.SaveCopyOutsideLock(PathOf("copy.zel"), "ExportThreadSaveDoc", failure)) {
      ADD_FAILURE() << failure;
      copiesFromHalfway = 1;  // the detections go on to their end
      break;
    }
    copies.push_back(Read("copy.zel"));
    if (fromHalfway) ++copiesFromHalfway;
  }
  detections.join();
  ASSERT_FALSE(copies.empty());
  int halfway = 0;
  for (const std::string& bytes : copies) {
    const auto moment = moments.find(std::hash<std::string>{}(bytes));
    ASSERT_NE(moment, moments.end()) << "a copy that no save wrote";
    halfway += moment->second > 0 && moment->second < kDetections ? 1 : 0;
    CCompetitionContents loaded;
    std::string error;
    ZelReadNotes notes;
    ASSERT_TRUE(LoadCompetitionContents(loaded, bytes, m_dir.Path().string(), error, notes))
        << error;
    int arrived = 0;
    for (const auto& runner : loaded.m_runners) arrived += runner->m_passings.empty() ? 0 : 1;
    EXPECT_EQ(arrived, moment->second);
  }
  EXPECT_GT(halfway, 0);
}

}  // namespace
