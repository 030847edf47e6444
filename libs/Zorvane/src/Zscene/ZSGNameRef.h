// Named objects of the scene graph, the scene stream's blocks, the process-wide object factory and
// the group of plain named objects.
#pragma once

#include <cstdint>

#include "Zcontainer/ZGTNodeList.h"
#include "Zstream/ZSPStream.h"

// Big-endian readers of scene data. A short read sets the stream's error bit and gives zero (the
// bytes that did arrive are not used).
std::uint8_t ZSGReadU8(ZSPInputStream& stream);
std::uint16_t ZSGReadU16(ZSPInputStream& stream);
std::uint32_t ZSGReadU32(ZSPInputStream& stream);
float ZSGReadF32(ZSPInputStream& stream);
inline std::int32_t ZSGReadS32(ZSPInputStream& stream) { return static_cast<std::int32_t>(ZSGReadU32(stream)); }

class TNameRef {
public:
  // Values of objectKind; the director's stage-object lookup relies on them.
  enum : std::uint32_t { kKindPlain = 0, kKindActor = 1, kKindCamera = 2 };

  explicit TNameRef(const char* defaultName) : mName(defaultName), mKey(hashName(defaultName)) {}
  TNameRef(const TNameRef&) = delete;
  TNameRef& operator=(const TNameRef&) = delete;

  virtual std::uint32_t objectKind() const { return kKindPlain; }
  // The name is not freed: a loaded name lives as long as the heap that holds it.
  virtual ~TNameRef() {
    if (sDestroyHook != nullptr) sDestroyHook(this);
  }
  // Told of every named object as it is destroyed, so that tables naming objects by number can
  // forget it (the game's script handles).
  static void (*sDestroyHook)(const TNameRef* object);
  // Key and name. The key is taken as stored, not recomputed.
  virtual void load(ZSPInputStream& stream);
  virtual void save(ZSPOutputStream& stream) {}
  virtual void afterLoad() {}
  // This object when the low 16 bits of `key` and the name match (key first).
  virtual TNameRef* search(std::uint32_t key, const char* name);

  // h = h * 3 + byte over the name, bytes unsigned, cut to 16 bits.
  static std::uint16_t hashName(const char* name);

  // Reads a block header from `parent`, points `sub` at the block's body and leaves `parent` at
  // the next block. `parent` must be a memory stream (any other is refused). Returns the block's
  // type name (a new buffer on the current heap) or null. A block whose size is below 4 or runs
  // past what `parent` holds is refused: the report print says why, `parent` gets its error bit,
  // and the load it belongs to fails (loadRoot returns null).
  static char* readBlockHeader(ZSPInputStream& parent, ZSPMemoryInputStream& sub);
  // Gives back a type name readBlockHeader returned, unless a solid heap holds it (null is fine).
  static void releaseTypeName(char* typeName);
  // readBlockHeader, then the factory's object for the type name (null: unknown type, no
  // memory, or a refused block; the parent's error bit tells the last apart).
  static TNameRef* createFromStream(ZSPInputStream& parent, ZSPMemoryInputStream& sub);

  const char* mName;
  std::uint16_t mKey;
};

// The process-wide object factory. The game derives its own and falls back to the engine's table.
class TNameRefFactory {
public:
  TNameRefFactory() = default;
  virtual ~TNameRefFactory() {}
  // Creates the root from the stream's first block and loads it; no after-load. Null when a block
  // anywhere in the tree was refused.
  virtual TNameRef* loadRoot(ZSPInputStream& stream);
  virtual TNameRef* create(const char* typeName) { return createEngineObject(typeName); }

  // The engine's own types by exact name; null for others and when no memory is left.
  static TNameRef* createEngineObject(const char* typeName);

  // The factory that loading uses; the game sets it when it makes its own.
  static TNameRefFactory* instance() { return sInstance; }
  static void setInstance(TNameRefFactory* factory) { sInstance = factory; }
  // The search of the instance's root (null without a factory or a root).
  static TNameRef* searchRoot(std::uint32_t key, const char* name);

  TNameRef* mRoot = nullptr;

private:
  static TNameRefFactory* sInstance;
};

// Groups nest at most this deep: each level costs the loading thread's stack a few frames (and the
// after-load, search and passes as many again), and no stage comes near it.
inline constexpr std::uint32_t kZSGMaxGroupDepth = 256;

// Reads a group's child count and child blocks into `children` (stream order): unknown types are
// skipped by their block size; a refused block, here or deeper, ends the list and sets the
// stream's error bit. A group nested deeper than kZSGMaxGroupDepth is refused. Shared by both
// group kinds.
void ZSGLoadChildren(ZSPInputStream& stream, ZGTNodeList& children);

// "NameRefGrp": a group of plain named objects.
class TNameRefPtrListT : public TNameRef {
public:
  explicit TNameRefPtrListT(const char* name = "<TNameRefPtrListT>") : TNameRef(name) {}
  // Frees the nodes, not the children.
  ~TNameRefPtrListT() override {}
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  TNameRef* search(std::uint32_t key, const char* name) override;
  void append(TNameRef* child) { mChildren.pushBack(child); }

  ZGTNodeList mChildren;
};
