// The main window on the display: the competition's three lists, and a column layout the user
// changed with the mouse coming back when the program starts again.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/toolbar.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/list_images.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "mainwindow_view_gui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(ui::wx::Initialize(argc, argv)) << "no display: run under xvfb-run";
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  }
  void TearDown() override { ui::wx::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const g_wx =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

class MainViewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    LoadListImages();
    // A competition file of two races, two clubs and five runners, saved and opened again.
    CRimboDoc source;
    source.m_strCompetitionName = "Trail des Crêtes";
    for (const char* name : {"10 km", "Semi-marathon"}) {
      source.GetCourseList().push_back(std::make_unique<CCourse>());
      source.GetCourseList().back()->m_strName = name;
    }
    for (const char* name : {"ASPTT Brest", "Cheminots Quimper"}) {
      source.GetTeamList().push_back(std::make_unique<CTeam>());
      source.GetTeamList().back()->m_strName = name;
    }
    const char* names[][2] = {{"LE GOFF", "Yann"}, {"MARTIN", "Anne"}, {"DUPONT", "Jean"},
                              {"KERBRAT", "Léa"}, {"TANGUY", "Paul"}};
    for (int i = 0; i < 5; ++i) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = 101 + i;
      runner->m_strLastName = names[i][0];
      runner->m_strFirstName = names[i][1];
      runner->m_pCourse = source.GetCourseList()[static_cast<size_t>(i % 2)].get();
      runner->m_pTeam = source.GetTeamList()[static_cast<size_t>(i % 2)].get();
      source.AddRunner(std::move(runner));
    }
    m_path = m_root.Path() / "trail.zel";
    ASSERT_TRUE(source.SaveDocument(m_path.string(), false));
  }
  void TearDown() override {
    m_frame.reset();
    m_doc.reset();
    g_strSettingsPath.clear();
  }

  // The program started: the document, the main window on screen, the file opened.
  void Start() {
    m_doc = std::make_unique<CRimboDoc>();
    m_frame = std::make_unique<CMainFrame>();
    m_frame->MoveWindow({30, 30, 1100, 500});
    ASSERT_TRUE(m_frame->Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(*m_frame, 10s));
    ui::PumpMessages();  // the initial update
    ASSERT_TRUE(m_doc->OnOpenDocument(m_path.string()));
    ui::PumpMessages();
  }
  // The program closed.
  void Stop() {
    EXPECT_TRUE(m_frame->UserClose());
    m_frame.reset();
    m_doc.reset();
  }
  ui::ListControl& List() { return m_frame->GetClientList(); }
  wxWindow* ListWidget() {
    for (wxWindow* child : ui::wx::WxWindowOf(m_frame.get())->GetChildren()) {
      if (dynamic_cast<ui::wx::WxListView*>(child)) return child;
    }
    return nullptr;
  }
  std::vector<int32_t> ShownIds() {
    std::vector<int32_t> ids;
    for (int32_t index : List().GetColumnOrder()) ids.push_back(List().GetColumn(index).subItem);
    return ids;
  }
  // The window as the user sees it, saved beside the test's other output.
  std::string Picture(const std::string& name) {
    ui::PumpMessages();
    const std::string path = (fs::current_path() / (name + ".png")).string();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(*m_frame, path)) << path;
    return path;
  }
  void Mouse(wxEventType type, platform::Point at) {
    wxWindow* widget = ListWidget();
    ASSERT_NE(widget, nullptr);
    wxMouseEvent event(type);
    event.m_x = at.x;
    event.m_y = at.y;
    event.m_leftDown = type != wxEVT_LEFT_UP;
    event.SetEventObject(widget);
    widget->GetEventHandler()->ProcessEvent(event);
  }
  void DragWithMouse(platform::Point from, platform::Point to) {
    Mouse(wxEVT_LEFT_DOWN, from);
    Mouse(wxEVT_MOTION, {(from.x + to.x) / 2, to.y});
    Mouse(wxEVT_MOTION, to);
    Mouse(wxEVT_LEFT_UP, to);
    if (wxWindow* widget = ListWidget(); widget != nullptr && widget->HasCapture())
      widget->ReleaseMouse();
    ui::PumpMessages();
  }

  // The race filter box of the tool bar, as the toolkit shows it.
  wxChoice* RaceFilterWidget() {
    auto* frame = dynamic_cast<wxFrame*>(ui::wx::WxWindowOf(m_frame.get()));
    if (frame == nullptr || frame->GetToolBar() == nullptr) return nullptr;
    for (wxWindow* child : frame->GetToolBar()->GetChildren()) {
      if (auto* box = dynamic_cast<wxChoice*>(child)) return box;
    }
    return nullptr;
  }

  testkit::DataRoot m_root;
  fs::path m_path;
  std::unique_ptr<CRimboDoc> m_doc;
  std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainViewWindowTest, ThreeListsAndALayoutThatOutlivesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CRimboView& view = *m_frame->GetView();
  ASSERT_NE(ListWidget(), nullptr);
  // The runner list first, every runner, the first one selected.
  EXPECT_EQ(view.GetViewType(), kViewRunners);
  EXPECT_EQ(List().GetItemCount(), 5);
  EXPECT_EQ(ShownIds(), (std::vector<int32_t>{0, 1, 2, 14, 15, 16, 19, 23, 30, 31, 32}));
  EXPECT_EQ(List().GetColumn(List().GetColumnOrder()[1]).title, "Nom - Prénom");
  EXPECT_EQ(List().GetSelectedCount(), 1);
  Picture("main_view_runners");
  // The races, then the clubs, from the menu.
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  EXPECT_EQ(List().GetItemCount(), 2);
  EXPECT_EQ(List().GetColumnCount(), 10);
  EXPECT_NE(List().GetCellText(1, 0).find("Semi-marathon"), std::string::npos);
  Picture("main_view_races");
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  EXPECT_EQ(List().GetItemCount(), 2);
  EXPECT_EQ(List().GetColumnCount(), 5);
  Picture("main_view_clubs");
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RUNNERS));

  // The bib dragged to the front by its header, the name widened by its divider.
  const platform::Rect bib = List().GetHeaderCellRect(2);
  DragWithMouse({(bib.left + bib.right) / 2, bib.top + 5}, {3, bib.top + 5});
  ASSERT_EQ(ShownIds().front(), 2) << "the bib leads";
  const int32_t nameIndex = view.GetListCtrl().FindColumnById(1).position;
  const int32_t nameWidth = List().GetColumnWidth(nameIndex);
  const platform::Rect name = List().GetHeaderCellRect(nameIndex);
  DragWithMouse({name.right - 1, name.top + 5}, {name.right + 79, name.top + 5});
  const int32_t widened = List().GetColumnWidth(nameIndex);
  EXPECT_EQ(widened, nameWidth + 80);
  const std::vector<int32_t> layout = ShownIds();
  const std::string before = Picture("main_view_layout_changed");
  Stop();

  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(ShownIds(), layout);
  EXPECT_EQ(List().GetColumnWidth(m_frame->GetView()->GetListCtrl().FindColumnById(1).position),
            widened);
  // The header the user sees is the one they left.
  const std::string after = Picture("main_view_layout_restored");
  wxImage was(wxString::FromUTF8(before), wxBITMAP_TYPE_PNG);
  wxImage is(wxString::FromUTF8(after), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(was.IsOk() && is.IsOk());
  ASSERT_EQ(was.GetWidth(), is.GetWidth());
  const int32_t header = List().GetHeaderHeight();
  const wxRect strip(0, 0, was.GetWidth(), std::min(header, was.GetHeight()));
  const wxPoint offset = ListWidget()->GetPosition();
  const wxRect inList(offset.x, offset.y, strip.width - offset.x, strip.height);
  EXPECT_TRUE(memcmp(was.GetSubImage(inList).GetData(), is.GetSubImage(inList).GetData(),
                     static_cast<size_t>(inList.width) * inList.height * 3) == 0)
      << "the header differs from the one left";
  Stop();
}

// A right click on a runner row opens the runner menu where the pointer is; the screen is
// pictured while the menu is open.
TEST_F(MainViewWindowTest, ARightClickOpensTheRunnerMenu) {
  ASSERT_NO_FATAL_FAILURE(Start());
  wxWindow* widget = ListWidget();
  ASSERT_NE(widget, nullptr);
  const platform::Rect row = List().GetCellRect(2, 0);
  const wxPoint click(row.left + 40, row.top + 5);
  const wxPoint screen = widget->ClientToScreen(click);
  const std::string open = (fs::current_path() / "main_view_runner_menu.png").string();
  const std::string closed = (fs::current_path() / "main_view_runner_menu_closed.png").string();
  bool played = false;
  ui::wx::QueueNativeMenuPlayer([&] {
    played = true;
    EXPECT_TRUE(ui::wx::SaveScreenPicture(open)) << open;
    return int32_t{0};  // dismissed
  });
  wxMouseEvent event(wxEVT_RIGHT_DOWN);
  event.m_x = click.x;
  event.m_y = click.y;
  event.m_rightDown = true;
  event.SetEventObject(widget);
  widget->GetEventHandler()->ProcessEvent(event);
  ui::PumpMessages();
  EXPECT_TRUE(played) << "the menu was shown";
  EXPECT_EQ(GetMenuOpCount(), 0u) << "the operation list is empty once the menu is gone";
  // The row under the pointer is the one the menu works on.
  ASSERT_EQ(List().GetSelectedRows(), std::vector<int32_t>{2});
  ASSERT_TRUE(ui::wx::SaveScreenPicture(closed));
  // Below and to the right of the click, the menu covered the list.
  wxImage was(wxString::FromUTF8(open), wxBITMAP_TYPE_PNG);
  wxImage is(wxString::FromUTF8(closed), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(was.IsOk() && is.IsOk());
  const wxRect area(screen.x + 10, screen.y + 10, 120, 60);
  ASSERT_TRUE(wxRect(0, 0, was.GetWidth(), was.GetHeight()).Contains(area));
  EXPECT_FALSE(memcmp(was.GetSubImage(area).GetData(), is.GetSubImage(area).GetData(),
                      static_cast<size_t>(area.width) * area.height * 3) == 0)
      << "no menu on the picture";
  Stop();
}

// The race dialog answered OK with the name the timekeeper typed.
class NamingRaceDialog : public IObjectDialogs {
 public:
  explicit NamingRaceDialog(std::string name) : m_name(std::move(name)) {}
  bool EditRace(CRimboDoc&, CCourse& race, bool& detectorsChanged) override {
    race.m_strName = m_name;
    detectorsChanged = false;
    return true;
  }

 private:
  std::string m_name;
};

// A new competition, as the program starts it (before its window), given its first races: the
// race filter keeps showing "all races", and lists each race.
TEST_F(MainViewWindowTest, TheRaceFilterShowsAllRacesOnceTheFirstRaceIsAdded) {
  m_doc = std::make_unique<CRimboDoc>();
  ASSERT_TRUE(m_doc->OnNewDocument());
  m_frame = std::make_unique<CMainFrame>();
  m_frame->MoveWindow({30, 30, 1100, 500});
  ASSERT_TRUE(m_frame->Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(*m_frame, 10s));
  ui::PumpMessages();
  wxChoice* box = RaceFilterWidget();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetStringSelection().utf8_string(), "<toutes les courses>");

  for (const char* name : {"10 km", "Marathon"}) {
    SCOPED_TRACE(name);
    NamingRaceDialog dialog(name);
    m_doc->SetObjectDialogs(&dialog);
    ASSERT_NE(m_doc->NewObject(CItem::kRace), nullptr);
    m_doc->SetObjectDialogs(nullptr);
    ui::PumpMessages();
    EXPECT_EQ(box->GetStringSelection().utf8_string(), "<toutes les courses>")
        << "the box is blank";
    EXPECT_NE(box->FindString(wxString::FromUTF8(name)), wxNOT_FOUND);
  }
  EXPECT_EQ(box->GetCount(), 3u);
  // The filter still works: a race chosen limits the list to it.
  EXPECT_EQ(m_frame->GetView()->GetSelectedRace(), nullptr);
  ASSERT_TRUE(m_frame->UserSelectTool(ID_RACE_FILTER, box->FindString("Marathon")));
  EXPECT_EQ(m_frame->GetView()->GetSelectedRace(), m_doc->GetRaceList().back().get());
  Picture("main_view_first_races");
  Stop();
}

}  // namespace
