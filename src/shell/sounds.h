#pragma once

#include <cstddef>
#include <string>

// The program's sounds: the error sound and the embedded wave sounds (resources/sounds).

// Embedded sounds: 228 error, 273 background export three seconds ahead, 274 background export
// run, 315 watched-folder import, 323 background imports.

/// Where the sounds are played: the window system installs one; without it the program is
/// silent and every play reports failure.
class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  /// Plays a .wav file without waiting, stopping any sound that plays; false on failure.
  virtual bool PlayWaveFile(const std::string& path) = 0;
  /// Plays .wav bytes held in memory without waiting; false on failure.
  virtual bool PlayWaveMemory(const unsigned char* data, size_t size) = 0;
  /// The platform's error beep.
  virtual void ErrorBeep() = 0;
};

/// Installs the sound output (not owned; nullptr makes the program silent).
void SetSoundOutput(ISoundOutput* output);

/// Plays "vqzerr.wav" of the program folder when it exists, else the embedded sound 228,
/// else the error beep. Never waits, never reports.
void PlayErrorSound();
/// Plays one embedded sound without waiting: non-zero when it started, 0 when there is no
/// such sound or it cannot be played.
int PlayWaveResource(int nID);
