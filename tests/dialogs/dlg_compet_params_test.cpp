#include "dialogs/dlg_compet_params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "controls/balloon_help.h"
#include "dialogs/dlg_runner_additional_info.h"
#include "dialogs/dlg_select_categories_ref_date.h"
#include "document/rimbo_doc.h"
#include "model/runner.h"
#include "printing/dlg_sponsors.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgCompetParams = CDlgCompetParams;
using CategoryEditor = CCategoryEditor;

// The program's competition dialog behind the settings command.
class DialogSettings : public ISettingsDialogs {
 public:
  bool EditCompetitionSettings(CRimboDoc& doc, CompetitionSettings& s) override {
    return EditCompetitionSettingsInDialog(doc, s);
  }
};

class CompetParamsTest : public ::testing::Test {
 protected:
  CompetParamsTest() {
    g_bLangFR = true;
    FreeStringOverrides();
    g_strNationLongLabel = "Pays";
    CDlgCompetParams::ForgetPosition();
    m_doc.m_strCompetitionName = "Trail des Crêtes";
    m_doc.m_strTown = "Spa";
    m_doc.m_strCompetitionDate = "01/05/2026";
    m_doc.m_dwBackgroundColour = 0x111111;
    m_doc.m_categories.LoadDefaults(2026, 5, 1);
    g_clrListBackground = 0x111111;
    SetSettingsDialogs(&m_settings);
  }
  ~CompetParamsTest() override {
    SetSettingsDialogs(nullptr);
    CBalloonHelp::CloseAllBalloons();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    g_clrListBackground = m_listColour;
    g_strNationLongLabel = "Nationalité";
  }

  // The command run with the dialog played by `play`, which must end it.
  void Run(std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(DlgCompetParams::IDD, std::move(play));
    m_doc.OnCompetParam();
  }

  std::vector<std::string> Balloons() const {
    std::vector<std::string> texts;
    for (const auto& p : m_ui.Popups())
      if (p.kind == "balloon") texts.push_back(p.text);
    return texts;
  }

  const uint32_t m_listColour = g_clrListBackground;
  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 12, 14};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  DialogSettings m_settings;
  CRimboDoc m_doc;
};

}  // namespace

// What the user sees: the caption, every control inside the dialog, the nation's label from
// the nations file, the stored values.
TEST_F(CompetParamsTest, OpensOnTheCompetitionsValues) {
  m_doc.m_strNation = "BEL";
  m_doc.m_strPostalCode = "4900";
  m_doc.m_bFirstNameRequired = 1;
  Run([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Paramètres de la compétition");
    const platform::Size size = d.GetTemplate().size;
    EXPECT_EQ(size, (platform::Size{471, 352}));
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      SCOPED_TRACE(c.id);
      EXPECT_GE(c.rect.left, 0);
      EXPECT_GE(c.rect.top, 0);
      EXPECT_LE(c.rect.right, size.cx);
      EXPECT_LE(c.rect.bottom, size.cy);
    }
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_NATION_LABEL), "Pays par défaut :");
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_NAME), "Trail des Crêtes");
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_TOWN), "Spa");
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_POSTAL_CODE), "4900");
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_NATION), "BEL");
    EXPECT_EQ(d.GetCheck(DlgCompetParams::IDC_FIRST_NAME), 1);
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_RUNNER_INFO), "Infos coureurs...");
    EXPECT_EQ(d.GetItemText(DlgCompetParams::IDC_SPONSORS), "Sponsors...");
    EXPECT_TRUE(d.IsItemEnabled(DlgCompetParams::IDC_SPONSORS));
    EXPECT_TRUE(d.GetControlLook(DlgCompetParams::IDC_COLOUR).swatch);
    EXPECT_EQ(d.GetControlLook(DlgCompetParams::IDC_COLOUR).swatchColor, 0x111111u);
    const platform::LocalTime date = d.GetDateTime(DlgCompetParams::IDC_DATE);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.month, 5);
    EXPECT_EQ(date.year, 2026);
    EXPECT_GT(d.GetCount(CategoryEditor::IDC_LIST), 0);
    // Typing starts in the competition's name, not in the categories editor.
    EXPECT_EQ(d.GetFocusItem(), DlgCompetParams::IDC_NAME);
    d.PressEscape();
  });
  EXPECT_TRUE(Balloons().empty());
}

// The stored date: read as day/month/year; empty opens on today without a word; written with
// dashes, or no date, it shows the balloon and today.
TEST_F(CompetParamsTest, StoredDateAtOpening) {
  struct Case {
    const char* stored;
    int day, month, year;
    bool balloon;
  };
  const Case kCases[] = {
      {"01/05/2026", 1, 5, 2026, false}, {"", 14, 12, 2026, false},
      {"01-05-2026", 14, 12, 2026, true}, {"31/02/2026", 14, 12, 2026, true},
      {"01/05/1985", 14, 12, 2026, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    m_doc.m_strCompetitionDate = c.stored;
    const size_t before = Balloons().size();
    Run([&c](ui::Dialog& d) {
      const platform::LocalTime date = d.GetDateTime(DlgCompetParams::IDC_DATE);
      EXPECT_EQ(date.day, c.day);
      EXPECT_EQ(date.month, c.month);
      EXPECT_EQ(date.year, c.year);
      d.PressEscape();
    });
    ASSERT_EQ(Balloons().size(), before + (c.balloon ? 1 : 0));
    if (c.balloon) {
      EXPECT_EQ(Balloons().back(), "Date de la compétition invalide ou non saisie...");
    }
    CBalloonHelp::CloseAllBalloons();
  }
}

// OK refuses a name or a town of blanks, at its control; what it takes is trimmed, the date
// written day/month/year with two-digit day and month.
TEST_F(CompetParamsTest, OkRefusesBlankNameAndTownAndTrims) {
  Run([](ui::Dialog& d) {
    d.SetItemText(DlgCompetParams::IDC_NAME, "   ");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetFocusItem(), DlgCompetParams::IDC_NAME);
    d.SetItemText(DlgCompetParams::IDC_NAME, "  10 km de Spa ");
    d.SetItemText(DlgCompetParams::IDC_TOWN, " ");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetFocusItem(), DlgCompetParams::IDC_TOWN);
    d.SetItemText(DlgCompetParams::IDC_TOWN, " Spa  ");
    d.SetItemText(DlgCompetParams::IDC_NATION, "bel");
    d.UserSetDateTime(DlgCompetParams::IDC_DATE, platform::LocalTime{2027, 3, 7});
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(Balloons(), (std::vector<std::string>{"Le nom de la compétition est obligatoire !",
                                                  "Le nom de la ville est obligatoire !"}));
  EXPECT_EQ(m_doc.m_strCompetitionName, "10 km de Spa");
  EXPECT_EQ(m_doc.m_strTown, "Spa");
  EXPECT_EQ(m_doc.m_strNation, "BEL");
  EXPECT_EQ(m_doc.m_strCompetitionDate, "07/03/2027");
  EXPECT_TRUE(m_doc.IsModified());
}

// A nation of more than 3 characters is refused with the data check's message.
TEST_F(CompetParamsTest, NationOfFourCharactersIsRefused) {
  m_ui.QueueAnswer(ui::IDOK, "plus de 3 caractères");
  Run([](ui::Dialog& d) {
    d.SetItemText(DlgCompetParams::IDC_NATION, "BELG");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    d.PressEscape();
  });
  EXPECT_EQ(m_doc.m_strNation, g_strDefaultNation);
}

// Cancel puts the competition's colour back in the lists after a colour was chosen, and the
// categories edited stay out of the competition.
TEST_F(CompetParamsTest, CancelRestoresTheColourAndLeavesTheCategories) {
  const std::string first = m_doc.m_categories.GetName(0, 0);
  m_ui.QueueColor(0x00AA5500u);
  Run([](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgCompetParams::IDC_COLOUR));
    EXPECT_EQ(d.GetControlLook(DlgCompetParams::IDC_COLOUR).swatchColor, 0x00AA5500u);
    EXPECT_EQ(g_clrListBackground.load(), 0x00AA5500u) << "shown in the lists at once";
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 0));
    d.SetItemText(CategoryEditor::IDC_NAME, "Changée");
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 1));
    d.PressEscape();
  });
  EXPECT_EQ(m_doc.m_dwBackgroundColour, 0x111111u);
  EXPECT_EQ(g_clrListBackground.load(), 0x111111u);
  EXPECT_EQ(m_doc.m_categories.GetName(0, 0), first);
  EXPECT_FALSE(m_doc.IsModified());
}

// Ctrl held on OK: a colour chosen only recolours, the dialog stays; the colour dialog
// cancelled, the OK goes on.
TEST_F(CompetParamsTest, CtrlOkOnlyRecolours) {
  m_ui.QueueColor(0x00123456u);
  m_ui.QueueColor(std::nullopt);
  Run([](ui::Dialog& d) {
    d.SetItemText(DlgCompetParams::IDC_NAME, "Autre");
    EXPECT_TRUE(d.UserClick(ui::IDOK, true));
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetControlLook(DlgCompetParams::IDC_COLOUR).swatchColor, 0x00123456u);
    EXPECT_TRUE(d.UserClick(ui::IDOK, true));
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(m_doc.m_dwBackgroundColour, 0x00123456u);
  EXPECT_EQ(m_doc.m_strCompetitionName, "Autre");
}

// The categories reach the competition on OK, after the editor's checks.
TEST_F(CompetParamsTest, OkTakesTheEditedCategories) {
  Run([](ui::Dialog& d) {
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 0));
    d.SetItemText(CategoryEditor::IDC_NAME, "Changée");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(m_doc.m_categories.GetName(0, 0), "Changée");
}

// "Fédération" proposes the date the picker shows when it is pressed, not the stored one: the
// federation's categories are those of the date typed meanwhile. Cancel there keeps the table.
TEST_F(CompetParamsTest, FederationButtonTakesThePickersDate) {
  ASSERT_TRUE(MakeDirectoryTree(GetCustomFolder()));
  testkit::WriteFile(std::filesystem::path(GetCustomFolder()) / "Categories.dat",
                     "1 0 Poussin PO -11 -10\n");
  std::string proposed;
  Run([&](ui::Dialog& d) {
    const std::string first = d.GetString(CategoryEditor::IDC_LIST, 0);
    m_ui.QueueDialog(CDlgSelectCategoriesRefDate::IDD, [](ui::Dialog& r) { r.PressEscape(); });
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_FEDERATION));
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), first) << "cancelled: nothing reloaded";

    d.UserSetDateTime(DlgCompetParams::IDC_DATE, platform::LocalTime{2027, 3, 15});
    m_ui.QueueDialog(CDlgSelectCategoriesRefDate::IDD, [&](ui::Dialog& r) {
      proposed = r.GetItemText(CDlgSelectCategoriesRefDate::IDC_COMPETITION_DATE);
      EXPECT_EQ(r.GetCheck(CDlgSelectCategoriesRefDate::IDC_COMPETITION_DATE), 1);
      r.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_FEDERATION));
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), "2016 à 2017: Poussin")
        << "years of the 2027 season, not of the stored 2026 date";
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_NE(proposed.find("2027"), std::string::npos) << proposed;
  EXPECT_EQ(m_doc.m_categories.GetName(0, 0), "Poussin");
  EXPECT_EQ(m_doc.m_categories.GetYearFrom(2, 0), 2016) << "one table for every sex";
  EXPECT_EQ(m_doc.m_strCompetitionDate, "15/03/2027");
}

// "Infos coureurs...": the definitions edited reach the competition and its runners when their
// dialog ends with OK, and stand when the competition dialog is then cancelled.
TEST_F(CompetParamsTest, RunnerInfoStandsAfterCancel) {
  for (int i = 0; i < 3; ++i) m_doc.AddRunner(std::make_unique<CRunner>(true));
  // The dialogs in the order they open: the competition's, then the two it opens.
  m_ui.QueueDialog(DlgCompetParams::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgCompetParams::IDC_RUNNER_INFO));
    d.PressEscape();
  });
  m_ui.QueueDialog(CDlgRunnerAdditionalInfo::IDD, [](ui::Dialog& d) {
    d.GetList(CDlgRunnerAdditionalInfo::IDC_LIST).UserClickRow(0);
    EXPECT_TRUE(d.UserClick(CDlgRunnerAdditionalInfo::IDC_MODIFY));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  m_ui.QueueDialog(CDlgRunnerAdditionalInfoEntry::IDD, [](ui::Dialog& e) {
    e.SetItemText(CDlgRunnerAdditionalInfoEntry::IDC_LABEL, "Repas");
    e.SetItemText(CDlgRunnerAdditionalInfoEntry::IDC_DEFAULT, "1");
    EXPECT_TRUE(e.UserClick(ui::IDOK));
  });
  m_doc.OnCompetParam();
  EXPECT_EQ(m_doc.m_userFieldDescs[0].m_strLabel, "Repas");
  for (const auto& runner : m_doc.GetRunnerList()) EXPECT_EQ(runner->GetUserField(0), "1");
  EXPECT_EQ(m_doc.m_strCompetitionName, "Trail des Crêtes");
}

// "Sponsors..." opens the banners' dialog over the competition's; cancelling it leaves the
// competition dialog open and unchanged.
TEST_F(CompetParamsTest, SponsorsButtonOpensTheBannersDialog) {
  bool banners = false;
  m_ui.QueueDialog(DlgCompetParams::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgCompetParams::IDC_SPONSORS));
    EXPECT_FALSE(d.HasEnded());
    d.PressEscape();
  });
  m_ui.QueueDialog(CDlgSponsors::IDD, [&banners](ui::Dialog& s) {
    banners = true;
    s.PressEscape();
  });
  m_doc.OnCompetParam();
  EXPECT_TRUE(banners);
  EXPECT_EQ(m_doc.m_strCompetitionName, "Trail des Crêtes");
}
