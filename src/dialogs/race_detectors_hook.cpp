/*
 * Holds the installed detectors dialog in a function-local static, which is an empty function
 * until SetRaceDetectorsDialog fills it.
 */
#include "dialogs/race_detectors_hook.h"

#include <utility>

namespace {

RaceDetectorsDialog& RaceDetectorsHookInstalled() {
  static RaceDetectorsDialog dialog;
  return dialog;
}

}  // namespace

void SetRaceDetectorsDialog(RaceDetectorsDialog dialog) {
  RaceDetectorsHookInstalled() = std::move(dialog);
}

const RaceDetectorsDialog& GetRaceDetectorsDialog() { return RaceDetectorsHookInstalled(); }
