/*
 * Checks the detector lookup, the target check and the two export windows, for chunks and for
 * relays. Each window case first queues a script with the headless interface and then calls the
 * function that opens the window; the script plays the user, and the caller's strings are examined
 * once the window has closed. The stored names go in through the same strings that carry the
 * choice back, so a name is first matched against the list and later replaced by the item selected
 * there. The last case goes through the export command, where the stored name comes from the
 * settings.
 */
#include "timing/dlg_export_detections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/doz_detector.h"
#include "operations/detection_exports.h"
#include "services/settings.h"
#include "timing_fixture.h"

namespace {

using Chunk = CDlgExportDetections;
using Relay = CDlgExportRelayDetections;

// The search runs over items 1, 2 and so on, and reaches item 0 last, which is also the answer
// when nothing matches. With ARR, INT, ARR2 and the name ARR the result is therefore 2, although
// item 0 is the exact name. Only an empty list gives -1.
TEST(FindStoredDetectorItem, MatchesAPrefixFromTheSecondItemOn) {
  struct Case {
    std::vector<std::string> items;
    const char* name;
    int32_t index;
    const char* why;
  };
  const Case kCases[] = {
      {{}, "ARR", -1, "no item"},
      {{"INT"}, "ARR", 0, "a lone item whatever the name"},
      {{"INT", "ARR"}, "arr", 1, "without regard to case"},
      {{"INT", "ARR"}, "GONE", 0, "a name that no longer exists"},
      {{"ARR", "INT"}, "AR", 0, "the first item is tried last"},
      {{"ARR", "INT", "ARR2"}, "ARR", 2, "the search starts at the second item"},
      {{"I1", "I2", "I3"}, "I", 1, "the first match"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FindStoredDetectorItem(c.items, c.name), c.index);
  }
}

TEST(IsValidTargetDetector, RefusesWhatADetectionLineCannotHold) {
  EXPECT_TRUE(IsValidTargetDetector("LAP"));
  EXPECT_TRUE(IsValidTargetDetector("Détecteur-2"));
  // Blanks inside the name, control characters and 0x7F are refused, as is a name that is empty or
  // all blank. The accented name above passes, so bytes above 0x7F must not be taken for control
  // characters.
  for (const char* bad : {"", " ", "A B", "A\tB", "A\x01", "\x7F"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsValidTargetDetector(bad));
  }
}

class ExportDialogsTest : public timingtest::TimingTest {};

TEST_F(ExportDialogsTest, ChunkWindowPreselectsTheStoredNames) {
  struct Case {
    std::vector<std::string> detectors;
    const char* from;
    const char* to;
    int32_t fromIndex;
    int32_t toIndex;
    const char* why;
  };
  const Case kCases[] = {
      {{"INT"}, "A", "B", 0, 0, "one eligible detector in both lists whatever is stored"},
      {{"INT", "ARR", "SPLIT"}, "split", "arr", 2, 1, "each list its own name"},
      {{"INT", "ARR"}, "GONE", "ALSO GONE", 0, 0, "stale names: the first detector"},
      {{}, "INT", "ARR", -1, -1, "no candidate: empty lists"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueDialog(Chunk::IDD, [&c](ui::Dialog& d) {
      EXPECT_EQ(d.GetWindowText(), "Exporter les détections de tronçons");
      EXPECT_FALSE(d.IsItemVisible(Chunk::IDC_USE_DETECTED));
      EXPECT_EQ(d.GetItemText(Chunk::IDC_TARGET), "LAP");
      for (const int32_t id : {Chunk::IDC_FROM, Chunk::IDC_TO}) {
        ASSERT_EQ(d.GetCount(id), static_cast<int32_t>(c.detectors.size()));
        for (size_t i = 0; i < c.detectors.size(); ++i)
          EXPECT_EQ(d.GetString(id, static_cast<int32_t>(i)), c.detectors[i]);
      }
      EXPECT_EQ(d.GetCurSel(Chunk::IDC_FROM), c.fromIndex);
      EXPECT_EQ(d.GetCurSel(Chunk::IDC_TO), c.toIndex);
      d.UserClick(ui::IDOK);
    });
    std::string from = c.from;
    std::string to = c.to;
    std::string as = "LAP";
    bool useDetected = true;
    ASSERT_TRUE(RunChunkDetectionsDialog(c.detectors, from, to, as, useDetected));
    // The list's own spelling comes back, not the stored one: "split" returns as SPLIT, and the
    // stale GONE returns as INT. With no candidate the stored name is replaced by an empty string.
    EXPECT_EQ(from, c.fromIndex < 0 ? "" : c.detectors[static_cast<size_t>(c.fromIndex)]);
    EXPECT_EQ(to, c.toIndex < 0 ? "" : c.detectors[static_cast<size_t>(c.toIndex)]);
    EXPECT_EQ(as, "LAP");
    // The box for this option is hidden in the chunk window, so the caller's value has to come
    // through OK unchanged.
    EXPECT_TRUE(useDetected);
  }
}

TEST_F(ExportDialogsTest, ATargetALineCannotHoldIsRefusedAndTheWindowStays) {
  m_ui.QueueDialog(Relay::IDD, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Exporter les détections de  relais");
    EXPECT_EQ(d.GetCurSel(Relay::IDC_FROM), 1);
    for (const char* bad : {"", "   ", "L A P", "LAP\x02"}) {
      SCOPED_TRACE(bad);
      // Popups accumulate over the loop, so each refusal is measured against the count taken just
      // before it: exactly one more message, and the window still open.
      const size_t before = m_ui.Popups().size();
      d.UserType(Relay::IDC_TARGET, bad);
      d.PressEnter();
      EXPECT_FALSE(d.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().text, "Spécifiez un détecteur...");
      EXPECT_EQ(d.GetFocusItem(), Relay::IDC_TARGET);
    }
    d.UserType(Relay::IDC_TARGET, "  LAP ");
    d.UserSelect(Relay::IDC_FROM, 0);
    d.PressEnter();
  });
  std::string from = "relay";
  std::string as = "OLD";
  ASSERT_TRUE(RunRelayDetectionsDialog({"INT", "RELAY"}, from, as));
  EXPECT_EQ(from, "INT");
  EXPECT_EQ(as, "LAP") << "trimmed";

  // Cancel gives nothing back.
  m_ui.QueueDialog(Relay::IDD, [](ui::Dialog& d) { d.PressEscape(); });
  EXPECT_FALSE(RunRelayDetectionsDialog({"INT"}, from, as));
  EXPECT_EQ(from, "INT");
}

// The relay export offers the race's detectors but its start and start mark, and keeps the
// names chosen for the next time.
TEST_F(ExportDialogsTest, TheRelayExportOffersThePassingDetectors) {
  CCourse& race = AddRace("Relais", {"DEP", "MARK", "RELAY", "ARR"});
  race.GetDetector(0).m_wRole = CDozDetector::kRoleStart;
  race.GetDetector(1).m_wRole = CDozDetector::kRoleStartMark;
  race.GetDetector(2).m_wRole = CDozDetector::kRoleIntermediate;
  race.m_startTime = timingtest::Reading(13, 9, 0, 0);
  // Stored in lower case on purpose. The window would give back the list's spelling, ARR, so
  // finding "arr" again at the end shows that Cancel wrote nothing.
  ASSERT_TRUE(WriteSettingString("ExportRelayDetections", "From", "arr"));
  SetRelayDetectionsDialog(RunRelayDetectionsDialog);
  m_ui.QueueDialog(Relay::IDD, [](ui::Dialog& d) {
    ASSERT_EQ(d.GetCount(Relay::IDC_FROM), 2);
    EXPECT_EQ(d.GetString(Relay::IDC_FROM, 0), "RELAY");
    EXPECT_EQ(d.GetString(Relay::IDC_FROM, 1), "ARR");
    EXPECT_EQ(d.GetCurSel(Relay::IDC_FROM), 1);
    d.PressEscape();
  });
  ExportRelayDetections(m_doc, &race);
  // The installed window function is not part of the fixture, so it is taken out here and later
  // tests do not inherit it.
  SetRelayDetectionsDialog({});
  EXPECT_EQ(GetSettingString("ExportRelayDetections", "From", ""), "arr") << "Cancel ends it";
}

}  // namespace
