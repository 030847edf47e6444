// Colour-channel blocks: copies between kinds and their display-list commands.
#include "Z3D/Z3DChannelBlock.h"

#include <new>

#include "Z3D/Z3DGDWriters.h"

namespace {

// Control i goes to channel kChannels[i]: colour 0, alpha 0, colour 1, alpha 1.
constexpr std::uint32_t kChannels[4] = {0, 2, 1, 3};
// Indexed by bits 9 and 10 of a channel control; indices 0 and 2 give the same value.
constexpr std::uint32_t kAttenuation[4] = {2, 0, 2, 1};

}  // namespace

void Z3DChannelBlockUnlit::copyFrom(const Z3DChannelBlock& other) {
  setColorChanNum(other.getColorChanNum());
  for (std::uint32_t i = 0; i < 2; ++i) {
    // A null from the other block means it has no such value, and this block then keeps its own.
    if (const GXColor* c = other.getMatColor(i)) mMatColor[i] = *c;
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (const std::uint16_t* c = other.getColorChan(i)) mColorChan[i] = *c;
  }
}

void Z3DChannelBlockUnlit::setMatColor(std::uint32_t index, GXColor color) {
  if (index < 2) mMatColor[index] = color;
}

const GXColor* Z3DChannelBlockUnlit::getMatColor(std::uint32_t index) const {
  return index < 2 ? &mMatColor[index] : nullptr;
}

void Z3DChannelBlockUnlit::setColorChanNum(std::uint8_t count) { mColorChanNum = count <= 2 ? count : 2; }

void Z3DChannelBlockUnlit::setColorChan(std::uint32_t index, std::uint16_t control) {
  if (index < 4) mColorChan[index] = control;
}

const std::uint16_t* Z3DChannelBlockUnlit::getColorChan(std::uint32_t index) const {
  return index < 4 ? &mColorChan[index] : nullptr;
}

void Z3DChannelBlockUnlit::writeColors() const {
  Z3DWriteMatColor(4, mMatColor[0]);
  Z3DWriteMatColor(5, mMatColor[1]);
}

void Z3DChannelBlockUnlit::writeControls() const {
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t c = mColorChan[i];
    // The mask comes from two separate bit groups: bits 2 to 5 are its low half and bits 11 to 14
    // its high half. Control 0x0804 gives 1 and 1 << 4, so 0x11.
    Z3DWriteChanCtrl(kChannels[i], (c >> 1) & 1, (c >> 6) & 1, c & 1, ((c >> 2) & 0xF) | ((c >> 11) & 0xF) << 4,
                     (c >> 7) & 3, kAttenuation[(c >> 9) & 3]);
  }
}

void Z3DChannelBlockUnlit::writeCommands() const {
  writeColors();
  writeControls();
}

void Z3DChannelBlockLit::copyFrom(const Z3DChannelBlock& other) {
  Z3DChannelBlockUnlit::copyFrom(other);
  for (std::uint32_t i = 0; i < 2; ++i) {
    if (const GXColor* c = other.getAmbColor(i)) mAmbColor[i] = *c;
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    const Z3DLightObj* light = other.getLight(i);
    if (light == nullptr) continue;
    // Lights are copied by value. An object already in the slot is overwritten in place, so
    // whoever else holds that pointer sees the change; a light the other block lacks leaves this
    // slot as it is.
    if (mLight[i] == nullptr) {
      // The heap may fail: the slot then stays empty.
      mLight[i] = new (std::nothrow) Z3DLightObj{{0, 0, 0}, {0, -1.0f, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {1.0f, 0, 0},
                                                 {1.0f, 0, 0}};
      if (mLight[i] == nullptr) continue;
    }
    *mLight[i] = *light;
  }
}

void Z3DChannelBlockLit::setAmbColor(std::uint32_t index, GXColor color) {
  if (index < 2) mAmbColor[index] = color;
}

const GXColor* Z3DChannelBlockLit::getAmbColor(std::uint32_t index) const {
  return index < 2 ? &mAmbColor[index] : nullptr;
}

void Z3DChannelBlockLit::setLight(std::uint32_t index, Z3DLightObj* light) {
  // The old pointer is dropped without being deleted. Use exchangeLight to get it back.
  if (index < 8) mLight[index] = light;
}

Z3DLightObj* Z3DChannelBlockLit::exchangeLight(std::uint32_t index, Z3DLightObj* light) {
  // The new light is not taken here, so it stays with the caller. Null can also mean that the slot
  // was empty.
  if (index >= 8) return nullptr;
  Z3DLightObj* previous = mLight[index];
  mLight[index] = light;
  return previous;
}

// Repeats the unlit sequence instead of calling it, because the ambient colours go between the
// material colours and the controls.
void Z3DChannelBlockLit::writeCommands() const {
  writeColors();
  Z3DWriteAmbColor(4, mAmbColor[0]);
  Z3DWriteAmbColor(5, mAmbColor[1]);
  writeControls();
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (mLight[i] != nullptr) mLight[i]->load(i);
  }
}
