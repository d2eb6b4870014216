// The designer's canvas in a real window: the pointer presses, drags and lets go as a person
// does, and the page, the object and its handles are on the screen where the canvas says.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "designer/diagram_editor.h"
#include "designer/editor_settings_dialog.h"
#include "designer/grid_dialogs.h"
#include "designer/property_dialogs.h"
#include "designer/report_entities.h"
#include "designer/text_property_dialogs.h"
#include "designer/report_entity_settings.h"
#include "ui/frame.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "window_pixels.h"

namespace {

using namespace std::chrono_literals;

class CanvasFrame : public ui::Frame {
 protected:
  bool OnCommand(int32_t) override { return true; }
  bool OnCloseRequest() override { return true; }
};

constexpr ui::Color kPaper = 0xE0FFFF;  // light yellow
constexpr ui::Color kOutside = 0x808080;

class WxDesignerCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    SetReferenceResolution(96);
    frame.MoveWindow({20, 20, 720, 620});
    ASSERT_TRUE(frame.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
    // A page of 500 by 400 pixels, smaller than the window: no scroll bar.
    container.SetPageSize(50000, 40000);
    ASSERT_TRUE(window.Create(&frame, {0, 0, 600, 500}));
    ASSERT_TRUE(ui::wx::WaitUntilShown(window, 10s));
    canvas = ui::wx::WxWindowOf(&window);
    ASSERT_NE(canvas, nullptr);
    editor.CreateCanvas(&window, &container);
    editor.SetGridShown(false);
    editor.SetPaperColor(kPaper);
    editor.SetOutsideColor(kOutside);
    std::unique_ptr<CDrawEntity> box = CDrawEntity::CreateNew(REPORT_KIND_BOX);
    box->SetBounds(100, 100, 200, 160);
    // Filled white, so the box stands out from the paper wherever it is.
    box->Object().Fields().filled = 1;
    box->Object().Fields().fillColour = 0xFFFFFF;
    this->box = container.AddObject(std::move(box));
    editor.SetModified(false);
    window.RepaintCanvas();
  }
  void TearDown() override {
    window.Destroy();
    frame.Destroy();
  }

  wxPoint Screen(int x, int y) const { return canvas->ClientToScreen(wxPoint(x, y)); }
  // A new object of a kind on the page, its property dialog shown; null when none came.
  CDrawPropertyDlg* ShowNewObjectsDialog(int32_t kind, CDrawEntity*& object) {
    std::unique_ptr<CDrawEntity> made = CDrawEntity::CreateNew(kind);
    made->SetBounds(300, 300, 380, 340);
    object = container.AddObject(std::move(made));
    object->ShowPropertyDialog(&window, true);
    CDrawPropertyDlg* d = object->GetPropertyDialog();
    return d != nullptr && ui::wx::WaitUntilShown(*d, 10s) ? d : nullptr;
  }
  ui::Color ScreenColour(platform::Point at) const {
    int width = 0, height = 0;
    std::string rgb;
    if (!rimbo_process_test::ReadWindowPixels("root", width, height, rgb)) return 0xFFFFFFFF;
    const wxPoint p = Screen(at.x, at.y);
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return 0xFFFFFFFF;
    const size_t i = (static_cast<size_t>(p.y) * width + p.x) * 3;
    return ui::Rgb(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
                   static_cast<uint8_t>(rgb[i + 2]));
  }
  bool ShowsColour(platform::Point at, ui::Color colour) const {
    return ui::wx::ProcessEventsUntil([&] { return ScreenColour(at) == colour; }, 10s);
  }

  CanvasFrame frame;
  CDrawEntityContainer container;
  CReportEditor editor;
  CCanvasWindow window{editor};
  wxWindow* canvas = nullptr;
  CDrawEntity* box = nullptr;
};

TEST_F(WxDesignerCanvas, APointerDragMovesTheBoxOnTheScreen) {
  // The page with its extra pixel of paper, the outside beyond it, the box inside.
  EXPECT_TRUE(ShowsColour({300, 300}, kPaper));
  EXPECT_TRUE(ShowsColour({500, 200}, kPaper)) << "the last column of the page";
  EXPECT_TRUE(ShowsColour({502, 200}, kOutside));
  EXPECT_TRUE(ShowsColour({150, 130}, 0xFFFFFF));

  wxUIActionSimulator user;
  ASSERT_TRUE(user.MouseMove(Screen(150, 130)));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        return window.GetPointerPos() == platform::Point{150, 130};
      },
      5s));
  ASSERT_TRUE(user.MouseDown());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return box->GetSelected(); }, 5s));
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(user.MouseMove(Screen(150 + 25 * step, 130 + 20 * step)));
    ui::wx::ProcessEventsUntil([&] { return box->GetLeft() == 100 + 25 * step; }, 5s);
  }
  ASSERT_TRUE(user.MouseUp());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return editor.GetInteractionMode() == CDrawEditor::Idle; }, 5s));
  EXPECT_EQ(box->GetPixelBounds(), (platform::Rect{200, 180, 300, 240}));
  EXPECT_TRUE(container.IsModified());
  EXPECT_FALSE(window.HasCapture());

  // The box is drawn where it went, with its black handles; its old place is paper again.
  EXPECT_TRUE(ShowsColour({250, 210}, 0xFFFFFF));
  EXPECT_TRUE(ShowsColour({300, 240}, 0x000000)) << "the bottom-right handle";
  EXPECT_TRUE(ShowsColour({120, 120}, kPaper));

  // Over the handle the pointer is the sizing arrow.
  ASSERT_TRUE(user.MouseMove(Screen(301, 241)));
  EXPECT_TRUE(
      ui::wx::ProcessEventsUntil([&] { return window.GetCursor() == ui::Cursor::SizeNWSE; }, 5s));
}

// Everything selected: each object's handles are drawn with it, so an object drawn later
// covers the handles of those under it, and a line shows a handle at each end only.
TEST_F(WxDesignerCanvas, EveryObjectSelectedShowsItsHandlesUnderTheObjectsDrawnAfterIt) {
  constexpr ui::Color kCover = 0x80FF80;
  std::unique_ptr<CDrawEntity> cover = CDrawEntity::CreateNew(REPORT_KIND_BOX);
  cover->SetBounds(180, 150, 320, 200);
  cover->Object().Fields().filled = 1;
  cover->Object().Fields().fillColour = kCover;
  container.AddObject(std::move(cover));
  std::unique_ptr<CDrawEntity> line = CDrawEntity::CreateNew(REPORT_KIND_LINE);
  line->SetBounds(60, 300, 260, 380);
  container.AddObject(std::move(line));
  window.RepaintCanvas();
  EXPECT_TRUE(ShowsColour({202, 162}, kCover)) << "nothing selected";

  editor.SelectAll();
  ASSERT_EQ(editor.CountSelected(), 3);
  struct Spot {
    platform::Point at;
    ui::Color colour;
    const char* why;
  };
  const Spot kSpots[] = {
      {{97, 97}, 0x000000, "the box's top-left handle"},
      {{150, 163}, 0x000000, "the box's bottom-middle handle"},
      {{203, 130}, 0x000000, "the box's right-middle handle"},
      {{202, 162}, kCover, "the box's bottom-right handle, under the cover drawn after it"},
      {{177, 147}, 0x000000, "the cover's own top-left handle, over the box"},
      {{250, 202}, 0x000000, "the cover's bottom-middle handle"},
      {{57, 297}, 0x000000, "the line's handle at its start"},
      {{263, 383}, 0x000000, "the line's handle at its end"},
      {{160, 297}, kPaper, "no handle in the middle of a line's top"},
      {{57, 340}, kPaper, "no handle in the middle of a line's left"},
  };
  for (const Spot& s : kSpots) {
    SCOPED_TRACE(s.why);
    EXPECT_TRUE(ShowsColour(s.at, s.colour)) << std::hex << ScreenColour(s.at);
  }

  editor.UnselectAll();
  window.RepaintCanvas();
  EXPECT_TRUE(ShowsColour({97, 97}, kPaper)) << "the handles gone with the selection";
  EXPECT_TRUE(ShowsColour({57, 297}, kPaper));
}

// Every kind's property dialog, shown for real: each control lies inside the dialog's client
// area. The rectangle's opens from a real double click and its OK is a real click.
TEST_F(WxDesignerCanvas, PropertyDialogsShowEveryControlInsideAndOpenFromADoubleClick) {
  const int32_t kinds[] = {REPORT_KIND_LINE,  REPORT_KIND_ELLIPSE, REPORT_KIND_PICTURE,
                           REPORT_KIND_LABEL, REPORT_KIND_FIELD,   REPORT_KIND_QRCODE};
  for (int32_t kind : kinds) {
    SCOPED_TRACE(kind);
    CDrawEntity* e = nullptr;
    CDrawPropertyDlg* d = ShowNewObjectsDialog(kind, e);
    ASSERT_NE(d, nullptr);
    const platform::Size client = d->GetClientSize();
    for (const ui::ControlDesc& c : d->GetTemplate().controls) {
      if (c.id < 0) continue;
      const platform::Rect r = d->GetControlRect(c.id);
      EXPECT_GE(r.left, 0) << c.id;
      EXPECT_GE(r.top, 0) << c.id;
      EXPECT_LE(r.right, client.cx) << c.id;
      EXPECT_LE(r.bottom, client.cy) << c.id;
      EXPECT_GT(r.right - r.left, 0) << c.id;
    }
    e->ShowPropertyDialog(&window, false);
    EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return !d->IsWindowVisible(); }, 10s));
  }

  wxUIActionSimulator user;
  ASSERT_TRUE(user.MouseMove(Screen(150, 130)));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return window.GetPointerPos() == platform::Point{150, 130}; }, 10s));
  ASSERT_TRUE(user.MouseDblClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        return box->GetPropertyDialog() != nullptr && box->GetPropertyDialog()->IsWindowVisible();
      },
      10s));
  CDrawPropertyDlg& d = *box->GetPropertyDialog();
  ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
  EXPECT_EQ(d.GetTemplate().id, CReportBoxProperties::IDD);
  EXPECT_EQ(d.GetWindowText(), "Rectangle properties");
  EXPECT_EQ(d.GetCheck(CReportShapeProperties::IDC_FILL), 1);
  d.SetItemText(CReportShapeProperties::IDC_THICKNESS, "6");
  const platform::Rect ok = d.GetControlRect(ui::IDOK);
  const platform::Point at =
      d.ClientToScreen({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
  ASSERT_TRUE(user.MouseMove(wxPoint(at.x, at.y)));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return wxGetMousePosition() == wxPoint(at.x, at.y); }, 10s));
  ASSERT_TRUE(user.MouseClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !d.IsWindowVisible(); }, 10s));
  EXPECT_EQ(DesignerInchesToPixels(container.GetObjectAt(0)->Object().Fields().border.width), 6);
  EXPECT_TRUE(container.IsModified());
  EXPECT_EQ(container.GetUndoCount(), 1);
}

// The field dialog's variables go where the user left the caret: a click into the text moves it
// without a key, and the dialog knows of it once the text box loses the focus.
TEST_F(WxDesignerCanvas, TheCaretAClickLeavesInTheTextIsWhereAVariableGoes) {
  CDrawEntity* e = nullptr;
  CDrawPropertyDlg* d = ShowNewObjectsDialog(REPORT_KIND_FIELD, e);
  ASSERT_NE(d, nullptr);
  d->SetItemText(CReportTextProperties::IDC_TEXT, "Hello world");
  d->SetEditSel(CReportTextProperties::IDC_TEXT, 11, 11);
  wxUIActionSimulator user;
  const auto clickAt = [&](int32_t id, bool leftEdge) {
    const platform::Rect r = d->GetControlRect(id);
    const platform::Point at =
        d->ClientToScreen({leftEdge ? r.left + 3 : (r.left + r.right) / 2, r.top + 8});
    return user.MouseMove(wxPoint(at.x, at.y)) &&
           ui::wx::ProcessEventsUntil(
               [&] { return wxGetMousePosition() == wxPoint(at.x, at.y); }, 10s) &&
           user.MouseClick();
  };
  // A click at the text's left edge puts the caret before "Hello"; the focus then goes on.
  ASSERT_TRUE(clickAt(CReportTextProperties::IDC_TEXT, true));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return d->GetFocusItem() == CReportTextProperties::IDC_TEXT; }, 10s));
  ASSERT_TRUE(clickAt(CReportTextProperties::IDC_CENTRED, false));
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return d->GetEditSel(CReportTextProperties::IDC_TEXT) == platform::Point{0, 0}; },
      10s))
      << d->GetEditSel(CReportTextProperties::IDC_TEXT).x;
  e->ShowPropertyDialog(&window, false);
}

// The grid's dialog from a real double click: every control inside it, a picture of it, and
// the last column dragged onto the first with the pointer, then a real click on OK.
TEST_F(WxDesignerCanvas, GridDialogShowsEveryControlAndTakesAColumnDraggedWithThePointer) {
  using Grid = CReportGridProperties;
  std::unique_ptr<CDrawEntity> made = CDrawEntity::CreateNew(REPORT_KIND_GRID);
  made->SetBounds(250, 250, 450, 350);
  auto* grid = static_cast<CReportEntityGrid*>(container.AddObject(std::move(made)));
  for (const char* title : {"Bib", "Name", "Time"}) {
    CColumn column;
    column.title = title;
    column.width = DesignerPixelsToInches(std::string(title) == "Name" ? 0 : 60);
    grid->Columns().push_back(column);
  }
  window.RepaintCanvas();

  wxUIActionSimulator user;
  auto pointTo = [&](wxPoint at) {
    return user.MouseMove(at) &&
           ui::wx::ProcessEventsUntil([&] { return wxGetMousePosition() == at; }, 10s);
  };
  ASSERT_TRUE(pointTo(Screen(350, 300)));
  ASSERT_TRUE(user.MouseDblClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        return grid->GetPropertyDialog() != nullptr && grid->GetPropertyDialog()->IsWindowVisible();
      },
      10s));
  auto& d = dynamic_cast<Grid&>(*grid->GetPropertyDialog());
  ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
  EXPECT_EQ(d.GetWindowText(), "Data grid properties");
  const platform::Size client = d.GetClientSize();
  for (const ui::ControlDesc& c : d.GetTemplate().controls) {
    if (c.id < 0) continue;
    const platform::Rect r = d.GetControlRect(c.id);
    EXPECT_GE(r.left, 0) << c.id;
    EXPECT_GE(r.top, 0) << c.id;
    EXPECT_LE(r.right, client.cx) << c.id;
    EXPECT_LE(r.bottom, client.cy) << c.id;
    EXPECT_GT(r.right - r.left, 0) << c.id;
  }

  // A picture of the dialog as the screen shows it, once painted (the list's rows are dark).
  wxWindow* dialog = ui::wx::WxWindowOf(&d);
  ASSERT_NE(dialog, nullptr);
  auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(Grid::IDC_COLUMNS));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 3u);
  std::string screen;
  int width = 0, height = 0;
  const wxRect frame = dialog->GetScreenRect();
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        if (!rimbo_process_test::ReadWindowPixels("root", width, height, screen)) return false;
        const wxPoint row = list->ClientToScreen(wxPoint(4, 4));
        for (int x = row.x; x < row.x + 60 && x < width; ++x) {
          for (int y = row.y; y < row.y + 16 && y < height; ++y) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            if (static_cast<uint8_t>(screen[i]) < 90 && static_cast<uint8_t>(screen[i + 1]) < 90)
              return true;
          }
        }
        return false;
      },
      10s));
  wxImage picture(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int sx = frame.x + x, sy = frame.y + y;
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
      const size_t i = (static_cast<size_t>(sy) * width + sx) * 3;
      picture.SetRGB(x, y, static_cast<uint8_t>(screen[i]), static_cast<uint8_t>(screen[i + 1]),
                     static_cast<uint8_t>(screen[i + 2]));
    }
  }
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  EXPECT_TRUE(picture.SaveFile(
      std::string(rimbo_process_test::PictureFolder()) + "/lumadrex-grid-dialog.png",
      wxBITMAP_TYPE_PNG));

  // The middle of each row, in the list's client area, as the list finds them.
  std::vector<int> middles(3, -1);
  std::vector<int> tops(3, -1);
  for (int y = 0; y < list->GetClientSize().y; ++y) {
    const int row = list->HitTest(wxPoint(10, y));
    if (row < 0 || row > 2) continue;
    if (tops[row] < 0) tops[row] = y;
    middles[row] = (tops[row] + y) / 2;
  }
  ASSERT_GE(middles[0], 0);
  ASSERT_GE(middles[2], 0);
  ASSERT_TRUE(pointTo(list->ClientToScreen(wxPoint(10, middles[2]))));
  ASSERT_TRUE(user.MouseDown());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return d.GetCurSel(Grid::IDC_COLUMNS) == 2; }, 10s));
  for (int row : {1, 0}) {
    ASSERT_TRUE(pointTo(list->ClientToScreen(wxPoint(10, middles[row]))));
    ASSERT_TRUE(
        ui::wx::ProcessEventsUntil([&] { return d.GetCurSel(Grid::IDC_COLUMNS) == row; }, 10s));
  }
  ASSERT_TRUE(user.MouseUp());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return d.GetString(Grid::IDC_COLUMNS, 0).rfind("Time\t", 0) == 0; }, 10s));
  EXPECT_EQ(list->GetString(0).BeforeFirst(' ').BeforeFirst('\t'), "Time");
  EXPECT_EQ(d.GetCurSel(Grid::IDC_COLUMNS), 0);

  const platform::Rect ok = d.GetControlRect(ui::IDOK);
  const platform::Point at = d.ClientToScreen({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
  ASSERT_TRUE(pointTo(wxPoint(at.x, at.y)));
  ASSERT_TRUE(user.MouseClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !d.IsWindowVisible(); }, 10s));
  std::string titles;
  for (const CColumn& c : grid->GetColumns()) titles += c.title + " ";
  EXPECT_EQ(titles, "Time Bib Name ");
  EXPECT_EQ(container.GetUndoCount(), 1);
}

// The editor settings shown for real: every control inside the dialog's client area, the
// swap button as its two arrows with its tip; a real click on it turns the page.
TEST_F(WxDesignerCanvas, EditorSettingsShowEveryControlInsideAndSwapByClick) {
  CEditorSettingsDialog dialog;
  dialog.m_width = 20000;
  dialog.m_height = 30000;
  dialog.m_unit = 0;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    const platform::Size client = d.GetClientSize();
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      if (c.id < 0) continue;
      SCOPED_TRACE(c.id);
      const platform::Rect r = d.GetControlRect(c.id);
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, client.cx);
      EXPECT_LE(r.bottom, client.cy);
      EXPECT_GT(r.right - r.left, 0);
    }
    const platform::Rect swap = d.GetControlRect(CEditorSettingsDialog::IDC_SWAP);
    EXPECT_GE(swap.right - swap.left, 16);
    EXPECT_GE(swap.bottom - swap.top, 15);
    EXPECT_EQ(d.GetControlLook(CEditorSettingsDialog::IDC_SWAP).tooltip, "Invert width/height");
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, std::string(rimbo_process_test::PictureFolder()) +
                                                 "/lumadrex-editor-settings-dialog.png"));
    wxUIActionSimulator user;
    const platform::Point at =
        d.ClientToScreen({(swap.left + swap.right) / 2, (swap.top + swap.bottom) / 2});
    EXPECT_TRUE(user.MouseMove(wxPoint(at.x, at.y)));
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return wxGetMousePosition() == wxPoint(at.x, at.y); }, 10s));
    EXPECT_TRUE(user.MouseClick());
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetItemText(CEditorSettingsDialog::IDC_WIDTH) == "300"; }, 10s));
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(dialog.DoModal(&frame), ui::IDOK);
  EXPECT_TRUE(played);
  EXPECT_DOUBLE_EQ(dialog.m_width, 30000);
  EXPECT_DOUBLE_EQ(dialog.m_height, 20000);
}

}  // namespace

// The canvas keeps its drawing between paints: what it shows after each change made as a user
// makes it (a click selecting, an arrow step, undo, a property dialog's OK, zoom, scrolling, a
// rubber band) is, pixel for pixel, what a drawing made afresh shows. A change the kept
// drawing missed leaves the old picture on the screen and fails here.
TEST_F(WxDesignerCanvas, TheKeptDrawingShowsWhatAFreshDrawingShowsAfterEveryChange) {
  // A filled box over the first one's bottom-right handles: drawn after it, it covers them.
  std::unique_ptr<CDrawEntity> cover = CDrawEntity::CreateNew(REPORT_KIND_BOX);
  cover->SetBounds(180, 150, 320, 200);
  cover->Object().Fields().filled = 1;
  cover->Object().Fields().fillColour = 0x80FF80;
  container.AddObject(std::move(cover));
  std::unique_ptr<CDrawEntity> label = CDrawEntity::CreateNew(REPORT_KIND_LABEL);
  label->SetBounds(200, 160, 320, 190);
  label->SetNameText("Over the box");
  container.AddObject(std::move(label));
  std::unique_ptr<CDrawEntity> ellipse = CDrawEntity::CreateNew(REPORT_KIND_ELLIPSE);
  ellipse->SetBounds(60, 220, 260, 330);
  container.AddObject(std::move(ellipse));

  // The canvas's client area as the screen shows it, once two readings agree; without the
  // strips along the right and bottom edges where the toolkit shows its scroll indicators
  // for a while after the pointer moved.
  const platform::Size client{window.GetClientSize().cx - 16, window.GetClientSize().cy - 16};
  auto shown = [&] {
    std::string before, now;
    for (int attempt = 0; attempt < 50; ++attempt) {
      ui::wx::ProcessEventsUntil([] { return false; }, 50ms);
      int width = 0, height = 0;
      std::string rgb;
      if (!rimbo_process_test::ReadWindowPixels("root", width, height, rgb)) return std::string();
      const wxPoint origin = Screen(0, 0);
      now.clear();
      for (int y = 0; y < client.cy; ++y) {
        const int sy = origin.y + y;
        if (sy < 0 || sy >= height) continue;
        const int from = std::max(origin.x, 0), to = std::min(origin.x + client.cx, width);
        if (to > from) now.append(rgb, (static_cast<size_t>(sy) * width + from) * 3, (to - from) * 3);
      }
      if (!now.empty() && now == before) return now;
      before = now;
    }
    return std::string();
  };
  // What the screen shows now against a drawing made afresh.
  auto expectFresh = [&](const char* step) {
    SCOPED_TRACE(step);
    window.RepaintCanvas();
    const std::string kept = shown();
    ASSERT_FALSE(kept.empty());
    editor.DropKeptDrawing();
    window.RepaintCanvas();
    const std::string fresh = shown();
    ASSERT_EQ(kept.size(), fresh.size());
    size_t differing = 0;
    for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != fresh[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
  };
  expectFresh("first drawing");

  wxUIActionSimulator user;
  auto pointTo = [&](int x, int y) {
    const wxPoint at = Screen(x, y);
    return user.MouseMove(at) &&
           ui::wx::ProcessEventsUntil([&] { return wxGetMousePosition() == at; }, 10s);
  };
  // A click selects the box: its handles, the two under the label hidden.
  ASSERT_TRUE(pointTo(130, 120));
  ASSERT_TRUE(user.MouseClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return box->GetSelected(); }, 10s));
  expectFresh("selected");

  // One step of the arrow key, then its undo.
  ASSERT_TRUE(window.UserKey({ui::VK_RIGHT, {}}));
  ASSERT_EQ(box->GetLeft(), 101);
  expectFresh("moved");
  editor.Undo();
  box = container.GetObjectAt(0);  // undo puts back the objects of the step before
  ASSERT_EQ(box->GetLeft(), 100);
  expectFresh("undone");

  // The box's dialog: a thicker outline, OK clicked.
  box->ShowPropertyDialog(&window, true);
  CDrawPropertyDlg* d = box->GetPropertyDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(ui::wx::WaitUntilShown(*d, 10s));
  d->SetItemText(CReportShapeProperties::IDC_THICKNESS, "6");
  const platform::Rect ok = d->GetControlRect(ui::IDOK);
  const platform::Point at = d->ClientToScreen({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
  ASSERT_TRUE(user.MouseMove(wxPoint(at.x, at.y)));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return wxGetMousePosition() == wxPoint(at.x, at.y); }, 10s));
  ASSERT_TRUE(user.MouseClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !d->IsWindowVisible(); }, 10s));
  ASSERT_EQ(DesignerInchesToPixels(box->Object().Fields().border.width), 6);
  expectFresh("property changed");

  // Zoomed in: the page is larger than the window, and scrolled.
  editor.SetZoom(1.5);
  expectFresh("zoomed");
  editor.SetVerticalScroll(60);
  editor.SetHorizontalScroll(40);
  ASSERT_GT(editor.GetScrollPos(ui::ScrollBar::Vertical), 0);
  expectFresh("scrolled");

  // Selection gone with a click on the paper, then a rubber band held open over the drawing.
  ASSERT_TRUE(pointTo(550, 450));
  ASSERT_TRUE(user.MouseDown());
  ASSERT_TRUE(pointTo(400, 300));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return editor.GetInteractionMode() == CDrawEditor::RubberBand; }, 10s));
  ASSERT_TRUE(pointTo(380, 280));
  expectFresh("rubber band");
  ASSERT_TRUE(user.MouseUp());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return editor.GetInteractionMode() == CDrawEditor::Idle; }, 10s));
  expectFresh("band let go");
}
