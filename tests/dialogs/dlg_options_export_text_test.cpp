#include "dialogs/dlg_options_export_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "operations/export_text_options.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using S = CDlgOptionsExportSimpleText;
using F = CDlgOptionsExportText;

constexpr int32_t kRunnerRadios[] = {S::IDC_ALL, S::IDC_FINISHED, S::IDC_QUALIFIED};
constexpr int32_t kPeriodRadios[] = {S::IDC_SINCE_START, S::IDC_SINCE_LAST};
// Content boxes in the order of their bits 0x01 .. 0x80.
constexpr int32_t kContentBoxes[] = {F::IDC_BEST_PASSES, F::IDC_DETECTIONS,
                                     F::IDC_DETECTION_RANKS, F::IDC_SPLITS,
                                     F::IDC_SPLIT_RANKS,    F::IDC_SPLIT_DISTANCES,
                                     F::IDC_GAP_TO_FIRST,   F::IDC_GAP_TO_PREVIOUS};

class ExportTextOptionsTest : public ::testing::Test {
 protected:
  ExportTextOptionsTest() {
    S::ForgetPositions();
    for (const char* name : {"10 km", "5 km"}) {
      m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
      m_doc.GetCourseList().back()->m_strName = name;
    }
  }
  ~ExportTextOptionsTest() override {
    S::ForgetPositions();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The checked radio of each group ("185/183"), the disabled ones after a '-'.
  static std::string Radios(const ui::Dialog& dlg) {
    std::string text;
    for (int32_t id : kRunnerRadios)
      if (dlg.GetCheck(id)) text += std::to_string(id);
    text += "/";
    for (int32_t id : kPeriodRadios)
      if (dlg.GetCheck(id)) text += std::to_string(id);
    for (int32_t id : kPeriodRadios)
      if (!dlg.IsItemEnabled(id)) text += "-" + std::to_string(id);
    return text;
  }
  // The ticked content bits, and the disabled boxes' bits.
  static uint32_t Ticked(const ui::Dialog& dlg) {
    uint32_t bits = 0;
    for (size_t i = 0; i < std::size(kContentBoxes); ++i)
      if (dlg.GetCheck(kContentBoxes[i])) bits |= 1u << i;
    return bits;
  }
  static uint32_t Disabled(const ui::Dialog& dlg) {
    uint32_t bits = 0;
    for (size_t i = 0; i < std::size(kContentBoxes); ++i)
      if (!dlg.IsItemEnabled(kContentBoxes[i])) bits |= 1u << i;
    return bits;
  }

  // The installed dialog on `choice`, played by `play`.
  bool Ask(ExportTextChoice& choice, std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(choice.full ? F::IDD : S::IDD, std::move(play));
    return RunExportTextOptions(m_doc, choice);
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace

// The flags as shown at opening, after clicks, and as given back on OK, in both dialogs.
TEST_F(ExportTextOptionsTest, RunnerChoiceAndPeriodFollowTheFlags) {
  struct Case {
    const char* name;
    uint16_t start;
    std::vector<int32_t> clicks;
    const char* shown;  // after the clicks
    uint16_t result;
  };
  const Case cases[] = {
      {"every runner", 0x11, {}, "185/183-183-184", 0x11},
      {"every runner since the last export", 0x21, {}, "185/184-183-184", 0x21},
      {"finished", 0x12, {}, "186/183", 0x12},
      {"finished since the last export", 0x22, {}, "186/184", 0x22},
      {"qualified", 0x14, {}, "1218/183-183-184", 0x14},
      {"qualified after since the last export", 0x11, {184, 1218}, "1218/184-183-184", 0x24},
      {"since the start: finished ones", 0x11, {183}, "186/183", 0x12},
      {"since the last export: finished ones", 0x11, {184}, "186/184", 0x22},
      {"qualified keeps the period", 0x22, {1218}, "1218/184-183-184", 0x24},
      {"every runner keeps the period", 0x24, {185}, "185/184-183-184", 0x21},
      {"back to finished", 0x14, {186}, "186/183", 0x12},
  };
  for (const bool full : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (full ? " (full)" : " (simple)"));
      ExportTextChoice choice;
      choice.full = full;
      choice.optionWord = c.start;
      ASSERT_TRUE(Ask(choice, [&](ui::Dialog& dlg) {
        if (c.start == 0x11) {
          EXPECT_EQ(Radios(dlg), "185/183-183-184") << "at opening";
        }
        for (int32_t id : c.clicks) {
          // A disabled radio cannot be clicked: the user gets the runners that finished first.
          if (!dlg.IsItemEnabled(id)) dlg.UserClick(S::IDC_FINISHED);
          EXPECT_TRUE(dlg.UserClick(id)) << id;
        }
        EXPECT_EQ(Radios(dlg), c.shown);
        dlg.PressEnter();
      }));
      EXPECT_EQ(choice.optionWord, c.result);
    }
  }
}

// The clicks of the period give exactly these flags, whatever the runners chosen before.
TEST_F(ExportTextOptionsTest, PeriodClicksChooseTheFinishedRunners) {
  for (const auto& [id, flags] : {std::pair{S::IDC_SINCE_START, 0x12}, {S::IDC_SINCE_LAST, 0x22}}) {
    SCOPED_TRACE(id);
    ExportTextChoice choice;
    choice.optionWord = 0x12;
    ASSERT_TRUE(Ask(choice, [&](ui::Dialog& dlg) {
      dlg.UserClick(id == S::IDC_SINCE_START ? S::IDC_SINCE_LAST : S::IDC_SINCE_START);
      dlg.UserClick(id);
      dlg.PressEnter();
    }));
    EXPECT_EQ(choice.optionWord, flags);
  }
}

// What the user sees: the caption, the radios, the race list with every race after
// "Toutes les courses", the buttons, every control inside the dialog; the race chosen given back.
TEST_F(ExportTextOptionsTest, RaceComboOffersEveryRaceAndGivesTheChosenOne) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full);
    for (int32_t pick : {0, 1, 2}) {
      ExportTextChoice choice;
      choice.full = full;
      ASSERT_TRUE(Ask(choice, [&](ui::Dialog& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), "Options d'export fichier texte");
        ASSERT_EQ(dlg.GetCount(S::IDC_RACE), 3);
        EXPECT_EQ(dlg.GetString(S::IDC_RACE, 0), "Toutes les courses");
        EXPECT_EQ(dlg.GetString(S::IDC_RACE, 1), "10 km");
        EXPECT_EQ(dlg.GetString(S::IDC_RACE, 2), "5 km");
        EXPECT_EQ(dlg.GetCurSel(S::IDC_RACE), 0);
        EXPECT_EQ(dlg.GetItemText(S::IDC_ALL), "Tous les inscrits");
        EXPECT_EQ(dlg.GetItemText(S::IDC_FINISHED), "Seulement les coureurs qui sont arrivés");
        EXPECT_EQ(dlg.GetItemText(S::IDC_QUALIFIED), "Seulement les qualifiés");
        EXPECT_EQ(dlg.GetItemText(S::IDC_SINCE_START), "depuis le début de la course");
        EXPECT_EQ(dlg.GetItemText(S::IDC_SINCE_LAST), "depuis le dernier export");
        EXPECT_EQ(dlg.GetItemText(ui::IDOK), "OK");
        EXPECT_EQ(dlg.GetItemText(ui::IDCANCEL), "Annuler");
        EXPECT_EQ(dlg.HasControl(F::IDC_SPLITS), full);
        std::string texts;
        for (const ui::ControlState& c : dlg.GetControls()) texts += c.desc.text + "|";
        EXPECT_NE(texts.find("Exporter|"), std::string::npos);
        EXPECT_EQ(texts.find("Course :|") != std::string::npos, full);
        EXPECT_EQ(texts.find(" Contenu de l'export |") != std::string::npos, full);
        const auto& tmpl = dlg.GetTemplate();
        for (const ui::ControlDesc& control : tmpl.controls) {
          EXPECT_GE(control.rect.left, 0) << control.text;
          EXPECT_LE(control.rect.right, tmpl.size.cx) << control.text;
          EXPECT_LE(control.rect.bottom, tmpl.size.cy) << control.text;
        }
        dlg.UserSelect(S::IDC_RACE, pick);
        dlg.PressEnter();
      }));
      CCourse* expected = pick == 0 ? nullptr : m_doc.GetCourseList()[pick - 1].get();
      EXPECT_EQ(choice.race, expected) << pick;
    }
  }
}

// Cancel gives nothing back and writes no content choice.
TEST_F(ExportTextOptionsTest, CancelGivesNothingBack) {
  ASSERT_TRUE(WriteSettingInt("Settings", "LastExportContentFlags", 0x08));
  for (const bool full : {false, true}) {
    ExportTextChoice choice;
    choice.full = full;
    choice.optionWord = 0x11;
    EXPECT_FALSE(Ask(choice, [](ui::Dialog& dlg) {
      dlg.UserClick(S::IDC_SINCE_LAST);
      dlg.UserSelect(S::IDC_RACE, 1);
      if (dlg.HasControl(F::IDC_SPLITS)) dlg.UserClick(F::IDC_SPLITS);
      dlg.PressEscape();
    }));
    EXPECT_EQ(choice.optionWord, 0x11);
    EXPECT_EQ(choice.race, nullptr);
    EXPECT_EQ(choice.contentFlags, 0u);
  }
  EXPECT_EQ(GetSettingInt("Settings", "LastExportContentFlags", 0), 0x08);
}

// The content boxes start from the last choice, follow the dependency rule at opening and on
// each click, and the choice made is given back and kept for the next export.
TEST_F(ExportTextOptionsTest, ContentBoxesFollowTheLastChoiceAndTheirDependencies) {
  struct Case {
    const char* name;
    int32_t stored;
    std::vector<int32_t> clicks;
    uint32_t ticked;    // after the clicks
    uint32_t disabled;  // after the clicks
  };
  const Case cases[] = {
      {"nothing stored", 0, {}, 0x00, 0x04 | 0x10 | 0x20 | 0x80},
      {"splits with their ranks", 0x18, {}, 0x18, 0x04 | 0x80},
      {"detections with their ranks", 0x86, {}, 0x86, 0x10 | 0x20},
      {"everything", 0xFF, {}, 0xFF, 0},
      {"splits unticked: ranks greyed, still ticked", 0x38, {F::IDC_SPLITS}, 0x30,
       0x04 | 0x10 | 0x20 | 0x80},
      {"detections ticked", 0x00, {F::IDC_DETECTIONS, F::IDC_GAP_TO_PREVIOUS}, 0x82,
       0x10 | 0x20},
      {"other bits", 0x41, {F::IDC_BEST_PASSES}, 0x40, 0x04 | 0x10 | 0x20 | 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteSettingInt("Settings", "LastExportContentFlags", c.stored));
    ExportTextChoice choice;
    choice.full = true;
    ASSERT_TRUE(Ask(choice, [&](ui::Dialog& dlg) {
      for (int32_t id : c.clicks) EXPECT_TRUE(dlg.UserClick(id)) << id;
      EXPECT_EQ(Ticked(dlg), c.ticked);
      EXPECT_EQ(Disabled(dlg), c.disabled);
      dlg.PressEnter();
    }));
    EXPECT_EQ(choice.contentFlags, c.ticked) << "every box, greyed or not";
    EXPECT_EQ(GetSettingInt("Settings", "LastExportContentFlags", -1),
              static_cast<int32_t>(c.ticked));
  }
}

// A cumulated competition offers only the split times; their ranks and distances follow them.
TEST_F(ExportTextOptionsTest, CumulatedCompetitionOffersOnlyTheSplitTimes) {
  m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
  for (const int32_t stored : {0x00, 0xFF}) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(WriteSettingInt("Settings", "LastExportContentFlags", stored));
    ExportTextChoice choice;
    choice.full = true;
    ASSERT_TRUE(Ask(choice, [&](ui::Dialog& dlg) {
      EXPECT_EQ(Ticked(dlg), static_cast<uint32_t>(stored));
      // Disabled: all but the split times, their ranks and distances while they are ticked.
      EXPECT_EQ(Disabled(dlg), stored ? 0xFFu & ~0x38u : 0xFFu & ~0x08u);
      dlg.UserClick(F::IDC_SPLITS);
      EXPECT_EQ(Disabled(dlg), stored ? 0xFFu & ~0x08u : 0xFFu & ~0x38u);
      dlg.PressEnter();
    }));
    EXPECT_EQ(choice.contentFlags, static_cast<uint32_t>(stored) ^ 0x08u);
  }
}

// Each dialog opens centred on the screen first, then where it was when it last closed (after
// OK as after Cancel); the two dialogs keep their own places.
TEST_F(ExportTextOptionsTest, EachDialogOpensWhereItWasLastClosed) {
  const platform::Rect screen = ui::GetScreenRect();
  struct Step {
    bool full;
    bool centred;
    platform::Point at;      // when not centred
    platform::Point moveTo;  // before closing
    bool ok;
  };
  const Step steps[] = {
      {false, true, {}, {40, 50}, false},
      {false, false, {40, 50}, {70, 80}, true},
      {true, true, {}, {300, 10}, true},
      {false, false, {70, 80}, {70, 80}, false},
      {true, false, {300, 10}, {300, 10}, false},
  };
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(step++);
    ExportTextChoice choice;
    choice.full = s.full;
    const bool ok = Ask(choice, [&](ui::Dialog& dlg) {
      const platform::Rect r = dlg.GetWindowRect();
      if (s.centred) {
        EXPECT_EQ(r.left, screen.left + (screen.Width() - r.Width()) / 2);
        EXPECT_EQ(r.top, screen.top + (screen.Height() - r.Height()) / 2);
      } else {
        EXPECT_EQ(r.left, s.at.x);
        EXPECT_EQ(r.top, s.at.y);
      }
      platform::Rect moved = r;
      moved.MoveTo(s.moveTo.x, s.moveTo.y);
      dlg.MoveWindow(moved);
      static_cast<void>(s.ok ? dlg.PressEnter() : dlg.PressEscape());
    });
    EXPECT_EQ(ok, s.ok);
  }
}
