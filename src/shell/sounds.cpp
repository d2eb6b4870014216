/*
 * Plays sounds through one installed output held in an atomic pointer, looking embedded sounds up
 * by number.
 */
#include "shell/sounds.h"

#include <atomic>

#include "platform/files.h"
#include "shell/paths.h"
#include "shell/res_table.h"

namespace {

std::atomic<ISoundOutput*> g_soundOutput{nullptr};

}  // namespace

void SetSoundOutput(ISoundOutput* output) { g_soundOutput.store(output); }

int PlayWaveResource(int nID) {
  // Loaded once, so the tested pointer is the one used even if another is installed meanwhile; the
  // output object must outlive plays in progress.
  ISoundOutput* output = g_soundOutput.load();
  if (!output) return 0;
  for (const BuiltInWave& wave : GetBuiltInWaves())
    if (wave.nID == nID) return output->PlayWaveMemory(wave.data, wave.size) ? 1 : 0;
  return 0;
}

void PlayErrorSound() {
  ISoundOutput* output = g_soundOutput.load();
  if (!output) return;
  const std::string file = GetProgramFolder() + "/vqzerr.wav";
  if (platform::FileExists(file)) {
    output->PlayWaveFile(file);
    return;
  }
  if (PlayWaveResource(228) == 0) output->ErrorBeep();
}
