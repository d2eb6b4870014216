// Refusals clicked with the real pointer: the balloon that a click on OK or on a list line
// shows stays on screen; the release of that very click must not close it.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/program_dialogs.h"
#include "controls/balloon_help.h"
#include "dialogs/category_editor.h"
#include "dialogs/dlg_course.h"
#include "dialogs/dlg_course_categ.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;

// Whether the window system shows the widget now (GTK's own "mapped" state, not wx's flag).
bool IsMapped(const wxWindow* w) {
  using Mapped = int (*)(void*);
  static const auto mapped = reinterpret_cast<Mapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  return w != nullptr && mapped != nullptr && w->GetHandle() != nullptr &&
         mapped(w->GetHandle()) != 0;
}

// Clicks a point of a dialog's client area with the left button of the real pointer: the
// press and the release go through the display server, as a person's click does.
void RefusalBalloonsGuiPointerClick(const ui::Dialog& d, platform::Point at) {
  const platform::Point screen = d.ClientToScreen(at);
  wxUIActionSimulator user;
  EXPECT_TRUE(user.MouseMove(screen.x, screen.y));
  ui::PumpMessages();
  EXPECT_TRUE(user.MouseClick());
}

// The balloon launched after a click: still on screen half a second later, showing `text`.
void ExpectBalloonStays(const std::string& text) {
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([] { return CBalloonHelp::OpenBalloonCount() > 0; }, 10s))
      << "no balloon after the click";
  const CBalloonHelp* balloon = CBalloonHelp::Launched().back();
  EXPECT_EQ(balloon->GetContent(), text);
  // Half a second of the program's own event handling: the click's release, its moves.
  const auto end = std::chrono::steady_clock::now() + 500ms;
  ui::wx::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() >= end; }, 2s);
  ASSERT_EQ(CBalloonHelp::OpenBalloonCount(), 1u) << "the balloon closed at once";
  balloon = CBalloonHelp::Launched().back();
  EXPECT_EQ(balloon->GetContent(), text);
  EXPECT_TRUE(IsMapped(ui::wx::WxWindowOf(&balloon->GetWindow())));
  CBalloonHelp::CloseAllBalloons();
}

class RefusalBalloonsGui : public ::testing::Test {
 protected:
  RefusalBalloonsGui() {
    g_bLangFR = true;
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Triathlon S";
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    InstallProgramDialogs(m_doc);
  }
  ~RefusalBalloonsGui() override { CBalloonHelp::CloseAllBalloons(); }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
};

}  // namespace

// A new race with no name, OK clicked with the mouse: the refusal stays beside the name.
TEST_F(RefusalBalloonsGui, RaceDialogOkClickedWithoutANameKeepsItsBalloon) {
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ASSERT_EQ(d.GetTemplate().id, CDlgCourse::IDD);
    EXPECT_EQ(d.GetItemText(CDlgCourse::IDC_NAME), "");
    const platform::Rect ok = d.GetControlClientRect(ui::IDOK);
    RefusalBalloonsGuiPointerClick(d, {(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    ExpectBalloonStays("La saisie du nom de la course est obligatoire");
    EXPECT_FALSE(d.HasEnded());
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_EQ(m_doc.NewObject(CItem::kRace), nullptr);
  EXPECT_TRUE(played);
}

// A category emptied, then another line chosen with the mouse: the refusal stays beside the
// emptied name and the line does not change.
TEST_F(RefusalBalloonsGui, CategoryLineClickedAfterAnEmptiedNameKeepsItsBalloon) {
  using E = CCategoryEditor;
  m_doc.LoadCategories();
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ASSERT_EQ(d.GetTemplate().id, CDlgCourseCateg::IDD);
    EXPECT_TRUE(d.UserClick(CDlgCourseCateg::IDC_USE_OWN));
    EXPECT_TRUE(d.UserSelect(E::IDC_LIST, 7));
    EXPECT_TRUE(d.UserType(E::IDC_NAME, ""));
    ui::PumpMessages();
    const platform::Rect list = d.GetControlClientRect(E::IDC_LIST);
    // A line near the bottom: the chosen line 7 may have been scrolled to the top.
    RefusalBalloonsGuiPointerClick(d, {list.left + list.Width() / 3, list.bottom - 12});
    ExpectBalloonStays("La catégorie ne peut être vide");
    EXPECT_EQ(d.GetCurSel(E::IDC_LIST), 7);
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  std::unique_ptr<CCategoryTable> own;
  EXPECT_FALSE(EditRaceCategories(m_race->m_strName, m_doc.GetCategories(), "20270315", own));
  EXPECT_TRUE(played);
}
