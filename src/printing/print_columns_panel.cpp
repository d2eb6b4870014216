#include "printing/print_columns_panel.h"

#include <algorithm>
#include <memory>

#include "document/rimbo_doc.h"
#include "model/pr_perso.h"
#include "printing/dlg_print_columns.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_preview.h"
#include "services/doc_locker.h"
#include "ui/services.h"

namespace {

// The one panel; it lives from the first preview that wants it until it is destroyed.
CDlgPrintColumns* g_pPanel = nullptr;


// The panel stands in the bottom right corner of the work area: beside the preview's page,
// clear of its tool bar.
void PlaceBesidePreview(CDlgPrintColumns& panel) {
  const platform::Rect work = ui::GetWorkArea();
  const platform::Rect rect = panel.GetWindowRect();
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  panel.MoveWindow({work.right - width, work.bottom - height, work.right, work.bottom});
}

CDlgPrintColumns* EnsurePanel() {
  if (g_pPanel != nullptr) return g_pPanel;
  auto panel = std::make_unique<CDlgPrintColumns>();
  if (!panel->CreatePanel(nullptr)) return nullptr;
  PlaceBesidePreview(*panel);
  g_pPanel = panel.release();
  return g_pPanel;
}

}  // namespace

void OpenPrintColumnsPanel(CRimboDoc& doc, int32_t printType) {
  CDlgPrintColumns* panel = EnsurePanel();
  if (panel == nullptr) return;
  panel->SetDocument(&doc);
  panel->SelectLayout({printType, nullptr});
  panel->Fill();
}

void OpenPrintColumnsPanelForUserPrint(CRimboDoc& doc, const CPrPerso* print) {
  CPrPerso* held = nullptr;
  {
    CDocLocker lock("OpenPrintColumnsPanel");
    for (const auto& p : doc.GetCustomPrints()) {
      if (p.get() == print) held = p.get();
    }
  }
  // A print deleted since the preview was asked for has no columns to show.
  if (held == nullptr) return;
  CDlgPrintColumns* panel = EnsurePanel();
  if (panel == nullptr) return;
  panel->SetDocument(&doc);
  panel->SelectLayout({kPrintUserDefined, held});
  panel->Fill();
}

void ShowPrintColumnsPanel(bool show) {
  if (g_pPanel == nullptr) return;
  if (show) {
    g_pPanel->ShowWindow(true);
    // A window system may centre a dialog over its owner once it has mapped it again: placed
    // again after that.
    PlaceBesidePreview(*g_pPanel);
    ui::PostToUiThread([] {
      if (g_pPanel != nullptr && g_pPanel->IsWindowVisible()) PlaceBesidePreview(*g_pPanel);
    });
    g_pPanel->RefreshLayout();
    return;
  }
  g_pPanel->ShowWindow(false);
  GetPageModel().SetHighlightedColumn(-1);
  RefreshPrintPreviewColumns(-1);
}

bool IsPrintColumnsPanelVisible() { return g_pPanel != nullptr && g_pPanel->IsWindowVisible(); }

bool HasPrintColumnsPanel() { return g_pPanel != nullptr; }

CDlgPrintColumns* GetPrintColumnsPanel() { return g_pPanel; }

void DestroyPrintColumnsPanel() {
  if (g_pPanel == nullptr) return;
  std::unique_ptr<CDlgPrintColumns> panel(g_pPanel);
  g_pPanel = nullptr;
  panel->ClearRows();
  panel->DestroyWindow();
}
