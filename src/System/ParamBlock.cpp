// Reading parameter files.
#include "System/ParamBlock.h"

#include <climits>
#include <cmath>

#include "port/console/os/os.h"

namespace {

// Size of the stack buffer that readValues gives to readStringInto for each stored name; a null
// return there ends the whole read.
constexpr std::uint32_t kNameCapacity = 80;

// Cast directly to a signed count, a stored size of 0xFFFFFFFF would become -1, so anything above
// INT32_MAX is cut to 0x7FFFFFFF.
void skipBytes(ZSPInputStream& stream, std::uint32_t count) {
  stream.skip(count > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(count));
}

// A vector with a component that is not finite takes its default as a whole.
bool keepFiniteVector(TParamEntry& entry, const TParamEntry& defaults, const char* path) {
  auto* value = dynamic_cast<TParamT<TParamVec>*>(&entry);
  const auto* fallback = dynamic_cast<const TParamT<TParamVec>*>(&defaults);
  // False means nothing was replaced; for an entry of another type it sends keepFiniteFloats on to
  // its plain float test.
  if (value == nullptr || fallback == nullptr) return false;
  const TParamVec& v = value->get();
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return false;
  OSPrintReport("[port] parameters %s: %s is not a finite vector; its default is kept\n", path != nullptr ? path : "(stream)",
                value->mName);
  value->set(fallback->get());
  return true;
}

}  // namespace

// Walking to the last link keeps entries in construction order, which keepFiniteFloats relies on
// to pair two blocks. The name pointer is stored without a copy, so the text must outlive the
// entry.
TParamEntry::TParamEntry(TParamBlock* owner, std::uint16_t hash, const char* name, std::uint32_t width)
    : mHash(hash), mName(name), mWidth(width) {
  TParamEntry** link = &owner->mFirst;
  while (*link != nullptr) link = &(*link)->mNext;
  *link = this;
}

std::int32_t TParamBlock::keepFiniteFloats(const TParamBlock& defaults) {
  std::int32_t kept = 0;
  // Pairs are matched by position alone, with no check of names, and the walk ends with the
  // shorter list.
  for (TParamEntry *e = mFirst, *d = defaults.mFirst; e != nullptr && d != nullptr; e = e->mNext, d = d->mNext) {
    if (keepFiniteVector(*e, *d, mPath)) {
      ++kept;
      continue;
    }
    auto* value = dynamic_cast<TParamT<float>*>(e);
    const auto* fallback = dynamic_cast<const TParamT<float>*>(d);
    if (value == nullptr || fallback == nullptr || std::isfinite(value->get())) continue;
    OSPrintReport("[port] parameters %s: %s is not a finite number; its default is kept\n",
                  mPath != nullptr ? mPath : "(stream)", value->mName);
    value->set(fallback->get());
    ++kept;
  }
  return kept;
}

// After a signed count, each record holds a 16-bit hash, a name, a 32-bit size and the value. A
// zero or negative count reads no records.
void TParamBlock::readValues(ZSPInputStream& stream) {
  if (mFirst == nullptr) return;
  const std::int32_t count = ZSGReadS32(stream);
  bool reported = false;
  for (std::int32_t i = 0; i < count && !stream.hasError(); ++i) {
    const std::uint16_t hash = ZSGReadU16(stream);
    char name[kNameCapacity];
    if (stream.readStringInto(name, sizeof name) == nullptr) break;
    // The name settles hash collisions. If two entries share both, the first declared takes the
    // value.
    TParamEntry* entry = mFirst;
    while (entry != nullptr && !(entry->mHash == hash && std::strcmp(entry->mName, name) == 0)) entry = entry->mNext;
    // The size is read even when no entry matched, because the skip below needs it. For example, a
    // 2-byte record for a float entry of width 4 is skipped by 2 bytes.
    const std::uint32_t size = ZSGReadU32(stream);
    if (stream.hasError()) break;
    if (entry != nullptr && size == entry->mWidth) {
      entry->read(stream);
      continue;
    }
    // A value stored with another size than its entry reads is passed over whole, so the entries
    // after it are read where they lie.
    if (entry != nullptr && !reported) {
      reported = true;
      OSPrintReport("[port] parameters %s: %s is stored with %u bytes, its value has %u; left at its default\n",
                    mPath != nullptr ? mPath : "(stream)", name, size, entry->mWidth);
    }
    skipBytes(stream, size);
  }
}
