#pragma once

/// Destroys the print-columns panel window when it exists.
void DestroyPrintColumnsPanel();
