// The movie player's frame on the GX path: the Y, U and V planes as three 8-bit textures and one
// quad whose four-stage TEV program turns them into colour.
#pragma once

#include "port/console/thp/thp_host.h"

struct GXRenderModeRecord;

namespace port {

// Draws the frame's quad. With a render mode, first sets up its frame buffer: pixel format, an
// orthographic projection, viewport and scissor over it and the identity position matrix; without
// one, draws with the projection and viewport in place. Afterwards the TEV, blend and coordinate
// state is left as the game's 2D drawing expects it (one replace stage on map 0). Game thread;
// the planes are read by the GX command path until GXWaitDrawComplete returns.
void draw_movie_frame(const GXRenderModeRecord* mode, const thp::FramePlanes& planes, const thp::FrameQuad& quad);

}  // namespace port
