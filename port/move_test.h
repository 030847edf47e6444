// The movement test tool: drives port 1 for a fixed number of frames from the moment the player
// first stands idle in a stage (from a span script, a recording or the live controller), records
// the input and logs the player, so two builds of the movement code can be compared frame by
// frame. Also the pending numbered screenshot of test code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct PADStatusRecord;

namespace port {

// Test code asks for a numbered screenshot; a later request in the same frame replaces it.
void request_test_screenshot(std::int32_t number);
// The pending number (0 = none), cleared by the call.
std::uint32_t take_test_screenshot_request();

namespace move_test {

// One frame's input, little-endian in recording files (16 bytes a frame, no header).
struct Frame {
  std::uint16_t buttons = 0;
  std::int8_t stick_x = 0, stick_y = 0;
  std::int8_t substick_x = 0, substick_y = 0;
  std::uint8_t trigger_l = 0, trigger_r = 0;
  float camera_yaw = 0;  // degrees
  std::uint32_t skip = 0;
};
static_assert(sizeof(Frame) == 16);

struct Span {
  std::int32_t first = 0, end = 0;
  Frame input;
  bool has_direction = false;
};
// "F-G:word+word;..." ; unknown words are reported, a malformed span ends the list.
std::vector<Span> parse_spans(std::string_view text);

void step(PADStatusRecord* status);
// How the tool ends the process once done with KVR_PORT_MOVE_EXIT: the program's orderly exit,
// which stops the output threads first (null: std::exit).
using ExitHandler = void (*)(int code);
void set_exit_handler(ExitHandler handler);
// The yaw the camera keeps while playback forces it.
int forced_camera_yaw(std::int16_t* yaw);

struct StickMeasure {
  std::int16_t direction;
  float length;
};
StickMeasure stick_angle(int x, int y);
// The raw stick near the guess whose measured direction and length come closest to the target.
void find_stick(std::int16_t direction, float min_length, int guess_x, int guess_y, int* out_x, int* out_y);

// Forgets the tool's state; the variables are read again on the next step.
void reset();

}  // namespace move_test
}  // namespace port
