// What the scene-graph and font units call outside themselves, as empty answers: the fuzz tree
// builds no graphics layer, console OS or archives. Loading and the passes run on these alone.
#include <cstdarg>
#include <cstdlib>

#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGActor.h"
#include "nimbus/gx/gx.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"

int ZCOReportf(const char*, ...) { return 0; }
// No engine heap here: every block is the process heap's.
bool ZCOHeap::inSolidHeap(const void*) { return false; }
int ZTLReportPrintf(const char*, ...) { return 0; }
// Characters mount nothing: no disc.
TCharacter::~TCharacter() {}
void TCharacter::setArchivePath(const char*) {}
// Every lookup fails, whatever path was set before, so callers run only their branch for a missing
// resource.
void* TCharacter::getResource(const char*) { return nullptr; }
// A panic must not return to its caller; aborting also makes the fuzzer report the input.
void OSPanic(const char*, int, const char*, ...) { std::abort(); }
// The clock stands still, so the difference between two readings is zero and a run does not depend
// on real time.
std::uint32_t OSTickNow() { return 0; }
namespace port {
// Code that chooses by region takes only its US branch in this target.
Region build_region() { return Region::US; }
}  // namespace port

// The destination is left unwritten, so a buffer meant to receive the copy keeps its earlier
// contents.
void GXCopyTex(void*, uint8_t) {}
void GXEnableAlphaWrite(bool) {}
void GXEnableColorWrite(bool) {}
void GXEnableDither(bool) {}
void GXFlushPendingState() {}
// The colour is an output, so it is cleared to keep the caller from reading an unset variable. It
// does not reflect an earlier GXSetupLightColor, which stores nothing here.
void GXQueryLightColor(const GXLightObject* obj, GXColor* color) { *color = {}; }
// The texture queries agree with one another: whatever object is passed, they describe a texture
// with no data, zero width and height, format 0 and no mipmaps.
void* GXQueryTexObjData(const GXTextureObject*) { return nullptr; }
uint32_t GXQueryTexObjFmt(const GXTextureObject*) { return 0; }
uint32_t GXQueryTexObjHeight(const GXTextureObject*) { return 0; }
bool GXQueryTexObjMipMap(const GXTextureObject*) { return false; }
uint32_t GXQueryTexObjWidth(const GXTextureObject*) { return 0; }
uint32_t GXQueryTexObjWrapS(const GXTextureObject*) { return 0; }
uint32_t GXQueryTexObjWrapT(const GXTextureObject*) { return 0; }
// The array's address and size are not recorded, so this target does not check indexed reads
// against them.
void GXSetArray(uint32_t, const void*, uint32_t, uint8_t, uint8_t) {}
void GXSetChannelAmbient(uint32_t, GXColor) {}
void GXSetCopyFilter(bool, const uint8_t[12][2], bool, const uint8_t[7]) {}
void GXSetDepthTest(bool, uint32_t, bool) {}
void GXSetEfbClearValues(GXColor, uint32_t) {}
void GXSetInterlaceFieldMode(uint32_t, bool) {}
void GXSetPixelFmt(uint32_t, uint32_t) {}
void GXSetProjectionMatrix(const float[4][4], uint32_t) {}
void GXSetScissorRect(uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXSetTexCopySource(uint32_t, uint32_t, uint32_t, uint32_t) {}
void GXSetTexCopyTarget(uint16_t, uint16_t, uint32_t, uint8_t) {}
void GXSetViewportJitter(float, float, float, float, float, float, uint32_t) {}
void GXSetViewportRect(float, float, float, float, float, float) {}
void GXSetZCompareBeforeTex(bool) {}
// The light set-up calls leave the object untouched, so its bytes stay whatever the caller had
// there; the upload below does not read them.
void GXSetupLightAttn(GXLightObject*, float, float, float, float, float, float) {}
void GXSetupLightColor(GXLightObject*, GXColor) {}
void GXSetupLightPos(GXLightObject*, float, float, float) {}
void GXUploadLightObj(const GXLightObject*, uint32_t) {}
