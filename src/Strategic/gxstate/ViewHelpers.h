// Model drawing helpers: the 3D library's GX state, fog bands, the camera's texture projection,
// locking, showing, unifying, drawing and counting the parts of a model, and a box outline.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct TGfxContext;
struct Z3DModelInstance;
class Z3DModelResource;
class Z3DNode;

// Restores the GX state the 3D library's drawing relies on.
void resetModelGXState();
