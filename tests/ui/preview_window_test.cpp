/*
 * Drives a print preview through its command ids and checks the page, zoom, button texts and
 * enabled state that result. The demo printout logs the calls it receives, which shows the order
 * the preview keeps: begin on Start, a page when one is rendered, end on closing. A new layout
 * closes the running sequence and begins another.
 */
#include "ui/preview_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_printout.h"

namespace {

using ui::PreviewWindow;

TEST(PreviewWindow, ToolBarOverATwoPagePrintout) {
  demo::DemoPrintout printout;
  PreviewWindow preview(printout, false, 100);
  bool panel = false;
  bool panelShown = false;
  // The preview asks these callbacks for the panel's state, so the test changes the local
  // variables later without telling it.
  preview.SetColumnsButton(
      {[&] { return panel; }, [&] { return panelShown; }, [&](bool show) { panelShown = show; }});
  int printed = 0;
  preview.SetPrintCommand([&] { ++printed; });
  ASSERT_TRUE(preview.Start());
  EXPECT_EQ(preview.GetPageCount(), 2);
  EXPECT_EQ(preview.GetPage(), 1);
  for (const auto& [id, text] : std::vector<std::pair<int32_t, std::string>>{
           {PreviewWindow::ID_PREVIEW_PRINT, "Imprimer"},
           {PreviewWindow::ID_PREVIEW_NEXT, "Suivante"},
           {PreviewWindow::ID_PREVIEW_PREV, "Précédente"},
           {PreviewWindow::ID_PREVIEW_PAGES, "Page"},
           {PreviewWindow::ID_PREVIEW_ZOOMIN, "Agrandir"},
           {PreviewWindow::ID_PREVIEW_ZOOMOUT, "Réduire"},
           {PreviewWindow::ID_PREVIEW_CLOSE, "Fermer"},
           {PreviewWindow::ID_PREVIEW_COLUMNS, "Configurer"}}) {
    EXPECT_EQ(preview.GetButtonText(id), text) << id;
  }
  // Page 1: no previous page; no panel: the columns button is disabled.
  EXPECT_FALSE(preview.IsCommandEnabled(PreviewWindow::ID_PREVIEW_PREV));
  EXPECT_FALSE(preview.OnCommand(PreviewWindow::ID_PREVIEW_COLUMNS));
  panel = true;
  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_COLUMNS));
  EXPECT_TRUE(panelShown);
  // The text follows panelShown, which the command has just set through the third callback.
  EXPECT_EQ(preview.GetButtonText(PreviewWindow::ID_PREVIEW_COLUMNS), "Fin de conf.");

  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_NEXT));
  EXPECT_EQ(preview.GetPage(), 2);
  // Page 2 is the last, so the command is refused.
  EXPECT_FALSE(preview.OnCommand(PreviewWindow::ID_PREVIEW_NEXT));
  // Taken before any zoom, with the same argument as below, so that one zoom step compares as
  // exactly twice this scale.
  const double fit = preview.GetScale(700);
  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_ZOOMIN));
  EXPECT_DOUBLE_EQ(preview.GetScale(700), 2 * fit);
  // The page at the zoom: drawn by the printout into a picture.
  const auto page = preview.RenderPage(700);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPixel({0, 0}), ui::Rgb(255, 255, 255));
  // A coloured point shows that the printout drew on the sheet; white alone could be a blank page.
  EXPECT_EQ(page->GetPixel({800, 700}), ui::Rgb(220, 230, 255));
  // Page 1 is missing from the log: moving to page 2 drew nothing, and only RenderPage asked for a
  // page.
  EXPECT_EQ(printout.calls, (std::vector<std::string>{"begin", "page 2"}));

  // "Imprimer" closes the preview (the end step) before the print runs.
  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_PRINT));
  EXPECT_FALSE(preview.IsOpen());
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(printout.calls.back(), "end");
  EXPECT_FALSE(preview.OnCommand(PreviewWindow::ID_PREVIEW_CLOSE));
}

TEST(PreviewWindow, LaidOutAgainInTheOtherOrientation) {
  demo::DemoPrintout printout;
  PreviewWindow preview(printout, false, 100);
  ASSERT_TRUE(preview.Start());
  // Leaves page 1 first, so that finding page 1 after the new layout proves the reset.
  preview.OnCommand(PreviewWindow::ID_PREVIEW_NEXT);
  preview.Relayout(true);
  EXPECT_TRUE(preview.IsLandscape());
  EXPECT_EQ(preview.GetPage(), 1);
  const auto page = preview.RenderPage(500);
  ASSERT_NE(page, nullptr);
  EXPECT_GT(page->GetSize().cx, page->GetSize().cy);
  // Closing comes before the comparison because it logs the final "end"; the "end", "begin" pair
  // in the middle comes from Relayout.
  preview.OnCommand(PreviewWindow::ID_PREVIEW_CLOSE);
  EXPECT_EQ(printout.calls, (std::vector<std::string>{"begin", "end", "begin", "page 1", "end"}));
}

}  // namespace
