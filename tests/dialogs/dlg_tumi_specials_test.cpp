#include "dialogs/dlg_tumi_specials.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using D = CDlgTumiSpecials;
using S = CustomerSpecial;

struct Button {
  S special;
  int32_t id;
  const char* text;
};
const Button kButtons[] = {
    {S::SortTeamsWithWomen, 1598, "Sort teams with women\n(Triathlon League specific) ?"},
    {S::PrepareRelayDiplomas, 1605, "Prepare Data for Relay Runners Diplomas"},
    {S::ComputeAutomaticPenalties, 1601, "Compute Automatic Penalties...."},
    {S::ExportUphill, 1599, "Export Uphill detections"},
    {S::ExportUci, 1602, "Export UCI stuff"},
    {S::ExportTriathlonLiga, 1603, "Export New Triathlon Liga"},
    {S::ExportPress, 1604, "Export Press stuff"},
    {S::ExportShortTeamRankings, 1606, "Export Short Team Rankings"},
};

std::set<S> AllSpecials() {
  std::set<S> all;
  for (const Button& b : kButtons) all.insert(b.special);
  return all;
}

class TumiSpecialsTest : public ::testing::Test {
 protected:
  ~TumiSpecialsTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

TEST_F(TumiSpecialsTest, ShowsEveryButtonWithItsTextTheFlagButtonHidden) {
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Tumi Specials");
    for (const Button& b : kButtons) {
      EXPECT_EQ(d.GetItemText(b.id), b.text) << b.id;
      EXPECT_TRUE(d.IsItemVisible(b.id)) << b.id;
      EXPECT_TRUE(d.IsItemEnabled(b.id)) << b.id;
      EXPECT_EQ(D::ButtonOf(b.special), b.id);
    }
    EXPECT_FALSE(d.IsItemVisible(D::IDC_BIRTH_DATE_FLAG));
    EXPECT_FALSE(d.UserClick(D::IDC_BIRTH_DATE_FLAG)) << "a hidden button cannot be clicked";
    EXPECT_EQ(d.GetItemText(D::IDC_BIRTH_DATE_FLAG),
              "Export full Date of Birth : set flag to   OFF");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Cancel");
    d.PressEscape();
  });
  EXPECT_EQ(ChooseCustomerSpecial(AllSpecials()), std::nullopt);
  EXPECT_EQ(GetSettingInt("Settings", "BExportLatestFormat.Tumi.Deprecated", 7), 7);
}

// Each enabled button returns its own special; the codes differ from OK and Cancel.
TEST_F(TumiSpecialsTest, EachButtonReturnsItsSpecial) {
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.id);
    EXPECT_NE(static_cast<int>(b.special), ui::IDOK);
    EXPECT_NE(static_cast<int>(b.special), ui::IDCANCEL);
    m_ui.QueueDialog(D::IDD, [&](ui::Dialog& d) { EXPECT_TRUE(d.UserClick(b.id)); });
    EXPECT_EQ(ChooseCustomerSpecial(AllSpecials()), std::optional<S>(b.special));
  }
}

TEST_F(TumiSpecialsTest, ASpecialOutsideTheSetHasItsButtonDisabled) {
  const std::set<S> available = {S::ExportPress, S::ExportUphill};
  m_ui.QueueDialog(D::IDD, [&](ui::Dialog& d) {
    for (const Button& b : kButtons)
      EXPECT_EQ(d.IsItemEnabled(b.id), available.contains(b.special)) << b.id;
    EXPECT_FALSE(d.UserClick(1603));
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(d.UserClick(1604));
  });
  EXPECT_EQ(ChooseCustomerSpecial(available), std::optional<S>(S::ExportPress));
}
