// The game-pad wrapper: per-port button edges with auto-repeat, normalised sticks with angle and
// direction bits, trigger fractions, rumble patterns, input recording and playback, and the reset
// combination.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOHeap.h"
#include "nimbus/input/pad_types.h"

// What the pad wrapper asks of the PC layer; the PC layer installs its own at start-up. The
// defaults: no controller on any port, no clamping, no motors, OSTimeNow.
struct ZTLPadHooks {
  void (*initPads)();  // the PAD layer's start-up (controller type 5, stick mode 3, PADInit)
  void (*readPads)(PADStatusRecord status[4]);
  void (*clampPads)(PADStatusRecord status[4]);
  void (*controlMotor)(std::int32_t port, std::uint32_t command);  // 0 stop, 1 rumble, 2 hard stop
  void (*resetChannels)(std::uint32_t mask);                       // ports in bits 31 to 28
  std::int64_t (*timeNow)();                                       // 40.5 MHz ticks
  bool (*resetButtonHeld)();
};
ZTLPadHooks& ZTLPadPort();
// The default hooks and every port's shared state as at start-up; for tests.
void ZTLResetPads();

struct ZTLPadButtons {
  std::uint32_t held = 0;  // buttons in bits 0-15, main stick directions << 24, sub stick << 16
  std::uint32_t pressed = 0;
  std::uint32_t released = 0;
  std::uint8_t analogA = 0, analogB = 0, triggerL = 0, triggerR = 0;
  float triggerLevelL = 0.0f, triggerLevelR = 0.0f;
  std::uint32_t repeated = 0;
  std::uint32_t repeatCount = 0;
  std::uint32_t repeatHeld = 0;
  std::uint32_t repeatMask = 0;
  std::uint32_t repeatDelay = 0;  // updates before the first repeat
  std::uint32_t repeatRate = 0;   // updates between repeats

  // Edges, repeats and analog values for the new held bits (status null: analog values 0).
  void update(std::uint32_t newHeld, const PADStatusRecord* status);
  // Every field but the trigger levels to 0.
  void clear();
  // A delay with a rate of 0 would repeat on no update after the first: refused (false, the
  // report print says why, nothing changes).
  bool setRepeat(std::uint32_t mask, std::uint32_t delay, std::uint32_t rate);
  // The no-controller state: every button released at once.
  void disconnect();
};

struct ZTLPadStick {
  enum : std::uint32_t { kLeft = 1, kRight = 2, kDown = 4, kUp = 8 };
  float x = 0.0f, y = 0.0f, magnitude = 0.0f;
  std::int16_t angle = 0;  // 0 toward the player, 0x8000 away, positive to the right

  // Normalises raw / divisor (longer than 1 scaled back with clamp mode 1); returns the
  // direction bits.
  std::uint32_t update(std::int8_t rawX, std::int8_t rawY, std::uint32_t clampMode, float divisor);
  std::uint32_t directionBits() const;
  void clear() { x = y = magnitude = 0.0f, angle = 0; }
};

struct ZTLPadRumble {
  std::uint32_t frame = 0;
  std::uint32_t length = 0;  // frames; 0: no pattern
  const std::uint8_t* pattern = nullptr;  // most significant bit first
  std::uint32_t patternBits = 0;          // 0: steady

  void update(std::int32_t port);
  void stop(std::int32_t port);
  // All fields 0 and rumble enabled on every port.
  void clear();
};

// Pad input recorded to, or played from, a memory buffer: one record of `stride` bytes a frame,
// holding the parts chosen by `fields` in host byte order.
struct ZTLPadRecord {
  enum : std::uint8_t { kButtons = 0x01, kMainStick = 0x02, kSubStick = 0x04, kTriggers = 0x08, kAnalog = 0x10 };

  std::uint8_t* start = nullptr;
  std::uint8_t* end = nullptr;
  std::uint8_t fields = 0;
  std::uint32_t count = 0;  // records recorded, or records to play
  std::uint8_t* cursor = nullptr;
  std::uint8_t done = 0;
  std::uint32_t stride = 0;

  // Bytes that the parts of `fields` take.
  static std::uint32_t partsSize(std::uint8_t fields);
  // Over [buffer, buffer + size); a stride below the parts' size (or 0) is refused with a message
  // and leaves the record as it was.
  bool setup(void* buffer, std::uint32_t size, std::uint8_t fields, std::uint32_t stride, std::uint32_t count);
  // The next whole record to play, or null (done set at the end of the buffer or of `count`).
  const std::uint8_t* next();
  void write(const PADStatusRecord& status);
  void seek(std::int32_t offset, int origin);
  // One record to and from a status; absent parts read as 0.
  void decode(const std::uint8_t* record, PADStatusRecord* status) const;
  void encode(const PADStatusRecord& status, std::uint8_t* record) const;
};

class ZTLControllerPad : public ZCODisposable {
public:
  static constexpr std::uint32_t kResetCombination = 0x1600;
  static constexpr std::int64_t kResetHoldTicks = 20'250'000;
  static constexpr std::uint32_t kAllPorts = 0xF0000000;

  explicit ZTLControllerPad(std::int32_t port = -1);
  ~ZTLControllerPad() override;

  static void initialize();
  // The frame's update of every port and pad.
  static void readAll();
  static ZTLControllerPad* findByPort(std::int32_t port);
  static void resetAll();
  static void setRumbleEnabled(std::uint32_t mask);
  static bool recalibrate(std::uint32_t mask);
  static void startMotor(std::int32_t port);
  static void stopMotor(std::int32_t port);
  static void stopMotorHard(std::int32_t port);

  // Per-port state shared by all pads.
  static ZTLPadButtons& portButtons(std::int32_t port);
  static ZTLPadStick& portMainStick(std::int32_t port);
  static ZTLPadStick& portSubStick(std::int32_t port);
  static const PADStatusRecord& portStatus(std::int32_t port);
  static bool resetRequested();
  static std::int32_t resetPort();
  static void clearResetRequest();
  static std::uint32_t rumbleEnabled();

  void update();
  void assignPort();
  // False (nothing changed) for a delay without a rate.
  bool setButtonRepeat(std::uint32_t mask, std::uint32_t delay, std::uint32_t rate);
  void startRumble(const std::uint8_t* pattern, std::uint32_t patternBits, std::uint32_t length);
  void setRecorder(ZTLPadRecord* recorder) { mRecorder = recorder; }
  void setPlayer(ZTLPadRecord* player) { mPlayer = player; }

  ZTLPadButtons mButtons;
  ZTLPadStick mMainStick;
  ZTLPadStick mSubStick;
  ZTLPadRumble mRumble;
  std::int16_t mPort = -1;
  std::int8_t mErrorCode = 0;
  ZSPPtrLink mLink;
  ZTLPadRecord* mRecorder = nullptr;
  ZTLPadRecord* mPlayer = nullptr;
  std::uint8_t mResetHolding = 0;
  std::int64_t mResetStart = 0;

private:
  // The pad's own state from a status, as for a connected port.
  void applyStatus(const PADStatusRecord& status);
  void checkResetCombination();
};
