#include "federation/licensee_index.h"

// The index is loaded by the federation licensee lookups; none is loaded before they exist.
void SaveAndFreeLicenseeIndex() {}
