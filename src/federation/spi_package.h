#pragma once

#include <string>

class CRimboDoc;

// Registration packages (".SPI", zip or gzip files) of the online registration service.

/// Registers the shell association of ".SPI" files with the program; false when it could not
/// be written.
bool RegisterSpiFileType();
/// Initialises the competition from a registration package, reporting its own errors.
[[nodiscard]] bool InitCompetitionFromSpiFile(CRimboDoc& doc, const std::string& path);
/// Empties the online registration service's set-up kept in the competition (package keys and
/// post addresses); the competition is then modified.
void ClearSpiData(CRimboDoc& doc);
