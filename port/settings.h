// The PC layer's one settings record and its file, port_settings.ini: reader, exact writer, load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbus {
struct InitConfig;
}

namespace port {

inline constexpr int kKeyBindingCount = 21;

// Fields are named by their keys in the file; the [bugreport] and [discord] sections share key
// names, so they get records of their own. Read without locks by every thread that needs it:
// fields are plain integers, booleans and fixed buffers.
struct Settings {
  // [game]
  char disc[1024];  // NUL-terminated, at most 1023 characters
  // Not in the file: the length of a `disc` value too long to keep (left out, not cut), 0 if none.
  std::uint32_t disc_refused_length;
  std::int32_t behaviour;  // 0 disc, 1 us, 2 japan, 3 europe
  std::int32_t pal_video;  // 0 = 50 Hz, 1 = 60 Hz, 2 = ask
  std::int32_t pal_language;
  // [window]
  std::int32_t width, height;
  bool position_set;  // false = centred
  std::int32_t x, y;
  bool fullscreen, maximized;
  std::int32_t aspect;  // 0 4:3, 1 fit, 2 stretch, 3 16:9, 4 16:10, 5 21:9, 6 32:9, 7 window
  float internal_scale;
  std::int32_t frame_rate;  // 30..1000; 0 unlimited; -1 display
  std::int32_t hud_position;  // 0 centered, 1 16:9, 2 match
  // [graphics]
  std::int32_t msaa;
  std::int32_t anisotropy;
  bool trilinear, fxaa;
  std::int32_t brightness, gamma;
  bool copy_filter, vsync;
  std::int32_t backend;  // graphics API value, see port/gfx_backend.h
  // [input]
  bool layout;  // true = korvabox, false = nimbus
  std::int32_t stick_deadzone, cstick_deadzone;
  bool linear_triggers;
  std::int32_t rumble;
  bool keyboard;
  std::int32_t soft_tilt;
  bool mouse;
  std::int32_t mouse_sensitivity;
  bool mouse_invert_y, background_input;
  std::int32_t adaptive_triggers;
  std::int32_t trigger_strength;
  std::int32_t lightbar;
  std::int32_t lightbar_brightness;
  std::uint8_t lightbar_color[3];
  std::int32_t rumble_mode;
  bool hd_quirl, hd_movement, hd_world, hd_damage;
  // [audio]
  std::int32_t controller_speaker;
  std::int32_t main_mix;
  std::int32_t speaker_volume;
  // [qol]
  bool skip_intro, skip_cutscenes;
  std::int32_t text_speed;
  bool fast_forward;
  std::int32_t fast_forward_key;
  std::int32_t fast_forward_speed;
  bool auto_save, continue_after_shine, pause_on_focus_loss, camera_invert_x, camera_invert_y,
      free_camera;
  std::int32_t free_camera_zoom;
  std::int32_t camera_speed;
  std::int32_t volume_music, volume_sfx, volume_voices;
  bool blue_coin_tracker, shine_checklist;
  std::int32_t tracker_key;
  bool infinite_lives, infinite_water;
  std::int32_t output;  // [audio] 0 stereo, 1 original, 2 5.1, 3 7.1
  // [keyboard], SDL scancodes by binding index; 0 = unbound
  std::int32_t keys[kKeyBindingCount];
  // [debug]
  bool overlay, frame_stats, record;
  // The pad buttons, one each, that unlock the crash screen's details, in order.
  std::uint32_t crash_details_sequence[5];
  struct BugReport {
    bool enabled;
    std::int32_t seconds;
    std::int32_t video_width, video_height;
    std::int32_t fps;
  } bugreport;
  struct Discord {
    bool enabled;
    char client_id[32];  // decimal digits only
    bool show_stage, allow_join;
  } discord;
};

// The process-wide record.
extern Settings settings_record;

namespace settings {

// The record with every default.
Settings defaults();

// Stores one value; unknown sections and keys are ignored, unreadable values leave the field.
void apply_key(Settings& record, std::string_view section, std::string_view key,
               std::string_view value);
// Reads a whole file's text into the record, line by line (section headers, "key = value",
// comments, inline " ;" comments).
void apply_text(Settings& record, std::string_view text);
// The file's exact text for the record.
std::string format_text(const Settings& record);

// Binding index -> key name; "" above 20.
const char* binding_name(int index);
// SDL scancode -> SDL key name; "none" for 0, values of 512 and above and unnamed codes.
std::string scancode_to_name(std::int32_t scancode);
// SDL key name -> scancode, 0 when SDL does not know it.
std::int32_t scancode_from_name(std::string_view name);

std::string_view trim(std::string_view text);
std::int32_t parse_int_clamped(std::string_view text, std::int32_t fallback, std::int32_t min,
                               std::int32_t max);
bool parse_bool(std::string_view text, bool current);
std::int32_t parse_scancode(std::string_view text, std::int32_t current);
// Five pad buttons, comma-separated, each a button name ("up", "a", "start"...) or a mask with
// exactly one button bit; false (and `out` untouched) for anything else.
bool parse_button_sequence(std::string_view text, std::uint32_t (&out)[5]);
// The button's name, or its mask in hexadecimal when it has none.
std::string button_name(std::uint32_t mask);

// The settings path: KVR_PORT_SETTINGS when set and non-empty, else port_settings.ini in the
// executable's folder.
std::string path_from_environment();

// Start-up: reads or creates the file and fills the graphics layer's record; port::main calls it
// once before the graphics layer starts.
void load(nimbus::InitConfig& config);
// The controller glue's default button layout, applied by load() as its last input step (before
// PADInit); installed by port::main, which links the glue.
void set_button_layout_hook(void (*hook)());
// The audio output for this run (the setting, or KVR_PORT_AUDIO_OUTPUT), handed over by load();
// installed by port::main, which links the audio output.
void set_output_mode_hook(void (*hook)(std::int32_t mode));
// A change made outside the settings menu: saved by the window's deferred save about a second
// later once the program has installed it (port::main), at once before.
void mark_changed();
void set_change_hook(void (*hook)());
// Writes the whole file through a temporary file and a replace. Does nothing before load(), after
// a load that refused the file (it is never written over), and while a replay plays back. A
// symbolic link is followed (its target is rewritten) and the file keeps its permission bits;
// temporary files that an interrupted save left beside it are removed first.
void save();

const std::string& path();
bool loaded();
std::int32_t msaa_at_start();

// For tests: read or create the file at `path` into the record without the start-up side effects
// (graphics choice, recorder, hints). Returns what load() prints: "loaded" or "created", or
// "refused" when the file exists but cannot be used (not a regular file, unreadable, too large, a
// disc path too long to keep): the defaults apply and the file is left untouched; or "unsaved"
// when a missing file cannot be created (a read-only folder): the defaults apply and nothing is
// saved this run.
const char* load_file_only(const std::string& path);
// For tests: forget the loaded state, so save() does nothing again.
void reset_for_test();

}  // namespace settings

namespace speaker {
bool enabled();
}

}  // namespace port
