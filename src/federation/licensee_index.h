#pragma once

/// Writes the federation licence-number index when it is loaded, and frees it.
void SaveAndFreeLicenseeIndex();
