// The game-pad wrapper. Game thread only (and the crash screen's thread while the game is
// stopped): nothing here is locked.
#include "Zutil/ZTLControllerPad.h"

#include <cmath>
#include <cstring>

#include "port/console/os/os_time.h"

namespace {

// Turns the raw state of four pad ports into button edges, repeats, scaled sticks and motor
// commands. readAll drives the work: hooks fill the shared port records, the buttons and sticks of
// a port are derived once, and then the listed pads copy their port's state or decode a recorded
// one. Rumble and the reset hold advance inside a pad's update. Edges are differences between two
// readAll calls, so a second call in the same game step would drop the presses found by the first.
constexpr std::uint32_t kClampNormalise = 1;
// Raw stick units that count as full deflection: a main stick value of 27 becomes 0.5, the
// threshold of a direction bit.
constexpr float kMainDivisor = 54.0f;
constexpr float kSubDivisor = 42.0f;

// Port 0 is the top bit and port 3 is 0x10000000. The shift needs a port of 0 to 3, so callers
// check the port or loop over that range first.
std::uint32_t portBit(std::int32_t port) { return 0x80000000u >> port; }
bool validPort(std::int32_t port) { return port >= 0 && port < 4; }

// State of the four ports, shared by all pad objects. Pads on the same port copy the same buttons
// and sticks, so they see the same edges.
struct PortState {
  ZTLPadButtons buttons[4];
  ZTLPadStick mainStick[4];
  ZTLPadStick subStick[4];
  PADStatusRecord status[4];
  // Number of live pads bound to the port; assignPort takes only ports where this is 0.
  std::uint8_t objectsOnPort[4];
  // The last motor state sent, which lets a rumble pattern send a command only when its bit
  // changes.
  std::uint8_t motorOn[4];
  std::uint32_t rumbleEnabled;
  std::uint8_t resetRequested;
  std::int32_t resetPort;
  void (*resetCallback)(std::int32_t port, void* argument);
  void* resetArgument;
  std::uint32_t resetExcluded;
  bool resetButtonWasHeld;
};

// Ports start as unconnected, so a pad without a port cannot claim one before a read has reported
// a controller there.
PortState freshPorts() {
  PortState s{};
  for (PADStatusRecord& st : s.status) st.err = PAD_ERR_NO_CONTROLLER;
  s.rumbleEnabled = ZTLControllerPad::kAllPorts;
  s.resetPort = -1;
  return s;
}

// Fills in the hooks this code calls, as they are called without a null test. The default reader
// reports four empty ports.
ZTLPadHooks defaultHooks() {
  ZTLPadHooks h{};
  h.initPads = [] {};
  h.readPads = [](PADStatusRecord status[4]) {
    for (int p = 0; p < 4; ++p) {
      status[p] = {};
      status[p].err = PAD_ERR_NO_CONTROLLER;
    }
  };
  h.clampPads = [](PADStatusRecord*) {};
  h.controlMotor = [](std::int32_t, std::uint32_t) {};
  h.resetChannels = [](std::uint32_t) {};
  h.timeNow = [] { return OSTimeNow(); };
  h.resetButtonHeld = [] { return false; };
  return h;
}

PortState sPorts = freshPorts();
ZTLPadHooks sHooks = defaultHooks();

// Made on first use and never destroyed: pads may outlive static destruction order.
ZSPPtrList& padList() {
  static ZSPPtrList* list = new ZSPPtrList();
  return *list;
}

// The connected-port rule: sticks to direction bits, then the buttons with both sticks' bits.
void applyConnected(const PADStatusRecord& status, ZTLPadButtons& buttons, ZTLPadStick& mainStick,
                    ZTLPadStick& subStick) {
  const std::uint32_t mainBits = mainStick.update(status.stickX, status.stickY, kClampNormalise, kMainDivisor);
  const std::uint32_t subBits = subStick.update(status.substickX, status.substickY, kClampNormalise, kSubDivisor);
  // The low 16 bits stay the pad's own buttons; main stick directions start at bit 24 and sub
  // stick directions at bit 16, so directions get edges and repeats like buttons.
  buttons.update(status.button | mainBits << 24 | subBits << 16, &status);
}

void applyDisconnected(ZTLPadButtons& buttons, ZTLPadStick& mainStick, ZTLPadStick& subStick) {
  // The angle is left out: it keeps the last direction, as it does for a centred stick in update.
  for (ZTLPadStick* stick : {&mainStick, &subStick}) stick->x = stick->y = stick->magnitude = 0.0f;
  buttons.disconnect();
}

}  // namespace

ZTLPadHooks& ZTLPadPort() { return sHooks; }

// Restores hooks and port state together; the list of pads is not emptied.
void ZTLResetPads() {
  sHooks = defaultHooks();
  sPorts = freshPorts();
}

// Works out repeats from the masked buttons, then the edges from the previous held set. With delay
// 3 and rate 2, a button that stays down is reported at its press and again 3, 5 and 7 updates
// later.
void ZTLPadButtons::update(std::uint32_t newHeld, const PADStatusRecord* status) {
  std::uint32_t r = 0;
  if (repeatDelay != 0 && repeatMask != 0) {
    r = newHeld & repeatMask;
    if (r == 0) {
      repeatCount = 0;
      repeatHeld = 0;
    } else if (r == repeatHeld) {
      ++repeatCount;
      // The first repeat comes at the delay itself, later ones at multiples of the rate after it.
      // The rate is tested before the modulo to keep a zero from dividing.
      const bool due = repeatCount == repeatDelay ||
                       (repeatCount > repeatDelay && repeatRate != 0 && (repeatCount - repeatDelay) % repeatRate == 0);
      if (!due) r = 0;
    } else {
      const std::uint32_t old = repeatHeld;
      repeatHeld = r;
      repeatCount = 0;
      // A changed set restarts the count and reports only the added buttons: going from A to A and
      // B reports B, and letting go of one reports nothing.
      r &= ~old;
    }
  }
  // Both edges need the old held value, so held is replaced only after them.
  pressed = newHeld & ~held;
  released = held & ~newHeld;
  held = newHeld;
  // Buttons outside the repeat mask appear here once, at their press, so a reader of repeated
  // needs no second look at pressed.
  repeated = r | (pressed & ~repeatMask);
  analogA = status != nullptr ? status->analogA : 0;
  analogB = status != nullptr ? status->analogB : 0;
  triggerL = status != nullptr ? status->triggerL : 0;
  triggerR = status != nullptr ? status->triggerR : 0;
  // A trigger value of 150 is level 1.0 and 75 is 0.5; values above 150 give more than 1.0, as
  // nothing is clamped here.
  triggerLevelL = static_cast<float>(triggerL) / 150.0f;
  triggerLevelR = static_cast<float>(triggerR) / 150.0f;
}

// Resets everything, the repeat settings included, except the two trigger levels.
void ZTLPadButtons::clear() {
  const float levelL = triggerLevelL;
  const float levelR = triggerLevelR;
  *this = {};
  triggerLevelL = levelL;
  triggerLevelR = levelR;
}

bool ZTLPadButtons::setRepeat(std::uint32_t mask, std::uint32_t delay, std::uint32_t rate) {
  // A delay of 0 turns repeating off and is accepted with any rate. A refused call changes
  // nothing.
  if (delay != 0 && rate == 0) {
    ZCOReportf("ZTLControllerPad: a button repeat after %u updates needs a rate above 0\n", delay);
    return false;
  }
  repeatMask = mask;
  repeatDelay = delay;
  repeatRate = rate;
  repeatCount = 0;
  repeatHeld = 0;
  return true;
}

void ZTLPadButtons::disconnect() {
  if (repeatDelay != 0 && repeatMask != 0) repeatCount = repeatHeld = 0;
  // Buttons held when the controller went away are reported as released once; on the next call
  // held is already 0, so released is too. The repeat settings stay for a reconnect.
  released = held;
  held = pressed = repeated = 0;
  analogA = analogB = triggerL = triggerR = 0;
  triggerLevelL = triggerLevelR = 0.0f;
}

// Scales the raw position, limits it to the unit circle and returns direction bits. Raw 54, 54
// with divisor 54 gives 1, 1 with magnitude 1.414, normalised to about 0.707 each.
std::uint32_t ZTLPadStick::update(std::int8_t rawX, std::int8_t rawY, std::uint32_t clampMode, float divisor) {
  x = static_cast<float>(rawX) / divisor;
  y = static_cast<float>(rawY) / divisor;
  const float squared = x * x + y * y;
  magnitude = std::sqrt(squared);
  auto angleOf = [](float ax, float ay) {
    // Angles are 16-bit with 32768 for half a turn: stick down is 0, right 16384, left -16384. Up
    // comes to 32768, which wraps to -32768, hence the step through 32 bits.
    const float product = std::atan2(ax, -ay) * 32768.0f;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(static_cast<double>(product) / 3.1415926));
  };
  // Only the normalise mode pulls x and y back; in other modes they may stay beyond 1 while the
  // magnitude is still cut to 1.
  if (magnitude > 1.0f) {
    if (clampMode == kClampNormalise) {
      x /= magnitude;
      y /= magnitude;
    }
    magnitude = 1.0f;
    angle = angleOf(x, y);
  } else if (squared > 0.0f) {
    angle = angleOf(x, y);
  }
  return directionBits();
}

// The axes are judged separately, so a full diagonal of about 0.707 on both sets two bits; an axis
// between -0.5 and 0.5 sets none.
std::uint32_t ZTLPadStick::directionBits() const {
  std::uint32_t bits = 0;
  if (std::fabs(x) >= 0.25f) {
    if (x <= -0.5f) bits |= kLeft;
    if (x >= 0.5f) bits |= kRight;
  }
  if (std::fabs(y) >= 0.25f) {
    if (y <= -0.5f) bits |= kDown;
    if (y >= 0.5f) bits |= kUp;
  }
  return bits;
}

// Runs one step of a pad's rumble. Length 0 means idle; otherwise frame counts the steps up to
// length, and the motor is called only when its state has to change.
void ZTLPadRumble::update(std::int32_t port) {
  if ((sPorts.rumbleEnabled & portBit(port)) == 0) {
    frame = length = patternBits = 0;
    pattern = nullptr;
    return;
  }
  if (length == 0) return;
  if (frame < length) {
    if (patternBits == 0) {
      // A steady rumble runs until it is stopped.
      if (sPorts.motorOn[port] == 0) ZTLControllerPad::startMotor(port);
      return;
    }
    const std::uint32_t bit = frame % patternBits;
    // Bits run from the top of each byte and the pattern repeats: frame 26 of a 16-bit pattern is
    // bit 10, which is mask 0x20 in byte 1.
    const bool on = pattern != nullptr && (pattern[bit / 8] & (0x80u >> (bit % 8))) != 0;
    if (on && sPorts.motorOn[port] == 0) ZTLControllerPad::startMotor(port);
    if (!on && sPorts.motorOn[port] != 0) ZTLControllerPad::stopMotorHard(port);
  } else {
    ZTLControllerPad::stopMotorHard(port);
    length = 0;
  }
  ++frame;
}

void ZTLPadRumble::stop(std::int32_t port) {
  length = 0;
  ZTLControllerPad::stopMotorHard(port);
}

void ZTLPadRumble::clear() {
  *this = {};
  // The enable mask belongs to all ports, so clearing one pad's rumble enables every port again.
  sPorts.rumbleEnabled = ZTLControllerPad::kAllPorts;
}

std::uint32_t ZTLPadRecord::partsSize(std::uint8_t parts) {
  std::uint32_t size = 0;
  if (parts & kButtons) size += 2;
  for (std::uint8_t bit : {kMainStick, kSubStick, kTriggers, kAnalog})
    if (parts & bit) size += 2;
  return size;
}

bool ZTLPadRecord::setup(void* buffer, std::uint32_t size, std::uint8_t parts, std::uint32_t recordStride,
                         std::uint32_t records) {
  // The zero test also protects next and write, which divide by the stride. A stride larger than
  // the parts is allowed and leaves unused bytes after each record.
  if (recordStride == 0 || recordStride < partsSize(parts)) {
    ZCOReportf("ZTLPadRecord: a stride of %u bytes cannot hold the %u bytes of the parts 0x%02X\n", recordStride,
               partsSize(parts), parts);
    return false;
  }
  start = static_cast<std::uint8_t*>(buffer);
  end = start + size;
  cursor = start;
  fields = parts;
  stride = recordStride;
  // For playback this is the number of records to play; for recording it is raised by write, so it
  // may start at 0.
  count = records;
  done = 0;
  return true;
}

// Returns the current record and moves past it, or null at the end. done is already set along with
// the last record: 10 bytes with stride 4 play two records, and the second sets it.
const std::uint8_t* ZTLPadRecord::next() {
  if (cursor == nullptr || end == nullptr || cursor < start) {
    done = 1;
    return nullptr;
  }
  const std::uint32_t played = static_cast<std::uint32_t>(cursor - start) / stride;
  if (static_cast<std::uint32_t>(end - cursor) < stride || played >= count) {
    done = 1;
    return nullptr;
  }
  const std::uint8_t* record = cursor;
  cursor += stride;
  if (static_cast<std::uint32_t>(end - cursor) < stride || played + 1 >= count) done = 1;
  return record;
}

void ZTLPadRecord::write(const PADStatusRecord& status) {
  // With no buffer or no room for a whole stride the record is dropped and the cursor stays.
  if (cursor == nullptr || cursor < start || end == nullptr || static_cast<std::uint32_t>(end - cursor) < stride)
    return;
  encode(status, cursor);
  cursor += stride;
  if (static_cast<std::uint32_t>(end - cursor) < stride) done = 1;
  const std::uint32_t written = static_cast<std::uint32_t>(cursor - start) / stride;
  // The count only grows, so writing over earlier records after a seek does not shorten the
  // recording.
  if (written > count) count = written;
}

void ZTLPadRecord::seek(std::int32_t offset, int origin) {
  // From the end the offset is added, so -4 is four bytes before it; ZSPSeekTarget subtracts there
  // instead. The result is clamped to the buffer.
  std::uint8_t* base = origin == 0 ? start : (origin == 2 ? end : cursor);
  const std::int64_t at = (base - start) + static_cast<std::int64_t>(offset);
  const std::int64_t limit = end - start;
  cursor = start + (at < 0 ? 0 : (at > limit ? limit : at));
}

// Reads the parts packed in the same order encode writes them. Absent parts take no space and stay
// 0: with buttons and triggers only, triggerL is byte 2 and triggerR byte 3.
void ZTLPadRecord::decode(const std::uint8_t* record, PADStatusRecord* status) const {
  *status = {};
  std::uint32_t at = 0;
  if (fields & kButtons) {
    std::memcpy(&status->button, record + at, 2);
    at += 2;
  }
  auto pair = [&](std::uint8_t bit, void* a, void* b) {
    if ((fields & bit) == 0) return;
    std::memcpy(a, record + at, 1);
    std::memcpy(b, record + at + 1, 1);
    at += 2;
  };
  pair(kMainStick, &status->stickX, &status->stickY);
  pair(kSubStick, &status->substickX, &status->substickY);
  pair(kTriggers, &status->triggerL, &status->triggerR);
  pair(kAnalog, &status->analogA, &status->analogB);
}

void ZTLPadRecord::encode(const PADStatusRecord& status, std::uint8_t* record) const {
  std::uint32_t at = 0;
  if (fields & kButtons) {
    std::memcpy(record + at, &status.button, 2);
    at += 2;
  }
  auto pair = [&](std::uint8_t bit, const void* a, const void* b) {
    if ((fields & bit) == 0) return;
    std::memcpy(record + at, a, 1);
    std::memcpy(record + at + 1, b, 1);
    at += 2;
  };
  pair(kMainStick, &status.stickX, &status.stickY);
  pair(kSubStick, &status.substickX, &status.substickY);
  pair(kTriggers, &status.triggerL, &status.triggerR);
  pair(kAnalog, &status.analogA, &status.analogB);
}

ZTLControllerPad::ZTLControllerPad(std::int32_t port) : mLink(this) {
  mRumble.clear();
  if (validPort(port)) {
    sPorts.motorOn[port] = 0;
    // Command 2 is the one stopMotorHard sends, so the motor matches the motorOn value of 0 set
    // above.
    if ((sPorts.rumbleEnabled & portBit(port)) != 0) sHooks.controlMotor(port, 2);
    mPort = static_cast<std::int16_t>(port);
    ++sPorts.objectsOnPort[port];
  }
  sPorts.rumbleEnabled = kAllPorts;
  padList().append(&mLink);
  // Copies the port's present state, so a new pad is usable before the next readAll.
  update();
}

ZTLControllerPad::~ZTLControllerPad() {
  if (mPort != -1) {
    --sPorts.objectsOnPort[mPort];
    mPort = -1;
  }
  // The list holds a link inside this object, so it has to come out before the object goes.
  padList().remove(&mLink);
}

void ZTLControllerPad::initialize() { sHooks.initPads(); }

// Ports are handled before pads because update copies the results, and lost ports are reset only
// after the pads have seen the disconnect.
void ZTLControllerPad::readAll() {
  sHooks.readPads(sPorts.status);
  sHooks.clampPads(sPorts.status);
  std::uint32_t lost = 0;
  for (std::int32_t p = 0; p < 4; ++p) {
    const PADStatusRecord& status = sPorts.status[p];
    ZTLPadButtons& buttons = sPorts.buttons[p];
    if (status.err == PAD_ERR_NONE) {
      applyConnected(status, buttons, sPorts.mainStick[p], sPorts.subStick[p]);
    } else if (status.err == PAD_ERR_NO_CONTROLLER) {
      applyDisconnected(buttons, sPorts.mainStick[p], sPorts.subStick[p]);
      if ((sPorts.resetExcluded & portBit(p)) == 0) lost |= portBit(p);
    } else {
      // Other errors count as a gap in the data: held buttons and sticks stay as they were, but no
      // edge is reported twice.
      buttons.pressed = buttons.released = buttons.repeated = 0;
    }
  }
  for (ZSPPtrLink* link = padList().first(); link != nullptr; link = link->next()) {
    auto* pad = link->objectAs<ZTLControllerPad>();
    if (pad->mPlayer != nullptr) {
      // A pad in playback takes its state from the record and skips update, so its rumble and
      // reset hold do not advance. When the records run out it acts as disconnected.
      if (const std::uint8_t* record = pad->mPlayer->next()) {
        PADStatusRecord status;
        pad->mPlayer->decode(record, &status);
        pad->applyStatus(status);
      } else {
        applyDisconnected(pad->mButtons, pad->mMainStick, pad->mSubStick);
      }
    } else {
      // Tried in each readAll until a free connected port turns up; update does nothing while the
      // port is -1.
      if (pad->mPort == -1) pad->assignPort();
      pad->update();
    }
    // Records the port's clamped status, not the pad's derived state, and leaves out steps in
    // which the port has an error.
    if (pad->mRecorder != nullptr && validPort(pad->mPort) && sPorts.status[pad->mPort].err == PAD_ERR_NONE)
      pad->mRecorder->write(sPorts.status[pad->mPort]);
  }
  if (lost != 0) sHooks.resetChannels(lost);
  const bool held = sHooks.resetButtonHeld();
  // The reset button counts on its release, after being held in the previous call. Port -1 in the
  // request marks the button as the source, not a pad.
  if (sPorts.resetRequested == 0 && sPorts.resetButtonWasHeld && !held) {
    sPorts.resetRequested = 1;
    sPorts.resetPort = -1;
    if (sPorts.resetCallback != nullptr) sPorts.resetCallback(-1, sPorts.resetArgument);
  }
  sPorts.resetButtonWasHeld = held;
}

void ZTLControllerPad::applyStatus(const PADStatusRecord& status) {
  applyConnected(status, mButtons, mMainStick, mSubStick);
}

void ZTLControllerPad::update() {
  if (mPort == -1) return;
  // The whole button state is copied, repeat settings and counters included, so the port's
  // settings replace the pad's own. setButtonRepeat and assignPort therefore write them to the
  // port.
  mButtons = sPorts.buttons[mPort];
  mMainStick = sPorts.mainStick[mPort];
  mSubStick = sPorts.subStick[mPort];
  mErrorCode = sPorts.status[mPort].err;
  checkResetCombination();
  mRumble.update(mPort);
}

void ZTLControllerPad::checkResetCombination() {
  // A pending request blocks further ones until clearResetRequest.
  if (sPorts.resetRequested != 0) return;
  // All buttons of the combination must be down, others may be too; letting go of one restarts the
  // half second.
  if ((mButtons.held & kResetCombination) != kResetCombination) {
    mResetHolding = 0;
    return;
  }
  const std::int64_t now = sHooks.timeNow();
  // The hold starts once; it fires after half a second of holding all three buttons.
  if (mResetHolding == 0) {
    mResetHolding = 1;
    mResetStart = now;
    return;
  }
  if (now - mResetStart >= kResetHoldTicks) {
    sPorts.resetRequested = 1;
    sPorts.resetPort = mPort;
    if (sPorts.resetCallback != nullptr) sPorts.resetCallback(mPort, sPorts.resetArgument);
  }
}

// Binds the pad to the lowest port that has a controller and no pad. Raising objectsOnPort at once
// keeps the next waiting pad in the same pass from taking it too.
void ZTLControllerPad::assignPort() {
  for (std::int32_t p = 0; p < 4; ++p) {
    if (sPorts.objectsOnPort[p] != 0 || sPorts.status[p].err != PAD_ERR_NONE) continue;
    mPort = static_cast<std::int16_t>(p);
    sPorts.objectsOnPort[p] = 1;
    ZTLPadButtons& shared = sPorts.buttons[p];
    shared.repeatCount = shared.repeatHeld = 0;
    // The pad's repeat settings move to the port first, as the update that follows copies the
    // port's settings back over the pad's.
    shared.repeatMask = mButtons.repeatMask;
    shared.repeatDelay = mButtons.repeatDelay;
    shared.repeatRate = mButtons.repeatRate;
    sPorts.motorOn[p] = 0;
    if ((sPorts.rumbleEnabled & portBit(p)) != 0) sHooks.controlMotor(p, 2);
    mRumble.clear();
    return;
  }
}

bool ZTLControllerPad::setButtonRepeat(std::uint32_t mask, std::uint32_t delay, std::uint32_t rate) {
  if (!mButtons.setRepeat(mask, delay, rate)) return false;
  if (mPort != -1) sPorts.buttons[mPort].setRepeat(mask, delay, rate);
  return true;
}

void ZTLControllerPad::startRumble(const std::uint8_t* pattern, std::uint32_t patternBits, std::uint32_t length) {
  mRumble.frame = 0;
  // The pattern is not copied, so its bytes must stay valid while the rumble runs. A null pattern
  // gives a steady rumble for any length above 0.
  mRumble.pattern = pattern;
  mRumble.patternBits = pattern != nullptr ? patternBits : 0;
  mRumble.length = length;
}

// Returns the first match in list order when several pads share a port; -1 finds a pad still
// waiting for one.
ZTLControllerPad* ZTLControllerPad::findByPort(std::int32_t port) {
  for (ZSPPtrLink* link = padList().first(); link != nullptr; link = link->next())
    if (link->objectAs<ZTLControllerPad>()->mPort == port) return link->objectAs<ZTLControllerPad>();
  return nullptr;
}

void ZTLControllerPad::resetAll() {
  for (std::int32_t p = 0; p < 4; ++p)
    if ((sPorts.rumbleEnabled & portBit(p)) == 0)
      if (ZTLControllerPad* pad = findByPort(p)) pad->mRumble.length = 0;
  // With the mask at 0 the motor calls return without reaching the hook, and a pad's next rumble
  // update drops its pattern.
  sPorts.rumbleEnabled = 0;
  sHooks.resetChannels(kAllPorts & ~sPorts.resetExcluded);
}

void ZTLControllerPad::setRumbleEnabled(std::uint32_t mask) {
  for (std::int32_t p = 0; p < 4; ++p)
    if ((sPorts.rumbleEnabled & portBit(p)) == 0)
      if (ZTLControllerPad* pad = findByPort(p)) pad->mRumble.length = 0;
  sPorts.rumbleEnabled = mask & kAllPorts;
}

bool ZTLControllerPad::recalibrate(std::uint32_t mask) {
  sHooks.resetChannels(mask & kAllPorts & ~sPorts.resetExcluded);
  return true;
}

void ZTLControllerPad::startMotor(std::int32_t port) {
  // A disabled port gets no command and keeps its motorOn value.
  if (!validPort(port) || (sPorts.rumbleEnabled & portBit(port)) == 0) return;
  sHooks.controlMotor(port, 1);
  sPorts.motorOn[port] = 1;
}

void ZTLControllerPad::stopMotor(std::int32_t port) {
  if (!validPort(port) || (sPorts.rumbleEnabled & portBit(port)) == 0) return;
  sHooks.controlMotor(port, 0);
  sPorts.motorOn[port] = 0;
}

void ZTLControllerPad::stopMotorHard(std::int32_t port) {
  if (!validPort(port) || (sPorts.rumbleEnabled & portBit(port)) == 0) return;
  sHooks.controlMotor(port, 2);
  sPorts.motorOn[port] = 0;
}

// These port accessors index the arrays directly, so the port must be 0 to 3.
ZTLPadButtons& ZTLControllerPad::portButtons(std::int32_t port) { return sPorts.buttons[port]; }
ZTLPadStick& ZTLControllerPad::portMainStick(std::int32_t port) { return sPorts.mainStick[port]; }
ZTLPadStick& ZTLControllerPad::portSubStick(std::int32_t port) { return sPorts.subStick[port]; }
const PADStatusRecord& ZTLControllerPad::portStatus(std::int32_t port) { return sPorts.status[port]; }
bool ZTLControllerPad::resetRequested() { return sPorts.resetRequested != 0; }
std::int32_t ZTLControllerPad::resetPort() { return sPorts.resetPort; }
// Lets new requests through again; resetPort keeps the source of the last one.
void ZTLControllerPad::clearResetRequest() { sPorts.resetRequested = 0; }
std::uint32_t ZTLControllerPad::rumbleEnabled() { return sPorts.rumbleEnabled; }
