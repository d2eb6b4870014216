#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "printing/print_frame.h"

#include "ui/preview_window.h"

class CPrintFrame;

// The print preview of the main view's lists: one at a time, over the frame's current type.

/// Shows a preview on screen (the window system installs it; without one the preview lives
/// without a window, as in the tests).
using PreviewPresenter = std::function<void(ui::PreviewWindow& preview)>;
void SetPreviewPresenter(PreviewPresenter presenter);

/// The preview command: the list from the preview chooser, its print race and options, then
/// the preview of it. Nothing when a question is cancelled; "Command failed." when the preview
/// cannot start. `selectedRunners` are the runners selected in the main view's runner list.
void OnFilePrintPreview(CPrintFrame& frame, const std::vector<PrintRunnerKey>& selectedRunners = {});
/// Opens the preview of the frame's current type; false (the user told) when it cannot start.
bool OpenPrintPreview(CPrintFrame& frame);
/// The preview open; null when none is.
ui::PreviewWindow* GetPrintPreview();
/// Leaves an open preview: true when one was open (it closes then).
bool ClosePrintPreview();
/// A layout's orientation changed: the preview is laid out again in a posted call, the
/// printer's orientation following.
void PostPreviewRelease(bool landscape);
/// A layout's columns or the column to shade (-1: none) changed: in a posted call, the
/// preview lays its pages out again and shades that column.
void RefreshPrintPreviewColumns(int32_t highlightedColumn);
