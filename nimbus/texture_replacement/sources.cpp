// The read gate: one callback call at a time per virtual registration, cancellable.
#include "nimbus/texture_replacement/sources.h"

#include "nimbus/log.h"

namespace nimbus::texture_replacement {

namespace {
// Kept per thread, so a callback running on one thread does not make another look as if it were
// inside one. It is a count, not a flag: if a callback itself reads through a second gate, the end
// of the inner call leaves the outer one still counted.
thread_local uint32_t t_callbackDepth = 0;

struct CallbackScope {
  CallbackScope() { ++t_callbackDepth; }
  ~CallbackScope() { --t_callbackDepth; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};
}  // namespace

bool inside_reader_callback() { return t_callbackDepth != 0; }

bool read_virtual(const std::shared_ptr<VirtualReadState>& gate, const VirtualReader& reader, const char* name,
                  std::vector<uint8_t>& buffer) {
  if (gate == nullptr || reader.callback == nullptr) return false;
  {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->cancelled || gate->busy == 0; });
    if (gate->cancelled) return false;
    // Claimed under the same lock that saw `busy` at 0, so two woken waiters cannot both go ahead.
    gate->busy = 1;
  }
  bool served = false;
  try {
    // Unwinding destroys the scope before the handler runs, so a throw restores the depth too.
    const CallbackScope scope;
    served = reader.callback(reader.userData, name, buffer);
  } catch (...) {
    log(Logger{"nimbus::texture"}, LogLevel::Warning, "texture_replacement: virtual read callback threw for {}", name);
    served = false;
  }
  bool cancelled = false;
  {
    std::lock_guard lock(gate->mutex);
    // Read again because a cancel can arrive while the callback runs unlocked.
    cancelled = gate->cancelled;
    gate->busy = 0;
  }
  gate->changed.notify_all();
  return served && !cancelled;
}

void cancel_read_gate(VirtualReadState& gate) {
  {
    std::lock_guard lock(gate.mutex);
    gate.cancelled = true;
  }
  gate.changed.notify_all();
}

}  // namespace nimbus::texture_replacement
