/*
 * Drives the ranking settings dialog on a headless backend and checks how stored settings map to
 * controls and back. Tests go through the fixture's `Run`, which queues a user script, opens the
 * dialog over `m_values` and reports whether it was accepted and which balloon refused it. Two
 * kinds of refusal are told apart: rule violations show a balloon, while out-of-range counts open
 * a message box whose answer must be queued beforehand. An accepted run writes into `m_values`, so
 * the table-driven tests restore it after each case.
 */
#include "dialogs/dlg_classements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgClassements = CDlgClassements;

// Balloon texts are compared whole, line breaks included, so a change of wrapping in the dialog
// fails the tests too.
const char* const kCategoryLimit =
    "Le nombre de coureurs pour le classement par catégorie\nne peut être inférieur à 3 !";
const char* const kTeamLimit = "Le nombre d'équipes classées ne peut être inférieur à 2 !";
const char* const kMixedTotal =
    "Nombre total de coureur incompatible avec\nles nombres minimum d'hommes et de femmes";
const char* const kMixedReplacements =
    "Vous ne pouvez demander des remplaçants\ndans les classement par équipe mixtes";

class ClassementsTest : public ::testing::Test {
 protected:
  // Starts from team kind 0 and ranking by time, which leaves the tie-break, points source and
  // per-sex counts greyed. The tests rely on that starting state when they check what a selection
  // enables.
  ClassementsTest() {
    g_bLangFR = true;
    m_values.teamRunnerCount = 4;
    m_values.menTeamRunnerCount = 2;
    m_values.womenTeamRunnerCount = 2;
    m_values.mixedTeamRunnerCount = 4;
    m_values.extraRunnersAsTeams = 1;
    m_values.teamSortKind = 1;
    m_values.teamTieBreak = 3584;
    m_values.pointsFromGeneralRank = 0;
    m_values.printAverage = 1;
    m_values.underlinedPrinting = true;
  }
  // Removes the columns hook as well, since a test may install one that captures its own local
  // variables by reference and would dangle afterwards.
  ~ClassementsTest() override {
    g_bLangFR = m_bWasFrench;
    SetPrintColumnsDialog(nullptr);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The dialog over the values with `play` playing the user, then OK when still open; the
  // balloon shown when OK was refused (the dialog then cancelled).
  struct Outcome {
    bool ok = false;
    std::string balloon;
  };
  // The script may end the dialog itself, in which case nothing more is pressed. Otherwise Enter
  // is tried, and if the dialog stays open the balloon is recorded and Escape closes it, so the
  // modal call can return.
  Outcome Run(const std::function<void(ui::Dialog&)>& play) {
    Outcome out;
    // Popups accumulate in the backend across runs; comparing with this count keeps an earlier
    // run's balloon from being reported as this one's.
    const size_t balloons = m_ui.Popups().size();
    m_ui.QueueDialog(DlgClassements::IDD, [&](ui::Dialog& dlg) {
      play(dlg);
      if (dlg.HasEnded()) return;
      dlg.PressEnter();
      if (!dlg.HasEnded()) {
        if (m_ui.Popups().size() > balloons) out.balloon = m_ui.Popups().back().text;
        dlg.PressEscape();
      }
    });
    out.ok = EditRankingSettingsInDialog(m_doc, m_values);
    return out;
  }

  // Initialised before the constructor body switches to French, so it holds the language found on
  // entry.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Must follow `m_ui`, which it refers to, so that it is also destroyed before it.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  RankingSettings m_values;
};

}  // namespace

TEST_F(ClassementsTest, ShowsTheValuesAndTheirCombos) {
  ASSERT_TRUE(Run([](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Paramétrage des Classements");
    const ui::DialogTemplate& t = dlg.GetTemplate();
    EXPECT_EQ(t.size.cx, 339);
    EXPECT_EQ(t.size.cy, 297);
    // Guards the layout: a control reaching past the template's right or bottom edge would be cut
    // off.
    for (const ui::ControlDesc& c : t.controls) {
      EXPECT_LE(c.rect.right, t.size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, t.size.cy) << c.text;
    }
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_UNDERLINED), 1);
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_COLOR_PRINTING), 0);
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_PRINT_AVERAGE), 1);
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_LIMIT_CATEGORIES), 0);
    // A stored limit of 0 means none; the greyed field then offers 3 instead of showing 0.
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_CATEGORY_LIMIT), "3") << "no limit shows 3";
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_CATEGORY_LIMIT));
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_TEAM_LIMIT), "3");
    EXPECT_EQ(dlg.GetCount(DlgClassements::IDC_TEAM_KIND), 3);
    EXPECT_EQ(dlg.GetString(DlgClassements::IDC_TEAM_KIND, 2), "Equipes Mixtes (Hommes + Femmes)");
    EXPECT_EQ(dlg.GetCurSel(DlgClassements::IDC_RANK_BY), 0) << "code 1: time";
    EXPECT_EQ(dlg.GetString(DlgClassements::IDC_RANK_BY, 2), "Passages");
    EXPECT_EQ(dlg.GetCurSel(DlgClassements::IDC_TIE_BREAK), 4) << "code 3584: last but one";
    EXPECT_EQ(dlg.GetString(DlgClassements::IDC_TIE_BREAK, 4), "Avant-Dernier");
    EXPECT_EQ(dlg.GetCurSel(DlgClassements::IDC_POINTS_SOURCE), 1) << "points from the sex rank";
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_TIE_BREAK)) << "ranking by time";
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_POINTS_SOURCE_LABEL));
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_GROUP_EXTRA), 1);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_REPLACEMENTS));
    // Team kind 0: one count for every team.
    EXPECT_TRUE(dlg.IsItemEnabled(DlgClassements::IDC_TEAM_COUNT));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_MEN_COUNT));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_MIXED_COUNT));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_COLUMNS_CONTENT))
        << "no column layouts dialog yet";
    // "Points" opens the tie-break and points source; another criterion closes them.
    dlg.UserSelect(DlgClassements::IDC_RANK_BY, 1);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgClassements::IDC_TIE_BREAK));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgClassements::IDC_POINTS_SOURCE));
    // Entry 5 stands for code 8, which is what `teamSortKind` must hold after OK.
    dlg.UserSelect(DlgClassements::IDC_RANK_BY, 5);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_TIE_BREAK));
    dlg.UserClick(DlgClassements::IDC_COLOR_PRINTING);
    dlg.UserClick(DlgClassements::IDC_EXTRA_AS_REPLACEMENTS);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgClassements::IDC_REPLACEMENTS));
    dlg.UserType(DlgClassements::IDC_REPLACEMENTS, "2");
  }).ok);
  EXPECT_EQ(m_values.teamSortKind, 8) << "last arrived";
  EXPECT_EQ(m_values.teamTieBreak, 3584) << "a greyed combo keeps its value";
  EXPECT_EQ(m_values.pointsFromGeneralRank, 0);
  EXPECT_TRUE(m_values.colorPrinting);
  EXPECT_EQ(m_values.extraRunnersAsTeams, 0);
  EXPECT_EQ(m_values.extraRunnersAsSubstitutes, 1);
  EXPECT_EQ(m_values.substituteCount, 2);
  EXPECT_EQ(m_values.categoryRankLimit, 0);
}

// Each case runs from the same starting values and expects either acceptance or one exact balloon.
// The limits are checked on both sides of their minimum: 3 and 2 per category, 2 and 1 for teams.
TEST_F(ClassementsTest, LimitsAndMixedTeamsChecks) {
  struct Case {
    const char* name;
    std::function<void(ui::Dialog&)> play;
    const char* balloon;  // empty: accepted
  };
  // The box is ticked first because its edit field is greyed until then. The returned script
  // captures by copy, as it runs after this helper has returned.
  const auto limit = [](int32_t box, int32_t edit, const char* value) {
    return [=](ui::Dialog& dlg) {
      dlg.UserClick(box);
      dlg.UserType(edit, value);
    };
  };
  // Entry 2 is the mixed kind, where the men and women counts are minimums that must fit in the
  // team: 3 + 3 = 6 refuses a team of 5 and accepts one of 6.
  const auto mixed = [](const char* team, const char* men, const char* women) {
    return [=](ui::Dialog& dlg) {
      dlg.UserSelect(DlgClassements::IDC_TEAM_KIND, 2);
      dlg.UserType(DlgClassements::IDC_TEAM_COUNT, team);
      dlg.UserType(DlgClassements::IDC_MEN_COUNT, men);
      dlg.UserType(DlgClassements::IDC_WOMEN_COUNT, women);
    };
  };
  // Replacements are refused for mixed teams only when extra runners are used as replacements and
  // the count is above 0. `SetItemText` sets the count directly, so it does not depend on the
  // field being enabled.
  const auto replacements = [](bool asReplacements, const char* count) {
    return [=](ui::Dialog& dlg) {
      dlg.UserSelect(DlgClassements::IDC_TEAM_KIND, 2);
      dlg.UserClick(asReplacements ? DlgClassements::IDC_EXTRA_AS_REPLACEMENTS
                                   : DlgClassements::IDC_GROUP_EXTRA);
      dlg.SetItemText(DlgClassements::IDC_REPLACEMENTS, count);
    };
  };
  const Case cases[] = {
      {"3 per category", limit(DlgClassements::IDC_LIMIT_CATEGORIES, DlgClassements::IDC_CATEGORY_LIMIT, "3"), ""},
      {"2 per category", limit(DlgClassements::IDC_LIMIT_CATEGORIES, DlgClassements::IDC_CATEGORY_LIMIT, "2"),
       kCategoryLimit},
      {"2 teams", limit(DlgClassements::IDC_LIMIT_TEAMS, DlgClassements::IDC_TEAM_LIMIT, "2"), ""},
      {"1 team", limit(DlgClassements::IDC_LIMIT_TEAMS, DlgClassements::IDC_TEAM_LIMIT, "1"), kTeamLimit},
      {"mixed 5 with 3 + 3", mixed("5", "3", "3"), kMixedTotal},
      {"mixed 6 with 3 + 3", mixed("6", "3", "3"), ""},
      {"mixed, no replacement", replacements(true, "0"), ""},
      {"mixed, one replacement", replacements(true, "1"), kMixedReplacements},
      {"mixed, grouped", replacements(false, "1"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RankingSettings before = m_values;
    const Outcome out = Run(c.play);
    EXPECT_EQ(out.ok, *c.balloon == '\0');
    EXPECT_EQ(out.balloon, c.balloon);
    // Without this, an accepted case such as the mixed team of 6 would become the starting state
    // of the next one.
    m_values = before;
  }
  // A range refusal names the bounds; the field is enabled and focused for the correction.
  m_ui.QueueAnswer(ui::IDOK, "Veuillez entrer un entier compris entre 1 et 250.");
  int32_t focus = 0;
  bool enabled = false;
  EXPECT_FALSE(Run([&](ui::Dialog& dlg) {
    // The men count is greyed under team kind 0, yet it is still range-checked on OK; 0 falls
    // below its minimum of 1.
    dlg.SetItemText(DlgClassements::IDC_MEN_COUNT, "0");
    dlg.PressEnter();
    focus = dlg.GetFocusItem();
    enabled = dlg.IsItemEnabled(DlgClassements::IDC_MEN_COUNT);
    // Closes the dialog here so that `Run` does not press Enter again, which would raise a second
    // message with no answer queued.
    dlg.PressEscape();
  }).ok);
  EXPECT_EQ(focus, DlgClassements::IDC_MEN_COUNT);
  EXPECT_TRUE(enabled);
}

TEST_F(ClassementsTest, ClearedLimitsStoreZeroAndLabelsComeBack) {
  m_values.categoryRankLimit = 10;
  m_values.teamRankLimit = 5;
  ASSERT_TRUE(Run([](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_LIMIT_CATEGORIES), 1);
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_CATEGORY_LIMIT), "10");
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_TEAM_LIMIT), "5");
    // Both limits are stored above 0, so their boxes open ticked and this click clears them.
    dlg.UserClick(DlgClassements::IDC_LIMIT_CATEGORIES);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_CATEGORY_LIMIT));
    dlg.UserClick(DlgClassements::IDC_LIMIT_TEAMS);
    // Goes to the mixed kind first and then to kind 1, so the men and women labels are seen to
    // change and to come back, not merely to start out right.
    dlg.UserSelect(DlgClassements::IDC_TEAM_KIND, 2);
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_MEN_LABEL), "... nb hommes minimum :");
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_WOMEN_LABEL), "... nb femmes minimum :");
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_MIXED_COUNT));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgClassements::IDC_TEAM_COUNT));
    dlg.UserSelect(DlgClassements::IDC_TEAM_KIND, 1);
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_MEN_LABEL), "...par équipe masculine :");
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_WOMEN_LABEL), "...par équipe féminine :");
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_TEAM_LABEL), "...par équipe :");
    EXPECT_TRUE(dlg.IsItemEnabled(DlgClassements::IDC_MIXED_COUNT));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgClassements::IDC_TEAM_COUNT));
  }).ok);
  EXPECT_EQ(m_values.categoryRankLimit, 0);
  EXPECT_EQ(m_values.teamRankLimit, 0);
  EXPECT_EQ(m_values.teamGenderMode, 1);
  // Reopens over the stored zeros: the old limit of 10 is gone and the field is back to 3.
  ASSERT_TRUE(Run([](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(DlgClassements::IDC_CATEGORY_LIMIT), "3");
    EXPECT_EQ(dlg.GetCheck(DlgClassements::IDC_LIMIT_TEAMS), 0);
  }).ok);
}

// With a hook installed the button is usable, and it must pass on the very document the dialog was
// opened for, hence the comparison of addresses. The hook runs during the click, before Escape
// cancels the dialog.
TEST_F(ClassementsTest, ContentButtonOpensTheInstalledColumnsDialog) {
  CRimboDoc* opened = nullptr;
  SetPrintColumnsDialog([&](CRimboDoc& doc) { opened = &doc; });
  EXPECT_FALSE(Run([](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.UserClick(DlgClassements::IDC_COLUMNS_CONTENT));
    dlg.PressEscape();
  }).ok);
  EXPECT_EQ(opened, &m_doc);
}

// Each entry of the three ranking combos stands for its stored code: a stored code opens on its
// entry, an entry chosen stores its code.
TEST_F(ClassementsTest, CombosStoreTheirCodes) {
  struct Combo {
    const char* name;
    int32_t id;
    std::vector<int32_t> codes;  // by entry
  };
  // The codes do not follow entry order: in the criterion combo, entry 2 stores 32 and entry 3
  // stores 4. Reordering a combo's entries therefore means reordering its codes too.
  const Combo kCombos[] = {
      {"criterion", DlgClassements::IDC_RANK_BY, {1, 2, 32, 4, 16, 8}},
      {"tie-break", DlgClassements::IDC_TIE_BREAK, {0, 256, 512, 768, 3584, 3840}},
      {"points source", DlgClassements::IDC_POINTS_SOURCE, {1, 0}},
  };
  // Writes a code straight into the settings, bypassing the dialog, so that opening on the right
  // entry is tested apart from storing. The codes listed fit in 16 bits.
  const auto store = [](RankingSettings& v, int32_t id, int32_t code) {
    if (id == DlgClassements::IDC_RANK_BY) v.teamSortKind = static_cast<uint16_t>(code);
    if (id == DlgClassements::IDC_TIE_BREAK) v.teamTieBreak = static_cast<uint16_t>(code);
    if (id == DlgClassements::IDC_POINTS_SOURCE) v.pointsFromGeneralRank = code;
  };
  const auto stored = [](const RankingSettings& v, int32_t id) -> int32_t {
    return id == DlgClassements::IDC_RANK_BY     ? v.teamSortKind
           : id == DlgClassements::IDC_TIE_BREAK ? v.teamTieBreak
                                    : v.pointsFromGeneralRank;
  };
  for (const Combo& combo : kCombos) {
    const auto count = static_cast<int32_t>(combo.codes.size());
    for (int32_t entry = 0; entry < count; ++entry) {
      SCOPED_TRACE(std::string(combo.name) + " entry " + std::to_string(entry));
      const RankingSettings before = m_values;
      m_values.teamSortKind = 2;  // "Points": the tie-break and points source combos are open
      store(m_values, combo.id, combo.codes[static_cast<size_t>(entry)]);
      // Wraps from the last entry to the first, so the chosen entry differs from the opened one
      // and an unchanged code cannot pass. For the criterion, entry 5 opens on code 8 and choosing
      // entry 0 must store 1.
      const int32_t next = (entry + 1) % count;
      int32_t opened = -1;
      ASSERT_TRUE(Run([&](ui::Dialog& dlg) {
        // A failed ASSERT leaves only this lambda, not the test; `opened` then stays -1 and the
        // entry check below fails as well.
        ASSERT_EQ(dlg.GetCount(combo.id), count);
        opened = dlg.GetCurSel(combo.id);
        EXPECT_TRUE(dlg.IsItemEnabled(combo.id));
        dlg.UserSelect(combo.id, next);
      }).ok);
      EXPECT_EQ(opened, entry);
      EXPECT_EQ(stored(m_values, combo.id), combo.codes[static_cast<size_t>(next)]);
      m_values = before;
    }
  }
  // The fixture's destructor restores the language, so it can be left in English here.
  g_bLangFR = false;
  ASSERT_TRUE(Run([](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetString(DlgClassements::IDC_TIE_BREAK, 5), "Last Arrived");
    EXPECT_EQ(dlg.GetString(DlgClassements::IDC_POINTS_SOURCE, 1), "Their Sex Rank");
  }).ok);
}

// The team counts are whole numbers within their bounds: outside them, the range message
// naming the bounds, the field focused and the dialog open; nothing reaches the values.
TEST_F(ClassementsTest, TeamCountsWithinTheirBounds) {
  // `low` is the field's lower bound, used to build the expected message; the upper bound is 250
  // for all these fields.
  struct Case {
    int32_t id;
    const char* typed;
    int32_t low;
    bool accepted;
  };
  // 250 women are accepted against a team of 4 because team kind 0 does not apply the mixed total
  // rule. Text that is not a number, such as "x", gets the same message as a value out of bounds.
  const Case kCases[] = {
      {DlgClassements::IDC_TEAM_COUNT, "1", 2, false},    {DlgClassements::IDC_TEAM_COUNT, "2", 2, true},
      {DlgClassements::IDC_TEAM_COUNT, "251", 2, false},  {DlgClassements::IDC_MEN_COUNT, "1", 1, true},
      {DlgClassements::IDC_WOMEN_COUNT, "0", 1, false},   {DlgClassements::IDC_WOMEN_COUNT, "250", 1, true},
      {DlgClassements::IDC_MIXED_COUNT, "1", 2, false},   {DlgClassements::IDC_MIXED_COUNT, "251", 2, false},
      {DlgClassements::IDC_REPLACEMENTS, "0", 0, true},   {DlgClassements::IDC_REPLACEMENTS, "251", 0, false},
      {DlgClassements::IDC_REPLACEMENTS, "-1", 0, false}, {DlgClassements::IDC_TEAM_COUNT, "x", 2, false},
  };
  const auto value = [](const RankingSettings& v, int32_t id) -> int32_t {
    switch (id) {
      case DlgClassements::IDC_TEAM_COUNT: return v.teamRunnerCount;
      case DlgClassements::IDC_MEN_COUNT: return v.menTeamRunnerCount;
      case DlgClassements::IDC_WOMEN_COUNT: return v.womenTeamRunnerCount;
      case DlgClassements::IDC_MIXED_COUNT: return v.mixedTeamRunnerCount;
      default: return v.substituteCount;
    }
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.id) + " = " + c.typed);
    const RankingSettings before = m_values;
    if (!c.accepted) {
      // Must be queued before `Run`, as the message box opens inside it. A team count of 1 gives
      // "compris entre 2 et 250.".
      m_ui.QueueAnswer(ui::IDOK, "Veuillez entrer un entier compris entre " +
                                     std::to_string(c.low) + " et 250.");
    }
    int32_t focus = 0;
    const Outcome out = Run([&](ui::Dialog& dlg) {
      // Set directly because several of these fields are greyed under team kind 0; their bounds
      // still apply on OK.
      dlg.SetItemText(c.id, c.typed);
      // Pressed here rather than left to `Run`, since the focus has to be read while the refused
      // dialog is still open.
      dlg.PressEnter();
      if (dlg.HasEnded()) return;
      focus = dlg.GetFocusItem();
      dlg.PressEscape();
    });
    EXPECT_EQ(out.ok, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(std::to_string(value(m_values, c.id)), c.typed);
    } else {
      EXPECT_EQ(focus, c.id);
      // The refused text must not leak into the settings: after "251" the team count is still 4.
      EXPECT_EQ(value(m_values, c.id), value(before, c.id));
    }
    m_values = before;
  }
}
