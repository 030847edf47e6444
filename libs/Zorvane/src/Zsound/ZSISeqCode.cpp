// The sequence byte code: the interpreter and its commands, the pitch and IIR tables, the random
// generator and the cache of converted oscillator tables. Every read stays inside the track's
// data block; a read past its end, a stack overflow or a jump outside every known block ends the
// track with a report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSISeqTrack.h"
#include "platform/float_int.h"

namespace {

// One command's view of the track during a call of interpret. A fault is sticky: it is noted here
// and the helpers carry on with zeros, so each command tests `fault` after its last read and
// before it changes the track.
struct Cursor {
  SeqTrack* t;
  bool fault = false;
  const char* why = nullptr;
};

// Keeps only the first reason, because the zeros returned after a fault can lead to further faults
// that would hide the real cause.
void Fault(Cursor& c, const char* why) {
  if (!c.fault) c.why = why;
  c.fault = true;
}

// At the end of the data the position stays where it is, so later reads fail as well and the
// report shows where the data ran out.
std::uint8_t Read8(Cursor& c) {
  SeqTrack* t = c.t;
  if (t->mPos >= t->mSize) {
    Fault(c, "a read beyond the end of its data block");
    return 0;
  }
  return t->mData[t->mPos++];
}
std::uint16_t Read16(Cursor& c) {
  // The high byte is read in a statement of its own because C++ leaves the order of two reads
  // inside one expression open. Read24 does the same with its upper 16 bits.
  const std::uint16_t hi = Read8(c);
  return static_cast<std::uint16_t>(hi << 8 | Read8(c));
}
std::uint32_t Read24(Cursor& c) {
  const std::uint32_t hi = Read16(c);
  return hi << 8 | Read8(c);
}

// Bounded reads at an offset of the block that leave the reader where it is.
bool At(const SeqTrack* t, std::uint64_t offset, std::uint32_t n) { return offset + n <= t->mSize; }
// Joins n big-endian bytes. The offset is 64 bits wide so that a table base plus a large index is
// compared with the block size without wrapping round to a small offset.
std::uint32_t PeekBig(Cursor& c, std::uint64_t offset, std::uint32_t n) {
  if (!At(c.t, offset, n)) {
    Fault(c, "a table read beyond the end of its data block");
    return 0;
  }
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < n; ++i) v = v << 8 | c.t->mData[offset + i];
  return v;
}

// Tests register 3 as a signed 16-bit value, which is where the register operations leave their
// result. A value of 0xFFFF counts as -1 and meets codes 2 and 4. Codes 6 to 15 are never met. The
// upper bits of the byte are masked off because Target uses them for the form of the address.
bool Condition(const SeqTrack* t, std::uint8_t c) {
  const auto r3 = static_cast<std::int16_t>(t->mReg[3]);
  switch (c & 0x0F) {
    case 0: return true;
    case 1: return r3 == 0;
    case 2: return r3 != 0;
    case 3: return r3 == 1;
    case 4: return r3 < 0;
    case 5: return r3 >= 0;
    default: return false;
  }
}

// Calls and loops share one stack. The saved position is the one after the command's operands, so
// a return goes on behind the call and a loop starts again at the first command of its body. Calls
// push a counter of 0.
bool Push(Cursor& c, std::uint16_t counter) {
  SeqTrack* t = c.t;
  if (t->mDepth >= kSeqStackDepth) {
    Fault(c, "a call or loop deeper than 8 levels");
    return false;
  }
  t->mReturn[t->mDepth] = t->mPos;
  t->mLoopCount[t->mDepth] = counter;
  ++t->mDepth;
  return true;
}

// Starts a move of one parameter. With a time of 0 the value jumps at once and the step is 0.
// Otherwise only the step is set and the value stays: from 0.2 to 1.0 in 4 steps gives 0.2 per
// step. Unknown parameter numbers are ignored.
void SetParam(SeqTrack* t, std::uint32_t p, float target, std::uint32_t time) {
  if (p >= kSeqParams) return;
  TrackParam& q = t->mParams[p];
  q.mTarget = target;
  if (time == 0) {
    q.mValue = target;
    q.mSteps = 1.0f;
    q.mStep = 0.0f;
  } else {
    q.mSteps = static_cast<float>(time);
    q.mStep = (target - q.mValue) / static_cast<float>(time);
  }
}

// Spreads a signed byte over 16 bits. The extra shifted copy brings positive values close to full
// scale: 0x7F gives 0x7FFE where a plain shift would give 0x7F00. Negative bytes need no such
// help, as 0x80 already gives 0x8000.
std::uint16_t WidenByte(std::uint8_t b) {
  return static_cast<std::uint16_t>(b < 0x80 ? (b << 8) | (b << 1) : b << 8);
}

// ---- notes ----

void NoteOffSlot(SeqTrack* t, std::uint32_t slot, std::uint32_t release) {
  // Slot 0 cannot be released here. Its notes carry their own length and gate, while the other
  // slots sound until a note off.
  if (slot == 0 || slot >= kSeqSlots) return;
  SeqTrack::noteOff(t, slot, static_cast<std::uint16_t>(release));
}

// Up to 100 the byte is the release itself. Above that each step adds 20, which stretches the
// range of one byte: 255 gives 5100 - 1960 = 3140.
std::uint32_t ReleaseTime(std::uint8_t r) { return r <= 100 ? r : r * 20u - 1960u; }

// 1 when the note set a wait (the interpreter stops).
int ParseNote(Cursor& c, std::uint8_t k) {
  SeqTrack* t = c.t;
  const std::uint8_t f = Read8(c);
  std::uint32_t key;
  if ((f & 0x80) != 0) {
    const std::uint32_t reg = static_cast<std::uint8_t>(k + t->mEffTranspose);
    key = static_cast<std::uint8_t>(SeqTrack::readValue(t, reg) + t->mEffTranspose);
  } else {
    key = static_cast<std::uint8_t>(k + t->mEffTranspose);
  }
  // A glide starts the note at the previous key. The channel is sent on to the new key further
  // down, once the note exists.
  const std::uint32_t start = (f & 0x40) != 0 ? t->mLastKey : key;
  const std::uint8_t vb = Read8(c);
  const std::uint32_t velocity = (vb & 0x80) != 0 ? SeqTrack::readValue(t, vb & 0x7F) & 0xFFFF : vb;
  const std::uint32_t s = f & 7;
  std::uint32_t slot = s;
  std::int32_t gate = 100;
  // Stays -1 for slots other than 0, which have no length of their own and do not make the track
  // wait.
  std::int32_t length = -1;
  if (s == 0) {
    const std::uint8_t gb = Read8(c);
    gate = (gb & 0x80) != 0 ? static_cast<std::int32_t>(SeqTrack::readValue(t, gb & 0x7F) & 0xFFFF) : gb;
    // The form of the length: 0 stores nothing and means length 0, 1 is a byte or, from 0x80 on, a
    // register number, 2 is 16 bits and 3 is 24 bits.
    switch ((f >> 3) & 3) {
      case 0: length = 0; break;
      case 1: {
        const std::uint8_t b = Read8(c);
        length = b > 0x7F ? static_cast<std::int32_t>(SeqTrack::readValue(t, b - 0x80u) & 0xFFFF) : b;
        break;
      }
      case 2: length = Read16(c); break;
      default: length = static_cast<std::int32_t>(Read24(c)); break;
    }
  } else if ((f & 0x18) != 0) {
    // Here the low bits name a register, counted from 1, that holds the slot. It can hold
    // anything, which is why the slot is compared with kSeqSlots before a note starts.
    slot = SeqTrack::readValue(t, s - 1);
  }
  // All operands are read by now. Stopping here keeps a half-read note from sounding or changing
  // the last key and the tie.
  if (c.fault) return 0;
  t->mLastFlags = static_cast<std::uint8_t>(((f >> 5) & 1) | ((f >> 5) & 2));
  std::int32_t time = -1;
  if (s == 0) time = length > 0 ? SeqTrack::ticksToTime(t, length, gate) : 0;
  // A tied note gets no end of its own, since the next note is to carry it on.
  if ((f & 0x20) != 0) time = -1;
  // A pause with flag 0x10 silences the note only. The last key, the tie and the wait below are
  // still set, so the track keeps its timing.
  if (slot < kSeqSlots && !(t->mPaused != 0 && (t->mPauseFlags & 0x10) != 0)) {
    // The tie belongs to the previous note: its 0x20 flag decides whether this one continues it or
    // starts afresh. It is replaced for the next note only after this test.
    if (t->mTiePending != 0) SeqTrack::tieNote(t, slot, start, velocity, time);
    else SeqTrack::noteOn(t, slot, start, velocity, time);
  }
  t->mTiePending = (f & 0x20) != 0 ? 1 : 0;
  t->mLastLength = s == 0 ? length : -1;
  if ((f & 0x40) != 0) {
    std::int32_t frames = time;
    // A tied note has time -1, so the glide works out its duration from length and gate again. A
    // negative result is raised to 0 before the unsigned conversion.
    if (frames <= 0 && s == 0) frames = SeqTrack::ticksToTime(t, length, gate);
    if (Channel* ch = SeqTrack::slotChannel(t, 0)) {
      channelSetKey(ch, static_cast<std::uint8_t>(key + t->mEffTranspose), static_cast<std::uint32_t>(std::max(frames, 0)));
    }
    t->mLastKey = static_cast<std::uint8_t>(key);
  } else {
    t->mLastKey = static_cast<std::uint8_t>(start);
  }
  if (s == 0) {
    // A length of 0 becomes a wait of -1, because 0 would mean no wait at all.
    t->mWait = length == 0 ? -1 : length;
    return 1;
  }
  return 0;
}

// ---- parameter moves and register operations ----

void ParamMove(Cursor& c, std::uint8_t x) {
  SeqTrack* t = c.t;
  const std::uint8_t p = Read8(c);
  std::uint16_t v;
  switch ((x >> 2) & 3) {
    case 0: v = SeqTrack::readRegister(t, Read8(c)); break;
    case 1: v = Read8(c); break;
    case 2: v = WidenByte(Read8(c)); break;
    default: v = Read16(c); break;
  }
  std::uint32_t time = 0;
  switch (x & 3) {
    case 1: time = SeqTrack::readRegister(t, Read8(c)); break;
    case 2: time = Read8(c); break;
    case 3: time = Read16(c); break;
    default: break;
  }
  if (c.fault) return;
  // The 16 bits are read as a signed fraction: 0x4000 gives 0.5 and 0x8000 gives -1.0.
  SetParam(t, p, static_cast<float>(static_cast<std::int16_t>(v)) / 32768.0f, time);
}

// Writes a result to destination d and keeps register 3 ready for Condition. Numbers from 32 up
// are views of other registers, such as one half of register 6. A register whose value is used
// elsewhere must announce the change here, so new writes should come through this function.
void StoreResult(SeqTrack* t, std::uint32_t d, std::uint32_t r, std::uint32_t wide, bool hasWide) {
  if (d <= 2) {
    t->mReg[d] = static_cast<std::uint16_t>(r & 0xFF);
    // Registers 0 to 2 hold bytes, and register 3 gets the sign-extended copy: a result of 0x1FF
    // stores 0xFF and leaves 0xFFFF, which Condition sees as -1.
    t->mReg[3] = static_cast<std::uint16_t>(static_cast<std::int8_t>(r & 0xFF));
    return;
  }
  switch (d) {
    // 32 and 33 are the high and low byte of register 6. The other half is kept, and register 3 is
    // left alone.
    case 32:
      t->mReg[6] = static_cast<std::uint16_t>((r & 0xFF) << 8 | (t->mReg[6] & 0xFF));
      SeqTrack::bankChanged(t);
      return;
    case 33:
      t->mReg[6] = static_cast<std::uint16_t>((t->mReg[6] & 0xFF00) | (r & 0xFF));
      SeqTrack::bankChanged(t);
      return;
    // One 16-bit result split over registers 0 and 1: 0x1234 leaves 0x12 in 0, and 0x34 in both 1
    // and 3.
    case 34:
      t->mReg[0] = static_cast<std::uint16_t>((r >> 8) & 0xFF);
      t->mReg[1] = static_cast<std::uint16_t>(r & 0xFF);
      t->mReg[3] = static_cast<std::uint16_t>(r & 0xFF);
      return;
    case 40: case 41: case 42: case 43:
      // The four 32-bit registers take the full-width value when the operation has one, such as a
      // 4-byte table entry or a whole random number.
      t->mReg32[d - 40] = hasWide ? wide : r;
      return;
    case 46:
      t->mReg[13] = static_cast<std::uint16_t>((t->mReg[13] & 0xFF00) | (r & 0xFF));
      SeqTrack::refreshPriorities(t);
      return;
    case 47:
      t->mReg[13] = static_cast<std::uint16_t>((t->mReg[13] & 0x00FF) | (r & 0xFF) << 8);
      SeqTrack::refreshPriorities(t);
      return;
    default:
      break;
  }
  // A number from 16 up without a case above has no place to store to; the result then reaches
  // register 3 only.
  if (d < 16) t->mReg[d] = static_cast<std::uint16_t>(r);
  t->mReg[3] = static_cast<std::uint16_t>(r);
  if (d == 13) SeqTrack::refreshPriorities(t);
  else if (d == 7) t->mChanged |= 0x2;
  else if (d == 6) SeqTrack::bankChanged(t);
}

// The operand of a register operation; `signedByte` tells whether it was a plain byte.
std::uint32_t Operand(Cursor& c, std::uint32_t kind, bool nineForm, bool* signedByte) {
  *signedByte = false;
  // The kinds are bits 2 and 3 of the operation byte, still in place. A plain byte comes back
  // without its sign, so 0xFF is 255 until the caller extends it after looking at `signedByte`.
  switch (kind) {
    case 0x0: return SeqTrack::readRegister(c.t, Read8(c));
    case 0x4: {
      *signedByte = true;
      return Read8(c);
    }
    // In the nine form this kind reads no byte and stands for 0xFFFF. Reading one would put every
    // later command out of step.
    case 0x8: return nineForm ? 0xFFFFu : WidenByte(Read8(c));
    default: return Read16(c);
  }
}

// A positive count shifts left and a negative one right, on the low 16 bits of the value. With
// 0x8000 and a count of -4 the logical form gives 0x0800 and the arithmetic one 0xFFFFF800. The
// count is reduced modulo 32 because C++ does not define a shift by the full width.
std::uint32_t Shift(std::uint32_t a, std::int32_t count, bool arithmetic) {
  const std::uint32_t a16 = a & 0xFFFF;
  if (count >= 0) return (a16 << (count % 32)) & 0xFFFFFFFFu;
  // Negated in 64 bits, since the smallest 32-bit number has no positive counterpart.
  const std::uint32_t n = static_cast<std::uint32_t>(-static_cast<std::int64_t>(count)) % 32;
  if (!arithmetic) return a16 >> n;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(a16)) >> n);
}

// Operations with an operator byte of their own: the high half picks the operator and bits 2 and 3
// the operand. The operand is read even where it is not used, as for the negation, so the length
// of the command does not depend on the operator.
void NineForm(Cursor& c) {
  SeqTrack* t = c.t;
  const std::uint8_t o = Read8(c);
  const std::uint32_t d = Read8(c);
  bool signedByte;
  const std::uint32_t b = Operand(c, o & 0x0C, true, &signedByte);
  if (c.fault) return;
  const std::uint32_t a = SeqTrack::readRegister(t, d);
  // Only the shifts need the sign. A byte of 0xFC shifts right by 4, while the logical operators
  // use it as the mask 0x00FC.
  const std::int32_t bs = signedByte ? static_cast<std::int8_t>(b) : static_cast<std::int16_t>(b);
  std::uint32_t r;
  std::uint32_t wide = 0;
  bool hasWide = false;
  switch (o & 0xF0) {
    case 0x10: r = Shift(a, bs, false); break;
    case 0x20: r = Shift(a, bs, true); break;
    case 0x30: r = a & b; break;
    case 0x40: r = a | b; break;
    case 0x50: r = a ^ b; break;
    case 0x60: r = static_cast<std::uint32_t>(-static_cast<std::int32_t>(a)); break;
    case 0x90: {
      const auto n = static_cast<std::uint32_t>(seqRandom());
      const std::uint32_t m = b & 0xFFFF;
      r = m != 0 ? n % m : 0;  // a modulo by zero gives 0
      // A destination of 40 to 43 receives the whole number, without the modulo.
      wide = n;
      hasWide = true;
      break;
    }
    default: r = b; break;
  }
  StoreResult(t, d, r, wide, hasWide);
}

void RegisterOp(Cursor& c, std::uint8_t x) {
  SeqTrack* t = c.t;
  // Codes 9, 10 and 11 are taken out before the general form below. There the low two bits pick
  // move, add, multiply or compare, and bits 2 and 3 the operand.
  if (x == 9) {
    NineForm(c);
    return;
  }
  // A table read: operation byte, destination, base register, index. An operation byte whose low
  // half is 9 leads to the nine form instead, which then reads its own operator byte.
  if (x == 10) {
    const std::uint8_t e = Read8(c);
    if ((e & 0x0F) == 9) {
      NineForm(c);
      return;
    }
    const std::uint32_t d = Read8(c);
    const std::uint32_t baseReg = Read8(c);
    std::uint32_t base;
    // Most registers hold 16 bits, too few for an offset in a large block. The base can therefore
    // also be a 32-bit register, or number 35, which joins registers 4 and 5 as the multiplication
    // below leaves them.
    if (baseReg >= 40 && baseReg <= 43) base = t->mReg32[baseReg - 40];
    else if (baseReg == 35) base = std::uint32_t{t->mReg[4]} << 16 | t->mReg[5];
    else base = SeqTrack::readRegister(t, baseReg);
    bool signedByte;
    const std::uint32_t rawIndex = Operand(c, e & 0x0C, false, &signedByte);
    if (c.fault) return;
    // The index is signed, so a table can be read backwards from its base. The sum is kept in 64
    // bits to let an offset below zero show up as negative.
    const std::int64_t index = static_cast<std::int16_t>(rawIndex);
    const std::uint32_t kind = e >> 4;
    std::int64_t at = static_cast<std::int64_t>(base);
    std::uint32_t value;
    static constexpr std::uint32_t kSize[4] = {1, 2, 3, 4};
    // Kinds 0 to 3 count in entries of 1 to 4 bytes: kind 1 with base 0x100 and index 3 reads the
    // two bytes at 0x106. Kind 4 takes the index in bytes and reads four.
    if (kind <= 3) {
      at += index * kSize[kind];
      value = at < 0 ? (Fault(c, "a table read before the start of its data block"), 0u)
                     : PeekBig(c, static_cast<std::uint64_t>(at), kSize[kind]);
    } else if (kind == 4) {
      at += index;
      value = at < 0 ? (Fault(c, "a table read before the start of its data block"), 0u)
                     : PeekBig(c, static_cast<std::uint64_t>(at), 4);
    } else {
      // Higher kinds read no table and store the base itself, which copies a 32-bit base
      // unshortened.
      value = base;
    }
    if (c.fault) return;
    StoreResult(t, d, value, value, true);
    return;
  }
  const std::uint32_t d = Read8(c);
  bool signedByte;
  const std::uint32_t b = Operand(c, x == 11 ? 0 : (x & 0x0C), false, &signedByte);
  if (c.fault) return;
  const std::uint32_t a = SeqTrack::readRegister(t, d);
  // Subtraction takes a register operand only; the low two bits that would pick its kind are part
  // of the code 11.
  if (x == 11) {
    StoreResult(t, d, a - b, 0, false);
    return;
  }
  switch (x & 3) {
    case 0: StoreResult(t, d, b, 0, false); return;
    case 1: {
      // Only the addition extends a plain byte, so adding 0xFF counts down by 1.
      const std::uint32_t bb = signedByte ? static_cast<std::uint32_t>(static_cast<std::int8_t>(b)) : b;
      StoreResult(t, d, a + bb, 0, false);
      return;
    }
    // A signed 16 by 16 bit product. The destination register is only a factor and keeps its
    // value; the result goes to 4 (high) and 5 (low), with the low half in 3 as well. 0x4000 times
    // 0x4000 leaves 0x1000 in register 4 and 0 in 5.
    case 2: {
      const std::int32_t p = static_cast<std::int32_t>(static_cast<std::int16_t>(a)) *
                             static_cast<std::int32_t>(static_cast<std::int16_t>(b));
      const auto u = static_cast<std::uint32_t>(p);
      t->mReg[3] = static_cast<std::uint16_t>(u);
      t->mReg[4] = static_cast<std::uint16_t>(u >> 16);
      t->mReg[5] = static_cast<std::uint16_t>(u);
      return;
    }
    default:
      // A compare keeps nothing but the difference for Condition: 5 against 7 leaves -2, so code 4
      // (less than zero) is met.
      t->mReg[3] = static_cast<std::uint16_t>(a - b);
      return;
  }
}

// ---- flow ----

std::uint32_t Target(Cursor& c, std::uint8_t cond, bool jump, bool* newData) {
  SeqTrack* t = c.t;
  *newData = false;
  if ((cond & 0x80) == 0) return Read24(c);
  const std::uint32_t r = Read8(c);
  if ((cond & 0x40) == 0) {
    if (!jump) return SeqTrack::readRegister(t, r);
    // Only a jump may leave the data, since a call's saved position would mean nothing in another
    // block. A zero here is no address and falls through to the offset below.
    if (r >= 40 && r <= 43 && t->mReg32[r - 40] != 0) {
      *newData = true;
      return t->mReg32[r - 40];
    }
    return r >= 64 && r < 80 ? SeqTrack::readRegister(t, r) : SeqTrack::readValue(t, r);
  }
  // The index register's number comes before the table in the stream, so it has been read above;
  // 0x20 means that the table offset is in a register too.
  const std::uint32_t table = (cond & 0x20) != 0 ? SeqTrack::readRegister(t, Read8(c)) : Read24(c);
  const std::uint32_t i = SeqTrack::readRegister(t, r);
  if (c.fault) return 0;
  // With a table at 0x200 and an index of 2 the entry is the three bytes from 0x206.
  return PeekBig(c, std::uint64_t{table} + std::uint64_t{i} * 3, 3);
}

struct Block {
  std::uint8_t* data;
  std::uint32_t size;
};
// Shared by all tracks. A null data pointer marks a free entry, and entries may be freed in any
// order, so searches go through the whole array.
Block sBlocks[16];

// Moves the track to an address in its own data or in a registered block. The track's own data is
// tried first, so a jump within it works for a block that was never registered. False leaves the
// track as it was.
bool EnterBlock(SeqTrack* t, std::uint32_t address) {
  auto inside = [address](std::uint8_t* data, std::uint32_t size) {
    const std::uint32_t start = seqBlockAddress(data);
    // Subtracting before comparing avoids the overflow that start + size could have near the top
    // of the 32-bit range.
    return data != nullptr && address >= start && address - start < size;
  };
  const Block own{t->mData, t->mSize};
  for (int i = -1; i < 16; ++i) {
    const Block& b = i < 0 ? own : sBlocks[i];
    if (!inside(b.data, b.size)) continue;
    const std::uint32_t skip = address - seqBlockAddress(b.data);
    // The data now begins at the target, so offsets used from here on count from that address and
    // not from the start of the block.
    t->mData = b.data + skip;
    t->mSize = b.size - skip;
    t->mPos = 0;
    t->mWait = 0;
    // Saved return positions are offsets in the old data and would point at unrelated bytes in the
    // new, so the stack and the handler's return are dropped.
    t->mDepth = 0;
    t->mHandlerReturn = kSeqNoPosition;
    return true;
  }
  return false;
}

// ---- the commands 0xC0..0xFF ----

// Operand formats: two bits per operand (0 byte, 1 16-bit, 2 24-bit, 3 register value).
struct Row {
  std::uint8_t count;
  std::uint16_t format;
  // The command reads its own operands in RunOwn, because their number depends on the first of
  // them.
  bool own;
};
constexpr Row R(std::uint8_t count, std::uint16_t format = 0) { return {count, format, false}; }
constexpr Row kOwn{0, 0, true};
// The first operand takes the lowest two bits: F(0, 2), a byte followed by 24 bits, is 0x08.
constexpr std::uint16_t F(int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
  return static_cast<std::uint16_t>(a | b << 2 | c << 4 | d << 6 | e << 8);
}
// Indexed by command minus 0xC0. A command without a case in RunCommand still needs its right row,
// as that is what carries the reader over its operands.
constexpr Row kRows[64] = {
    R(0),             R(2, F(0, 2)),    R(2, F(0, 2)),       R(1, F(2)),        kOwn,           R(0),  // C0..C5
    R(1),             R(1, F(2)),       kOwn,                R(1, F(1)),        R(0),           R(2),  // C6..CB
    R(2, F(0, 3)),    R(1),             R(1),                R(1, F(3)),                               // CC..CF
    R(2, F(1, 1)),    R(2, F(0, 3)),    R(2, F(0, 3)),       R(0),              R(1),           R(1),  // D0..D5
    R(1),             R(2, F(0, 2)),    R(5, F(1, 1, 1, 1, 1)), R(1),           R(1),           R(1),  // D6..DB
    R(1, F(1)),       R(2, F(0, 1)),    R(1),                R(2, F(0, 2)),                            // DC..DF
    R(1),             R(0),             R(0),                R(0),              R(2, F(0, 1)),  R(0),  // E0..E5
    R(0),             R(1, F(1)),       R(0),                R(0),              R(1, F(2)),     R(5),  // E6..EB
    R(4, F(1, 1, 1, 1)), R(1, F(2)),    R(1, F(2)),          R(3),                                     // EC..EF
    R(1),             R(1),             R(3, F(0, 2, 2)),    R(1),              R(0),           R(0),  // F0..F5
    R(0),             R(0),             R(0),                kOwn,              R(1, F(1)),     kOwn,  // F6..FB
    R(0),             R(1, F(1)),       R(1, F(1)),          R(0),                                     // FC..FF
};

std::uint32_t ReadOperand(Cursor& c, int kind) {
  switch (kind) {
    case 0: return Read8(c);
    case 1: return Read16(c);
    case 2: return Read24(c);
    default: return SeqTrack::readValue(c.t, Read8(c));
  }
}

void ConvertedTable(Cursor& c, std::uint32_t offset, const ZSIOscPoint** table, std::uint16_t* count) {
  *table = seqConvertedTable(c.t->mData, c.t->mSize, offset, count);
}

// The low half of the byte is the child's number. Bit 0x20 forces mode 4, otherwise the top two
// bits are the mode: 0x43 opens child 3 in mode 1.
void OpenChild(SeqTrack* parent, std::uint8_t a, std::uint32_t offset) {
  const std::uint8_t mode = (a & 0x20) != 0 ? 4 : static_cast<std::uint8_t>(a >> 6);
  SeqTrack::openChild(parent, a & 0x0F, mode, offset);
}

// Skips a text without printing it. A backslash or a percent sign takes the next byte with it, and
// each percent sign has one argument byte after the text: two of them mean two more bytes. The
// text ends at a zero or after 128 bytes.
void DebugText(Cursor& c) {
  int directives = 0;
  for (int n = 0; n < 128; ++n) {
    const std::uint8_t b = Read8(c);
    if (c.fault || b == 0) break;
    if (b == '\\') {
      if (Read8(c) == 0) break;
      ++n;
    } else if (b == '%') {
      if (Read8(c) == 0) break;
      ++n;
      ++directives;
    }
  }
  for (int i = 0; i < directives && !c.fault; ++i) Read8(c);
}

void IirPreset(SeqTrack* t, std::uint8_t a) {
  std::int16_t row[4];
  // The row is scaled by 32767, so the division below uses the same number and a full entry comes
  // back as exactly 1.0.
  iirPresetRow(a, row);
  for (int k = 0; k < 4; ++k) {
    TrackParam& p = t->mParams[12 + k];
    p.mValue = p.mTarget = static_cast<float>(row[k]) / 32767.0f;
    p.mSteps = 1.0f;
    p.mStep = 0.0f;
  }
}

// Changes one of the track's two oscillator definitions, chosen by bit 4. The reset under 0x80
// must come first: the tables under 0x40 and 0x20 then replace parts of the fresh definition, or
// of the old one when 0x80 is clear.
void OscDefinition(Cursor& c, std::uint8_t f, std::uint32_t attack, std::uint32_t release) {
  SeqTrack* t = c.t;
  ZSIOscillatorDef& d = t->mOscDefs[(f >> 4) & 1];
  if ((f & 0x80) != 0) {
    // Static because the definition keeps a pointer to these points long after this function
    // returns.
    static constexpr ZSIOscPoint kRelease[2] = {{0, 10, 0}, {15, 1, 0}};
    d = ZSIOscillatorDef{0, 1.0f, nullptr, kRelease, 1.0f, 0.0f, 0, 2};
    d.mTarget = f & 0x0F;
    if (d.mTarget == 1) d.mOffset = 1.0f;
  }
  if ((f & 0x40) != 0) {
    if (attack == 0) {
      d.mAttack = nullptr;
      d.mAttackCount = 0;
    } else {
      ConvertedTable(c, attack, &d.mAttack, &d.mAttackCount);
    }
  }
  if ((f & 0x20) != 0) {
    if (release == 0) {
      static constexpr ZSIOscPoint kRelease[2] = {{0, 10, 0}, {15, 1, 0}};
      d.mRelease = kRelease;
      d.mReleaseCount = 2;
    } else {
      ConvertedTable(c, release, &d.mRelease, &d.mReleaseCount);
    }
  }
}

void Preset(SeqTrack* t, std::uint8_t n) {
  static constexpr ZSIOscPoint kVibrato[6] = {{0, 0, 0}, {0, 12, 32767}, {0, 12, 0}, {0, 12, -16384}, {0, 12, 0}, {13, 0, 1}};
  static constexpr ZSIOscPoint kTremolo[6] = {{0, 0, 32767}, {0, 20, 0}, {0, 20, -32767}, {0, 20, 0}, {0, 20, 32767}, {13, 0, 1}};
  const ZSIOscillatorDef vibrato{1, 0.5f, kVibrato, kVibrato, 0.0f, 1.0f, 6, 6};
  const ZSIOscillatorDef tremolo{0, 0.5f, kTremolo, kTremolo, 0.0f, 1.0f, 6, 6};
  switch (n) {
    case 0: t->mOscDefs[1] = vibrato; break;
    case 1: t->mOscDefs[0] = tremolo; break;
    case 2: t->mOscDefs[1] = tremolo; break;
    default: break;
  }
}

// Runs a command whose operands are already read. The result steers interpret: 0 goes on, 1 stops
// for a wait, 2 ends an interrupt handler and 3 ends the track.
int RunCommand(Cursor& c, std::uint8_t cmd, const std::uint32_t* op) {
  SeqTrack* t = c.t;
  switch (cmd) {
    case 0xC1: OpenChild(t, static_cast<std::uint8_t>(op[0]), op[1]); return 0;
    case 0xC2:
      // Opened in the parent, the new track becomes a sibling of this one.
      if (t->mParent != nullptr) OpenChild(t->mParent, static_cast<std::uint8_t>(op[0]), op[1]);
      return 0;
    case 0xC6:
      if (!Condition(t, static_cast<std::uint8_t>(op[0]))) return 0;
      // A return with nothing to return to is the normal end of a track, not a fault.
      if (t->mDepth == 0) return 3;
      t->mPos = t->mReturn[--t->mDepth];
      return 0;
    case 0xC9: Push(c, static_cast<std::uint16_t>(op[0])); return 0;
    case 0xCA:
      if (t->mDepth == 0) return 0;
      // The count is the number of passes: a count of 3 jumps back at 3 and at 2, and leaves at 1.
      // The body has run once before this test, so 0 and 1 both mean a single pass.
      if (t->mLoopCount[t->mDepth - 1] > 1) {
        --t->mLoopCount[t->mDepth - 1];
        t->mPos = t->mReturn[t->mDepth - 1];
      } else {
        --t->mDepth;
      }
      return 0;
    case 0xCB:
      if (op[0] < kSeqPorts) {
        // Reading a port also clears its input mark, which 0xCD lets a sequence poll.
        t->mPortIn[op[0]] = 0;
        SeqTrack::writeRegister(t, op[1], t->mPort[op[0]]);
      }
      return 0;
    case 0xCC:
      if (op[0] < kSeqPorts) {
        t->mPortOut[op[0]] = 1;
        t->mPort[op[0]] = static_cast<std::uint16_t>(op[1]);
      }
      return 0;
    case 0xCD: t->mReg[3] = op[0] < kSeqPorts ? t->mPortIn[op[0]] : 0; return 0;
    case 0xCE: t->mReg[3] = op[0] < kSeqPorts ? t->mPortOut[op[0]] : 0; return 0;
    case 0xCF:
      t->mWait = static_cast<std::int32_t>(op[0] & 0xFFFF);
      return t->mWait != 0 ? 1 : 0;
    case 0xD0: t->mUserId = op[0] << 16 | (op[1] & 0xFFFF); return 0;
    case 0xD1:
      if (t->mParent != nullptr) SeqTrack::writePort(t->mParent, op[0] & 0x0F, static_cast<std::uint16_t>(op[1]));
      return 0;
    case 0xD2: {
      SeqTrack* child = t->mChildren[(op[0] >> 4) & 0x0F];
      if (child != nullptr && child->mState != kTrackFree) {
        SeqTrack::writePort(child, op[0] & 0x0F, static_cast<std::uint16_t>(op[1]));
      }
      return 0;
    }
    case 0xD4: t->mLastKey = static_cast<std::uint8_t>(t->mEffTranspose + op[0]); return 0;
    case 0xD5: t->mTimeMode = op[0] != 0 ? 1 : 0; return 0;
    case 0xD6: Preset(t, static_cast<std::uint8_t>(op[0])); return 0;
    case 0xD7: {
      ZSIOscillatorDef& d = t->mOscDefs[0];
      if (op[0] == 0) {
        static constexpr ZSIOscPoint kRelease[2] = {{0, 10, 0}, {15, 1, 0}};
        d = ZSIOscillatorDef{0, 1.0f, nullptr, kRelease, 1.0f, 0.0f, 0, 2};
        ConvertedTable(c, op[1], &d.mAttack, &d.mAttackCount);
      } else if (op[0] == 1) {
        ConvertedTable(c, op[1], &d.mRelease, &d.mReleaseCount);
      }
      return 0;
    }
    case 0xD8: {
      // The points lie in the track itself and the definition refers to them, so a second 0xD8
      // rewrites the same arrays.
      t->mEnvAttack[0] = {0, static_cast<std::int16_t>(op[0]), 32767};
      t->mEnvAttack[1] = {0, static_cast<std::int16_t>(op[1]), 32767};
      t->mEnvAttack[2] = {0, static_cast<std::int16_t>(op[2]), static_cast<std::int16_t>(op[3])};
      t->mEnvAttack[3] = {14, 0, 0};
      t->mEnvRelease[0] = {0, static_cast<std::int16_t>(op[4]), 0};
      t->mEnvRelease[1] = {15, 1, 0};
      t->mOscDefs[0] = ZSIOscillatorDef{0, 1.0f, t->mEnvAttack, t->mEnvRelease, 1.0f, 0.0f, 4, 2};
      return 0;
    }
    case 0xD9:
      t->mTranspose = static_cast<std::int8_t>(op[0]);
      // The sum is cut back to a signed byte: 0xFE (-2) with a parent at 3 gives 1.
      t->mEffTranspose = static_cast<std::int8_t>(op[0] + (t->mParent != nullptr ? t->mParent->mTranspose : 0));
      return 0;
    case 0xDA:
      if (op[0] < kSeqChildren && t->mChildren[op[0]] != nullptr) {
        SeqTrack::close(t->mChildren[op[0]]);
        t->mChildren[op[0]] = nullptr;
      }
      return 0;
    case 0xDB:
      if (t->mOuter != nullptr) {
        t->mOuter->mSwitch = static_cast<std::uint16_t>(op[0] & 0xFF);
        t->mOuter->mChanged = 0xFFFF;
      }
      return 0;
    case 0xDC: SeqTrack::applyParams(t, op[0] & 0xFFFF); return 0;
    case 0xDD:
      if (op[0] < 6) {
        t->mGroup.mOutputs[op[0]] = {static_cast<std::uint8_t>(op[1] & 0xFF), static_cast<std::uint8_t>(op[1] >> 8)};
      }
      return 0;
    case 0xDE: t->mPauseFlags = static_cast<std::uint8_t>(op[0]); return 0;
    case 0xDF:
      if (op[0] < kSeqInterrupts) {
        t->mHandlers[op[0]] = op[1];
        // Storing a handler also enables its interrupt. 0xE0 clears the bit only and leaves the
        // offset.
        t->mIntMask = static_cast<std::uint8_t>(t->mIntMask | 1u << op[0]);
      }
      return 0;
    case 0xE0:
      if (op[0] < kSeqInterrupts) t->mIntMask = static_cast<std::uint8_t>(t->mIntMask & ~(1u << op[0]));
      return 0;
    case 0xE1:
      t->mIntEnabled = 1;
      // Forgets the interrupted position, so a later 0xE3 goes on from where it stands.
      t->mHandlerReturn = kSeqNoPosition;
      return 0;
    case 0xE2: t->mIntEnabled = 0; return 0;
    case 0xE3:
      t->mIntEnabled = 1;
      // The end of a handler puts back both the position and the rest of the wait that it
      // interrupted, so the main line keeps its timing.
      if (t->mHandlerReturn != kSeqNoPosition) {
        t->mPos = t->mHandlerReturn;
        t->mWait = t->mSavedWait;
        t->mHandlerReturn = kSeqNoPosition;
      }
      return 2;
    case 0xE4:
      t->mTimerRepeat = static_cast<std::uint8_t>(op[0]);
      t->mTimerCount = t->mTimerPeriod = op[1] & 0xFFFF;
      return 0;
    case 0xE5:
      registrationAdd(t);
      t->mRegistered = 1;
      return 0;
    case 0xE6:
      if (t->mRegistered != 0) {
        registrationRemove(t);
        t->mRegistered = 0;
      }
      return 0;
    case 0xE7: {
      const SeqCallback fn = sequenceCallback();
      // Without a callback register 3 reads as -1, which a sequence can test with a condition.
      SeqTrack::writeRegister(t, 3, fn != nullptr ? fn(t, static_cast<std::uint16_t>(op[0])) : 0xFFFF);
      return 0;
    }
    case 0xE8:
      groupStopAll(&t->mGroup);
      groupStopOscillators(&t->mGroup);
      return 0;
    case 0xE9: groupStopOscillators(&t->mGroup); return 0;
    case 0xEA:
      t->mWait = static_cast<std::int32_t>(op[0] & 0xFFFFFF);
      return t->mWait != 0 ? 1 : 0;
    case 0xEB:
      t->mReg[8] = static_cast<std::uint16_t>(op[0]);
      t->mReg[9] = static_cast<std::uint16_t>(op[1]);
      t->mReg[10] = static_cast<std::uint16_t>(op[2]);
      // Scales a byte counted in hundredths to 16 bits: 50 gives 16383.
      t->mReg[11] = static_cast<std::uint16_t>(kvr::trunc_saturate<std::int32_t>(static_cast<float>(op[3] & 0xFF) * 327.67f));
      t->mReg[12] = static_cast<std::uint16_t>(kvr::trunc_saturate<std::int32_t>(static_cast<float>(op[4] & 0xFF) * 327.67f));
      return 0;
    case 0xEC:
      for (int k = 0; k < 4; ++k) {
        TrackParam& p = t->mParams[12 + k];
        p.mValue = p.mTarget = static_cast<float>(static_cast<std::int16_t>(op[k])) / 32768.0f;
        p.mSteps = 1.0f;
        p.mStep = 0.0f;
      }
      return 0;
    case 0xED:
      if (t->mOuter != nullptr) {
        if (At(t, op[0], 16)) t->mOuter->loadFirCoefficients(t->mData + op[0]);
        else Fault(c, "FIR coefficients beyond the end of its data block");
      }
      return 0;
    case 0xEE: {
      // The offset is limited to the block first so that the pointer can be formed at all; whether
      // the whole structure fits is tested next.
      std::uint8_t* p = t->mData + std::min<std::uint32_t>(op[0], t->mSize);
      if (!At(t, op[0], sizeof(SeqOuterParams))) {
        Fault(c, "an outer block beyond the end of its data block");
      } else if (reinterpret_cast<std::uintptr_t>(p) % alignof(SeqOuterParams) != 0) {
        std::printf("sequence: track %08x: the outer block at offset 0x%x is not aligned to %zu bytes; ignored\n",
                    t->mId, op[0], alignof(SeqOuterParams));
      } else {
        // The track keeps a pointer into the sequence data, so the block must stay loaded and
        // writable while the track uses it.
        t->mOuter = reinterpret_cast<SeqOuterParams*>(p);
        t->mOuter->mSwitch = t->mOuter->mChanged = 0;
      }
      return 0;
    }
    case 0xEF: {
      static constexpr std::uint8_t kModes[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {0, 0}};
      for (int k = 0; k < 3; ++k) {
        const std::uint8_t b = static_cast<std::uint8_t>(op[k]);
        // The low five bits are the rule and the top three choose a pair of blend modes: 0x81
        // gives rule 1 and the pair {1, 2}.
        t->mGroup.mRules[k] = static_cast<std::uint8_t>(b & 0x1F);
        t->mOuterBlend[k] = kModes[b >> 5][0];
        t->mParentBlend[k] = kModes[b >> 5][1];
      }
      t->mChanged |= 0x8;
      return 0;
    }
    case 0xF0: {
      const std::uint32_t slot = (op[0] >> 4) & 0x0F;
      if (slot < kSeqOscSlots) {
        t->mOscMode[slot] = op[0] & 0x0F;
        if (t->mOscMode[slot] == 14) oscillatorStart(&t->mOsc[slot]);
      }
      return 0;
    }
    case 0xF1: IirPreset(t, static_cast<std::uint8_t>(op[0])); return 0;
    case 0xF2: OscDefinition(c, static_cast<std::uint8_t>(op[0]), op[1], op[2]); return 0;
    case 0xF3: t->mVolumeLinear = static_cast<std::uint8_t>(op[0]); return 0;
    case 0xFA: t->mReg[3] = 0; return 0;
    case 0xFD:
      t->mTempo = static_cast<std::uint16_t>(op[0]);
      if (t->mParent != nullptr) t->mTempoFollow = 1;
      else SeqTrack::updateTempo(t);
      return 0;
    case 0xFE:
      t->mTimebase = static_cast<std::uint16_t>(op[0]);
      if (t->mParent == nullptr) SeqTrack::updateTempo(t);
      return 0;
    case 0xFF: {
      // Moves and hands on the parameters one last time, so the final values take effect before
      // the track ends.
      std::uint32_t bits = 0;
      SeqTrack::moveParams(t, &bits);
      SeqTrack::propagate(t, bits, true);
      return 3;
    }
    // Commands without a case do nothing. Their operands have been read, so the next command
    // starts at the right byte.
    default: return 0;
  }
}

// Call, jump and the register note off read their own operands.
int RunOwn(Cursor& c, std::uint8_t cmd) {
  SeqTrack* t = c.t;
  if (cmd == 0xFB) {
    DebugText(c);
    return 0;
  }
  if (cmd == 0xF9) {
    const std::uint8_t b = Read8(c);
    const std::uint32_t slot = SeqTrack::readRegister(t, b & 7);
    const std::uint32_t release = (b & 0x80) != 0 ? ReleaseTime(Read8(c)) : 0;
    // The slot comes from a register and may hold any number; those outside 1 to 7 are ignored.
    if (!c.fault && slot >= 1 && slot <= 7) NoteOffSlot(t, slot, release);
    return 0;
  }
  const std::uint8_t cond = Read8(c);
  bool newData = false;
  const std::uint32_t target = Target(c, cond, cmd == 0xC8, &newData);
  // The condition is tested after the target has been read, so a jump that is not taken still
  // leaves the reader at the next command. A table entry outside the block therefore ends the
  // track even when the condition fails.
  if (c.fault || !Condition(t, cond)) return 0;
  if (cmd == 0xC4) {
    if (Push(c, 0)) t->mPos = target;
    return 0;
  }
  if (newData) {
    if (!EnterBlock(t, target)) Fault(c, "a jump to an address outside every sequence block");
    return 0;
  }
  // The offset needs no check here: one beyond the data makes the next Read8 fault.
  t->mPos = target;
  return 0;
}

int Command(Cursor& c, std::uint8_t cmd, std::uint16_t registerBits) {
  const Row& row = kRows[cmd - 0xC0];
  if (row.own) return RunOwn(c, cmd);
  std::uint32_t op[5] = {};
  // A prefix's bits are ORed in. Its value 3 wins over any format in the row, which turns that
  // operand into a register number.
  const std::uint32_t format = row.format | registerBits;
  for (std::uint32_t i = 0; i < row.count && i < 5; ++i) op[i] = ReadOperand(c, (format >> (2 * i)) & 3);
  // Running with operands that were only partly read would act on zeros.
  if (c.fault) return 0;
  return RunCommand(c, cmd, op);
}

// Runs a command with some operands taken from registers, and from 0xB8 on with the command itself
// in a register. The mask starts at its top bit: first byte 0xB1 with mask 0xC0 gives bits 0x0F,
// so operands 0 and 1 name registers. 0xB8 has no mask byte.
int Prefix(Cursor& c, std::uint8_t first) {
  std::uint8_t cmd = Read8(c);
  if (first >= 0xB8) cmd = static_cast<std::uint8_t>(SeqTrack::readRegister(c.t, cmd));
  std::uint16_t bits = 0;
  if (first != 0xB8) {
    const std::uint8_t mask = Read8(c);
    for (std::uint32_t i = 0; i <= (first & 7u); ++i) {
      if ((mask & (0x80 >> i)) != 0) bits = static_cast<std::uint16_t>(bits | 3u << (2 * i));
    }
  }
  if (c.fault || cmd < 0xC0) return 0;  // a prefix names only commands 0xC0..0xFF
  return Command(c, cmd, bits);
}

}  // namespace

// Runs commands until one waits or ends. It returns 0 to be called again, -1 when the track is
// over, by command or by fault, and -2 at the end of an interrupt handler.
std::int32_t SeqTrack::interpret(SeqTrack* t) {
  Cursor c{t};
  const std::uint32_t generation = t->mGeneration;
  std::int32_t& tree = seqUpdateBudget();
  // Two budgets bound the work: the track's own and one shared through seqUpdateBudget. A loop
  // without a wait therefore cannot hang the caller; when either runs out, the position is kept
  // for the next call.
  while (t->mBudget > 0 && tree > 0) {
    --t->mBudget;
    --tree;
    const std::uint8_t b = Read8(c);
    int result = 0;
    if (!c.fault) {
      if (b < 0x80) {
        result = ParseNote(c, b);
      } else if (b == 0x80 || b == 0x88) {
        // A wait of 0 does not stop the loop, so the next command runs in the same call.
        t->mWait = b == 0x80 ? Read8(c) : Read16(c);
        result = !c.fault && t->mWait != 0 ? 1 : 0;
      } else if (b < 0x90) {
        // 0x81 to 0x87 release a slot with time 0, while 0x89 to 0x8F read a release byte. The low
        // three bits are the slot in both.
        const std::uint32_t release = b >= 0x89 ? ReleaseTime(Read8(c)) : 0;
        if (!c.fault) NoteOffSlot(t, b & 7, release);
      } else if (b < 0xA0) {
        ParamMove(c, b & 0x0F);
      } else if (b < 0xB0) {
        RegisterOp(c, b & 0x0F);
      } else if (b < 0xC0) {
        result = Prefix(c, b);
      } else {
        result = Command(c, b, 0);
      }
    }
    // This must come before the fault test and the report, which would read the fields of a track
    // that may already serve another sequence.
    if (t->mGeneration != generation) return 0;  // the command closed this track
    if (c.fault) {
      // The offset is where reading stopped, not where the failing command began.
      std::printf("sequence: track %08x stops at offset 0x%x of its %u-byte block: %s\n", t->mId, t->mPos, t->mSize,
                  c.why);
      return -1;
    }
    switch (result) {
      case 1: return 0;
      case 2: return -2;
      case 3: return -1;
      default: break;
    }
  }
  return 0;
}

// ---- tables ----

float pitchRatio(float value, float range) {
  struct Tables {
    float coarse[128];
    float fine[64];
    Tables() {
      for (int n = -60; n <= 67; ++n) coarse[n + 60] = std::pow(2.0f, static_cast<float>(n) / 12.0f);
      // 768 is 12 semitones of 64 steps.
      for (int k = 0; k < 64; ++k) fine[k] = std::pow(2.0f, static_cast<float>(k) / 768.0f);
    }
  };
  static const Tables tables;
  const float s = value * 4.0f * range;
  // Only NaN differs from itself; it would otherwise become a meaningless table index.
  if (!(s == s)) return 1.0f;
  // floor, not truncation, keeps the rest positive: -0.5 becomes -1 and a rest of 0.5.
  const float floored = std::floor(std::clamp(s, -60.0f, 67.0f));
  const int i = static_cast<int>(floored);
  // Limited to 68, one above the whole part, so a pitch beyond the range ends on the highest fine
  // step.
  const float f = std::clamp(s, -60.0f, 68.0f) - floored;
  const int k = std::clamp(static_cast<int>(f * 64.0f), 0, 63);
  return tables.fine[k] * tables.coarse[i + 60];
}

// Rows 0 to 127 blend evenly from the filter set to the plain pass, so row 0 starts with 3932
// (0.12 * 32767). Rows from 0xA0 on are all zero.
void iirPresetRow(std::uint32_t row, std::int16_t out[4]) {
  static constexpr float kFilter[4] = {0.12f, 0.08f, 0.55f, 0.45f};
  static constexpr float kPass[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 4; ++k) {
    float v;
    if (row < 0x80) {
      v = kFilter[k] + (kPass[k] - kFilter[k]) * static_cast<float>(row) / 127.0f;
    } else if (row < 0xA0) {
      // Further rows: from the plain pass back towards the filter in 32 steps.
      v = kPass[k] + (kFilter[k] - kPass[k]) * static_cast<float>(row - 0x80) / 31.0f;
    } else {
      v = 0.0f;
    }
    out[k] = static_cast<std::int16_t>(v * 32767.0f);
  }
}

namespace {
std::int32_t sSeedA = 0x5555;
std::int32_t sSeedB = 0x1000;
}  // namespace

// Each number is built from the two before it, which are the whole state. Products and sums are
// unsigned because they overflow as a matter of course, which C++ defines only for unsigned types.
// All tracks draw from the same state, so the order in which they run changes what each one gets.
std::int32_t seqRandom() {
  const std::uint32_t a = static_cast<std::uint32_t>(sSeedA) * 0x98765432u;
  const auto b = static_cast<std::int32_t>(static_cast<std::uint32_t>(sSeedB) * 0x13579BDEu);
  const auto n = static_cast<std::int32_t>(a + static_cast<std::uint32_t>(b >> 4) + 1u);
  sSeedB = sSeedA;
  sSeedA = n;
  return n;
}

void seqRandomReset() {
  sSeedA = 0x5555;
  sSeedB = 0x1000;
}

// ---- oscillator table cache ----

namespace {

constexpr std::uint32_t kCacheRecords = 256;

struct CacheRecord {
  const std::uint8_t* source;
  std::uint32_t length;  // points, the end point included
  // The raw bytes are kept for comparison: an address alone does not show that other data has been
  // loaded there.
  std::uint8_t bytes[kOscTableMaxPoints * 6];
  // One place more than the longest table, for the end point that Fill may add.
  ZSIOscPoint points[kOscTableMaxPoints + 1];
};
// Process-wide and never destroyed: tracks keep pointers into it.
CacheRecord sCache[kCacheRecords];
// Grows when an empty record is filled; taking over a record leaves it unchanged.
std::uint32_t sCacheUsed = 0;
bool sCacheFullReported = false;

void Fill(CacheRecord& r, const std::uint8_t* p, std::uint32_t points, bool ended) {
  r.source = p;
  r.length = points;
  std::memcpy(r.bytes, p, points * 6);
  for (std::uint32_t i = 0; i < points; ++i) {
    const std::uint8_t* q = p + 6 * i;
    r.points[i] = {static_cast<std::int16_t>(q[0] << 8 | q[1]), static_cast<std::int16_t>(q[2] << 8 | q[3]),
                   static_cast<std::int16_t>(q[4] << 8 | q[5])};
  }
  // A table without an end point within its 32 points or its block ends there.
  if (!ended) r.points[points] = {15, 0, 0};
}

void MarkRecord(const ZSIOscPoint* table, bool (&used)[kCacheRecords]) {
  const auto at = reinterpret_cast<std::uintptr_t>(table);
  const auto first = reinterpret_cast<std::uintptr_t>(&sCache[0]);
  // Definitions also point at static tables and at the envelope inside a track, which lie outside
  // the cache and need no mark.
  if (at < first || at >= first + sizeof sCache) return;
  // The pointer leads to the points inside a record; the division rounds it down to that record's
  // index.
  used[(at - first) / sizeof(CacheRecord)] = true;
}

void MarkDefinition(const ZSIOscillatorDef* d, bool (&used)[kCacheRecords]) {
  if (d == nullptr) return;
  MarkRecord(d->mAttack, used);
  MarkRecord(d->mRelease, used);
}

// The records a table is read from now or may be read from later: those of the definitions of
// every open track, and of the oscillators of every channel that is not free (a closed track's
// notes release from its definitions).
void RecordsInUse(bool (&used)[kCacheRecords]) {
  for (std::uint32_t i = 0; SeqTrack* t = trackPoolTrack(i); ++i) {
    if (t->mState == kTrackFree) continue;
    for (const ZSIOscillatorDef& d : t->mOscDefs) MarkDefinition(&d, used);
  }
  for (std::uint32_t i = 0; i < kChannelCount; ++i) {
    const Channel* c = channel(i);
    if (c == nullptr) break;
    if (c->mList != nullptr && c->mList->mKind == kListFree) continue;
    for (const ChannelOscillator* o : c->mOscillators) {
      if (o != nullptr) MarkDefinition(o->mDef, used);
    }
  }
}

}  // namespace

// Converts a big-endian table at an offset into points, once for each address. Null with a count
// of 0 means that the offset lies outside the data, that not even one point fits, or that no
// record is to be had.
const ZSIOscPoint* seqConvertedTable(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset,
                                     std::uint16_t* count) {
  *count = 0;
  if (data == nullptr || offset >= size) return nullptr;
  const std::uint8_t* p = data + offset;
  std::uint32_t points = 0;
  bool ended = false;
  while (points < kOscTableMaxPoints && std::uint64_t{offset} + 6 * (points + 1) <= size) {
    const auto mode = static_cast<std::int16_t>(p[6 * points] << 8 | p[6 * points + 1]);
    ++points;
    // A first word above 10 marks the end point, which belongs to the table and is counted.
    if (mode > 10) {
      ended = true;
      break;
    }
  }
  if (points == 0) return nullptr;
  // The added end point counts too: a table of 32 points without an end returns 33.
  const std::uint32_t total = ended ? points : points + 1;
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
  // Tables close together in memory get distant records, because 177 is odd and shares no factor
  // with 256: address 0x1008 gives 2 * 177 modulo 256 = 98.
  const std::uint32_t start = ((address / 4) * 177u) % kCacheRecords;
  for (std::uint32_t probe = 0, slot = start; probe < kCacheRecords; ++probe, slot = (slot + 1) % kCacheRecords) {
    CacheRecord& r = sCache[slot];
    // The search may end at the first empty record, since records are emptied only all together
    // and never one by one. Emptying a single one would hide the tables stored behind it.
    if (r.source == nullptr) {
      Fill(r, p, points, ended);
      ++sCacheUsed;
    } else if (r.source != p) {
      continue;
    } else if (r.length != points || std::memcmp(r.bytes, p, points * 6) != 0) {
      Fill(r, p, points, ended);  // other data was loaded at that address
    }
    *count = static_cast<std::uint16_t>(total);
    return r.points;
  }
  // Every record holds another table: one that nothing reads any more takes this one. A record in
  // use keeps its points for as long as its tracks and notes run.
  bool used[kCacheRecords] = {};
  RecordsInUse(used);
  // The same order as above, so the new table lies as near to its start as the records in use
  // allow.
  for (std::uint32_t probe = 0, slot = start; probe < kCacheRecords; ++probe, slot = (slot + 1) % kCacheRecords) {
    if (used[slot]) continue;
    Fill(sCache[slot], p, points, ended);
    *count = static_cast<std::uint16_t>(total);
    return sCache[slot].points;
  }
  // Reported once until the cache is cleared, as a sequence may ask for the table again and again.
  if (!sCacheFullReported) {
    sCacheFullReported = true;
    std::printf("sequence: all %u oscillator tables are in use; a further table is left out\n", kCacheRecords);
  }
  return nullptr;
}

std::uint32_t seqTableCacheUsed() { return sCacheUsed; }

// Records are only marked empty and then filled again without a look at their users. Call this
// when no track or note reads from the cache any more.
void seqTableCacheClear() {
  for (CacheRecord& r : sCache) r.source = nullptr;
  sCacheUsed = 0;
  sCacheFullReported = false;
}

// ---- sequence blocks ----

std::uint32_t seqBlockAddress(const std::uint8_t* p) {
  // The low 32 bits of the pointer, the width of the registers that a jump takes its address from:
  // 0x7F0012345678 becomes 0x12345678.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

void seqRegisterBlock(std::uint8_t* data, std::uint32_t size) {
  for (Block& b : sBlocks) {
    // Registering the same data again updates its size instead of taking another entry.
    if (b.data == data || b.data == nullptr) {
      b = {data, size};
      return;
    }
  }
  std::printf("seqRegisterBlock: all %zu sequence block entries are in use; the block is not registered\n",
              std::size(sBlocks));
}

void seqUnregisterBlock(std::uint8_t* data) {
  for (Block& b : sBlocks) {
    // This stops further jumps into the block only. Tracks already running in it keep their own
    // pointer and must be stopped before the memory goes away.
    if (b.data == data) b = {nullptr, 0};
  }
}
