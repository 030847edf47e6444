// Colour-channel blocks of a material: material and ambient colours, the channel count, the four
// channel controls (colour 0, alpha 0, colour 1, alpha 1), lights and the cull mode. Two kinds:
// unlit (no ambient colours, no lights) and lit.
#pragma once

#include <cstdint>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DMatValues.h"

// Channel control (u16): bit 0 material source, 1 lighting, 2-5 lights 0-3, 6 ambient source, 7-8
// diffuse function, 9 attenuation on, 10 attenuation select, 11-14 lights 4-7.
class Z3DChannelBlock {
public:
  virtual void copyFrom(const Z3DChannelBlock& other) = 0;
  // The size depends on the kind alone, never on the stored values: 96 for an unlit block, 320 for
  // a lit one, both multiples of 32.
  virtual std::uint32_t commandSize() const = 0;
  virtual std::uint32_t kind() const = 0;
  virtual void setMatColor(std::uint32_t index, GXColor color) = 0;
  // The pointer must not be null, since it is dereferenced at once. The pointer overloads forward
  // to the virtual by-value ones, so a derived class has just one form to override.
  void setMatColor(std::uint32_t index, const GXColor* color) { setMatColor(index, *color); }
  virtual const GXColor* getMatColor(std::uint32_t index) const = 0;
  // Doing nothing by default lets a caller hand ambient colours to a block of either kind without
  // checking which it is.
  virtual void setAmbColor(std::uint32_t, GXColor) {}
  void setAmbColor(std::uint32_t index, const GXColor* color) { setAmbColor(index, *color); }
  // Null tells the caller that the block keeps no ambient colours, so the result needs a check
  // before use.
  virtual const GXColor* getAmbColor(std::uint32_t) const { return nullptr; }
  // More than two channels are stored as two.
  virtual void setColorChanNum(std::uint8_t count) = 0;
  void setColorChanNum(const std::uint8_t* count) { setColorChanNum(*count); }
  virtual std::uint8_t getColorChanNum() const = 0;
  virtual void setColorChan(std::uint32_t index, std::uint16_t control) = 0;
  void setColorChan(std::uint32_t index, const std::uint16_t* control) { setColorChan(index, *control); }
  virtual const std::uint16_t* getColorChan(std::uint32_t index) const = 0;
  // Lights handed in stay their owner's; the block never frees a light.
  virtual void setLight(std::uint32_t, Z3DLightObj*) {}
  // In a block without light storage the light handed in is not kept, and null comes back just as
  // it would from an empty slot.
  virtual Z3DLightObj* exchangeLight(std::uint32_t, Z3DLightObj*) { return nullptr; }
  virtual Z3DLightObj* getLight(std::uint32_t) const { return nullptr; }
  virtual void setCullMode(std::uint8_t mode) = 0;
  void setCullMode(const std::uint8_t* mode) { setCullMode(*mode); }
  virtual std::uint8_t getCullMode() const = 0;
  virtual ~Z3DChannelBlock() = default;
  virtual void writeCommands() const = 0;
};

// Does not override the ambient and light methods, so it inherits the versions that ignore or
// return null. The using declarations keep the pointer overloads visible, which the overrides
// below would otherwise hide.
class Z3DChannelBlockUnlit : public Z3DChannelBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("CLOF");
  using Z3DChannelBlock::setAmbColor;
  using Z3DChannelBlock::setColorChan;
  using Z3DChannelBlock::setColorChanNum;
  using Z3DChannelBlock::setCullMode;
  using Z3DChannelBlock::setMatColor;

  void copyFrom(const Z3DChannelBlock& other) override;
  std::uint32_t commandSize() const override { return 96; }
  std::uint32_t kind() const override { return kKind; }
  void setMatColor(std::uint32_t index, GXColor color) override;
  const GXColor* getMatColor(std::uint32_t index) const override;
  void setColorChanNum(std::uint8_t count) override;
  std::uint8_t getColorChanNum() const override { return mColorChanNum; }
  void setColorChan(std::uint32_t index, std::uint16_t control) override;
  const std::uint16_t* getColorChan(std::uint32_t index) const override;
  void setCullMode(std::uint8_t mode) override { mCullMode = mode; }
  std::uint8_t getCullMode() const override { return mCullMode; }
  void writeCommands() const override;

protected:
  void writeColors() const;
  void writeControls() const;

  GXColor mMatColor[2] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
  std::uint8_t mColorChanNum = 0;
  // 0xFFFF sets all the bits, including bit 15, which lies outside the control layout.
  std::uint16_t mColorChan[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // Stays 0xFF until a mode is set; the setter stores what it is given without a range check.
  std::uint8_t mCullMode = 0xFF;
};

// Reuses the unlit block's storage for everything but ambient colours and lights.
class Z3DChannelBlockLit final : public Z3DChannelBlockUnlit {
public:
  // Hides the base's constant of the same name, so through a base reference only kind() tells the
  // two apart.
  static constexpr std::uint32_t kKind = Z3DTag("CLON");
  using Z3DChannelBlock::setAmbColor;

  void copyFrom(const Z3DChannelBlock& other) override;
  std::uint32_t commandSize() const override { return 320; }
  std::uint32_t kind() const override { return kKind; }
  void setAmbColor(std::uint32_t index, GXColor color) override;
  const GXColor* getAmbColor(std::uint32_t index) const override;
  void setLight(std::uint32_t index, Z3DLightObj* light) override;
  Z3DLightObj* exchangeLight(std::uint32_t index, Z3DLightObj* light) override;
  // An index of 8 or more gives null, the same answer as an empty slot.
  Z3DLightObj* getLight(std::uint32_t index) const override { return index < 8 ? mLight[index] : nullptr; }
  void writeCommands() const override;

private:
  GXColor mAmbColor[2] = {{0x32, 0x32, 0x32, 0x32}, {0x32, 0x32, 0x32, 0x32}};
  Z3DLightObj* mLight[8] = {};
};
