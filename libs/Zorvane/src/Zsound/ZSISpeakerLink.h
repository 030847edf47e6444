// What the PC layer's controller speaker and volume options learn of the audio system: the active
// sound effects with the sequence tracks that play them, and which channel block owns each DSP
// voice. The PC layer cannot see the engine, so the engine installs both look-ups into it.
#pragma once

#include <cstdint>

// Installs the sound tree into the speaker, the voice-owner look-up into the DSP mixer and the
// speaker, and the started sounds' ids into the haptics engine. The tree is read through the current audio manager at each look-up, so it stays valid
// with no manager or a new one.
void zsiInstallSpeakerLink();

// The key of DSP voice 0..63: the channel block its channel plays for (the one its parameters
// were applied from, else the one it belongs to); null for a free voice or one not owned by a
// channel (a stream's). Audio thread.
const void* zsiVoiceOwner(int voice);
