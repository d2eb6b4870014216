#include "printing/print_preview.h"

#include <memory>

#include "controls/app_message_box.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "printing/printer_routines.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

constexpr int kCommandFailedString = 61705;

struct OpenPreview {
  std::unique_ptr<CPrintFramePrintout> printout;
  std::unique_ptr<ui::PreviewWindow> window;
};

OpenPreview& Current() {
  static OpenPreview preview;
  return preview;
}

PreviewPresenter& Presenter() {
  static PreviewPresenter presenter;
  return presenter;
}

}  // namespace

void SetPreviewPresenter(PreviewPresenter presenter) { Presenter() = std::move(presenter); }

ui::PreviewWindow* GetPrintPreview() {
  ui::PreviewWindow* window = Current().window.get();
  return window && window->IsOpen() ? window : nullptr;
}

bool ClosePrintPreview() {
  OpenPreview& preview = Current();
  if (!preview.window) return false;
  const bool wasOpen = preview.window->IsOpen();
  preview.window->Close();
  preview.window.reset();
  preview.printout.reset();
  return wasOpen;
}

bool OpenPrintPreview(CPrintFrame& frame) {
  ClosePrintPreview();
  OpenPreview& preview = Current();
  preview.printout = std::make_unique<CPrintFramePrintout>(frame);
  preview.window = std::make_unique<ui::PreviewWindow>(*preview.printout, frame.WantsLandscape(),
                                                       kPrinterMargin);
  // "Imprimer": the preview is gone by then; one job of the type shown, no copies.
  preview.window->SetPrintCommand([&frame] {
    ui::PostToUiThread([&frame] {
      ClosePrintPreview();
      static_cast<void>(frame.RunPrintJob());
    });
  });
  if (!preview.window->Start()) {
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
    if (type != kPrintUserDefined) frame.SetUserPrint(nullptr, nullptr);
    if (type != kPrintRaceList && type != kPrintClubList &&
        !frame.SelectPrintRace(type == kPrintRegistrations)) {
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
        asked = AskClubSheetClubs(frame);
        break;
      default:
        break;
    }
    if (!asked) return;
  }
  frame.SetType(type);
  static_cast<void>(OpenPrintPreview(frame));
}

void PostPreviewRelease(bool landscape) {
  ui::PostToUiThread([landscape] {
    SetDefaultPrinterLandscape(landscape);
    if (ui::PreviewWindow* preview = GetPrintPreview()) preview->Relayout(landscape);
  });
}
