// Where a registration's pixels come from: its kind, and for a virtual file the registrant's read
// callback and the read gate that serialises the calls into it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nimbus::texture_replacement {

enum class RegistrationKind : uint32_t {
  RawData = 0,      // GX texel data in memory, uploaded as it is
  File = 1,         // an image file on disk
  VirtualFile = 2,  // an image file served by a VirtualReader
};

// Fills `buffer` (empty when called) with the whole file named `name` and returns true, or returns
// false when it cannot serve the name. It may throw; the loader catches everything.
using VirtualReadCallback = bool (*)(void* userData, const char* name, std::vector<uint8_t>& buffer);

struct VirtualReader {
  VirtualReadCallback callback = nullptr;
  void* userData = nullptr;
};

// The read gate of one virtual registration, shared by the registration and every load request
// copied from it. `mutex` guards `cancelled` and `busy` and is never held while the callback runs;
// `changed` is signalled when a read ends or the gate is cancelled.
struct VirtualReadState {
  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;  // the registration is gone: no read starts, a running one counts as failed
  uint32_t busy = 0;       // 1 while a callback call runs
};

// One callback call, never two at once for one gate whichever threads ask. False without a gate or
// a callback, when the gate is (or becomes) cancelled, when the callback returns false, and when it
// throws (logged as a warning naming `name`).
bool read_virtual(const std::shared_ptr<VirtualReadState>& gate, const VirtualReader& reader, const char* name,
                  std::vector<uint8_t>& buffer);

// True on a thread that is inside a reader callback called by read_virtual: operations that wait
// for callbacks to end (unregistering, clear, the worker stop) refuse to run there.
bool inside_reader_callback();

// Sets `cancelled` and wakes every waiter; a read inside the callback finishes and then fails.
void cancel_read_gate(VirtualReadState& gate);

}  // namespace nimbus::texture_replacement
