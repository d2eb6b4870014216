/*
 * Tests the dialog that offers a set of special tasks as buttons and returns the one clicked. Each
 * test queues a script on the headless backend and then calls ChooseCustomerSpecial, which opens
 * the dialog so that the script can act as the user. One table ties special, control id and
 * caption together, and the loops of the tests run over it.
 */
#include "dialogs/dlg_tumi_specials.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgTumiSpecials = CDlgTumiSpecials;
using TumiSpecialsS = CustomerSpecial;

struct Button {
  TumiSpecialsS special;
  int32_t id;
  const char* text;
};
// The ids are written as numbers, not taken from the dialog class, so a control renumbered there
// fails the ButtonOf check.
const Button kButtons[] = {
    {TumiSpecialsS::SortTeamsWithWomen, 1598,
     "Sort teams with women\n(Triathlon League specific) ?"},
    {TumiSpecialsS::PrepareRelayDiplomas, 1605, "Prepare Data for Relay Runners Diplomas"},
    {TumiSpecialsS::ComputeAutomaticPenalties, 1601, "Compute Automatic Penalties...."},
    {TumiSpecialsS::ExportUphill, 1599, "Export Uphill detections"},
    {TumiSpecialsS::ExportUci, 1602, "Export UCI stuff"},
    {TumiSpecialsS::ExportTriathlonLiga, 1603, "Export New Triathlon Liga"},
    {TumiSpecialsS::ExportPress, 1604, "Export Press stuff"},
    {TumiSpecialsS::ExportShortTeamRankings, 1606, "Export Short Team Rankings"},
};

std::set<TumiSpecialsS> AllSpecials() {
  std::set<TumiSpecialsS> all;
  for (const Button& b : kButtons) all.insert(b.special);
  return all;
}

class TumiSpecialsTest : public ::testing::Test {
 protected:
  ~TumiSpecialsTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui because it is built from it; members are destroyed in reverse order, so it
  // goes before the backend it refers to.
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

TEST_F(TumiSpecialsTest, ShowsEveryButtonWithItsTextTheFlagButtonHidden) {
  m_ui.QueueDialog(DlgTumiSpecials::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Tumi Specials");
    for (const Button& b : kButtons) {
      EXPECT_EQ(d.GetItemText(b.id), b.text) << b.id;
      EXPECT_TRUE(d.IsItemVisible(b.id)) << b.id;
      EXPECT_TRUE(d.IsItemEnabled(b.id)) << b.id;
      EXPECT_EQ(DlgTumiSpecials::ButtonOf(b.special), b.id);
    }
    EXPECT_FALSE(d.IsItemVisible(DlgTumiSpecials::IDC_BIRTH_DATE_FLAG));
    EXPECT_FALSE(d.UserClick(DlgTumiSpecials::IDC_BIRTH_DATE_FLAG))
        << "a hidden button cannot be clicked";
    EXPECT_EQ(d.GetItemText(DlgTumiSpecials::IDC_BIRTH_DATE_FLAG),
              "Export full Date of Birth : set flag to   OFF");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Cancel");
    d.PressEscape();
  });
  // Escape gives no choice even though every button in the table was enabled.
  EXPECT_EQ(ChooseCustomerSpecial(AllSpecials()), std::nullopt);
  // The default 7 comes back when nothing is stored, so showing and cancelling the dialog must not
  // have written this flag.
  EXPECT_EQ(GetSettingInt("Settings", "BExportLatestFormat.Tumi.Deprecated", 7), 7);
}

// Each enabled button returns its own special; the codes differ from OK and Cancel.
TEST_F(TumiSpecialsTest, EachButtonReturnsItsSpecial) {
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.id);
    EXPECT_NE(static_cast<int>(b.special), ui::IDOK);
    EXPECT_NE(static_cast<int>(b.special), ui::IDCANCEL);
    // The click alone has to end the dialog, as the script does nothing after it.
    m_ui.QueueDialog(DlgTumiSpecials::IDD, [&](ui::Dialog& d) { EXPECT_TRUE(d.UserClick(b.id)); });
    EXPECT_EQ(ChooseCustomerSpecial(AllSpecials()), std::optional<TumiSpecialsS>(b.special));
  }
}

TEST_F(TumiSpecialsTest, ASpecialOutsideTheSetHasItsButtonDisabled) {
  const std::set<TumiSpecialsS> available = {TumiSpecialsS::ExportPress,
                                             TumiSpecialsS::ExportUphill};
  m_ui.QueueDialog(DlgTumiSpecials::IDD, [&](ui::Dialog& d) {
    for (const Button& b : kButtons)
      EXPECT_EQ(d.IsItemEnabled(b.id), available.contains(b.special)) << b.id;
    // 1603 is ExportTriathlonLiga, which is not in the set, so its click is refused and the dialog
    // stays open; 1604 is ExportPress, which is, and its click supplies the result.
    EXPECT_FALSE(d.UserClick(1603));
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(d.UserClick(1604));
  });
  EXPECT_EQ(ChooseCustomerSpecial(available),
            std::optional<TumiSpecialsS>(TumiSpecialsS::ExportPress));
}
