#include "printing/print_columns_panel.h"

// The panel is opened by the print settings; until they open one there is none to destroy.
void DestroyPrintColumnsPanel() {}
