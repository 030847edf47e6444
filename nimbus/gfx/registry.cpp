// Type registries: slot tables with generations and free lists under one mutex.
#include "nimbus/gfx/registry.h"

#include <mutex>
#include <string>
#include <vector>

#include "nimbus/log.h"

namespace nimbus::gfx {
namespace {

// Hands out 64-bit handles for registered callbacks and turns a handle back into its callbacks.
// Registering fills a slot and builds the handle from the slot's index and generation; a lookup
// checks both and returns nullopt when they no longer match a live entry. Registering,
// unregistering, lookup and clearing each take the one non-recursive mutex themselves, so none may
// be called with it held.
constexpr Logger kRegistryLog{"nimbus::gfx"};

struct DrawTypeEntry {
  std::string name;
  DrawCallback draw = nullptr;
  void* user = nullptr;
  uint32_t generation = 1;
};

struct EncoderTaskTypeEntry {
  std::string name;
  ExecuteCallback execute = nullptr;
  void* user = nullptr;
  CompletionCallback completion = nullptr;
  uint32_t generation = 1;
};

// One table per registry; Entry::live() tells a live entry by its non-null main callback.
template <typename Entry>
struct Table {
  std::vector<Entry> entries;
  std::vector<uint32_t> free;  // a stack

  uint32_t take_slot() {
    if (!free.empty()) {
      const uint32_t slot = free.back();
      free.pop_back();
      return slot;
    }
    entries.emplace_back();
    return static_cast<uint32_t>(entries.size() - 1);
  }
  // The pointer is good only under the lock and until the next take_slot, which may grow the
  // vector and move its entries.
  Entry* valid(uint64_t handle, bool (*live)(const Entry&)) {
    if (handle == 0) {
      return nullptr;
    }
    const uint32_t index = handle_index(handle);
    if (index >= entries.size()) {
      return nullptr;
    }
    Entry& e = entries[index];
    return e.generation == handle_generation(handle) && live(e) ? &e : nullptr;
  }
  void release(uint64_t handle, bool (*live)(const Entry&)) {
    if (Entry* e = valid(handle, live)) {
      // Resetting the entry puts its generation back to 1, so the next value is saved first. A
      // slot released at generation 1 comes back at 2, and the old handle fails the comparison in
      // valid. The reset also nulls the main callback, so a second release of the same handle
      // finds nothing and cannot put the slot on the free list twice.
      const uint32_t generation = e->generation + 1;
      *e = Entry{};
      e->generation = generation;
      free.push_back(handle_index(handle));
    }
  }
};

bool draw_live(const DrawTypeEntry& e) { return e.draw != nullptr; }
bool task_live(const EncoderTaskTypeEntry& e) { return e.execute != nullptr; }

// Guards both tables and both free lists; never held while a callback runs.
std::mutex g_registry_lock;
Table<DrawTypeEntry> g_draw_types;
Table<EncoderTaskTypeEntry> g_task_types;

// Takes a slot (a released one first) and fills it; the generation stays what the slot has.
template <typename Entry, typename Fill>
uint64_t add(Table<Entry>& table, const char* name, Fill fill) {
  std::lock_guard lock(g_registry_lock);
  const uint32_t slot = table.take_slot();
  Entry& e = table.entries[slot];
  e.name = name != nullptr ? name : "";
  fill(e);
  return make_handle(slot, e.generation);
}

}  // namespace

uint64_t register_draw_type(const DrawTypeDesc& desc) {
  // A null draw callback is what marks a slot as not live, so such an entry could be neither found
  // nor released.
  if (desc.draw == nullptr) {
    log(kRegistryLog, LogLevel::Warning, "register_draw_type: draw callback is null");
    return 0;
  }
  // Runs inside add with the lock held, so it may only assign fields.
  return add(g_draw_types, desc.name, [&](DrawTypeEntry& e) {
    e.draw = desc.draw;
    e.user = desc.user;
  });
}

uint64_t register_encoder_task_type(const EncoderTaskTypeDesc& desc) {
  if (desc.execute == nullptr) {
    log(kRegistryLog, LogLevel::Warning, "register_encoder_task_type: callback is null");
    return 0;
  }
  return add(g_task_types, desc.name, [&](EncoderTaskTypeEntry& e) {
    e.execute = desc.execute;
    e.user = desc.user;
    e.completion = desc.completion;
  });
}

void unregister_draw_type(uint64_t handle) {
  std::lock_guard lock(g_registry_lock);
  g_draw_types.release(handle, &draw_live);
}

void unregister_encoder_task_type(uint64_t handle) {
  std::lock_guard lock(g_registry_lock);
  g_task_types.release(handle, &task_live);
}

std::optional<DrawType> find_draw_type(uint64_t handle) {
  std::lock_guard lock(g_registry_lock);
  if (const DrawTypeEntry* e = g_draw_types.valid(handle, &draw_live)) {
    // Copied out under the lock, so the caller can run the callback after it is dropped;
    // unregistering does not recall a copy already handed out.
    return DrawType{e->draw, e->user};
  }
  return std::nullopt;
}

std::optional<EncoderTaskType> find_encoder_task_type(uint64_t handle) {
  std::lock_guard lock(g_registry_lock);
  if (const EncoderTaskTypeEntry* e = g_task_types.valid(handle, &task_live)) {
    return EncoderTaskType{e->execute, e->user, e->completion};
  }
  return std::nullopt;
}

void clear_registries() {
  std::lock_guard lock(g_registry_lock);
  // Generations go with the slots and numbering restarts at slot 0, generation 1, so handles from
  // before this call must not be used again.
  g_draw_types = {};
  g_task_types = {};
}

}  // namespace nimbus::gfx
