#pragma once

#include <functional>

#include "detections/doc_detection_commands.h"

class CCourse;

/// The detectors dialog of a race, opened from the race dialog on the race's working copy. It lives
/// in a folder above this one: the program installs it at start-up. While none is installed, the race
/// dialog's detectors button is disabled.
using RaceDetectorsDialog = std::function<bool(CCourse&, DetectorsDialogValues&)>;

void SetRaceDetectorsDialog(RaceDetectorsDialog dialog);
/// The installed dialog, or an empty function.
const RaceDetectorsDialog& GetRaceDetectorsDialog();
