#pragma once

#include <cstddef>
#include <string>

// Where the program's sounds are played: the window backend installs its player here.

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
/// The installed sound output; null when the program is silent.
ISoundOutput* GetSoundOutput();
