// Every window and dialog of the timing program Vantorix and of the template designer Lumadrex
// laid out on the real display, as the user sees it: inside the screen's work area, every
// control inside the client area, no two on top of each other, and every caption fitting its
// control (each line of a label, a button, a check box or a frame's caption measured with the
// toolkit's text extent in the control's font).
//
// The two programs carry string and picture tables of the same names: this file is built into one
// test program for each (LAYOUT_OF_VANTORIX, LAYOUT_OF_LUMADREX).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dialog_layout_check.h"
#include "platform/encoding.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_surface.h"

#if defined(LAYOUT_OF_VANTORIX)
#include <wx/dcclient.h>

#include <iterator>

#include "kestrum_display_fixture.h"
#include "timer/about_dlg.h"
#include "timer/dlg_config.h"
#include "timer/dlg_joystick.h"
#include "timer/dlg_replay.h"
#include "timer/reply_decoder.h"
#include "timer/timing_link.h"
#include "timer/winkestrum_dlg.h"
#elif defined(LAYOUT_OF_LUMADREX)
#include "designer/draw_entity.h"
#include "designer/editor_settings_dialog.h"
#include "designer/lumadrex_frame.h"
#include "designer/lumadrex_texts.h"
#include "designer/property_dialogs.h"
#include "designer/report_entity_settings.h"
#include "designer/text_property_dialogs.h"
#include "testkit/testkit.h"
#include <wx/frame.h>
#include <wx/toolbar.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr layout_check::Checks kStrong{true};

// Lets the window system lay out and paint what the program changed.
void Settle() {
  const auto until = std::chrono::steady_clock::now() + 200ms;
  ui::wx::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; }, 1s);
}

// The dialog checked; with a name, its picture left in the test's folder for the eye.
void ExpectFits(const ui::Dialog& d, const std::string& step, const std::string& picture = {}) {
  SCOPED_TRACE(step);
  ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s)) << "not shown";
  Settle();
  layout_check::ExpectDialogOnScreen(d, ui::GetBackend().GetWorkArea(), kStrong);
  if (!picture.empty()) {
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, picture + ".png"));
  }
}

// Every template the program declares, as the template stands (before a dialog's own code
// fills, hides or moves anything), one after the other.
std::set<int32_t> ExpectEveryTemplateFits() {
  std::set<int32_t> seen;
  const std::vector<ui::DialogTemplateMaker>& makers = ui::DeclaredDialogTemplates();
  EXPECT_FALSE(makers.empty());
  for (ui::DialogTemplateMaker make : makers) {
    ui::DialogTemplate t = make();
    const int32_t id = t.id;
    SCOPED_TRACE("template " + std::to_string(id) + " \"" + t.caption + "\"");
    seen.insert(id);
    ui::Dialog d(std::move(t));
    EXPECT_TRUE(d.Create(nullptr));
    ExpectFits(d, "as the template stands");
    d.DestroyWindow();
    ui::PumpMessages();
  }
  std::printf("%zu templates laid out\n", makers.size());
  return seen;
}

}  // namespace

#if defined(LAYOUT_OF_VANTORIX)

namespace {

using vantorix::CWinKestrumDlg;
using D = CWinKestrumDlg;
using VantorixWindows = timer_display_test::KestrumOnDisplay;

TEST_F(VantorixWindows, EveryTemplateFitsTheScreen) {
  const std::set<int32_t> seen = ExpectEveryTemplateFits();
  for (int32_t id : {D::IDD, vantorix::CDlgConfig::IDD, vantorix::CDlgReplay::IDD})
    EXPECT_TRUE(seen.count(id)) << id;
}

// The main window as the timekeeper works in it, after midnight of a long race (the "+24h"
// warning shown): at start, after the first detection, with a clock offset, with each state of
// the link; and each window it opens, in the states that show the most.
TEST_F(VantorixWindows, TheMainWindowAndItsDialogsFitAsTheyAreUsed) {
  testkit::WriteFile(DataFolder() / "Vantorix.ini", "[Settings]\r\nGDaysToAdd=1\r\n");
  Run([&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.IsItemVisible(D::IDC_ROLLOVER_LABEL)) << "the +24h warning shows";
    ExpectFits(main, "at start", "vantorix-layout-start");

    // The moment the bib is entered is the time (the setting as it comes).

    ASSERT_TRUE(main.UserType(D::IDC_BIB, "1234"));
    ASSERT_TRUE(main.PressEnter());
    ASSERT_EQ(main.GetItemText(D::IDC_COUNTER), "1 détection enregistrée");
    ASSERT_TRUE(main.UserClick(D::IDC_CLOCK_OFFSET, true));
    ASSERT_TRUE(main.GetClockOffset().IsSet());
    ExpectFits(main, "a detection recorded, a clock offset set", "vantorix-layout-detection");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(main.UserClick(D::IDC_CLOCK_OFFSET, true));
    ExpectFits(main, "the longest offset");
    // Detections written to rimbo32 and not yet answered: the counter's second line, as the
    // window writes it for a long race.
    main.SetItemText(D::IDC_COUNTER, "1234 enregistrées\n123 sans réponse");
    ExpectFits(main, "detections waiting for their answer", "vantorix-layout-waiting");

    for (const int32_t state : {vantorix::kLinkAttemptStarts, vantorix::kLinkConnected}) {
      main.OnLinkState(state, true);
      ExpectFits(main, "link state " + std::to_string(state));
    }
    main.OnLinkState(vantorix::kLinkEnded, true);

    // The configuration with its caution shown (a detector other than 31), and the joystick's
    // dialog opened from it, waiting for a button.
    ui::wx::QueueDialogPlayer([](ui::Dialog& config) {
      ExpectFits(config, "configuration");
      const int32_t lap = config.FindStringExact(vantorix::CDlgConfig::IDC_DETECTOR, "LAP");
      ASSERT_GE(lap, 0);
      ASSERT_TRUE(config.UserSelect(vantorix::CDlgConfig::IDC_DETECTOR, lap));
      ASSERT_TRUE(config.IsItemVisible(vantorix::CDlgConfig::IDC_CAUTION_TEXT));
      ExpectFits(config, "configuration, its caution shown", "vantorix-layout-config");
      ui::wx::QueueDialogPlayer([](ui::Dialog& joystick) {
        ExpectFits(joystick, "joystick");
        ASSERT_TRUE(joystick.UserClick(vantorix::CDlgJoystick::IDC_SELECT));
        ExpectFits(joystick, "joystick, waiting for a button");
        joystick.PressEscape();
      });
      ASSERT_TRUE(config.UserClick(vantorix::CDlgConfig::IDC_JOYSTICK));
      config.PressEscape();
    });
    ASSERT_TRUE(main.UserClick(D::IDC_CONFIGURATION));

    ASSERT_TRUE(main.UserClick(D::IDC_REPLAY));
    ASSERT_NE(main.GetReplayWindow(), nullptr);
    ExpectFits(*main.GetReplayWindow(), "replay");
    main.GetReplayWindow()->ShowWindow(false);

    ui::wx::QueueDialogPlayer([](ui::Dialog& about) {
      ExpectFits(about, "about");
      about.PressEscape();
    });
    vantorix::CAboutDlg about;
    about.DoModal(&main);
  });
}

// A result record as rimbo32 sends it: passage 1, the three ranks (overall, category, sex), the
// bib, the name, the sex word, the category and the status.
std::string ResultRecord(int32_t overall, int32_t category, int32_t sex, int32_t bib,
                         const std::string& sexWord, const std::string& categoryWord,
                         int32_t status) {
  const std::string fields[] = {"07",
                                "x",
                                "1",
                                "42.195",
                                "FRA",
                                "Marathon",
                                std::to_string(overall),
                                std::to_string(category),
                                std::to_string(sex),
                                std::to_string(bib),
                                "DE LA FONTAINE-MARTIN",
                                "Jean-Christophe",
                                sexWord,
                                categoryWord,
                                "Senior",
                                "",
                                "03:12:45",
                                "31",
                                std::to_string(status)};
  std::string line = "RES:1 ";
  for (const std::string& field : fields) line += field + "\\";
  return line;
}

// The summary at the window's first size, filled as on a big race (its scroll bar shown): the
// rank text of a runner far down a big race and the longest status each read whole, measured
// as the row draws them (its columns in the list's font, at normal weight).
TEST_F(VantorixWindows, SummaryRowsReadWholeAtTheFirstSize) {
  Run([&](CWinKestrumDlg& main) {
    wxWindow* list = ui::wx::WxWindowOf(&main)->FindWindow(D::IDC_SUMMARY);
    ASSERT_NE(list, nullptr);
    wxClientDC dc(list);
    ui::wx::WxSurface surface(dc, list->GetFont());
    ui::LogFont font = main.GetList(D::IDC_SUMMARY).GetFont();
    font.weight = 400;
    surface.SelectFont(font);
    const auto extent = [&](const std::string& text) { return surface.GetTextExtent(text).cx; };

    // The status shown widest (a taken time shows its rank instead; a control time no row).
    std::string widest;
    int32_t widestStatus = 0;
    for (int32_t status = -20; status <= 301; ++status) {
      if (status == 3 || status == -8) continue;
      const std::string text = vantorix::DetectionStatusText(status);
      if (extent(text) > extent(widest)) {
        widest = text;
        widestStatus = status;
      }
    }
    ASSERT_EQ(widest, "Coureur marqué comme ayant pris le départ");

    for (int32_t bib = 1; bib <= 40; ++bib)
      main.OnLinkLine(ResultRecord(bib, bib, bib, bib, "M", "SE", 3));
    main.OnLinkLine(ResultRecord(12345, 1234, 9876, 23456, "M", "Senior", 3));
    main.OnLinkLine(ResultRecord(12346, 1235, 9877, 23457, "M", "Senior", widestStatus));
    Settle();
    const vantorix::CSummaryRows& rows = main.GetSummaryRows();
    ASSERT_EQ(rows.GetCount(), 42u);
    ASSERT_EQ(rows.GetRow(40).m_strText, "12345ème - 9876ème M - 1234ème Senior");
    ASSERT_EQ(rows.GetRow(41).m_strText, widest);
    ExpectFits(main, "the summary filled", "vantorix-layout-summary");

    const int32_t w = surface.GetTextMetrics().aveCharWidth;
    int32_t textLeft = w;
    for (size_t column = 0; column + 1 < std::size(vantorix::kSummaryColumnWidths); ++column)
      textLeft += (vantorix::kSummaryColumnWidths[column] + 1) * w;
    const int32_t client = list->GetClientSize().x;
    for (const size_t row : {size_t{40}, size_t{41}}) {
      const std::string& text = rows.GetRow(row).m_strText;
      SCOPED_TRACE(platform::Cp1252ToUtf8(text));
      EXPECT_LE(extent(text), vantorix::kSummaryColumnWidths[4] * w) << "its column cuts it";
      EXPECT_LE(textLeft + extent(text), client)
          << "the list shows " << client << " pixels of the row";
    }
  });
}

}  // namespace

#elif defined(LAYOUT_OF_LUMADREX)

// The designer's dialogs in each of its two languages.
TEST(LumadrexWindows, EveryTemplateFitsTheScreen) {
  for (const bool french : {false, true}) {
    SCOPED_TRACE(french ? "French" : "English");
    SelectDesignerLanguage(french);
    ExpectEveryTemplateFits();
  }
  SelectDesignerLanguage(false);
}

// Each kind of object's property dialog as a double click opens it, filled by its own code, and
// the editor's settings.
TEST(LumadrexWindows, EveryPropertyDialogFitsAsItOpens) {
  SetReferenceResolution(96);
  GetObjectDefaults() = CReportEntitySettings();
  for (const bool french : {false, true}) {
    SCOPED_TRACE(french ? "French" : "English");
    SelectDesignerLanguage(french);
    for (const int32_t kind : {REPORT_KIND_BOX, REPORT_KIND_ELLIPSE, REPORT_KIND_LINE,
                               REPORT_KIND_LABEL, REPORT_KIND_FIELD, REPORT_KIND_GRID,
                               REPORT_KIND_PICTURE, REPORT_KIND_QRCODE}) {
      SCOPED_TRACE("object kind " + std::to_string(kind));
      std::unique_ptr<CDrawEntity> object = CDrawEntity::CreateNew(kind);
      ASSERT_NE(object, nullptr);
      object->SetBounds(40, 40, 240, 140);
      object->ShowPropertyDialog(nullptr, true);
      ui::Dialog* dialog = object->GetPropertyDialog();
      ASSERT_NE(dialog, nullptr);
      ExpectFits(*dialog, "as a double click opens it");
      object->ShowPropertyDialog(nullptr, false);
      object.reset();
      ui::PumpMessages();
    }
    ui::wx::QueueDialogPlayer([](ui::Dialog& settings) {
      ExpectFits(settings, "editor settings");
      settings.PressEscape();
    });
    CEditorSettingsDialog settings;
    settings.DoModal();
  }
  SelectDesignerLanguage(false);
}

// The designer's first window, with no place of its own yet: its whole tool bar shows (no button
// behind the overflow arrow) and the window stays on the screen; the field's menu of variables,
// in as many columns as the screen's height asks, stays on the screen too.
TEST(LumadrexWindows, TheFirstWindowShowsItsWholeToolBarAndTheVariablesFitTheScreen) {
  testkit::DataRoot root;
  SelectDesignerLanguage(false);
  CLumadrexApp app;
  ASSERT_TRUE(app.InitInstance());
  ASSERT_TRUE(ui::wx::WaitUntilShown(app.GetMainFrame(), 10s));
  Settle();
  auto* frame = dynamic_cast<wxFrame*>(ui::wx::WxWindowOf(&app.GetMainFrame()));
  ASSERT_NE(frame, nullptr);
  wxToolBar* bar = frame->GetToolBar();
  ASSERT_NE(bar, nullptr);
  const platform::Rect work = ui::GetBackend().GetWorkArea();
  EXPECT_GE(bar->GetSize().x, bar->GetBestSize().x) << "every button of the bar shows";
  const wxRect window = frame->GetScreenRect();
  EXPECT_GE(window.x, work.left);
  EXPECT_LE(window.GetRight() + 1, work.right) << "the window stays on the screen";

  std::unique_ptr<CDrawEntity> field = CDrawEntity::CreateNew(REPORT_KIND_FIELD);
  ASSERT_NE(field, nullptr);
  field->SetBounds(40, 40, 240, 140);
  field->ShowPropertyDialog(nullptr, true);
  ui::Dialog* dialog = field->GetPropertyDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ui::wx::WaitUntilShown(*dialog, 10s));
  bool shown = false;
  ui::wx::QueueMenuPlayer([&](const ui::wx::MenuView& view) {
    shown = true;
    EXPECT_GE(view.window.left, work.left);
    EXPECT_LE(view.window.right, work.right) << "the menu's last column stays on the screen";
    for (const auto& [command, rect] : view.entries) {
      EXPECT_GE(rect.left, view.window.left) << command;
      EXPECT_LE(rect.right, view.window.right) << command;
    }
    return platform::Point{view.window.right + 5, view.window.bottom + 5};  // dismissed
  });
  ASSERT_TRUE(dialog->UserClick(CReportTextProperties::IDC_VARIABLE));
  EXPECT_TRUE(shown);
  field->ShowPropertyDialog(nullptr, false);
  field.reset();
  ui::PumpMessages();
}

#endif
