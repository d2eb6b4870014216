// The designer's canvas over a template of 500 objects of every kind, in a client area of
// 1280 by 1024: one paint at zoom 1, zoom to fit with its paint, and one mouse move dragging 100
// selected objects with its repaint. On the cairo image surface always; in a real window too
// when a display is there (run under xvfb-run). Goal: each under 16 ms, one frame.
//
// With a display, Lumadrex itself (its main frame, a tab, the view and its canvas window) over a
// template file of 5,000 objects: open to idle (goal under 1 s), select all with the keys and
// one step of the arrow key moving them (each under 100 ms), the undo of that step (under
// 100 ms), and one paint of the canvas at zoom 1 and zoomed to fit (under 16 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "designer/diagram_editor.h"
#include "designer/lumadrex_doc.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"
#include "ui/headless/headless_backend.h"
#include "ui/pdf_surface.h"
#include "ui/services.h"

#ifdef RIMBO_BENCH_WX
#include <chrono>

#include <cstdio>
#include <fstream>

#include "bench_data_root.h"
#include "designer/lumadrex_frame.h"
#include "ui/frame.h"
#include "ui/wx/wx_backend.h"
#endif

namespace {

constexpr int kObjects = 500;
constexpr int kManyObjects = 5000;
constexpr int kSelected = 100;
constexpr platform::Size kClient{1280, 1024};

// Every kind in turn, on a grid of 10 columns by 50 rows over a letter page.
std::string TheTemplate(int objects = kObjects) {
  std::string t = "paper:850,1100;\r\n";
  const char* kLines[] = {
      "report_box:{L},{T},{R},{B},Box,box,0,1,0.010417,1,255,1,65280;",
      "report_ellipse:{L},{T},{R},{B},Ellipse,ellipse,3,1,0.020833,0,0,0,16777215;",
      "report_line:{L},{T},{R},{B},Line,line,0,0.010417,1,16711680;",
      "report_label:{L},{T},{R},{B},Time\\colon [%page%],label,0,Arial,120,1,0,0,0,0,1,0;",
      "report_field:{L},{T},{R},{B},Field,[Name] [First],3,Times New Roman,100,0,1,1,1,255,0,1;",
      "report_grid:{L},{T},{R},{B},Grid,results,0,1,0.010417,0,0,1,0.020833,2,128,0,0.000000,0,"
      "0,6,0.300000#Arial#100#0#0#0#0#0#2#Rank#0|0.000000#Courier New#90#1#0#1#0#255#0#Name#1;",
      "report_picture:{L},{T},{R},{B},Logo,logo,0,1,0.010417,0,0,1,logo.jpg;",
      "report_qrcode:{L},{T},{R},{B},QR,[Bib],0;",
  };
  for (int i = 0; i < objects; ++i) {
    // Past 500, the same places again a hundredth of an inch further, all on the page.
    const int place = i % 500;
    const double layer = (i / 500) * 0.01;
    const double left = 0.1 + (place % 10) * 0.82 + layer;
    const double top = 0.1 + (place / 10) * 0.21 + layer;
    std::string line = kLines[i % 8];
    line = ReplaceAllText(std::move(line), "{L}", std::to_string(left));
    line = ReplaceAllText(std::move(line), "{T}", std::to_string(top));
    line = ReplaceAllText(std::move(line), "{R}", std::to_string(left + 0.75));
    t += ReplaceAllText(std::move(line), "{B}", std::to_string(top + 0.19)) + "\r\n";
  }
  return t;
}

/// A canvas that paints into a cairo image the size of the client area, at every repaint.
struct ImagePeer : CCanvasPeer {
  explicit ImagePeer(CDrawEditor& e)
      : editor(e), surface(ui::PdfSurface::CreateImage(kClient, 1.0)) {
    surface->StartPage();
  }
  void RepaintCanvas() override { editor.Paint(*surface); }
  platform::Size CanvasClientSize() const override {
    platform::Size size = kClient;
    if (bars[1].shown) size.cx -= 17;
    if (bars[0].shown) size.cy -= 17;
    return size;
  }
  void ApplyScrollBar(ui::ScrollBar bar, bool shown, int32_t range, int32_t page) override {
    ui::ScrollBarState& b = Bar(bar);
    b.shown = shown;
    b.range = range;
    b.page = page;
    b.pos = std::clamp(b.pos, 0, std::max(range - page, 0));
  }
  ui::ScrollBarState ReadScrollBar(ui::ScrollBar bar) const override {
    return bars[bar == ui::ScrollBar::Horizontal ? 0 : 1];
  }
  int32_t MoveScrollBar(ui::ScrollBar bar, int32_t pos) override {
    ui::ScrollBarState& b = Bar(bar);
    b.pos = std::clamp(pos, 0, std::max(b.range - b.page, 0));
    return b.pos;
  }
  void CaptureMouse(bool) override {}
  void TakeFocus() override {}
  void ShowCursor(ui::Cursor) override {}
  void StartTimer(uint32_t, uint32_t) override {}
  void StopTimer(uint32_t) override {}
  platform::Point PointerPos() const override { return {}; }
  platform::Point ToScreen(platform::Point client) const override { return client; }
  ui::Window* OwnerWindow() override { return nullptr; }
  ui::ScrollBarState& Bar(ui::ScrollBar bar) {
    return bars[bar == ui::ScrollBar::Horizontal ? 0 : 1];
  }

  CDrawEditor& editor;
  std::unique_ptr<ui::PdfSurface> surface;
  ui::ScrollBarState bars[2]{};
};

/// The template read once; each bench gives it to a canvas of its own.
CLumadrexDoc& TheDocument() {
  static CLumadrexDoc doc;
  static const bool read = [] {
    SetReferenceResolution(96);
    doc.ReadTemplateText(TheTemplate(), "");
    return true;
  }();
  static_cast<void>(read);
  return doc;
}

// Selects the first `kSelected` objects; the point on the body of the first one.
platform::Point SelectForDrag(CDrawEditor& editor) {
  CDrawEntityContainer& container = *editor.GetContainer();
  container.UnselectAllObjects();
  for (int32_t i = 0; i < kSelected; ++i) container.GetObjectAt(i)->SetSelected(true);
  const platform::Rect r = editor.ScreenRectOf(*container.GetObjectAt(0));
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void PaintAtZoom1(CDrawEditor& editor) {
  editor.SetZoom(1.0);
  editor.GetContainer()->UnselectAllObjects();
}

void BM_PaintImageZoom1(benchmark::State& state) {
  CReportEditor editor;
  ImagePeer peer(editor);
  editor.CreateCanvas(&peer, &TheDocument().GetContainer());
  PaintAtZoom1(editor);
  for (auto _ : state) peer.RepaintCanvas();
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PaintImageZoom1)->Unit(benchmark::kMillisecond);

void BM_ZoomToFitImage(benchmark::State& state) {
  CReportEditor editor;
  ImagePeer peer(editor);
  editor.CreateCanvas(&peer, &TheDocument().GetContainer());
  editor.SetZoomMaximum(4.0);
  editor.SetZoomMinimum(0.05);
  for (auto _ : state) {
    state.PauseTiming();
    editor.SetZoom(1.0);
    state.ResumeTiming();
    editor.ZoomToFit();
  }
}
BENCHMARK(BM_ZoomToFitImage)->Unit(benchmark::kMillisecond);

// The press starts the drag (and its undo snapshot) outside the figure; each move shifts the
// 100 objects by a pixel and back, with the repaint it brings.
void BM_DragHundredImage(benchmark::State& state) {
  CReportEditor editor;
  ImagePeer peer(editor);
  CDrawEntityContainer& container = TheDocument().GetContainer();
  editor.CreateCanvas(&peer, &container);
  PaintAtZoom1(editor);
  const platform::Point at = SelectForDrag(editor);
  editor.OnLButtonDown(at, {});
  editor.OnMouseMove({at.x + 1, at.y}, {});
  int32_t dx = 0;
  for (auto _ : state) {
    dx = dx == 0 ? 1 : 0;
    editor.OnMouseMove({at.x + dx, at.y}, {});
  }
  editor.OnLButtonUp({at.x, at.y}, {});
  container.UndoLastChange();
  container.ClearRedoHistory();
}
BENCHMARK(BM_DragHundredImage)->Unit(benchmark::kMillisecond);

#ifdef RIMBO_BENCH_WX
using namespace std::chrono_literals;

class CanvasFrame : public ui::Frame {
 protected:
  bool OnCommand(int32_t) override { return true; }
  bool OnCloseRequest() override { return true; }
};

/// The canvas in a real window of a frame, on screen.
struct WindowFixture {
  WindowFixture() : window(editor) {
    frame.MoveWindow({0, 0, kClient.cx + 40, kClient.cy + 80});
    static_cast<void>(frame.Create());
    ui::wx::WaitUntilShown(frame, 10s);
    static_cast<void>(window.Create(&frame, {0, 0, kClient.cx, kClient.cy}));
    ui::wx::WaitUntilShown(window, 10s);
    editor.CreateCanvas(&window, &TheDocument().GetContainer());
  }
  ~WindowFixture() {
    window.Destroy();
    frame.Destroy();
  }
  CanvasFrame frame;
  CReportEditor editor;
  CCanvasWindow window;
};

std::unique_ptr<WindowFixture> g_window;

// The fixture, made on first use; null, the bench skipped, without a display.
template <typename Fixture>
Fixture* MadeOnScreen(benchmark::State& state, std::unique_ptr<Fixture>& fixture) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display");
    return nullptr;
  }
  if (!fixture) fixture = std::make_unique<Fixture>();
  return fixture.get();
}

WindowFixture* OnScreen(benchmark::State& state) { return MadeOnScreen(state, g_window); }

void BM_PaintWindowZoom1(benchmark::State& state) {
  WindowFixture* f = OnScreen(state);
  if (f == nullptr) return;
  PaintAtZoom1(f->editor);
  for (auto _ : state) f->window.RepaintCanvas();
}
BENCHMARK(BM_PaintWindowZoom1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ZoomToFitWindow(benchmark::State& state) {
  WindowFixture* f = OnScreen(state);
  if (f == nullptr) return;
  f->editor.SetZoomMaximum(4.0);
  f->editor.GetContainer()->UnselectAllObjects();
  for (auto _ : state) {
    state.PauseTiming();
    f->editor.SetZoom(1.0);
    state.ResumeTiming();
    f->editor.ZoomToFit();
  }
}
BENCHMARK(BM_ZoomToFitWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DragHundredWindow(benchmark::State& state) {
  WindowFixture* f = OnScreen(state);
  if (f == nullptr) return;
  PaintAtZoom1(f->editor);
  const platform::Point at = SelectForDrag(f->editor);
  f->editor.OnLButtonDown(at, {});
  f->editor.OnMouseMove({at.x + 1, at.y}, {});
  int32_t dx = 0;
  for (auto _ : state) {
    dx = dx == 0 ? 1 : 0;
    f->editor.OnMouseMove({at.x + dx, at.y}, {});
  }
  f->editor.OnLButtonUp({at.x, at.y}, {});
  f->editor.GetContainer()->UndoLastChange();
  f->editor.GetContainer()->ClearRedoHistory();
}
BENCHMARK(BM_DragHundredWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Lumadrex's own windows in a data root of the bench's own, the template of 5,000 objects
// written beside them.
struct Designer {
  Designer() {
    path = root.Path() + "/many.tarn";
    std::ofstream(path, std::ios::binary) << TheTemplate(kManyObjects);
    app = std::make_unique<CLumadrexApp>();
    made = app->InitInstance(std::string());
    if (made) ui::wx::WaitUntilShown(app->GetMainFrame(), 10s);
  }
  bench::DataRoot root;
  std::string path;
  std::unique_ptr<CLumadrexApp> app;
  bool made = false;
};

std::unique_ptr<Designer> g_designer;

Designer* TheDesigner(benchmark::State& state) {
  Designer* d = MadeOnScreen(state, g_designer);
  if (d != nullptr && !d->made) {
    state.SkipWithError("no designer");
    return nullptr;
  }
  return d;
}

// Until the window thread is idle: every event queued before now handled, paints included.
void WaitUntilIdle() {
  bool done = false;
  ui::PostToUiThread([&done] { done = true; });
  ui::wx::ProcessEventsUntil([&done] { return done; }, 60s);
}

// The template of 5,000 objects open in its tab, nothing selected, zoom 1, scrolled to the top.
CChildFrame* OpenMany(Designer& d) {
  CChildFrame* child = d.app->GetActiveChild();
  if (child == nullptr) {
    child = d.app->OpenDocumentFile(d.path);
    if (child == nullptr) return nullptr;
    ui::wx::WaitUntilShown(child->GetView().GetCanvasWindow(), 60s);
  }
  CReportEditor& editor = child->GetView().GetEditor();
  editor.UnselectAll();
  editor.SetZoom(1.0);
  editor.SetHorizontalScroll(0);
  editor.SetVerticalScroll(0);
  WaitUntilIdle();
  return child;
}

void BM_OpenManyWindow(benchmark::State& state) {
  Designer* d = TheDesigner(state);
  if (d == nullptr) return;
  for (auto _ : state) {
    CChildFrame* child = d->app->OpenDocumentFile(d->path);
    if (child == nullptr) {
      state.SkipWithError("the template did not open");
      return;
    }
    ui::wx::WaitUntilShown(child->GetView().GetCanvasWindow(), 60s);
    WaitUntilIdle();
    state.PauseTiming();
    static_cast<void>(d->app->CloseChild(*child));
    WaitUntilIdle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kManyObjects);
}
BENCHMARK(BM_OpenManyWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The template of 5,000 objects open for a bench; null, the bench skipped, when it is not.
CChildFrame* OpenedMany(benchmark::State& state) {
  Designer* d = TheDesigner(state);
  if (d == nullptr) return nullptr;
  CChildFrame* child = OpenMany(*d);
  if (child == nullptr) state.SkipWithError("the template did not open");
  return child;
}

// A key on the main frame, as it reaches the command of its row, and what it brings, painting
// included.
void FrameKey(int32_t key) {
  g_designer->app->GetMainFrame().UserKey(ui::ACC_CTRL, key);
  WaitUntilIdle();
}

// The right arrow key on the canvas: one step moving every selected object.
void ArrowStep(CChildFrame& child) {
  child.GetView().GetCanvasWindow().UserKey({ui::VK_RIGHT, {}});
  WaitUntilIdle();
}

// Ctrl+A, and the repaint it brings.
void BM_SelectAllManyWindow(benchmark::State& state) {
  CChildFrame* child = OpenedMany(state);
  if (child == nullptr) return;
  CReportEditor& editor = child->GetView().GetEditor();
  for (auto _ : state) {
    state.PauseTiming();
    // Shown unselected first: the drawing the canvas keeps is then not the one selected.
    editor.UnselectAll();
    child->GetView().GetCanvasWindow().RepaintCanvas();
    WaitUntilIdle();
    state.ResumeTiming();
    FrameKey('A');
  }
  if (editor.CountSelected() != kManyObjects) state.SkipWithError("not every object selected");
}
BENCHMARK(BM_SelectAllManyWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every object selected, one arrow step moving all of them, with its undo snapshot and its
// repaint (0); Ctrl+Z taking such a step back, with its repaint (1).
void BM_MoveAndUndoManyWindow(benchmark::State& state) {
  CChildFrame* child = OpenedMany(state);
  if (child == nullptr) return;
  CReportEditor& editor = child->GetView().GetEditor();
  const bool undo = state.range(0) != 0;
  editor.SelectAll();
  for (auto _ : state) {
    if (undo) state.PauseTiming();
    ArrowStep(*child);
    if (undo) {
      state.ResumeTiming();
    } else {
      state.PauseTiming();
    }
    FrameKey('Z');
    if (!undo) state.ResumeTiming();
  }
  editor.GetContainer()->ClearRedoHistory();
}
BENCHMARK(BM_MoveAndUndoManyWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One paint of the canvas at zoom 1, nothing selected (0) or everything (1); with the whole
// template in view, zoomed to fit (2).
void BM_PaintManyWindow(benchmark::State& state) {
  CChildFrame* child = OpenedMany(state);
  if (child == nullptr) return;
  CReportEditor& editor = child->GetView().GetEditor();
  if (state.range(0) == 1) editor.SelectAll();
  if (state.range(0) == 2) editor.ZoomToFit();
  WaitUntilIdle();
  for (auto _ : state) child->GetView().GetCanvasWindow().RepaintCanvas();
  editor.UnselectAll();
  editor.SetZoom(1.0);
}
BENCHMARK(BM_PaintManyWindow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef RIMBO_BENCH_WX
  const bool display = std::getenv("DISPLAY") != nullptr;
  int wxArgc = 1;
  char name[] = "designer_canvas_bench";
  char* wxArgv[] = {name, nullptr};
  if (display && !ui::wx::Initialize(wxArgc, wxArgv)) return 1;
  std::unique_ptr<ui::headless::HeadlessBackend> headless;
  std::unique_ptr<ui::ScopedBackend> scoped;
  if (!display) {
    headless = std::make_unique<ui::headless::HeadlessBackend>(
        ui::headless::HeadlessBackend::Mode::DefaultAnswers);
    scoped = std::make_unique<ui::ScopedBackend>(*headless);
  }
#else
  ui::headless::HeadlessBackend headless(ui::headless::HeadlessBackend::Mode::DefaultAnswers);
  ui::ScopedBackend scoped(headless);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef RIMBO_BENCH_WX
  g_window.reset();
  if (g_designer && g_designer->app) {
    // The template goes unasked: nothing in it was changed for good.
    for (const auto& child : g_designer->app->GetChildren()) child->GetDocument().GetContainer().SetModified(false);
    static_cast<void>(g_designer->app->CloseAll());
  }
  g_designer.reset();
  if (display) ui::wx::Shutdown();
#endif
  return 0;
}
