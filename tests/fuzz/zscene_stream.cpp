// Fuzz target: a scene file loaded through the engine's factory, then its after-load, searches
// by the names it holds, and every frame pass over it.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGDrawBuf.h"

// A stand-in for the stage heap: what one input allocates is released after it, as the game
// releases a stage's objects and names with their heap. Every allocation carries a header that
// links it into the list of the input being run (or into none).
namespace {

struct alignas(16) Header {
  Header* prev;
  Header* next;
  bool staged;
  unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
};
static_assert(sizeof(Header) == 32);

Header gStage{&gStage, &gStage, false};
bool gStaging = false;

void* allocate(std::size_t size) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + (size == 0 ? 1 : size)));
  if (h == nullptr) return nullptr;
  h->staged = gStaging;
  if (h->staged) {
    h->next = gStage.next;
    h->prev = &gStage;
    gStage.next->prev = h;
    gStage.next = h;
  }
  return h->data();
}

void release(void* p) {
  if (p == nullptr) return;
  auto* h = reinterpret_cast<Header*>(p) - 1;
  if (h->staged) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  std::free(h);
}

void releaseStage() {
  while (gStage.next != &gStage) release(gStage.next->data());
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

void searchAll(TNameRef* root, TNameRef* object, int depth) {
  if (depth > 8) return;
  root->search(object->mKey, object->mName);
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(object))
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
      searchAll(root, static_cast<TNameRef*>(n->mValue), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TNameRefFactory factory;
  TNameRefFactory::setInstance(&factory);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(size));
  gStaging = true;
  TNameRef* root = factory.loadRoot(stream);
  if (root != nullptr) {
    root->afterLoad();
    searchAll(root, root, 0);
    if (auto* view = dynamic_cast<TViewObj*>(root)) {
      for (std::uint32_t flags : {0x003u, 0x008u, 0x014u, 0x020u, 0x080u, 0x200u, 0x400u, 0x3FFFu}) {
        TGfxContext context;
        TViewObj::runMasked(view, flags, context);
      }
    }
  }
  gStaging = false;
  factory.mRoot = nullptr;
  releaseStage();
  return 0;
}
