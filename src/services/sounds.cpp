/*
 * Looks up built-in waves by number and hands them to the current sound output; without an output
 * it stays silent.
 */
#include "services/sounds.h"

#include "platform/files.h"
#include "services/paths.h"
#include "services/res_table.h"

int PlayWaveResource(int nID) {
  ISoundOutput* output = GetSoundOutput();
  if (!output) return 0;
  for (const BuiltInWave& wave : GetBuiltInWaves())
    if (wave.nID == nID) return output->PlayWaveMemory(wave.data, wave.size) ? 1 : 0;
  return 0;
}

void PlayErrorSound() {
  ISoundOutput* output = GetSoundOutput();
  if (!output) return;
  const std::string file = GetProgramFolder() + "/vqzerr.wav";
  if (platform::FileExists(file)) {
    output->PlayWaveFile(file);
    return;
  }
  // An unknown number and a failed start both give 0, so either one ends in the beep.
  if (PlayWaveResource(228) == 0) output->ErrorBeep();
}
