// Named objects, scene stream blocks, the factory's root and the plain group.
#include "Zscene/ZSGNameRef.h"

#include <cstring>

#include "Zcore/ZCOHeap.h"

namespace {

template <std::size_t N>
bool readBytes(ZSPInputStream& stream, std::uint8_t (&bytes)[N]) {
  return stream.read(bytes, N) == static_cast<std::int32_t>(N);
}

// Blocks refused on this thread; a load that sees the count rise fails as a whole, however deep
// the refused block lies.
thread_local std::uint32_t sRefusedBlocks = 0;
// Groups being loaded on this thread, outermost first.
thread_local std::uint32_t sGroupDepth = 0;

void refuseBlock(ZSPInputStream& parent) {
  parent.mStatus |= 1;
  ++sRefusedBlocks;
}

}  // namespace

std::uint8_t ZSGReadU8(ZSPInputStream& stream) {
  std::uint8_t b[1];
  return readBytes(stream, b) ? b[0] : 0;
}

std::uint16_t ZSGReadU16(ZSPInputStream& stream) {
  std::uint8_t b[2];
  return readBytes(stream, b) ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : 0;
}

std::uint32_t ZSGReadU32(ZSPInputStream& stream) {
  std::uint8_t b[4];
  if (!readBytes(stream, b)) return 0;
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

float ZSGReadF32(ZSPInputStream& stream) {
  const std::uint32_t bits = ZSGReadU32(stream);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint16_t TNameRef::hashName(const char* name) {
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) h = h * 3 + *p;
  return static_cast<std::uint16_t>(h);
}

void TNameRef::load(ZSPInputStream& stream) {
  mKey = ZSGReadU16(stream);
  char* name = stream.readStringNew();
  // Without memory for the name the default stays: a null name would break every search.
  if (name != nullptr) mName = name;
}

TNameRef* TNameRef::search(std::uint32_t key, const char* name) {
  if (static_cast<std::uint16_t>(key) != mKey) return nullptr;
  return std::strcmp(name, mName) == 0 ? this : nullptr;
}

char* TNameRef::readBlockHeader(ZSPInputStream& parentStream, ZSPMemoryInputStream& sub) {
  auto* parent = dynamic_cast<ZSPMemoryInputStream*>(&parentStream);
  if (parent == nullptr) {
    ZCOReportf("TNameRef: a scene block can only be read from a memory stream\n");
    refuseBlock(parentStream);
    return nullptr;
  }
  const std::int32_t at = parent->position();
  const std::uint32_t size = ZSGReadU32(*parent);
  if (parent->hasError()) return nullptr;
  const std::uint32_t left = static_cast<std::uint32_t>(parent->remaining());
  if (size < 4) {
    ZCOReportf("TNameRef: the scene block at offset 0x%X has size 0x%X, below the 4 bytes of its size field\n",
               static_cast<unsigned>(at), size);
    refuseBlock(*parent);
    return nullptr;
  }
  if (size - 4 > left) {
    ZCOReportf("TNameRef: the scene block at offset 0x%X has size 0x%X, past the 0x%X bytes its parent holds\n",
               static_cast<unsigned>(at), size, left + 4);
    refuseBlock(*parent);
    return nullptr;
  }
  const std::int32_t body = static_cast<std::int32_t>(size - 4);
  sub.setMemory(parent->mBuffer + parent->position(), body);
  parent->skip(body);
  ZSGReadU16(sub);  // the type name's key, never used
  return sub.readStringNew();
}

TNameRef* TNameRef::createFromStream(ZSPInputStream& parent, ZSPMemoryInputStream& sub) {
  char* typeName = readBlockHeader(parent, sub);
  if (typeName == nullptr) return nullptr;
  TNameRefFactory* factory = TNameRefFactory::instance();
  TNameRef* made = factory != nullptr ? factory->create(typeName) : nullptr;
  releaseTypeName(typeName);  // the factory keeps no type name
  return made;
}

void TNameRef::releaseTypeName(char* typeName) {
  // On a solid heap (a stage's) it stays, like the objects' names: such a heap frees no single
  // block (it refuses each free aloud) and goes as a whole. Anywhere else it is given back.
  if (!ZCOHeap::inSolidHeap(typeName)) delete[] typeName;
}

void (*TNameRef::sDestroyHook)(const TNameRef*) = nullptr;

TNameRefFactory* TNameRefFactory::sInstance = nullptr;

TNameRef* TNameRefFactory::loadRoot(ZSPInputStream& stream) {
  const std::uint32_t refused = sRefusedBlocks;
  ZSPMemoryInputStream sub;
  mRoot = TNameRef::createFromStream(stream, sub);
  if (mRoot != nullptr) mRoot->load(sub);
  if (sRefusedBlocks != refused) {
    // What was made lives on the stage heap and goes with it.
    ZCOReportf("TNameRefFactory: the scene was not loaded\n");
    stream.mStatus |= 1;
    mRoot = nullptr;
  }
  return mRoot;
}

TNameRef* TNameRefFactory::searchRoot(std::uint32_t key, const char* name) {
  if (sInstance == nullptr || sInstance->mRoot == nullptr) return nullptr;
  return sInstance->mRoot->search(key, name);
}

void ZSGLoadChildren(ZSPInputStream& stream, ZGTNodeList& children) {
  if (sGroupDepth >= kZSGMaxGroupDepth) {
    ZCOReportf("ZSGLoadChildren: groups nested deeper than %u levels; the scene is refused\n",
               static_cast<unsigned>(kZSGMaxGroupDepth));
    refuseBlock(stream);
    return;
  }
  ++sGroupDepth;
  const std::uint32_t refused = sRefusedBlocks;
  const auto count = static_cast<std::int32_t>(ZSGReadU32(stream));
  // Every block takes at least its size field, so a count past the bytes left ends at the first
  // short read.
  for (std::int32_t i = 0; i < count && sRefusedBlocks == refused && !stream.hasError(); ++i) {
    ZSPMemoryInputStream sub;
    TNameRef* child = TNameRef::createFromStream(stream, sub);
    if (child == nullptr) continue;
    children.pushBack(child);
    child->load(sub);
  }
  // A refused block inside a child ends this group's blocks as well.
  if (sRefusedBlocks != refused) stream.mStatus |= 1;
  --sGroupDepth;
}

void TNameRefPtrListT::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  ZSGLoadChildren(stream, mChildren);
}

void TNameRefPtrListT::afterLoad() {
  TNameRef::afterLoad();
  for (auto* n = mChildren.begin(); n != mChildren.end(); n = n->mNext) static_cast<TNameRef*>(n->mValue)->afterLoad();
}

TNameRef* TNameRefPtrListT::search(std::uint32_t key, const char* name) {
  if (TNameRef* found = TNameRef::search(key, name)) return found;
  for (auto* n = mChildren.begin(); n != mChildren.end(); n = n->mNext)
    if (TNameRef* found = static_cast<TNameRef*>(n->mValue)->search(key, name)) return found;
  return nullptr;
}
