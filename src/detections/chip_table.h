#pragma once

#include <cstdint>
#include <string>

// The chip table: which bib each timing chip belongs to.

/// Replaces the table with the file's lines "chip bib"; false (and an empty table) when the
/// file is empty, unreadable, not ANSI text or holds no entry. `mode` 1 is the only one used.
[[nodiscard]] bool LoadChipTable(const std::string& path, int mode);
/// Number of entries of the table.
int GetChipTableSize();
/// The bib of a chip; -1 when the table does not know it.
int32_t FindChipBib(const std::string& chip);
/// Empties the table.
void FreeChipTable();
