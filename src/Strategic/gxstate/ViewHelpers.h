// Model drawing helpers: the 3D library's GX state, fog bands, the camera's texture projection,
// locking, showing, unifying, drawing and counting the parts of a model, and a box.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct TGfxContext;
struct Z3DModelInstance;
class Z3DModelResource;
class Z3DMaterial;

// Restores the GX state the 3D library's drawing relies on.
void resetModelGXState();

// Every material's fog band around the point's view depth, swaying by up to 300 over 30 frames.
void setModelFogAroundPos(Z3DModelResource* model, const Vec& point, const TGfxContext& context);
// Every material's fog pushed to the camera's far plane.
void clearModelFog(Z3DModelResource* model);
// The texture matrix that takes a view-space point to its place in a texture of the whole frame (a
// screen copy): the current projection's x and y over its w, from -1..1 to 0..1, t downwards.
void makeScreenTexMtx(float m[3][4]);
// The camera's perspective with rows 2 and 3 made (0, 0, -1, 0) and (0, 0, 0, 1).
void makeCameraTexProjMtx(Mtx44 out);
// Texture matrix 1 of the model's first material := the camera texture projection, so that the
// model shows what lies behind it; nothing without that matrix.
void followCameraTexProjection(Z3DModelResource* model);
// The same from explicit camera values.
void makeTexProjMtx(Mtx44 out, float fovY, float aspect, float nearZ, float farZ);

// Calculates every material once with the identity texture matrix, records its list and locks
// its packet so later frames reuse it.
void lockModelMaterials(Z3DModelInstance* model);
// The hide bit of the shape of every material of a joint's list (linked by their next pointer).
void setShapeListVisible(Z3DMaterial* first, bool visible);
// Every material takes the first material's settings word (top bit clear) and texture 0.
void unifyMaterialTexture(Z3DModelInstance* model);
// The six faces of the axis-aligned box between the corners, as one batch of 24 quad positions.
void drawBox(const Vec& a, const Vec& b);
// Draws one material's packet, or each shape packet of it, at once; nothing past the materials.
void drawModelMaterial(Z3DModelInstance* model, std::uint32_t m);
void drawModelMaterialShapes(Z3DModelInstance* model, std::uint32_t m);
// Applies the material's animator and records its list again at once.
void calcMaterialNow(Z3DModelInstance* model, std::uint32_t m);
// Triangles of the fans and strips that start its shapes' display lists; a primitive cut short by
// its list's end is not counted.
std::uint32_t countModelTriangles(const Z3DModelResource* model);
