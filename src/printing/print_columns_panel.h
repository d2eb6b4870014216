#pragma once

#include <cstdint>

class CDlgPrintColumns;
class CPrPerso;
class CRimboDoc;

// The print-columns window beside the print preview: one for the whole program, made by the
// first preview of a list with editable columns, hidden when the preview ends, destroyed by a
// preview of another list and at exit. It stays above the other windows, in the corner of
// the screen.

/// The panel for a print type (1, 2, 4 or 5), made when there is none; the competition's user
/// prints offered too.
void OpenPrintColumnsPanel(CRimboDoc& doc, int32_t printType);
/// The panel for a user print of the competition; nothing for a print it no longer holds.
void OpenPrintColumnsPanelForUserPrint(CRimboDoc& doc, const CPrPerso* print);
/// Shows the panel (its layout stored, the selected column shaded) or hides it (no shading).
/// Nothing without a panel.
void ShowPrintColumnsPanel(bool show);
bool IsPrintColumnsPanelVisible();
bool HasPrintColumnsPanel();
/// The panel itself; null when there is none.
CDlgPrintColumns* GetPrintColumnsPanel();
/// Destroys the print-columns panel window when it exists.
void DestroyPrintColumnsPanel();
