// A stage race's cumulated competition in rimbo32 on the display: Ctrl+Alt+C shows its stages
// in "Cumul de courses", and "Spécial > Répertoires d'import / export..." shows the exchange
// folders in their three frames. Pictures of both are left under the build folder.

#include <chrono>
#include <memory>
#include <thread>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/runner.h"
#include "rimbo32_fixture.h"

namespace {

using namespace rimbo_process_test;

// Adds to the process fixture a wait for a window's content, needed because a window can exist
// before it has painted anything.
class StageCumulationWindows : public Rimbo32Process {
 protected:
  // A window of the program once drawn: some text, but not the black of an unpainted window.
  bool WaitDrawn(const std::string& window) {
    return Eventually([&] {
      const std::optional<Picture> drawn = Grab(window);
      // Both bounds must hold: a 400 by 300 window has 120000 pixels, so it counts as drawn from
      // 301 to 59999 dark ones. A failed grab counts as not drawn yet and is tried again.
      return drawn && drawn->DarkPixels(0) > 300 &&
             drawn->DarkPixels(0) < int64_t(drawn->width) * drawn->height / 2;
    });
  }
};

}  // namespace

// Checks that both windows open, get drawn and close on Escape. Their contents are only saved as
// pictures, so a wrong label or row would not fail the test.
TEST_F(StageCumulationWindows, CumulationAndExchangeFoldersFromTheirMenuPlaces) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer";
#endif
  const fs::path file = m_work.Path() / "cumul.zel";
  {
    // The document lives only in this block: it is saved and destroyed before the program starts
    // on the file.
    CRimboDoc doc;
    doc.m_strCompetitionName = "Tour du Finistère";
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    doc.GetCourseList().back()->m_strName = "Général";
    for (int32_t bib = 1; bib <= 3; ++bib) {
      doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& r = *doc.GetRunnerList().back();
      r.m_strLastName = "COUREUR" + std::to_string(bib);
      r.m_nBib = bib;
      r.m_pCourse = doc.GetCourseList().back().get();
    }
    const char* const towns[] = {"Brest", "Quimper"};
    for (int stage = 0; stage < 2; ++stage) {
      auto entry = std::make_unique<CCumulationEntry>();
      // The entries only name etape1.zel and etape2.zel; the test writes neither file.
      entry->m_strStagePath = (m_work.Path() / ("etape" + std::to_string(stage + 1) + ".zel")).string();
      entry->m_strStageName = "Etape " + std::to_string(stage + 1);
      // The stage index is the last digit of the day, giving 20261120 and 20261121; this holds for
      // at most ten stages.
      entry->m_strStageDate = "2026112" + std::to_string(stage);
      entry->m_strAddedOn = "2026112" + std::to_string(stage) + "140500";
      entry->m_strKeyColumnText = "Temps";
      entry->m_nKeyColumnIndex = 12;
      entry->m_strStageLabel = towns[stage];
      doc.GetCumulationEntries().push_back(std::move(entry));
    }
    // Nothing below makes sense without the file, so a failed save ends the test here.
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  const pid_t pid = StartRimbo("cumul", {file.string()});
  ASSERT_GT(pid, 0);
  const std::string main = WaitWindow(pid, "^cumul.zel - Rimbo$");
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "cumul.err");
  {
    SCOPED_TRACE("step 1: Ctrl+Alt+C");
    const std::string dlg = KeysOpenWindow(pid, main, "Escape ctrl+alt+c", "^Cumul de courses$");
    ASSERT_FALSE(dlg.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(dlg));
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(dlg, "rimbo32_stage_cumulation.png"));
    // The first window must be gone before step 2, which sends its keys to the main window again.
    ASSERT_TRUE(KeysCloseWindow(pid, dlg, "Escape", "^Cumul de courses$"));
  }
  {
    SCOPED_TRACE("step 2: Spécial > Répertoires d'import / export...");
    // The pattern leaves the accented letter open, so the match does not depend on how the title
    // is encoded.
    const char* const kTitle = "^R.+pertoires d'import / export$";
    const std::string dlg =
        KeysOpenWindow(pid, main, "Escape " + MenuKeysFromEnd(ID_SHARED_DIRECTORIES), kTitle);
    ASSERT_FALSE(dlg.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(dlg));
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(dlg, "rimbo32_import_export_folders.png"));
    ASSERT_TRUE(KeysCloseWindow(pid, dlg, "Escape", kTitle));
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // Only an exit before the deadline is required; the exit status is not examined.
  EXPECT_TRUE(WaitExit(pid, kDeadline).has_value());
}
