// The input router: layers by priority, sources with their device states and claims, press
// records, and the queue of deferred changes and deliveries.
#include "nimbus/input/router.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include <SDL3/SDL_timer.h>
#include <absl/container/flat_hash_map.h>

namespace nimbus::binding {

// Records what the device holds down and where its axes stand, whichever layer gets the event.
// Out-of-range codes are ignored, which also keeps the shifts and array indexes below within
// bounds.
void apply_event(DeviceState& state, const input::Event& event) {
  using namespace input;
  switch (event.payload.index()) {
    case 0: {
      const auto& key = std::get<KeyEvent>(event.payload);
      if (key.repeat || key.scancode < 1 || key.scancode > 511) {
        return;
      }
      // One bit per key, 64 to a word: scancode 225 is bit 33 of word 3, and the highest code,
      // 511, is bit 63 of word 7.
      const uint64_t bit = uint64_t{1} << (key.scancode % 64);
      uint64_t& word = state.keys[static_cast<size_t>(key.scancode) / 64];
      word = key.down ? (word | bit) : (word & ~bit);
      return;
    }
    case 1: {
      const auto& button = std::get<GamepadButtonEvent>(event.payload);
      if (button.button < 0 || button.button > 25) {
        return;
      }
      const uint32_t bit = uint32_t{1} << button.button;
      state.gamepadButtons = button.down ? (state.gamepadButtons | bit) : (state.gamepadButtons & ~bit);
      return;
    }
    case 2: {
      const auto& axis = std::get<GamepadAxisEvent>(event.payload);
      if (axis.axis >= 0 && axis.axis <= 5) {
        state.axes[static_cast<size_t>(axis.axis)] = axis.value;
      }
      return;
    }
    case 3: {
      const auto& pointer = std::get<PointerEvent>(event.payload);
      // Pointers from other kinds of source leave the state alone. Mouse buttons count from 1, so
      // button 1 is bit 0 and button 32 is bit 31.
      if (event.source.kind != SourceKind::Mouse || pointer.button < 1 || pointer.button > 32) {
        return;
      }
      const uint32_t bit = uint32_t{1} << (pointer.button - 1);
      if (pointer.action == static_cast<int32_t>(PointerAction::Down)) {
        state.mouseButtons |= bit;
      } else if (pointer.action == static_cast<int32_t>(PointerAction::Up)) {
        state.mouseButtons &= ~bit;
      }
      return;
    }
    case 7:
      state = DeviceState{};
      return;
    default:
      return;
  }
}

}  // namespace nimbus::binding

namespace nimbus::input {
namespace {

// These are positions in the event payload variant, the same numbers that apply_event and route
// switch on, so reordering the variant means changing all of these places.
constexpr size_t kCancel = 7;
constexpr size_t kSourceChange = 8;
// Bounds process() when handlers keep queuing new work. Whatever is left after the last cycle
// stays in the queues for the next call.
constexpr int kMaxProcessCycles = 32;
// The comparison is strict and ignores the sign: 0.25 is not held, while 0.3 and -0.3 are.
constexpr float kAxisHeld = 0.25f;

enum PressClass : uint8_t { kClassKey = 0, kClassButton = 1, kClassAxis = 2, kClassPointer = 3 };

// The removed flag is raised at once by remove_layer, while the entry itself may stay in the list
// until the deferred erase has run.
struct Layer {
  uint64_t id = 0;
  std::string name;
  int32_t priority = 0;
  EventHandler onEvent = nullptr;
  CaptureFn capture = nullptr;
  CursorFn cursor = nullptr;
  uint64_t user = 0;
  bool enabled = true;
  bool removed = false;
};

// What the last capture pass found for one layer and one source: blocked means an enabled layer
// above claims the source, claimed is the layer's own last answer.
struct CaptureEntry {
  bool blocked = false;
  bool claimed = false;
};

// An entry is kept after disconnection with connected set to false, so pointers to it stay valid
// during a dispatch and its name can still be asked for. heldAxes has one bit per axis past the
// held threshold.
struct Source {
  SourceInfo info;
  std::string name;
  uint32_t instance = 0;
  bool connected = true;
  binding::DeviceState state;
  uint32_t heldAxes = 0;
  absl::flat_hash_map<uint64_t, CaptureEntry> capture;
};

// Remembers which layers saw a press begin, so that its repeats, moves and release go to the same
// layers even if others have since been added above. The source, class and code identify it;
// buttonMask is used for the mouse, whose buttons share one record.
struct PressRecord {
  uint64_t source = 0;
  uint8_t cls = 0;
  uint64_t code = 0;
  std::vector<uint64_t> receivers;
  int32_t buttonMask = 0;
};

// A conditional delivery is dropped if the layer is disabled or blocked, or the source gone, by
// the time it would run. The others still go out then, which is how a layer learns by Cancel that
// it has just been disabled or blocked.
struct PendingDelivery {
  uint64_t layer = 0;
  Event event;
  bool conditional = false;
};

uint64_t now_ns() { return SDL_GetTicksNS(); }

// Events enter through dispatch, which updates the source's state and routes them down the layers
// from the highest priority. Handlers run with mDepth above zero; layer changes, source removals
// and focus losses asked for meanwhile wait in mPendingOps, so the layer list does not move under
// a running walk. process() then runs those changes, asks the layers for their claims and sends
// the queued Cancel, axis and source-change events.
class Router {
 public:
  Router(uint64_t nextLayer, uint64_t nextSource) : mNextLayer(nextLayer), mNextSource(nextSource) {
    mKeyboard = create_source(SourceKind::Keyboard, 0, "Keyboard", 0).info.id;
    mMouse = create_source(SourceKind::Mouse, 0, "Mouse", 0).info.id;
    mTouch = create_source(SourceKind::Touch, 0, "Touch", 0).info.id;
  }

  uint64_t nextLayerId() const { return mNextLayer; }
  uint64_t nextSourceId() const { return mNextSource; }

  // The id is handed out at once although the insertion may be deferred. Until the insertion has
  // run, find_layer does not know the id.
  uint64_t add_layer(Layer layer) {
    layer.id = mNextLayer++;
    const uint64_t id = layer.id;
    run_or_defer([this, layer = std::move(layer)]() mutable { insert_layer(std::move(layer)); });
    return id;
  }

  // The flag makes a walk in progress skip the layer straight away, while the erase may have to
  // wait. For a layer whose insertion is still queued no flag is set, but the erase is queued
  // behind the insertion and so still finds it.
  void remove_layer(uint64_t id) {
    if (Layer* layer = find_layer(id)) {
      layer->removed = true;
    }
    run_or_defer([this, id] { erase_layer(id); });
  }

  void set_layer_enabled(uint64_t id, bool enabled) {
    run_or_defer([this, id, enabled] { switch_layer(id, enabled); });
  }

  void remove_source(uint64_t id) {
    run_or_defer([this, id] { disconnect_source(id); });
  }

  // Only the keyboard, mouse and touch sources are reset; gamepads keep their state and presses.
  void focus_lost() {
    run_or_defer([this] {
      for (uint64_t id : {mKeyboard, mMouse, mTouch}) {
        if (Source* source = find_source(id)) {
          reset_source(*source);
        }
      }
    });
  }

  // Lets a layer's changed claim take effect although no input has arrived, because process()
  // includes a capture pass.
  void pump() {
    if (mDepth == 0) {
      process();
    }
  }

  // Asks the capture callbacks now instead of using the stored entries, so the answer can be newer
  // than the last pass. A layer at exactly the given priority does not count as above.
  bool is_claimed_above(uint64_t id, int32_t priority) {
    Source* source = find_source(id);
    if (source == nullptr || !source->connected) {
      return false;
    }
    for (const Layer& layer : mLayers) {
      if (!layer.enabled || layer.removed || layer.priority <= priority || layer.capture == nullptr) {
        continue;
      }
      if (layer.capture(source->info, layer.user)) {
        return true;
      }
    }
    return false;
  }

  int32_t cursor_mode() {
    Source* mouse = find_source(mMouse);
    for (const Layer& layer : mLayers) {
      if (!layer.enabled || layer.removed) {
        continue;
      }
      // A layer blocked from the mouse ends the search before its wish is asked: something above
      // claims the mouse, so the cursor is shown. Otherwise the first non-zero wish from the top
      // decides.
      if (mouse != nullptr) {
        const auto it = mouse->capture.find(layer.id);
        if (it != mouse->capture.end() && it->second.blocked) {
          return kCursorVisible;
        }
      }
      if (layer.cursor != nullptr) {
        if (const int32_t wish = layer.cursor(layer.user); wish != 0) {
          return wish;
        }
      }
    }
    return kCursorVisible;
  }

  uint64_t keyboard() const { return mKeyboard; }
  uint64_t mouse() const { return mMouse; }
  uint64_t touch() const { return mTouch; }

  Source* find_source(uint64_t id) {
    if (id == 0) {
      return nullptr;
    }
    for (const auto& source : mSources) {
      if (source->info.id == id) {
        return source.get();
      }
    }
    return nullptr;
  }

  // Virtual sources are left out because they are created with instance 0 and could be mistaken
  // for a device with that number. Disconnected entries stay in the list, so they are passed over
  // too.
  Source* find_gamepad(uint32_t instance) {
    for (const auto& source : mSources) {
      if (source->connected && source->info.isVirtual == 0 && source->info.kind == SourceKind::Gamepad &&
          source->instance == instance) {
        return source.get();
      }
    }
    return nullptr;
  }

  std::vector<SourceInfo> connected() const {
    std::vector<SourceInfo> out;
    for (const auto& source : mSources) {
      if (source->connected) {
        out.push_back(source->info);
      }
    }
    return out;
  }

  // A second call for a connected instance returns the existing source, with its state untouched
  // and no new event. The snapshot covers buttons and axes already in use on arrival. It does not
  // set heldAxes, so the first later event from a tilted stick starts a press.
  SourceInfo add_gamepad(uint32_t instance, const char* name, const binding::DeviceState& snapshot) {
    if (Source* existing = find_gamepad(instance)) {
      return existing->info;
    }
    Source& source = create_source(SourceKind::Gamepad, 0, name != nullptr ? name : "", instance);
    source.state = snapshot;
    send_to_layers(source.info, SourceChangeEvent{0});
    process();
    return source.info;
  }

  // The change code is 0 for an added source, as in add_gamepad; disconnect_source sends 1 and
  // remapped sends 2.
  SourceInfo add_virtual(SourceKind kind, const char* name) {
    Source& source = create_source(kind, 1, name != nullptr ? name : "", 0);
    const SourceInfo info = source.info;
    send_to_layers(info, SourceChangeEvent{0});
    process();
    return info;
  }

  void remapped(uint32_t instance) {
    if (Source* source = find_gamepad(instance)) {
      send_to_layers(source->info, SourceChangeEvent{2});
      process();
    }
  }

  void dispatch(Event event, const SDL_Event* raw) {
    // Input dispatched from inside a handler or a capture callback that process() is running is
    // dropped, not queued.
    if (mDepth > 0 || mProcessing) {
      return;
    }
    const size_t kind = event.payload.index();
    // These two kinds are made by the router itself and are not accepted from outside.
    if (kind == kCancel || kind == kSourceChange) {
      return;
    }
    Source* source = find_source(event.source.id);
    if (source == nullptr || !source->connected) {
      return;
    }
    // The caller only has to supply a valid id. Kind and virtual flag come from the router's own
    // entry, and apply_event relies on that kind to recognise the mouse.
    event.source = source->info;
    if (event.timestamp == 0) {
      event.timestamp = now_ns();
    }
    // Settles waiting changes and claims first, so that the event is routed by the current layers.
    process();
    // A removal queued before this event has just run: the source no longer delivers.
    if (!source->connected) {
      return;
    }
    // The state is updated even when the layers are blocked; unblock later reads the axis values
    // from it. A handler asking for a button also sees the new value.
    binding::apply_event(source->state, event);
    mCurrentSdlEvent = raw;
    route(*source, event);
    // The raw event belongs to the caller and is offered only while its own event is being routed,
    // not during the queued deliveries that follow.
    mCurrentSdlEvent = nullptr;
    process();
  }

  const SDL_Event* current_sdl_event() const { return mCurrentSdlEvent; }

 private:
  Source& create_source(SourceKind kind, uint32_t isVirtual, std::string name, uint32_t instance) {
    auto source = std::make_unique<Source>();
    source->info = SourceInfo{mNextSource++, kind, isVirtual};
    source->name = std::move(name);
    source->instance = instance;
    mSources.push_back(std::move(source));
    return *mSources.back();
  }

  Layer* find_layer(uint64_t id) {
    for (Layer& layer : mLayers) {
      if (layer.id == id) {
        return &layer;
      }
    }
    return nullptr;
  }

  size_t layer_position(uint64_t id) const {
    for (size_t i = 0; i < mLayers.size(); ++i) {
      if (mLayers[i].id == id) {
        return i;
      }
    }
    return mLayers.size();
  }

  // Outside handlers and processing the change is applied at once. It may only queue deliveries,
  // which then go out from process().
  void run_or_defer(std::function<void()> op) {
    if (mDepth > 0 || mProcessing) {
      mPendingOps.push_back(std::move(op));
      return;
    }
    op();
    process();
  }

  // Keeps the list in falling priority, with newer layers behind older ones of equal priority:
  // adding 50 to 100, 50, 10 gives 100, 50, 50, 10.
  void insert_layer(Layer layer) {
    const auto at = std::find_if(mLayers.begin(), mLayers.end(),
                                 [&](const Layer& other) { return other.priority < layer.priority; });
    mLayers.insert(at, std::move(layer));
  }

  // The layer must also leave the press records. A record whose only receiver is gone would still
  // catch the next press of that key, and no layer would get it.
  void erase_layer(uint64_t id) {
    for (const auto& source : mSources) {
      drop_receiver(source->info.id, id, /*allSources=*/true);
      source->capture.erase(id);
    }
    std::erase_if(mLayers, [&](const Layer& layer) { return layer.id == id; });
  }

  void switch_layer(uint64_t id, bool enabled) {
    Layer* layer = find_layer(id);
    if (layer == nullptr || layer->removed || layer->enabled == enabled) {
      return;
    }
    if (!enabled) {
      // Marking the layer blocked on each connected source sends it a Cancel and ends its presses.
      // It also prepares the way back: after enabling, the next capture pass finds the entry
      // blocked and calls unblock, which replays the sticks.
      for (const auto& source : mSources) {
        if (!source->connected) {
          continue;
        }
        const auto it = source->capture.find(id);
        if (it == source->capture.end() || !it->second.blocked) {
          block(*source, id);
        }
      }
      layer->enabled = false;
    } else {
      layer->enabled = true;
    }
  }

  void disconnect_source(uint64_t id) {
    Source* source = find_source(id);
    if (source == nullptr || !source->connected) {
      return;
    }
    // The order matters: reset_source consults the capture entries, so they are cleared last. The
    // Cancel is queued ahead of the change event, and both still go out after connected turns
    // false because they are unconditional.
    reset_source(*source);
    send_to_layers(source->info, SourceChangeEvent{1});
    source->connected = false;
    source->capture.clear();
  }

  void reset_source(Source& source) {
    for (const Layer& layer : mLayers) {
      if (!layer.enabled || layer.removed) {
        continue;
      }
      const auto it = source.capture.find(layer.id);
      // A blocked layer holds nothing from this source, having been cancelled when it was blocked
      // or not having received input since its first pass, so it needs no Cancel here.
      if (it != source.capture.end() && it->second.blocked) {
        continue;
      }
      queue(layer.id, source.info, CancelEvent{}, false);
    }
    // With the records gone, a key release that arrives after the reset finds no receivers and is
    // dropped; the Cancel already stands for it.
    std::erase_if(mPresses, [&](const PressRecord& record) { return record.source == source.info.id; });
    source.state = binding::DeviceState{};
    source.heldAxes = 0;
  }

  // Only stores the event. Nothing is called from here, so it can be used while the layer list is
  // being walked, and the timestamp is the moment of queuing.
  void queue(uint64_t layer, const SourceInfo& source, Payload payload, bool conditional) {
    PendingDelivery delivery;
    delivery.layer = layer;
    delivery.event.source = source;
    delivery.event.timestamp = now_ns();
    delivery.event.payload = std::move(payload);
    delivery.conditional = conditional;
    mPendingDeliveries.push_back(std::move(delivery));
  }

  void send_to_layers(const SourceInfo& source, const Payload& payload) {
    for (const Layer& layer : mLayers) {
      if (layer.enabled && !layer.removed) {
        queue(layer.id, source, payload, false);
      }
    }
  }

  // Removes the layer from the receivers of the source's press records (of every record when
  // allSources), discarding records left without receivers. True when it was a receiver.
  bool drop_receiver(uint64_t sourceId, uint64_t layer, bool allSources = false) {
    bool was = false;
    for (PressRecord& record : mPresses) {
      if (!allSources && record.source != sourceId) {
        continue;
      }
      const auto before = record.receivers.size();
      std::erase(record.receivers, layer);
      was = was || record.receivers.size() != before;
    }
    std::erase_if(mPresses, [](const PressRecord& record) { return record.receivers.empty(); });
    return was;
  }

  bool is_receiver(uint64_t sourceId, uint64_t layer) const {
    for (const PressRecord& record : mPresses) {
      if (record.source == sourceId &&
          std::find(record.receivers.begin(), record.receivers.end(), layer) != record.receivers.end()) {
        return true;
      }
    }
    return false;
  }

  // Once the layer is out of the press records it no longer gets the release, so the Cancel is its
  // only sign that held input has ended.
  void block(Source& source, uint64_t layer) {
    queue(layer, source.info, CancelEvent{}, false);
    drop_receiver(source.info.id, layer);
    source.capture[layer] = CaptureEntry{true, false};
  }

  // Replays the non-zero values of axes 0 to 3, as a stick held still would send no event of its
  // own. Keys, buttons and axes 4 and 5 are not replayed; the layer next sees them when they
  // produce a new event it can receive.
  void unblock(Source& source, uint64_t layer) {
    source.capture[layer] = CaptureEntry{false, false};
    for (int32_t axis = 0; axis < 4; ++axis) {
      const float value = source.state.axes[static_cast<size_t>(axis)];
      if (value == 0.0f) {
        continue;
      }
      // A held axis needs a record naming this layer. Otherwise route would find the axis already
      // held without a record and drop its further movement until it came back to 0.25 or less.
      if ((source.heldAxes & (1u << axis)) != 0) {
        if (PressRecord* record = find_press(source.info.id, kClassAxis, static_cast<uint64_t>(axis))) {
          if (std::find(record->receivers.begin(), record->receivers.end(), layer) == record->receivers.end()) {
            record->receivers.push_back(layer);
          }
          // Receivers are kept in layer order, so the later events of a press reach the higher
          // layer first, as the first one did.
          std::stable_sort(record->receivers.begin(), record->receivers.end(),
                           [&](uint64_t a, uint64_t b) { return layer_position(a) < layer_position(b); });
        } else {
          mPresses.push_back(PressRecord{source.info.id, kClassAxis, static_cast<uint64_t>(axis), {layer}, 0});
        }
      }
      // Conditional, because the layer may have been blocked again or disabled before the queue is
      // emptied.
      queue(layer, source.info, GamepadAxisEvent{axis, value}, true);
    }
  }

  // Walks the layers from the top for each connected source and carries down whether one has
  // claimed it. With layers at 100, 50 and 10, a claim by the one at 50 leaves 100 and 50 open and
  // blocks 10. A claim counts even if the claiming layer is itself blocked.
  void capture_pass() {
    for (const auto& ptr : mSources) {
      Source& source = *ptr;
      if (!source.connected) {
        continue;
      }
      bool claimedAbove = false;
      for (const Layer& layer : mLayers) {
        if (!layer.enabled || layer.removed) {
          continue;
        }
        const bool answer = layer.capture != nullptr && layer.capture(source.info, layer.user);
        auto it = source.capture.find(layer.id);
        if (it == source.capture.end()) {
          // On the first meeting only the entry is written: the layer has no earlier input to
          // cancel, and no axis values are replayed.
          source.capture[layer.id] = CaptureEntry{claimedAbove, answer};
          claimedAbove = claimedAbove || answer;
          continue;
        }
        if (claimedAbove) {
          if (!it->second.blocked) {
            block(source, layer.id);
          }
        } else if (it->second.blocked) {
          unblock(source, layer.id);
        } else if (answer && !it->second.claimed && is_receiver(source.info.id, layer.id)) {
          // A layer that newly claims a source while it is receiving a press loses that press with
          // a Cancel, and later input starts afresh. The claimed flag saved below keeps this from
          // repeating while the claim lasts.
          queue(layer.id, source.info, CancelEvent{}, false);
          drop_receiver(source.info.id, layer.id);
        }
        source.capture[layer.id].claimed = answer;
        claimedAbove = claimedAbove || answer;
      }
    }
  }

  void deliver(PendingDelivery& delivery) {
    Layer* layer = find_layer(delivery.layer);
    Source* source = find_source(delivery.event.source.id);
    if (layer == nullptr || layer->removed || source == nullptr) {
      return;
    }
    // Checked now and not at queuing, since earlier deliveries and changes may have altered the
    // layer in between.
    if (delivery.conditional) {
      const auto it = source->capture.find(layer->id);
      if (!layer->enabled || !source->connected || (it != source->capture.end() && it->second.blocked)) {
        return;
      }
    }
    call(*layer, delivery.event);
  }

  int32_t call(const Layer& layer, const Event& event) {
    // Copies: the handler may not change the list, but the entry is read after the call.
    const EventHandler handler = layer.onEvent;
    const uint64_t user = layer.user;
    // A depth above zero makes run_or_defer queue changes and makes dispatch drop events, which
    // keeps the layer list still until the handler has returned.
    ++mDepth;
    const int32_t result = handler(event, user);
    --mDepth;
    return result;
  }

  void process() {
    if (mDepth > 0 || mProcessing) {
      return;
    }
    mProcessing = true;
    // Both queues are swapped out before use, so work added by an operation or a handler lands in
    // a fresh queue and runs in the next cycle instead of growing the list being walked.
    for (int cycle = 0; cycle < kMaxProcessCycles; ++cycle) {
      std::vector<std::function<void()>> ops;
      ops.swap(mPendingOps);
      for (auto& op : ops) {
        op();
      }
      // Repeated in each cycle because a change or a handler may have altered what a layer claims.
      // It stands before the exit test since the pass can itself queue a Cancel or an axis value.
      capture_pass();
      if (mPendingDeliveries.empty() && mPendingOps.empty()) {
        break;
      }
      std::vector<PendingDelivery> deliveries;
      deliveries.swap(mPendingDeliveries);
      for (PendingDelivery& delivery : deliveries) {
        deliver(delivery);
      }
    }
    mProcessing = false;
  }

  PressRecord* find_press(uint64_t source, uint8_t cls, uint64_t code) {
    for (PressRecord& record : mPresses) {
      if (record.source == source && record.cls == cls && record.code == code) {
        return &record;
      }
    }
    return nullptr;
  }

  void deliver_to(const std::vector<uint64_t>& receivers, const Event& event) {
    // Receivers are held by id and looked up each time, so one that a previous handler has removed
    // is skipped.
    for (uint64_t id : receivers) {
      const Layer* layer = find_layer(id);
      if (layer != nullptr && layer->enabled && !layer->removed) {
        call(*layer, event);
      }
    }
  }

  void deliver_press(uint64_t source, uint8_t cls, uint64_t code, const Event& event) {
    // A copy: the record may be discarded by nothing during delivery, but keep it simple and safe.
    const std::vector<uint64_t> receivers = find_press(source, cls, code)->receivers;
    deliver_to(receivers, event);
  }

  // The caller must have found the record already; there is no null check. The record is discarded
  // before the handlers run, leaving the code free for a new press.
  void release_press(uint64_t source, uint8_t cls, uint64_t code, const Event& event) {
    PressRecord* record = find_press(source, cls, code);
    std::vector<uint64_t> receivers = std::move(record->receivers);
    // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared to make sure
    // the next line drops the record.
    record->receivers.clear();
    std::erase_if(mPresses, [](const PressRecord& r) { return r.receivers.empty(); });
    deliver_to(receivers, event);
  }

  // Offers a new event from the top down until a handler returns 1 or a blocked layer is met. The
  // layer that consumed it is among the receivers, and so are those above that let it pass; with
  // withRecord they share the rest of the press.
  void ordered(Source& source, const Event& event, bool withRecord, uint8_t cls, uint64_t code, int32_t mask) {
    std::vector<uint64_t> receivers;
    for (size_t i = 0; i < mLayers.size(); ++i) {
      const Layer& layer = mLayers[i];
      if (!layer.enabled || layer.removed) {
        continue;
      }
      const auto it = source.capture.find(layer.id);
      if (it != source.capture.end() && it->second.blocked) {
        // Stopping is enough: blocking comes from a claim higher up, so the enabled layers further
        // down are blocked as well.
        break;
      }
      receivers.push_back(layer.id);
      if (call(layer, event) == 1) {
        break;
      }
    }
    if (withRecord && !receivers.empty()) {
      mPresses.push_back(PressRecord{source.info.id, cls, code, std::move(receivers), mask});
    }
  }

  void route(Source& source, const Event& event) {
    const uint64_t id = source.info.id;
    switch (event.payload.index()) {
      case 0: {
        const auto& key = std::get<KeyEvent>(event.payload);
        if (key.scancode < 1 || key.scancode > 511) {
          return;
        }
        const auto code = static_cast<uint64_t>(key.scancode);
        // A known press goes to its recorded receivers whatever the layers look like now. Without
        // a record only a fresh key down is offered; repeats and releases left over from a
        // cancelled press are dropped.
        if (find_press(id, kClassKey, code) != nullptr) {
          key.down ? deliver_press(id, kClassKey, code, event) : release_press(id, kClassKey, code, event);
        } else if (key.down && !key.repeat) {
          ordered(source, event, true, kClassKey, code, 0);
        }
        return;
      }
      case 1: {
        const auto& button = std::get<GamepadButtonEvent>(event.payload);
        if (button.button < 0 || button.button > 25) {
          return;
        }
        const auto code = static_cast<uint64_t>(button.button);
        if (find_press(id, kClassButton, code) != nullptr) {
          button.down ? deliver_press(id, kClassButton, code, event) : release_press(id, kClassButton, code, event);
        } else if (button.down) {
          ordered(source, event, true, kClassButton, code, 0);
        }
        return;
      }
      case 2: {
        const auto& axis = std::get<GamepadAxisEvent>(event.payload);
        if (axis.axis < 0 || axis.axis > 5) {
          return;
        }
        const auto code = static_cast<uint64_t>(axis.axis);
        const bool held = std::abs(axis.value) > kAxisHeld;
        const uint32_t bit = 1u << axis.axis;
        const bool wasSet = (source.heldAxes & bit) != 0;
        // Updated before the routing decision, while wasSet keeps the earlier value. From 0.1 to
        // 0.4 starts a press, 0.4 to 0.6 continues it, and 0.6 to 0.2 releases it.
        source.heldAxes = held ? (source.heldAxes | bit) : (source.heldAxes & ~bit);
        if (find_press(id, kClassAxis, code) != nullptr) {
          held ? deliver_press(id, kClassAxis, code, event) : release_press(id, kClassAxis, code, event);
        } else if (held && !wasSet) {
          ordered(source, event, true, kClassAxis, code, 0);
        } else if (!held) {
          // Small movements are offered without a record, so the layers still see the axis settle
          // to its centre. An axis that is held but lost its record, for example through a new
          // claim, is not offered until it has come back.
          ordered(source, event, false, kClassAxis, code, 0);
        }
        return;
      }
      case 3: {
        const auto& pointer = std::get<PointerEvent>(event.payload);
        const bool mouse = source.info.kind == SourceKind::Mouse;
        // The mouse has a single record for its buttons together, while each touch pointer gets
        // its own.
        const uint64_t code = mouse ? 0 : pointer.pointerId;
        const int32_t bit =
            mouse && pointer.button >= 1 && pointer.button <= 32 ? static_cast<int32_t>(1u << (pointer.button - 1)) : 0;
        PressRecord* record = find_press(id, kClassPointer, code);
        switch (static_cast<PointerAction>(pointer.action)) {
          case PointerAction::Move:
            if (record != nullptr) {
              deliver_press(id, kClassPointer, code, event);
            } else if (mouse) {
              // Mouse movement with no button down is offered like a new event each time; for a
              // touch pointer, a move without a press is ignored.
              ordered(source, event, false, kClassPointer, code, 0);
            }
            return;
          case PointerAction::Down:
            if (record == nullptr) {
              ordered(source, event, true, kClassPointer, code, bit);
            } else {
              record->buttonMask |= bit;
              deliver_press(id, kClassPointer, code, event);
            }
            return;
          case PointerAction::Up:
            if (record == nullptr) {
              return;
            }
            // The press ends with the last button. Button 1 down gives mask 1, button 3 down makes
            // it 5, button 1 up leaves 4 and is passed on, and button 3 up leaves 0 and releases.
            // A touch pointer has mask 0, so its first Up releases.
            record->buttonMask &= ~bit;
            if (record->buttonMask != 0) {
              deliver_press(id, kClassPointer, code, event);
            } else {
              release_press(id, kClassPointer, code, event);
            }
            return;
          case PointerAction::Cancel:
            if (record != nullptr) {
              release_press(id, kClassPointer, code, event);
            }
            return;
        }
        return;
      }
      case 4:
      case 5:
      case 6:
        // These kinds have no press to follow, so each event finds its receivers anew.
        ordered(source, event, false, 0, 0, 0);
        return;
      default:
        return;
    }
  }

  std::vector<Layer> mLayers;
  std::vector<std::unique_ptr<Source>> mSources;
  std::vector<PressRecord> mPresses;
  std::vector<PendingDelivery> mPendingDeliveries;
  std::vector<std::function<void()>> mPendingOps;
  uint64_t mNextLayer = 1;
  uint64_t mNextSource = 1;
  // Counts nested handler calls; mProcessing covers the rest of process(), including the capture
  // callbacks it makes.
  int32_t mDepth = 0;
  bool mProcessing = false;
  const SDL_Event* mCurrentSdlEvent = nullptr;
  uint64_t mKeyboard = 0;
  uint64_t mMouse = 0;
  uint64_t mTouch = 0;
};

// Never destroyed: layers and their owners may outlive every other static object.
Router*& router_slot() {
  // The counters start at 1 because 0 stands for "no layer" and "no source" in the functions
  // below.
  static Router* router = new Router(1, 1);
  return router;
}
Router& router() { return *router_slot(); }

// Built before main, as the GUI and the pad layer may register from their own initialisers.
[[maybe_unused]] const bool g_router_built = (router_slot(), true);

}  // namespace

uint64_t add_layer(const LayerDesc& desc) {
  // Handlers are called without a null check, so a layer lacking one is refused here with id 0.
  if (desc.onEvent == nullptr) {
    return 0;
  }
  Layer layer;
  layer.name = desc.name != nullptr ? desc.name : "";
  layer.priority = desc.priority;
  layer.onEvent = desc.onEvent;
  layer.capture = desc.capture;
  layer.cursor = desc.cursor;
  layer.user = desc.user;
  layer.enabled = desc.enabled;
  return router().add_layer(std::move(layer));
}

void remove_layer(uint64_t layer) { router().remove_layer(layer); }
void set_layer_enabled(uint64_t layer, bool enabled) { router().set_layer_enabled(layer, enabled); }
void pump() { router().pump(); }
bool is_claimed_above(uint64_t source, int32_t priority) { return router().is_claimed_above(source, priority); }
int32_t cursor_mode() { return router().cursor_mode(); }

// No null check is needed in these three: the constructor creates the sources, and entries are not
// taken out of the list.
SourceInfo keyboard_source() { return router().find_source(router().keyboard())->info; }
SourceInfo mouse_source() { return router().find_source(router().mouse())->info; }
SourceInfo touch_source() { return router().find_source(router().touch())->info; }
std::vector<SourceInfo> connected_sources() { return router().connected(); }

std::optional<SourceInfo> source_info(uint64_t id) {
  const Source* source = router().find_source(id);
  if (source == nullptr || !source->connected) {
    return std::nullopt;
  }
  return source->info;
}

// Also answers for a disconnected source, unlike source_info.
std::string source_name(uint64_t id) {
  const Source* source = router().find_source(id);
  return source != nullptr ? source->name : std::string();
}

uint64_t gamepad_source(uint32_t instance) {
  const Source* source = router().find_gamepad(instance);
  return source != nullptr ? source->info.id : 0;
}

// 0 covers an unknown or disconnected source, and also the sources created with instance 0.
uint32_t source_instance_id(uint64_t id) {
  const Source* source = router().find_source(id);
  return source != nullptr && source->connected ? source->instance : 0;
}

bool gamepad_button(uint64_t id, int32_t button) {
  const Source* source = router().find_source(id);
  if (source == nullptr || button < 0 || button > 25) {
    return false;
  }
  // The shift binds tighter than the mask, so this tests the single bit. A disconnected source
  // reads as released because its state was cleared on removal.
  return (source->state.gamepadButtons >> button & 1u) != 0;
}

float gamepad_axis(uint64_t id, int32_t axis) {
  const Source* source = router().find_source(id);
  if (source == nullptr || axis < 0 || axis > 5) {
    return 0.0f;
  }
  return source->state.axes[static_cast<size_t>(axis)];
}

SourceInfo add_virtual_source(SourceKind kind, const char* name) { return router().add_virtual(kind, name); }

// Real devices are left alone: an id that is not virtual is ignored, here and in
// push_virtual_event.
void remove_virtual_source(uint64_t id) {
  const Source* source = router().find_source(id);
  if (source != nullptr && source->info.isVirtual != 0) {
    router().remove_source(id);
  }
}

void push_virtual_event(const Event& event) {
  const Source* source = router().find_source(event.source.id);
  if (source != nullptr && source->info.isVirtual != 0) {
    router().dispatch(event, nullptr);
  }
}

void reset_router() {
  Router*& slot = router_slot();
  Router* old = slot;
  // The new router takes over the counters, so ids given out before the reset do not match any
  // later layer or source. The keyboard, mouse and touch sources get new ids as well, so they have
  // to be asked for again.
  slot = new Router(old->nextLayerId(), old->nextSourceId());
  delete old;
}

namespace detail {

SourceInfo gamepad_added(uint32_t instance, const char* name, const binding::DeviceState& snapshot) {
  return router().add_gamepad(instance, name, snapshot);
}

void gamepad_removed(uint32_t instance) {
  if (const Source* source = router().find_gamepad(instance)) {
    router().remove_source(source->info.id);
  }
}

void gamepad_remapped(uint32_t instance) { router().remapped(instance); }
void dispatch_event(Event event, const SDL_Event* raw) { router().dispatch(std::move(event), raw); }
const SDL_Event* current_sdl_event() { return router().current_sdl_event(); }
void focus_lost() { router().focus_lost(); }

}  // namespace detail
}  // namespace nimbus::input
