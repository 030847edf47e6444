/*
 * Writes GX material, TEV and fog state as raw commands, and records a subclass's commands into a
 * display list whose buffer grows to fit. record calls recordOnce, which makes this object's list
 * the current GD list, runs writeCommands and then puts the earlier list and handler back. An
 * overflow only sets a flag, reached through a file-wide pointer; record sees it, doubles the
 * buffer and starts over. writeCommands can therefore run several times for one record and must
 * write the same commands each time.
 */
#include "Strategic/gxstate/MatPacketGX.h"

#include <new>

#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "port/main.h"

namespace {

// The top byte of the word is the register number and the low 24 bits are its value, so a field
// must be masked before it is merged in.
void writeBP(std::uint32_t word) {
  GXFifoPutU8(0x61);
  GXFifoPutU32(word);
}

// 33 becomes 64, while 32 and 0 stay as they are.
std::uint32_t roundUp32(std::uint32_t n) { return (n + 31u) & ~31u; }

// The overflow byte of the recorder whose list is being written: the handler has no argument to
// find it by.
std::uint8_t* sOverflowFlag = nullptr;

}  // namespace

void writeMatColor(std::uint32_t channel, const GXColor& color) {
  GXFifoPutU8(0x10);
  GXFifoPutU16(0);
  // Only the low bit of the channel counts: 0 selects 0x100C and 1 selects 0x100D.
  GXFifoPutU16(static_cast<std::uint16_t>(0x100C | (channel & 1)));
  GXFifoPutU8(color.r);
  GXFifoPutU8(color.g);
  GXFifoPutU8(color.b);
  GXFifoPutU8(color.a);
}

void writeTevColorS10(std::uint32_t reg, const GXColorS10& color) {
  const auto words = nimbus::gx::encode::tev_color_words(reg, color.r, color.g, color.b, color.a);
  writeBP(words.redAlpha);
  for (int i = 0; i < 3; ++i) writeBP(words.blueGreen);
}

void writeKonstColor(std::uint32_t reg, const GXColor& color) {
  const auto words = nimbus::gx::encode::tev_konst_words(reg, color.r, color.g, color.b, color.a);
  writeBP(words.redAlpha);
  writeBP(words.blueGreen);
}

void writeFog(std::uint32_t type, float startZ, float endZ, float nearZ, float farZ, const GXColor& color) {
  // Only the perspective functions exist in game data; the type's low three bits are the
  // function and nothing may spill into the register number.
  const std::uint32_t function = type & 7;
  const auto words = nimbus::gx::encode::fog_words(function, startZ, endZ, nearZ, farZ);
  writeBP(0xEEu << 24 | words.a);
  writeBP(0xEFu << 24 | words.bMantissa);
  writeBP(0xF0u << 24 | words.bShift);
  writeBP(0xF1u << 24 | nimbus::gx::encode::fog_type_bits(function, words.c));
  writeBP(0xF2u << 24 | static_cast<std::uint32_t>(color.r) << 16 | static_cast<std::uint32_t>(color.g) << 8 |
          color.b);
}

void writeFogWithRange(const Z3DFogParams& fog) {
  writeFog(fog.mType, fog.mStartZ, fog.mEndZ, fog.mNearZ, fog.mFarZ, fog.mColor);
  const std::uint32_t enable = fog.mAdjEnable != 0 ? 1 : 0;
  if (enable != 0) {
    for (std::uint32_t i = 0; i < 5; ++i) {
      // Each word packs two 12-bit entries, the even one in the low bits: i = 1 puts entry 2 in
      // bits 0 to 11 and entry 3 in bits 12 to 23 of register 0xEA.
      writeBP((0xE9u + i) << 24 | (fog.mAdjTable[2 * i + 1] & 0xFFFu) << 12 | (fog.mAdjTable[2 * i] & 0xFFFu));
    }
  }
  // The centre is stored with an offset of 342 in ten bits, below the enable bit: 320 becomes 662.
  writeBP(0xE8u << 24 | ((fog.mCenter + 342u) & 0x3FFu) | enable << 10);
}

void AlignedFree32::operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{32}); }

AlignedBytes makeAligned32(std::uint32_t size) {
  return AlignedBytes(new (std::align_val_t{32}) std::uint8_t[size]());
}

// Clears the shared pointer if it still refers to this object, so a later overflow cannot write
// into freed memory.
TDisplayListRecorder::~TDisplayListRecorder() {
  if (sOverflowFlag == &mOverflow) sOverflowFlag = nullptr;
}

void TDisplayListRecorder::create(std::uint32_t size) {
  mSize = roundUp32(size == 0 ? 32 : size);
  mBuffer = makeAligned32(mSize);
  port::gd_init_list_watched(&mList, mBuffer.get(), mSize);
  mRecorded = 0;
}

void TDisplayListRecorder::onOverflow() {
  if (sOverflowFlag != nullptr) *sOverflowFlag = 1;
}

void TDisplayListRecorder::recordOnce() {
  // The globals are saved and restored, so a recording started inside another one's writeCommands
  // leaves the outer one intact.
  GDListObject* previous = GDCurrentList;
  const GDOverflowHandler previousHandler = GDGetOverflowHandler();
  std::uint8_t* previousFlag = sOverflowFlag;
  // Each recording starts the list over: appending to the last one would only overflow.
  mList.cursor = mList.start;
  mOverflow = 0;
  sOverflowFlag = &mOverflow;
  GDInstallOverflowHandler(&TDisplayListRecorder::onOverflow);
  GDCurrentList = &mList;
  writeCommands();
  // The buffer size is a multiple of 32, so padding a list that fitted stays inside the buffer.
  if (mOverflow == 0) {
    GDPadTo32Bytes();
    GDFlushToMemory();
  }
  GDCurrentList = previous;
  GDInstallOverflowHandler(previousHandler);
  sOverflowFlag = previousFlag;
}

void TDisplayListRecorder::record() {
  // releaseBuffer keeps mSize, so a new buffer starts at the size the last one had grown to.
  if (!mBuffer) create(mSize);
  recordOnce();
  while (mOverflow != 0) {
    // The list never left this object, so the smaller buffer can go at once.
    const std::uint32_t grown = roundUp32(mSize * 2);
    // Doubling 0x80000000 wraps to 0; without this test the loop would go on with a tiny buffer.
    if (grown <= mSize) break;
    create(grown);
    recordOnce();
  }
  if (mOverflow != 0) return;
  mListSize = static_cast<std::uint32_t>(mList.cursor - mList.start);
  mRecorded = 1;
}

void TDisplayListRecorder::releaseBuffer() {
  mBuffer.reset();
  mList = GDListObject{};
  mListSize = 0;
  mRecorded = 0;
}
