#include "port/automation.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nimbus/input/pad_types.h"
#include "port/retrace.h"

namespace port::automation {
namespace {

// Answers every query with "nothing there" and ignores every command, so callers need no null
// check before a game is registered. Queries that return false leave their output pointers
// unwritten.
class NoGame final : public GameState {
 public:
  std::uint32_t frame() const override { return frame_count(); }
  bool player(Player*) const override { return false; }
  bool stage_director(int*) const override { return false; }
  bool stage_running() const override { return false; }
  bool event_running() const override { return false; }
  bool camera_yaw(std::int16_t*) const override { return false; }
  int area() const override { return -1; }
  bool has_flags() const override { return false; }
  std::int32_t flag(std::uint32_t) const override { return 0; }
  void set_flag(std::uint32_t, std::int32_t) override {}
  void collect_shine(int) override {}
  bool find_object(const char*, float*, float*) const override { return false; }
  void set_water(float) override {}
  void fill_air() override {}
  void change_nozzle(int) override {}
  bool online() const override { return false; }
};

NoGame g_no_game;
GameState* g_game = &g_no_game;
State g_state;

void default_sink(int stream, const char* line) {
  std::FILE* out = stream == 2 ? stderr : stdout;
  std::fputs(line, out);
  // Flushing each line keeps the log complete up to the last call if the process dies.
  std::fflush(out);
}
LogSink g_sink = default_sink;

struct ButtonName {
  const char* name;
  std::uint16_t mask;
};
constexpr ButtonName kButtons[] = {
    {"START", kStart}, {"A", kA},   {"B", kB},     {"X", kX},       {"Y", kY},         {"Z", kZ},
    {"L", kL},         {"R", kR},   {"UP", kUp},   {"DOWN", kDown}, {"LEFT", kLeft},   {"RIGHT", kRight},
};

}  // namespace

GameState& game() { return *g_game; }
// The object is not copied, so it has to outlive its registration; null brings back the inert one.
void set_game(GameState* state) { g_game = state != nullptr ? state : &g_no_game; }
State& state() { return g_state; }

// The name need not end in a zero, since the length is compared first. Matching is exact and
// case-sensitive, and 0 means no such button.
std::uint16_t button_by_name(const char* name, std::size_t length) {
  for (const ButtonName& b : kButtons) {
    if (std::strlen(b.name) == length && std::strncmp(b.name, name, length) == 0) return b.mask;
  }
  return 0;
}

// Adds to what the pad already holds and releases nothing. L, R, A and B also get full analog
// values, so code that reads those instead of the button bits sees the press too.
void press(PADStatusRecord& pad, std::uint16_t buttons) {
  pad.button |= buttons;
  if (buttons & kL) pad.triggerL = 255;
  if (buttons & kR) pad.triggerR = 255;
  if (buttons & kA) pad.analogA = 255;
  if (buttons & kB) pad.analogB = 255;
  pad.err = 0;
}

// The range is symmetric, so -128 never occurs. Fractions are cut off toward zero: 12.9 gives 12.
std::int8_t clamp_stick(double value) {
  if (!(value > -127.0)) return -127;  // NaN too
  if (value > 127.0) return 127;
  return static_cast<std::int8_t>(static_cast<int>(value));
}

// Converting NaN or an out-of-range double to int is undefined in C++, so those are caught before
// the cast.
int saturate_int(double value) {
  if (value != value) return 0;
  if (value < -1e9) return -1000000000;
  if (value > 1e9) return 1000000000;
  return static_cast<int>(value);
}

// A full turn is 65536 units: (0, 1) gives 16384. Half a turn is 32768, which wraps to -32768 in
// 16 bits.
std::int16_t heading16(float a, float b) {
  const double radians = std::atan2(static_cast<double>(b), static_cast<double>(a));
  const long units = std::lround(radians * 32768.0 / kPi);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(units & 0xFFFF));
}

void set_log_sink(LogSink sink) { g_sink = sink != nullptr ? sink : default_sink; }

// Lines longer than 511 characters are cut, and no newline is added.
void log(int stream, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_sink(stream, line);
}

namespace {
// Low enough that another value x 10 or x 16 plus a digit cannot overflow 64 bits. Longer numbers
// stick at the limit while their digits are still consumed.
constexpr std::int64_t kIntLimit = std::int64_t{1} << 40;
}

bool take_unsigned(std::string_view& text, std::int64_t* out) {
  std::size_t i = 0;
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > kIntLimit) value = kIntLimit;
    ++i;
  }
  if (i == 0) return false;
  *out = value;
  text.remove_prefix(i);
  return true;
}

bool take_int(std::string_view& text, std::int64_t* out) {
  // Works on a copy, so a lone minus sign is not consumed.
  std::string_view rest = text;
  const bool negative = take_char(rest, '-');
  std::int64_t value = 0;
  if (!take_unsigned(rest, &value)) return false;
  *out = negative ? -value : value;
  text = rest;
  return true;
}

bool take_number(std::string_view& text, double* out) {
  std::string_view rest = text;
  const bool negative = take_char(rest, '-');
  std::int64_t whole = 0;
  const bool has_whole = take_unsigned(rest, &whole);
  double value = static_cast<double>(whole);
  bool has_fraction = false;
  if (!rest.empty() && rest.front() == '.') {
    std::string_view digits = rest.substr(1);
    double scale = 0.1;
    while (!digits.empty() && digits.front() >= '0' && digits.front() <= '9') {
      value += (digits.front() - '0') * scale;
      scale *= 0.1;
      digits.remove_prefix(1);
      has_fraction = true;
    }
    // The point is consumed only next to a digit: "5." and ".5" are numbers, "." is not. Exponents
    // are not read, so "1e3" gives 1 and leaves "e3".
    if (has_fraction || has_whole) rest = digits;
  }
  if (!has_whole && !has_fraction) return false;
  *out = negative ? -value : value;
  text = rest;
  return true;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Reads an integer with C prefixes: "0x1F" is 31 and "010" is 8. Reading stops at the first
// character that is no digit of the base, so "08" gives 0, as does text without a number.
std::int64_t c_integer(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    base = 8;
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = 99;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit >= base) break;
    value = value * base + digit;
    if (value > kIntLimit) value = kIntLimit;
  }
  return negative ? -value : value;
}

// Takes no prefix, so "0x10" stops at the x and gives 0. Beyond eight digits only the low 32 bits
// remain.
std::uint32_t leading_hex(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

const char* env(const char* name) { return std::getenv(name); }

bool env_number(const char* name, double* out) {
  const char* text = env(name);
  if (text == nullptr) return false;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Text after the number is accepted, so "2.5s" gives 2.5, but infinities and NaN are refused. On
  // false, out is left as it was.
  if (end == text || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

}  // namespace port::automation
