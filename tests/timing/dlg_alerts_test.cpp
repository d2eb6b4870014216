/*
 * Plays the detection alerts window and checks how its choices are stored and used. Two paths are
 * covered: RunAlertsDialog alone, which reads the stored alerts and writes them on OK, and the
 * menu command around it, which also puts them in force in the global list and podium kind.
 * Scripts are queued before the dialog is run. The globals outlive a test, so the fixture empties
 * them at both ends.
 */
#include "timing/dlg_alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detections/desktop_alerts.h"
#include "detections/doc_detection_commands.h"
#include "detections/live_ranking.h"
#include "services/settings.h"
#include "timing_fixture.h"

namespace {

using DlgAlerts = CDlgAlerts;

class AlertsTest : public timingtest::TimingTest {
 protected:
  AlertsTest() {
    g_arrAlertNumbers.clear();
    g_strAlertPodium.clear();
  }
  ~AlertsTest() override {
    g_arrAlertNumbers.clear();
    g_strAlertPodium.clear();
  }

  // A failed ASSERT returns from this function only, so the calling test would go on with the
  // failure recorded.
  static void Store(const std::string& numbers, const std::string& podium) {
    ASSERT_TRUE(WriteSettingString("Alerts", "Numbers", numbers));
    ASSERT_TRUE(WriteSettingString("Alerts", "Podium", podium));
  }
  static std::string Numbers() { return GetSettingString("Alerts", "Numbers", "<none>"); }
  static std::string Podium() { return GetSettingString("Alerts", "Podium", "<none>"); }

  // The window through the menu's command, played by `play`.
  bool RunCommand(std::function<void(ui::Dialog&)> play) {
    // The script is queued first because the command opens the window before it returns. The
    // callback passes the podium kind and the bibs by reference, so the command sees what the
    // dialog put there.
    m_ui.QueueDialog(DlgAlerts::IDD, std::move(play));
    return RunAlertsCommand([](AlertsDialogValues& values) {
      return RunAlertsDialog(values.strPodium, values.strBibs);
    });
  }
};

TEST_F(AlertsTest, OpensOnTheStoredAlertsInTheirNormalForm) {
  struct Case {
    const char* numbers;
    const char* podium;
    int32_t radio;
    const char* shown;
    const char* why;
  };
  // The stored text is put in order when shown, but repeated bibs stay: "9 3,3" becomes "3 3 9".
  const Case kCases[] = {
      {"9 3,3", "GENDER", DlgAlerts::IDC_PODIUM_GENDER, "3 3 9", "podium by sex, bibs sorted"},
      {"", "CATEGORY", DlgAlerts::IDC_PODIUM_CATEGORY, "", "podium by category, no bib"},
      {"12", "OTHER", DlgAlerts::IDC_PODIUM_NONE, "12", "an unknown kind is none"},
      {"", "", DlgAlerts::IDC_PODIUM_NONE, "", "nothing stored"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Store(c.numbers, c.podium);
    m_ui.QueueDialog(DlgAlerts::IDD, [&c](ui::Dialog& d) {
      EXPECT_EQ(d.GetWindowText(), "Alertes détections");
      EXPECT_EQ(d.GetItemText(DlgAlerts::IDC_PODIUM_NONE), "Aucune");
      EXPECT_EQ(d.GetItemText(DlgAlerts::IDC_PODIUM_GENDER),
                "Arrivée podium par genre (1er, 2ème et 3ème Masc. , Fem. ou Mixte)");
      EXPECT_EQ(d.GetItemText(DlgAlerts::IDC_PODIUM_CATEGORY), "Arrivée podium par catégorie");
      EXPECT_EQ(d.GetCheckedRadioButton(DlgAlerts::IDC_PODIUM_GENDER, DlgAlerts::IDC_PODIUM_NONE),
                c.radio);
      EXPECT_EQ(d.GetItemText(DlgAlerts::IDC_NUMBERS), c.shown);
      d.PressEscape();
    });
    // Marker values that the dialog would not produce, so an output touched on Cancel is noticed.
    std::string podium = "unchanged";
    std::string numbers = "unchanged";
    EXPECT_FALSE(RunAlertsDialog(podium, numbers));
    EXPECT_EQ(podium, "unchanged");
    // The settings keep the text as it was stored: "9 3,3" is not rewritten in its sorted form
    // just because it was displayed.
    EXPECT_EQ(Numbers(), c.numbers) << "Cancel writes nothing";
    EXPECT_EQ(Podium(), c.podium);
  }
}

TEST_F(AlertsTest, OkStoresTheNormalFormAndTheKind) {
  struct Case {
    const char* typed;
    int32_t radio;
    const char* numbers;
    const char* podium;
    const char* why;
  };
  // A dash separates two bibs and does not make a range: "7-9" gives 7 and 9, without 8.
  const Case kCases[] = {
      {"12,5\n7-9 word", DlgAlerts::IDC_PODIUM_GENDER, "5 7 9 12", "GENDER",
       "commas, line breaks and dashes separate; words are dropped"},
      {"", DlgAlerts::IDC_PODIUM_CATEGORY, "", "CATEGORY", "no bib"},
      {" 4\r\n", DlgAlerts::IDC_PODIUM_NONE, "4", "", "none stores an empty kind"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each case starts from other stored alerts, so the values read at the end can only come from
    // this OK. The empty cases show that the old bib 1 and the old kind are replaced.
    Store("1", "OTHER");
    m_ui.QueueDialog(DlgAlerts::IDD, [&c](ui::Dialog& d) {
      d.UserType(DlgAlerts::IDC_NUMBERS, c.typed);
      d.UserClick(c.radio);
      d.UserClick(ui::IDOK);
    });
    std::string podium;
    std::string numbers;
    ASSERT_TRUE(RunAlertsDialog(podium, numbers));
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(podium, c.podium);
    EXPECT_EQ(Numbers(), c.numbers);
    EXPECT_EQ(Podium(), c.podium);
  }
}

TEST_F(AlertsTest, TheCommandPutsTheNewAlertsInForceForTheNextDetection) {
  CCourse& race = AddRace("10 km");
  CRunner& runner = AddRunner(7, race);
  runner.m_strFirstName = "Anne";
  // With no bib and no podium kind in force, a passing of this runner raises nothing; the alert
  // found at the end therefore comes from the command.
  EXPECT_TRUE(MakeDetectionAlerts(m_doc, runner, runner, nullptr).empty());

  // Cancel changes nothing, in the settings or in force.
  EXPECT_FALSE(RunCommand([](ui::Dialog& d) {
    d.UserType(DlgAlerts::IDC_NUMBERS, "7");
    d.PressEscape();
  }));
  EXPECT_TRUE(g_arrAlertNumbers.empty());
  EXPECT_EQ(Numbers(), "<none>");

  EXPECT_TRUE(RunCommand([](ui::Dialog& d) {
    d.UserType(DlgAlerts::IDC_NUMBERS, "12,7");
    d.UserClick(ui::IDOK);
  }));
  // Typed as "12,7" and held in ascending order, as numbers this time and not as text.
  EXPECT_EQ(g_arrAlertNumbers, (std::vector<int32_t>{7, 12}));
  EXPECT_EQ(g_strAlertPodium, "");
  // The same call as at the start of the test now gives one alert, for bib 7 alone; 12 is watched
  // too but has no runner here.
  const auto alerts = MakeDetectionAlerts(m_doc, runner, runner, nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "10 km");
  EXPECT_NE(alerts[0].second.find("Passage #7"), std::string::npos) << alerts[0].second;
}

}  // namespace
