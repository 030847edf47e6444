// The 2D fuzz targets' answers from the layers below the library: resources from the input, a
// report print that stays silent, a console OS without threads, the widescreen hooks at 4:3, and
// the GX stream decoded on the caller (no processor thread) with every call out empty.
#include "tests/fuzz/z2d_fuzz_env.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "nimbus/gx/fifo.h"
#include "port/console/os/os.h"
#include "port/console/os/os_sync.h"
#include "port/widescreen.h"

namespace z2dfuzz {

std::vector<Resource>& resources() {
  static std::vector<Resource> all;
  return all;
}

void drainGx() { nimbus::gx::fifo::flush_and_wait(); }

namespace {

void* find(const char* name) {
  for (Resource& r : resources()) {
    if (r.name == name && !r.bytes.empty()) return r.bytes.data();
  }
  return nullptr;
}

}  // namespace
}  // namespace z2dfuzz

void* ZCOFileLoader::getResourceByPath(const char* path) { return z2dfuzz::find(path); }
void* ZCOFileLoader::getResourceByName(const char* name, ZCOArchive*) { return z2dfuzz::find(name); }
void* ZCOFileLoader::getResourceByType(std::uint32_t, const char* name, ZCOArchive*) { return z2dfuzz::find(name); }
std::uint32_t ZCOFileLoader::getResourceSize(const void* pointer, ZCOArchive*) {
  for (const z2dfuzz::Resource& r : z2dfuzz::resources()) {
    if (!r.bytes.empty() && r.bytes.data() == pointer) return static_cast<std::uint32_t>(r.bytes.size());
  }
  return 0xFFFFFFFFu;
}

ZCOHeap* ZCOHeap::sSystemHeap = nullptr;
// No engine heap here: every block is the process heap's, and no disposable has a heap to die with.
bool ZCOHeap::inSolidHeap(const void*) { return false; }
ZCODisposable::ZCODisposable() : mOwnerHeap(nullptr), mDisposerLink(this) {}
ZCODisposable::~ZCODisposable() = default;
void* operator new(std::size_t size, std::int32_t alignment) noexcept {
  const std::size_t a = alignment > 16 ? static_cast<std::size_t>(alignment) : 16;
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}
void* operator new[](std::size_t size, std::int32_t alignment) noexcept { return operator new(size, alignment); }
void* operator new(std::size_t size, ZCOHeap*, std::int32_t alignment) noexcept { return operator new(size, alignment); }
void* operator new[](std::size_t size, ZCOHeap*, std::int32_t alignment) noexcept {
  return operator new(size, alignment);
}

// The scene's field readers come with the named objects; no scene is built here.
TNameRef* TNameRefFactory::createEngineObject(const char*) { return nullptr; }

int ZCOReportf(const char*, ...) { return 0; }
int ZTLReportPrintf(const char*, ...) { return 0; }
void OSPanic(const char*, int, const char*, ...) { std::abort(); }
void DCStoreDataRange(void*, std::uint32_t) {}
void DCFlushDataRange(void*, std::uint32_t) {}
void OSSetupMutex(OSMutexRecord* mutex) { std::memset(mutex, 0, sizeof *mutex); }
void OSLockMutex(OSMutexRecord* mutex) { ++mutex->lockCount; }
void OSReleaseMutex(OSMutexRecord* mutex) { --mutex->lockCount; }

namespace port {
void squeeze_2d_span(float*, float*) {}
void squeeze_2d_span_int(std::int32_t*, std::int32_t*) {}
}  // namespace port
