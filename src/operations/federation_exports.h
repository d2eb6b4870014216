#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CCourse;
class CRimboDoc;

// The dialogs of the federation exports, which the dialog layer installs; without them the
// commands are cancelled at once.

/// What the FFPM dialog gives back: the race, the series ("<tous>" and "<aucun>" for none) and
/// the option bits 0x100000, 0x200000 and 0x400000.
struct FfpmExportChoice {
  CCourse* race = nullptr;
  std::string series;
  uint32_t optionBits = 0;
};
/// The FFPM dialog on the document, the current race proposed; true on OK.
using FfpmExportDialog = std::function<bool(CRimboDoc&, CCourse* proposed, FfpmExportChoice&)>;
void SetFfpmExportDialog(FfpmExportDialog dialog);

/// The four keys and the option bits of the FFTRI export, as its dialog shows and returns them.
struct FftriExportKeys {
  std::string eventKey;
  std::string raceKey;
  std::string providerKey;
  std::string distanceCode;
  uint32_t optionBits = 0x20000;
};
/// The FFTRI options dialog for the race; true on OK with the keys trimmed and the bits rebuilt.
using FftriExportDialog = std::function<bool(CRimboDoc&, CCourse& race, FftriExportKeys&)>;
void SetFftriExportDialog(FftriExportDialog dialog);

/// The race's own FFTRI race key and distance code (from the registration package); empty when
/// the race has none.
std::string GetFftriRaceKey(const CCourse& race);
std::string GetFftriDistanceCode(const CCourse& race);
