/*
 * Prints two demo pages and logs each step in `calls`, so a run over both pages reads "begin",
 * "page 1", "page 2", "end".
 */
#pragma once

#include <string>
#include <vector>

#include "ui/print_loop.h"

namespace demo {

/// A printout of two pages: a frame, a title and the page number on each; notes the steps.
class DemoPrintout : public ui::Printout {
 public:
  void OnBeginPrinting(ui::Surface&, ui::PrintInfo& info) override {
    calls.push_back("begin");
    // The "/2" in the page text below is fixed and must change with this count.
    info.SetMaxPage(2);
  }
  void OnPrint(ui::Surface& dc, ui::PrintInfo& info) override {
    calls.push_back("page " + std::to_string(info.currentPage));
    // Everything is placed from the corner of drawRect, so the drawing follows wherever that
    // rectangle starts.
    const platform::Rect r = info.drawRect;
    dc.SelectPen({ui::Rgb(0, 0, 128), 8, ui::PenStyle::Solid});
    dc.SelectBrush({ui::Rgb(220, 230, 255)});
    dc.DrawRectangle({r.left + 200, r.top + 200, r.right - 200, r.top + 1200});
    ui::LogFont font;
    font.height = -200;
    font.face = "DejaVu Sans";
    dc.SelectFont(font);
    dc.SetBkOpaque(false);
    dc.TextOut({r.left + 400, r.top + 500}, "Liste de démonstration");
    dc.TextOut({r.left + 400, r.top + 1500}, "Page " + std::to_string(info.currentPage) + "/2");
  }
  void OnEndPrinting(ui::Surface&, ui::PrintInfo&) override { calls.push_back("end"); }

  std::vector<std::string> calls;
};

}  // namespace demo
