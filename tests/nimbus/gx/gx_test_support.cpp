// Recorder, log capture and the fresh-state fixture of the GX tests.
#include "tests/nimbus/gx/gx_test_support.h"

#include <cstdio>

#include <fmt/format.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"

namespace gxtest {
namespace {

// The recording callbacks write here without taking a lock, unlike the log below, which has
// g_logLock. SetUp replaces the whole object, so nothing recorded carries over from one test to
// the next.
Recorder g_recorder;
std::mutex g_logLock;
std::vector<LogLine> g_log;

// Installed as the log handler by SetUp. The text is taken by its length, both when printed and
// when stored, so it need not end in a zero byte.
void capture_log(uint32_t level, const char* module, const char* message, uint32_t length) {
  // A fatal line goes to stderr at once, because g_log is lost with the process and no test could
  // report it.
  if (level >= static_cast<uint32_t>(nimbus::LogLevel::Fatal)) {
    std::fprintf(stderr, "[fatal] [%s] %.*s\n", module, static_cast<int>(length), message);  // the process ends next
  }
  std::lock_guard lock(g_logLock);
  g_log.push_back({level, module, std::string(message, length)});
}

}  // namespace

Recorder& recorder() { return g_recorder; }

nimbus::gx::ProcessorCalls recording_calls() {
  using namespace nimbus::gx;
  ProcessorCalls c;
  c.efb_size = [] { return g_recorder.efbSize; };
  c.active_target_size = [] { return g_recorder.targetSize; };
  c.offscreen_active = [] { return g_recorder.offscreen; };
  c.set_pass_viewport = [](const Viewport& v) { g_recorder.viewports.push_back(v); };
  c.set_pass_scissor = [](const Scissor& s) { g_recorder.scissors.push_back(s); };
  c.push_debug_group = [](const char* label) { g_recorder.events.push_back(fmt::format("push {}", label)); };
  c.pop_debug_group = [] { g_recorder.events.push_back("pop"); };
  c.insert_debug_marker = [](const char* label) { g_recorder.events.push_back(fmt::format("marker {}", label)); };
  c.begin_offscreen = [](uint32_t w, uint32_t h) { g_recorder.events.push_back(fmt::format("offscreen {}x{}", w, h)); };
  c.end_offscreen = [] { g_recorder.events.push_back("end offscreen"); };
  // Copies the vertex and index bytes, so a record does not depend on the request's buffers after
  // the call. Three vertices of 16 bytes give 48 bytes; six indices, at 2 bytes each, give 12. A
  // null index pointer gives an empty list. The depth, line width and channel count are read from
  // the decoded state at this moment, so later state changes do not alter the record.
  c.draw = [](const DrawRequest& r) {
    g_recorder.draws.push_back({r.primitive, r.format, r.vertexCount, r.vertexSize,
                                std::vector<uint8_t>(r.vertices, r.vertices + r.vertexCount * r.vertexSize),
                                r.indices != nullptr ? std::vector<uint8_t>(r.indices, r.indices + 2 * r.indexCount)
                                                     : std::vector<uint8_t>{},
                                r.indexCount,
                                {decoded_state().depthFunc, decoded_state().lineWidth,
                                 decoded_state().colorChannelCount}});
  };
  c.reset_frame_draw_state = [] { g_recorder.events.push_back("reset frame draw state"); };
  c.note_tlut_change = [] { g_recorder.events.push_back("tlut change"); };
  c.release_texture_object = [](uint32_t id) { g_recorder.events.push_back(fmt::format("release texture {}", id)); };
  c.release_tlut_object = [](uint32_t id) { g_recorder.events.push_back(fmt::format("release tlut {}", id)); };
  c.invalidate_texture_address = [](uint64_t a) { g_recorder.events.push_back(fmt::format("invalidate {:#x}", a)); };
  c.execute_efb_copy = [](uint64_t destination, bool clear) {
    g_recorder.events.push_back(fmt::format("copy to {:#x}{}", destination, clear ? " and clear" : ""));
  };
  return c;
}

// Returns a copy made under the lock, so callers such as logged() can walk it while other lines
// arrive.
std::vector<LogLine> log_lines() {
  std::lock_guard lock(g_logLock);
  return g_log;
}

// Matches a case-sensitive substring at any level; an empty text matches as soon as one line is
// stored.
bool logged(const std::string& text) {
  for (const LogLine& line : log_lines()) {
    if (line.message.find(text) != std::string::npos) return true;
  }
  return false;
}

// Of the API's shadow only the sent mask is cleared; its other values stay as they were.
void reset_decoded_state() {
  nimbus::gx::decoded_state() = nimbus::gx::DecodedGXState{};
  // The decoder no longer holds the vertex formats the API sent.
  nimbus::gx::api::shadow().vatSentMask = 0;
}

std::vector<uint8_t> written() {
  const auto bytes = nimbus::gx::fifo::written();
  return {bytes.begin(), bytes.end()};
}

// The copy has to come before the clear, which empties the buffer it reads from.
std::vector<uint8_t> take_written() {
  std::vector<uint8_t> bytes = written();
  nimbus::gx::fifo::clear_buffer();
  return bytes;
}

void GxFixture::SetUp() {
  {
    std::lock_guard lock(g_logLock);
    g_log.clear();
  }
  nimbus::config().logHandler = capture_log;
  nimbus::config().logLevel = 0;
  g_recorder = Recorder{};
  reset_decoded_state();
  nimbus::gx::viewport_state() = nimbus::gx::ViewportState{};
  // Default callbacks stand in while the scale mode is applied, so nothing this step triggers ends
  // up in g_recorder.
  nimbus::gx::processor_calls() = nimbus::gx::ProcessorCalls{};
  nimbus::gx::set_viewport_scale_mode(nimbus::gx::kScaleKeepAspect);
  nimbus::gx::apply_viewport_scale_mode();
  nimbus::gx::processor_calls() = recording_calls();
  nimbus::gx::fifo::set_draw_done_callback(nullptr);
  nimbus::gx::fifo::init();
}

// The FIFO shuts down first, while the recording callbacks and log handler are still installed.
// The recorder and log keep their contents until the next SetUp, and logLevel stays at 0.
void GxFixture::TearDown() {
  nimbus::gx::fifo::shutdown();
  nimbus::gx::fifo::set_draw_done_callback(nullptr);
  nimbus::gx::processor_calls() = nimbus::gx::ProcessorCalls{};
  nimbus::config().logHandler = nullptr;
}

// Waits for the flush before returning, so a test can check the recorder right after the call.
void GxFixture::run(const std::vector<uint8_t>& bytes) {
  nimbus::gx::fifo::write_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  nimbus::gx::fifo::flush_and_wait();
}

}  // namespace gxtest
