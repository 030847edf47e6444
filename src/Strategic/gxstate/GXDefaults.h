// The GX state every game drawing path starts from.
#pragma once

// Puts the whole GX pipeline state that game drawing relies on back to one known baseline:
// vertex formats, channels, matrices, texture generation and maps, TEV stages and swap tables,
// alpha test, indirect stages, blending, fog and depth.
void resetGXDefaults();
