/*
 * Checks how a detector's reference time is worked out from one runner's known time, first through
 * ComputeDetectorRetiming alone, then through the CDlgDozRecal dialog that takes the typed values.
 * The computation answers with either a refusal, as a string number and the field to correct, or a
 * new reference; the tests apply that reference themselves where they need its effect. The
 * dialog's window position outlives each dialog, so the fixture forgets it before every test.
 * Message box answers and dialog scripts are queued first, because DoModal runs to its end in one
 * call.
 */
#include "detections/dlg_doz_recal.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace {

using dettest::At;

constexpr uint16_t kStart = CDozDetector::kRoleStart;
constexpr uint16_t kInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kArrival = CDozDetector::kRoleArrival;

// Race A (start 09:00) with a start line S, a split D20 and a finish F whose clocks were set to 0
// at the start; runner 12 passed D20 at 00:41:10 and runner 13 at 00:42:00; runner 14 only has a
// finish time; runner 30 runs race B.
class DetectorRetimingTest : public dettest::DocTest {
 protected:
  void SetUp() override {
    // The order here gives the indices used by Retime and GetDetector: 0 is S, 1 is D20 and 2 is
    // F.
    m_race = &AddRace("A", {{"S", kStart}, {"D20", kInter}, {"F", kArrival}});
    m_other = &AddRace("B", {{"D20", kInter}});
    CRunner& r12 = AddRunner(12, *m_race);
    Pass(r12, "S", At(0, 0, 5));
    Pass(r12, "D20", At(0, 41, 10));
    Pass(AddRunner(13, *m_race), "D20", At(0, 42, 0));
    AddRunner(14, *m_race).SetRawTime(At(10, 5, 0));
    Pass(AddRunner(30, *m_other), "D20", At(0, 30, 0));
    CDlgDozRecal::ForgetPosition();
  }

  // Leaves the race as it is: a test that wants to see the new reference at work has to store it
  // in the detector.
  DetectorRetimingResult Retime(int index, int32_t bib, const char* time, bool official = false) {
    return ComputeDetectorRetiming(m_doc, *m_race, m_race->GetDetector(index),
                                   {bib, time, official});
  }

  CCourse* m_race = nullptr;
  CCourse* m_other = nullptr;
};

TEST_F(DetectorRetimingTest, MovesTheReferenceSoThatTheRunnerShowsTheTypedTime) {
  // Runner 12 passed at 0:41:10 on the detector's clock, so showing 0:40:00 takes a reference of
  // 0:41:10 - 0:40:00 = 0:01:10.
  const DetectorRetimingResult r = Retime(1, 12, "00:40:00.00");
  ASSERT_EQ(r.nRefusal, 0);
  EXPECT_EQ(r.referenceTime.Format(), At(0, 1, 10).Format());
  // Applied, runner 12 shows the typed time and runner 13 keeps its 50 s gap.
  m_race->GetDetector(1).m_referenceTime = r.referenceTime;
  // The pass number is set to 1 again before the second lookup, so that both ask for the first
  // passing whatever the first call left in the variable.
  int32_t pass = 1, number = 0;
  CChrono t12, t13;
  ASSERT_TRUE(m_doc.FindRunnerByNumber(12)->GetDetectorPassTime("D20", pass, t12, number, false));
  pass = 1;
  ASSERT_TRUE(m_doc.FindRunnerByNumber(13)->GetDetectorPassTime("D20", pass, t13, number, false));
  // Pass times are times of day, hence the race start is taken off. Runner 13 moves by the same
  // 0:01:10, from 0:42:00 to 0:40:50.
  EXPECT_EQ((t12 - m_race->m_startTime).Format(), At(0, 40, 0).Format());
  EXPECT_EQ((t13 - t12).Format(), At(0, 0, 50).Format());
}

TEST_F(DetectorRetimingTest, RefusesWithTheStringOfTheFieldToCorrect) {
  struct Case {
    int detector;
    int32_t bib;
    const char* time;
    int32_t refusal;
    int32_t focus;
    const char* why;
  };
  // A row with a bad bib has a good time and the other way round, so the expected field can only
  // come from the value under test.
  const Case kCases[] = {
      {1, 0, "00:40:00", 32905, CDlgDozRecal::IDC_BIB, "no bib"},
      {1, 99, "00:40:00", 32905, CDlgDozRecal::IDC_BIB, "a bib nobody has"},
      {1, 30, "00:40:00", 32989, CDlgDozRecal::IDC_BIB, "a runner of another race"},
      {1, 14, "00:40:00", 33100, CDlgDozRecal::IDC_BIB,
       "a finish time is no passing at the detector"},
      {1, 12, "abc", 32937, CDlgDozRecal::IDC_TIME, "not a time"},
      {1, 12, "00:00:00", 33102, CDlgDozRecal::IDC_TIME, "zero only on a start line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const DetectorRetimingResult r = Retime(c.detector, c.bib, c.time);
    EXPECT_EQ(r.nRefusal, c.refusal);
    EXPECT_EQ(r.nFocus, c.focus);
  }
}

TEST_F(DetectorRetimingTest, ZeroOnAStartLineMakesTheStartPassingTheRaceZero) {
  // The start passing is at 0:00:05 and must show 0, so the reference becomes 0:00:05. The same
  // zero is refused at D20 in the test above.
  const DetectorRetimingResult r = Retime(0, 12, "00:00:00.0");
  ASSERT_EQ(r.nRefusal, 0);
  EXPECT_EQ(r.referenceTime.Format(), At(0, 0, 5).Format());
}

TEST_F(DetectorRetimingTest, OfficialTimeTakesTheRunnersHandicapOff) {
  m_doc.FindRunnerByNumber(12)->SetHandicap(At(0, 0, 30));
  // Same runner and same typed time, so the 30 s between the two references is the handicap alone:
  // 0:01:10 for the chip time goes with 0:00:40 for the official one.
  const DetectorRetimingResult chip = Retime(1, 12, "00:40:00");
  const DetectorRetimingResult official = Retime(1, 12, "00:40:00", true);
  ASSERT_EQ(chip.nRefusal, 0);
  ASSERT_EQ(official.nRefusal, 0);
  EXPECT_EQ((chip.referenceTime - official.referenceTime).Format(), At(0, 0, 30).Format());
}

TEST_F(DetectorRetimingTest, DialogRefusesThenReturnsTheNewReferenceAndReopensWhereItClosed) {
  // Answers the box that the refused bib 77 brings up inside the first PressEnter below.
  m_ui.QueueAnswer(ui::IDOK, "Numéro de dossard invalide");
  m_ui.QueueDialog(CDlgDozRecal::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgDozRecal::IDC_EXPLANATION), "Handicap détecteur D20");
    EXPECT_TRUE(d.IsItemVisible(CDlgDozRecal::IDC_FIRST_DETECTED));
    EXPECT_EQ(d.GetCheck(CDlgDozRecal::IDC_CHIP_TIME), 1);
    EXPECT_EQ(d.GetFocusItem(), CDlgDozRecal::IDC_BIB);
    d.UserType(CDlgDozRecal::IDC_BIB, "77");
    d.UserType(CDlgDozRecal::IDC_TIME, "00:40:00");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetFocusItem(), CDlgDozRecal::IDC_BIB);
    // The first runner at the detector fills the bib.
    d.UserClick(CDlgDozRecal::IDC_FIRST_DETECTED);
    EXPECT_EQ(d.GetItemText(CDlgDozRecal::IDC_BIB), "12");
    // Taking the first detected runner empties the time typed for the refused bib, so it has to be
    // typed again.
    EXPECT_EQ(d.GetItemText(CDlgDozRecal::IDC_TIME), "");
    EXPECT_EQ(d.GetFocusItem(), CDlgDozRecal::IDC_TIME);
    d.UserType(CDlgDozRecal::IDC_TIME, "00:40:00");
    d.MoveWindow({300, 200, 600, 400});
    d.PressEnter();
  });
  CDlgDozRecal dlg(m_doc, *m_race, m_race->GetDetector(1));
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_strResult, At(0, 1, 10).Format());
  ASSERT_TRUE(CDlgDozRecal::GetRememberedPosition().has_value());
  EXPECT_EQ(CDlgDozRecal::GetRememberedPosition()->left, 300);

  // Cancelled after a move: the next opening starts there too.
  m_ui.QueueDialog(CDlgDozRecal::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowRect().left, 300);
    d.MoveWindow({50, 60, 350, 260});
    d.PressEscape();
  });
  CDlgDozRecal again(m_doc, *m_race, m_race->GetDetector(1));
  EXPECT_EQ(again.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(CDlgDozRecal::GetRememberedPosition()->top, 60);
}

TEST_F(DetectorRetimingTest, FirstDetectedIsHiddenWhenNobodyPassedAndGivesNoBib) {
  m_ui.QueueDialog(CDlgDozRecal::IDD, [](ui::Dialog& d) {
    EXPECT_FALSE(d.IsItemVisible(CDlgDozRecal::IDC_FIRST_DETECTED));
    // The notification is sent directly because the button is hidden; the handler must cope with
    // having no passing to take a bib from.
    d.SendNotify(CDlgDozRecal::IDC_FIRST_DETECTED, ui::Notify::Clicked);
    EXPECT_EQ(d.GetItemText(CDlgDozRecal::IDC_BIB), "0");
    EXPECT_EQ(d.GetItemText(CDlgDozRecal::IDC_TIME), "");
    d.UserClick(CDlgDozRecal::IDC_OFFICIAL_TIME);
    EXPECT_EQ(d.GetCheck(CDlgDozRecal::IDC_CHIP_TIME), 0);
    EXPECT_EQ(d.GetItemText(CDlgDozRecal::IDC_TIME_LABEL), "Temps Officiel:");
    d.PressEscape();
  });
  // Detector 2 is the finish F. Runner 14's finish time was set as a raw time and is no passing
  // there, so nobody counts as detected.
  CDlgDozRecal dlg(m_doc, *m_race, m_race->GetDetector(2));
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

}  // namespace
