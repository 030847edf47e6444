// The pixel-engine block of a material: fog, alpha test, blending, depth mode and depth-compare
// location. Three fixed kinds (opaque, cutout, translucent) write constant commands; the full kind
// holds every value.
#pragma once

#include <cstdint>

#include "Z3D/Z3DBlockTag.h"
#include "Z3D/Z3DMatValues.h"

// Gives all kinds of pixel block one interface, so callers can set and read values without knowing
// the kind. By default a setter does nothing and a getter answers null or 0; the fixed kinds keep
// these defaults and supply only their size, tag and constant commands. The full kind overrides
// them with stored members, which its writeCommands sends. To change a value of a fixed block,
// copy it into a full block with copyFrom and set it there.
class Z3DPixelBlock {
public:
  virtual void copyFrom(const Z3DPixelBlock&) {}
  virtual std::uint32_t commandSize() const = 0;
  virtual std::uint32_t kind() const = 0;
  // Fog records handed in stay their owner's.
  virtual void setFog(Z3DFogParams*) {}
  // Null can mean that there was no earlier record or that this kind holds no fog; in the second
  // case the record passed in is not kept either.
  virtual Z3DFogParams* exchangeFog(Z3DFogParams*) { return nullptr; }
  virtual Z3DFogParams* getFog() const { return nullptr; }
  // Packed: id | reference 0 << 16 | reference 1 << 24.
  virtual void setAlphaTest(std::uint32_t) {}
  // Packs the fields and goes through the virtual form, so a kind has to override only that one.
  void setAlphaTest(const Z3DAlphaTest& t) {
    setAlphaTest(t.mId | std::uint32_t{t.mRef0} << 16 | std::uint32_t{t.mRef1} << 24);
  }
  // Null for the fixed kinds, so check the result or kind() before dereferencing.
  virtual const Z3DAlphaTest* getAlphaTest() const { return nullptr; }
  virtual void setBlend(const Z3DBlend&) {}
  // Packed: type | source << 8 | destination << 16 | logic operation << 24.
  void setBlend(std::uint32_t packed) {
    // 0x03050401 becomes type 1, source 4, destination 5, operation 3. Here the struct form is the
    // virtual one, the reverse of the alpha test.
    setBlend(Z3DBlend{static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                      static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)});
  }
  virtual const Z3DBlend* getBlend() const { return nullptr; }
  virtual void setDepthMode(std::uint16_t) {}
  // The pointer forms read the value at once, so the pointer must not be null.
  void setDepthMode(const std::uint16_t* id) { setDepthMode(*id); }
  virtual const std::uint16_t* getDepthMode() const { return nullptr; }
  virtual void setDepthCompareLoc(std::uint8_t) {}
  void setDepthCompareLoc(const std::uint8_t* location) { setDepthCompareLoc(*location); }
  // The fixed kinds answer 0 whatever location they write, so check kind() before relying on the
  // value.
  virtual std::uint8_t getDepthCompareLoc() const { return 0; }
  virtual void setDither(std::uint8_t) {}
  void setDither(const std::uint8_t* dither) { setDither(*dither); }
  virtual std::uint8_t getDither() const { return 0; }
  virtual ~Z3DPixelBlock() = default;
  virtual void writeCommands() const = 0;
};

class Z3DPixelBlockOpaque final : public Z3DPixelBlock {
public:
  // copyFrom switches on these tags, so every kind needs a different one.
  static constexpr std::uint32_t kKind = Z3DTag("PEOP");
  // A constant that is not measured from writeCommands; check it when adding a command there.
  std::uint32_t commandSize() const override { return 32; }
  std::uint32_t kind() const override { return kKind; }
  void writeCommands() const override;
};

class Z3DPixelBlockCutout final : public Z3DPixelBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("PEED");
  std::uint32_t commandSize() const override { return 32; }
  std::uint32_t kind() const override { return kKind; }
  void writeCommands() const override;
};

class Z3DPixelBlockTranslucent final : public Z3DPixelBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("PEXL");
  std::uint32_t commandSize() const override { return 32; }
  std::uint32_t kind() const override { return kKind; }
  void writeCommands() const override;
};

// Overriding one overload of a setter hides the others of that name; the using lines bring the
// pointer and packed forms back.
class Z3DPixelBlockFull final : public Z3DPixelBlock {
public:
  static constexpr std::uint32_t kKind = Z3DTag("PEFL");
  using Z3DPixelBlock::setAlphaTest;
  using Z3DPixelBlock::setBlend;
  using Z3DPixelBlock::setDepthCompareLoc;
  using Z3DPixelBlock::setDepthMode;
  using Z3DPixelBlock::setDither;

  void copyFrom(const Z3DPixelBlock& other) override;
  std::uint32_t commandSize() const override { return 96; }
  std::uint32_t kind() const override { return kKind; }
  // Replaces the pointer without freeing or returning the old one; use exchangeFog when the old
  // record is still needed.
  void setFog(Z3DFogParams* fog) override { mFog = fog; }
  Z3DFogParams* exchangeFog(Z3DFogParams* fog) override;
  Z3DFogParams* getFog() const override { return mFog; }
  void setAlphaTest(std::uint32_t packed) override;
  const Z3DAlphaTest* getAlphaTest() const override { return &mAlphaTest; }
  void setBlend(const Z3DBlend& blend) override { mBlend = blend; }
  const Z3DBlend* getBlend() const override { return &mBlend; }
  void setDepthMode(std::uint16_t id) override { mDepthMode = id; }
  const std::uint16_t* getDepthMode() const override { return &mDepthMode; }
  void setDepthCompareLoc(std::uint8_t location) override { mDepthCompareLoc = location; }
  std::uint8_t getDepthCompareLoc() const override { return mDepthCompareLoc; }
  void setDither(std::uint8_t dither) override { mDither = dither; }
  std::uint8_t getDither() const override { return mDither; }
  void writeCommands() const override;

private:
  Z3DFogParams* mFog = nullptr;
  // Id 0xFFFF makes writeCommands leave out the alpha test; the depth mode's 0xFFFF and the
  // compare location's 0xFF work the same way.
  Z3DAlphaTest mAlphaTest = {0xFFFF, 0, 0};
  // Blending has no such unset value: these defaults are written unless replaced.
  Z3DBlend mBlend = {1, 4, 5, 5};
  std::uint16_t mDepthMode = 0xFFFF;
  std::uint8_t mDepthCompareLoc = 0xFF;
  std::uint8_t mDither = 0xFF;
};
