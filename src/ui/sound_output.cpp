/*
 * Holds the installed sound output in an atomic pointer, readable from any thread.
 */
#include "ui/sound_output.h"

#include <atomic>

namespace {

std::atomic<ISoundOutput*> g_soundOutput{nullptr};

}  // namespace

void SetSoundOutput(ISoundOutput* output) { g_soundOutput.store(output); }

ISoundOutput* GetSoundOutput() { return g_soundOutput.load(); }
