/*
 * Asks the preview questions, builds the preview from the answers and keeps it alive until it is
 * closed or replaced. OnFilePrintPreview fills the frame step by step, sets its type last and
 * hands it to OpenPrintPreview, which lays a printout over the frame and a window over the
 * printout. Both objects live in Current(), so the close, refresh and relayout functions need no
 * handle from their callers. Work that destroys the window or follows a layout change is posted to
 * the UI thread and looks up the preview again when it runs.
 */
#include "printing/print_preview.h"

#include <memory>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "printing/page_model.h"
#include "printing/print_columns_panel.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "printing/team_ranking_lists.h"
#include "services/globals.h"
#include "printer/printer_routines.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

constexpr int kCommandFailedString = 61705;

// The window is built over a reference to the printout. Members are destroyed in reverse order, so
// the window goes first; keep this order of declaration.
struct OpenPreview {
  std::unique_ptr<CPrintFramePrintout> printout;
  std::unique_ptr<ui::PreviewWindow> window;
};

OpenPreview& Current() {
  static OpenPreview preview;
  return preview;
}

// Empty until SetPreviewPresenter is called, which is why OpenPrintPreview tests it before the
// call.
PreviewPresenter& Presenter() {
  static PreviewPresenter presenter;
  return presenter;
}

}  // namespace

void SetPreviewPresenter(PreviewPresenter presenter) { Presenter() = std::move(presenter); }

// A window that has closed itself stays in Current() until the next ClosePrintPreview or
// OpenPrintPreview, so holding a pointer is not enough to count as open.
ui::PreviewWindow* GetPrintPreview() {
  ui::PreviewWindow* window = Current().window.get();
  return window && window->IsOpen() ? window : nullptr;
}

// Frees a held window even when it has already closed, but returns false in that case as well as
// when there was none. The window is released before the printout it refers to.
bool ClosePrintPreview() {
  OpenPreview& preview = Current();
  if (!preview.window) return false;
  const bool wasOpen = preview.window->IsOpen();
  preview.window->Close();
  preview.window.reset();
  preview.printout.reset();
  return wasOpen;
}

namespace {

// The print-columns panel follows the list previewed: the four lists with a layout of the
// competition and the user prints have one; any other list destroys it.
void OpenColumnsPanelFor(CPrintFrame& frame) {
  // With no document, the types that have a panel leave it as it is: neither opened nor destroyed.
  CRimboDoc* doc = frame.GetDocument();
  switch (frame.GetType()) {
    case kPrintRegistrations:
    case kPrintGeneralRanking:
    case kPrintCategoryRanking:
    case kPrintTeamRanking:
      if (doc != nullptr) OpenPrintColumnsPanel(*doc, frame.GetType());
      return;
    case kPrintUserDefined:
      if (doc != nullptr) {
        OpenPrintColumnsPanelForUserPrint(*doc,
                                          static_cast<const CPrPerso*>(frame.GetUserPrintKey()));
      }
      return;
    default:
      DestroyPrintColumnsPanel();
      return;
  }
}

}  // namespace

bool OpenPrintPreview(CPrintFrame& frame) {
  // The old preview must go first: assigning the new printout below would otherwise destroy the
  // one the old window still refers to.
  ClosePrintPreview();
  OpenColumnsPanelFor(frame);
  OpenPreview& preview = Current();
  preview.printout = std::make_unique<CPrintFramePrintout>(frame);
  preview.window = std::make_unique<ui::PreviewWindow>(*preview.printout, frame.WantsLandscape(),
                                                       kPrinterMargin);
  // "Imprimer": the preview is gone by then; one job of the type shown, no copies.
  preview.window->SetPrintCommand([&frame] {
    // ClosePrintPreview destroys the window that holds this very command, so the work is posted
    // and the command can return first. The frame is captured by reference and must outlive the
    // posted call.
    ui::PostToUiThread([&frame] {
      ClosePrintPreview();
      static_cast<void>(frame.RunPrintJob());
    });
  });
  // "Configurer" shows and hides the panel; the panel goes out of sight with the preview.
  preview.window->SetColumnsButton(
      {[] { return HasPrintColumnsPanel(); }, [] { return IsPrintColumnsPanelVisible(); },
       [](bool show) { ShowPrintColumnsPanel(show); },
       g_bLangFR ? LoadResString(33605, "Configurer") : std::string("Configure"),
       g_bLangFR ? LoadResString(33606, "Fin de conf.") : std::string("Stop conf.")});
  preview.window->SetCloseHandler([] { ShowPrintColumnsPanel(false); });
  if (!preview.window->Start()) {
    // Both are dropped before the message, so GetPrintPreview finds no half-started preview while
    // it is shown.
    preview.window.reset();
    preview.printout.reset();
    static_cast<void>(
        AppMessageBox(LoadResString(kCommandFailedString, "Command failed."), ui::MB_ICONERROR));
    return false;
  }
  if (Presenter()) Presenter()(*preview.window);
  return true;
}

void OnFilePrintPreview(CPrintFrame& frame, const std::vector<PrintRunnerKey>& selectedRunners) {
  if (frame.GetDocument() == nullptr) return;
  const std::optional<int32_t> chosen = AskPreviewType(frame, selectedRunners);
  if (!chosen) return;
  const int32_t type = *chosen;
  if (type != kPrintRunnerDetections) {
    // AskPreviewType has just set the user print for a user-defined choice; for other types one
    // left from an earlier preview is cleared.
    if (type != kPrintUserDefined) frame.SetUserPrint(nullptr, nullptr);
    // The race is settled before the questions below because the ranking options need one. The
    // race and club lists skip this step, and the argument is true for registrations alone.
    if (type != kPrintRaceList && type != kPrintClubList &&
        !frame.SelectPrintRaceAndOrganisation(type == kPrintRegistrations)) {
      return;
    }
    bool asked = true;
    switch (type) {
      case kPrintGeneralRanking:
      case kPrintSplitDetail:
      case kPrintCumulatedSplits:
      case kPrintStageDetail:
        // The preview prints no copies.
        asked = AskRankingPrintOptions(frame, false);
        break;
      case kPrintRegistrations:
        asked = AskRegistrationsSortOptions(frame);
        break;
      case kPrintCategoryRanking:
        asked = AskCategoryRankingOptions(frame);
        break;
      case kPrintClubSheets:
        asked = AskClubSelection(frame);
        break;
      case kPrintTeamRanking:
        // This question gives no answer to test: `asked` stays true and the preview goes on.
        AskSubstituteDetections(frame);
        break;
      default:
        break;
    }
    if (!asked) return;
  }
  // Set once no question can cancel any more, so a cancelled command leaves the frame's previous
  // type in place.
  frame.SetType(type);
  static_cast<void>(OpenPrintPreview(frame));
}

void RefreshPrintPreviewColumns(int32_t highlightedColumn) {
  ui::PostToUiThread([highlightedColumn] {
    ui::PreviewWindow* preview = GetPrintPreview();
    if (preview == nullptr) return;
    // Laying the pages out again ends the run that shaded a column: the shading comes after.
    preview->Refresh(true);
    GetPageModel().SetHighlightedColumn(highlightedColumn);
    preview->Refresh(false);
  });
}

void PostPreviewRelease(bool landscape) {
  ui::PostToUiThread([landscape] {
    // Done before looking for a preview, so the next printer context takes the new orientation
    // even when none is open.
    SetDefaultPrinterLandscape(landscape);
    ui::PreviewWindow* preview = GetPrintPreview();
    if (preview == nullptr) return;
    // The run laid out again forgets the shaded column: the panel still shows it selected.
    const int32_t shaded = GetPageModel().GetHighlightedColumn();
    preview->Relayout(landscape);
    GetPageModel().SetHighlightedColumn(shaded);
    preview->Refresh(false);
  });
}
