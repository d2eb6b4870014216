#include "dialogs/race_detectors_hook.h"

#include <utility>

namespace {

RaceDetectorsDialog& Installed() {
  static RaceDetectorsDialog dialog;
  return dialog;
}

}  // namespace

void SetRaceDetectorsDialog(RaceDetectorsDialog dialog) { Installed() = std::move(dialog); }

const RaceDetectorsDialog& GetRaceDetectorsDialog() { return Installed(); }
