#pragma once

#include <cstddef>
#include <string>

#include "ui/sound_output.h"

// The program's sounds: the error sound and the embedded wave sounds (resources/sounds).

// Embedded sounds: 228 error, 273 background export three seconds ahead, 274 background export
// run, 315 watched-folder import, 323 background imports.

/// Plays "vqzerr.wav" of the program folder when it exists, else the embedded sound 228,
/// else the error beep. Never waits, never reports.
void PlayErrorSound();
/// Plays one embedded sound without waiting: non-zero when it started, 0 when there is no
/// such sound or it cannot be played.
int PlayWaveResource(int nID);
