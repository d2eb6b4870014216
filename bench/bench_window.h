#pragma once

// The main window over the benches' competition, headless: its list filled and ranked once.

#include <functional>
#include <memory>

#include "bench_competition.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace bench {

struct HeadlessMainWindow {
  /// `prepare` changes the competition before the window shows it.
  explicit HeadlessMainWindow(const std::function<void(CRimboDoc&)>& prepare = {})
      : competition(TheCompetition()) {
    if (prepare) prepare(competition.m_doc);
    frame = std::make_unique<CMainFrame>();
    static_cast<void>(frame->Create());
    frame->GetClientList().SetHeadlessMetrics(
        {.rowHeight = 17, .headerHeight = 20, .client = {1200, 850}, .scrollBarWidth = 16});
    backend.RunPostedCalls();
  }
  CRimboView& View() { return *frame->GetView(); }

  ui::headless::HeadlessBackend backend{ui::headless::HeadlessBackend::Mode::DefaultAnswers};
  ui::ScopedBackend scoped{backend};
  Competition& competition;
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace bench
