// port_settings.ini: the record's defaults, the key reader and the exact writer. Needs no SDL and
// no graphics layer (the key names come through settings_keys.cpp), so the fuzz tree builds it.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "port/gfx_backend.h"
#include "port/settings.h"

namespace port {

// Turns settings text into one record and a record back into text. apply_text cuts the text into
// lines and hands each key to apply_key, which picks the handler of its section; the handler
// checks the value and stores it. Keys absent from the text leave their fields alone, so a caller
// fills the record from defaults() before reading a file. format_text goes the other way and
// builds the whole file from the record, so a new setting needs a default, a branch in its
// section's handler and a line in format_text, or it is lost at the next save.
Settings settings_record = settings::defaults();

namespace settings {
namespace {

// The index here is the binding index used by Settings::keys, and the text is both the key read by
// apply_keyboard and the one written by format_text. Renaming an entry makes bindings saved under
// the old name unknown, and they fall back to their defaults. Every slot needs a name: a missing
// one would be a null pointer, which the comparison in apply_keyboard cannot take.
constexpr const char* kBindingNames[kKeyBindingCount] = {
    "stick_up", "stick_down", "stick_left", "stick_right", "cstick_up", "cstick_down",
    "cstick_left", "cstick_right", "a", "b", "x", "y", "z", "l", "r", "start", "dpad_up",
    "dpad_down", "dpad_left", "dpad_right", "soft"};
// Paired with the names above by position: 26 belongs to stick_up and the last entry, 225, to
// soft. A list shorter than kKeyBindingCount would still compile, and the rest would be 0, which
// means unbound.
constexpr std::int32_t kDefaultKeys[kKeyBindingCount] = {26, 22, 4,  7,  82, 81, 80, 79, 44, 8,  20,
                                                         9,  29, 6,  21, 40, 12, 14, 13, 15, 225};

// A word list indexed by the value it stands for.
struct Words {
  const char* const* names;
  // Has to match the length of the array, because find_word and word have no other bound.
  int count;
};
// A word's position in these lists is the number stored in the record, so the order follows the
// numbering given in Settings: "japan" is 2 as a behaviour and "16:10" is 4 as an aspect.
// Inserting a word in the middle would change the meaning of the values after it; a new word goes
// at the end, together with the count in the matching Words below.
constexpr const char* kBehaviourNames[] = {"disc", "us", "japan", "europe"};
constexpr const char* kAspectNames[] = {"4:3", "fit", "stretch", "16:9", "16:10", "21:9", "32:9", "window"};
constexpr const char* kTriggerNames[] = {"off", "korvabox", "quirl"};
constexpr const char* kLightbarNames[] = {"off", "fluid", "static"};
constexpr const char* kRumbleNames[] = {"off", "original", "hd"};
constexpr const char* kOutputNames[] = {"stereo", "original", "5.1", "7.1"};
constexpr const char* kSpeakerNames[] = {"off", "quirl", "quirl_pickups"};
constexpr const char* kMixNames[] = {"keep", "duck", "remove"};
constexpr Words kBehaviourWords{kBehaviourNames, 4};
constexpr Words kAspectWords{kAspectNames, 8};
constexpr Words kTriggerWords{kTriggerNames, 3};
constexpr Words kLightbarWords{kLightbarNames, 3};
constexpr Words kRumbleWords{kRumbleNames, 3};
constexpr Words kOutputWords{kOutputNames, 4};
constexpr Words kSpeakerWords{kSpeakerNames, 3};
constexpr Words kMixWords{kMixNames, 3};

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower takes an int that must be EOF or fit an unsigned char. Bytes from 0x80 up, as
    // in UTF-8 text, are negative where char is signed, so they are converted first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The value a word stands for, or -1.
int find_word(const Words& words, std::string_view text) {
  for (int i = 0; i < words.count; ++i) {
    if (equal_nocase(text, words.names[i])) return i;
  }
  return -1;
}

// For the writer: the word of a value; the first word for values outside the list.
const char* word(const Words& words, std::int32_t value) {
  return value >= 0 && value < words.count ? words.names[value] : words.names[0];
}

// Sets `field` when the text is one of the words; otherwise leaves it.
void apply_word(std::int32_t& field, const Words& words, std::string_view text) {
  // Index 0 is a real match ("off", "disc", "4:3"), so the test is for a value of at least 0 and
  // not for a nonzero one.
  if (const int value = find_word(words, text); value >= 0) field = value;
}

// strtol over a bounded text: leading blanks, a sign and decimal digits. False when no digit was
// read; values beyond the long range saturate as strtol's do.
bool read_long(std::string_view text, long& out) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t first_digit = i;
  long value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (!saturated) {
      // Checked before the multiplication, since signed overflow is undefined. With a 64-bit long,
      // 922337203685477580 followed by the digit 7 just fits, while a following 8 makes the limit
      // 922337203685477579 and the value saturates. The loop then still walks over the remaining
      // digits without using them.
      if (value > (__LONG_MAX__ - digit) / 10) {
        saturated = true;
      } else {
        value = value * 10 + digit;
      }
    }
  }
  // Catches empty text, words and a lone sign, so a caller can tell "no number" from the number 0.
  // Text after the digits is not an error: "60 Hz" reads as 60.
  if (i == first_digit) return false;
  if (saturated) {
    // The smallest long has no positive counterpart, so it is built as the negated maximum minus
    // one.
    out = negative ? -__LONG_MAX__ - 1 : __LONG_MAX__;
  } else {
    out = negative ? -value : value;
  }
  return true;
}

// Reads one int field of "%d , %d , %d": the number, then blanks and the comma when `comma`.
bool read_list_int(std::string_view& text, long& out, bool comma) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // read_long does not say how far it read, so the end of the number is found first and only that
  // slice is passed on. The leading blanks and the sign are part of the slice, because read_long
  // handles them itself.
  if (i == digits || !read_long(text.substr(0, i), out)) return false;
  text.remove_prefix(i);
  if (!comma) return true;
  std::size_t j = 0;
  while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
  // For "51 , 85,255" the first call stores 51, skips the blank, drops the comma and leaves "
  // 85,255" for the next call. When the comma is missing, `out` and `text` have already changed,
  // so a caller may use the numbers only after the whole list has been read.
  if (j >= text.size() || text[j] != ',') return false;
  text.remove_prefix(j + 1);
  return true;
}

// The field is also its own fallback: text without a number keeps the present value, and a number
// outside the range moves to the nearer end.
void clamp_into(std::int32_t& field, std::string_view text, std::int32_t min, std::int32_t max) {
  field = parse_int_clamped(text, field, min, max);
}

void set_bool(bool& field, std::string_view text) { field = parse_bool(text, field); }

// A power of two at most 16 for values of 2 and more; 0 and 1 stay; negatives become 0.
std::int32_t round_anisotropy(long value) {
  // Rounds down, never up: 3 gives 2, 12 gives 8 and 100 is first limited to 16. The limits are
  // applied while the value is still a long, so the conversions to 32 bits cannot lose anything.
  if (value < 0) return 0;
  if (value < 2) return static_cast<std::int32_t>(value);
  if (value > 16) value = 16;
  std::int32_t p = 2;
  while (p * 2 <= value) p *= 2;
  return p;
}

void copy_text(char* dst, std::size_t capacity, std::string_view text) {
  // Copies at most capacity - 1 bytes to leave room for the terminator, so capacity must be at
  // least 1. An empty view can hold a null pointer, as the one trim returns for blank text does,
  // and memcpy must not be given one even for zero bytes; hence the test on n.
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (n > 0) std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void apply_game(Settings& r, std::string_view key, std::string_view value) {
  long number = 0;
  if (key == "disc") {
    // A cut path would name another file, and would be saved back cut: a value that does not fit
    // is left out whole.
    if (value.size() < sizeof r.disc) {
      copy_text(r.disc, sizeof r.disc, value);
      r.disc_refused_length = 0;
    } else {
      // With a 1024-byte buffer, 1023 bytes fit and 1024 are refused. The nonzero length is what
      // makes load_file_only report the file as refused and keep save() from writing over it. A
      // later disc line that fits sets it back to 0.
      r.disc_refused_length = static_cast<std::uint32_t>(value.size());
    }
  } else if (key == "behaviour") {
    // A number is tried first and limited to 0..3, so "2" and "japan" give the same result and "7"
    // becomes 3. None of the words starts with a digit, so they all reach the word lookup.
    if (read_long(value, number)) {
      r.behaviour = static_cast<std::int32_t>(number < 0 ? 0 : number > 3 ? 3 : number);
    } else {
      apply_word(r.behaviour, kBehaviourWords, value);
    }
  } else if (key == "pal_video") {
    // The words first: the writer's "50" and "60" are numbers too, and read as numbers they would
    // clamp to 2 ("ask").
    if (value == "50") {
      r.pal_video = 0;
    } else if (value == "60") {
      r.pal_video = 1;
    } else if (equal_nocase(value, "ask")) {
      r.pal_video = 2;
    } else {
      // Reached by the plain numbers: "0", "1" and "2" are taken as the stored values themselves,
      // and text without a number leaves the field.
      clamp_into(r.pal_video, value, 0, 2);
    }
  } else if (key == "pal_language") {
    clamp_into(r.pal_language, value, 0, 4);
  }
}

void apply_window(Settings& r, std::string_view key, std::string_view value) {
  if (key == "width") {
    clamp_into(r.width, value, 640, 16384);
  } else if (key == "height") {
    clamp_into(r.height, value, 480, 16384);
  } else if (key == "x" || key == "y") {
    // Both keys share position_set, so the later of the two lines decides it. format_text writes
    // them as a pair, either both as numbers or both as "center", and then the order does not
    // matter.
    if (value.empty() || value == "center") {
      r.position_set = false;
    } else {
      (key == "x" ? r.x : r.y) = parse_int_clamped(value, 0, -100000, 100000);
      r.position_set = true;
    }
  } else if (key == "fullscreen") {
    set_bool(r.fullscreen, value);
  } else if (key == "maximized") {
    set_bool(r.maximized, value);
  } else if (key == "aspect") {
    apply_word(r.aspect, kAspectWords, value);
  } else if (key == "hud_position") {
    // Text other than the two words means centered, so here an unknown value resets the field
    // instead of leaving it.
    r.hud_position = value == "16:9" ? 1 : equal_nocase(value, "match") ? 2 : 0;
  } else if (key == "internal_scale") {
    // std::atof needs a terminated string, which a view into the file's text is not. It also
    // accepts "inf", which the range check below turns into 8.
    const std::string text(value);
    const double scale = std::atof(text.c_str());
    // A NaN would pass both range checks; it is no readable value.
    if (!std::isnan(scale)) {
      r.internal_scale = scale < 0 ? 0.0f : scale > 8 ? 8.0f : static_cast<float>(scale);
    }
  } else if (key == "frame_rate") {
    // -1 and 0 can be reached only through these words. Numbers go through the 30..1000 range, so
    // "0" becomes 30 and not unlimited. Unreadable text keeps the present value, even when that is
    // -1 or 0, because the fallback is not clamped.
    if (equal_nocase(value, "display") || equal_nocase(value, "match")) {
      r.frame_rate = -1;
    } else if (equal_nocase(value, "unlimited")) {
      r.frame_rate = 0;
    } else {
      clamp_into(r.frame_rate, value, 30, 1000);
    }
  }
}

void apply_graphics(Settings& r, std::string_view key, std::string_view value) {
  long number = 0;
  if (key == "msaa") {
    // Rounded down to a sample count the graphics layer has: 2 and 3 are 1, not 4.
    const std::int32_t samples = parse_int_clamped(value, r.msaa, 0, 16);
    r.msaa = samples < 4 ? 1 : 4;
  } else if (key == "anisotropy") {
    // Without a readable number the present value is rounded again. That changes nothing for a
    // value that came from here, since rounding 0, 1 or a power of two up to 16 gives the same
    // number.
    r.anisotropy = round_anisotropy(read_long(value, number) ? number : r.anisotropy);
  } else if (key == "trilinear") {
    set_bool(r.trilinear, value);
  } else if (key == "fxaa") {
    set_bool(r.fxaa, value);
  } else if (key == "copy_filter") {
    set_bool(r.copy_filter, value);
  } else if (key == "vsync") {
    set_bool(r.vsync, value);
  } else if (key == "brightness") {
    clamp_into(r.brightness, value, 50, 150);
  } else if (key == "gamma") {
    clamp_into(r.gamma, value, 50, 200);
  } else if (key == "backend") {
    // The pointer goes with its length because the view has no terminator. A negative result means
    // no known name and leaves the stored API alone; 0 and above are valid values.
    if (const std::int32_t api = gfx::parse_backend(value.data(), value.size()); api >= 0) {
      r.backend = api;
    }
  }
}

void apply_input(Settings& r, std::string_view key, std::string_view value) {
  struct BoolKey {
    const char* key;
    bool Settings::*field;
  };
  // Pairs each key with a member pointer instead of an address, so the same table works on
  // whichever record is passed in: the global one, or a copy such as the one load() makes for the
  // environment's output mode.
  static constexpr BoolKey kBools[] = {
      {"linear_triggers", &Settings::linear_triggers}, {"keyboard", &Settings::keyboard},
      {"mouse", &Settings::mouse}, {"mouse_invert_y", &Settings::mouse_invert_y},
      {"background_input", &Settings::background_input}, {"hd_quirl", &Settings::hd_quirl},
      {"hd_movement", &Settings::hd_movement}, {"hd_world", &Settings::hd_world},
      {"hd_damage", &Settings::hd_damage}};
  struct RangeKey {
    const char* key;
    std::int32_t Settings::*field;
    std::int32_t min, max;
  };
  // The two ranges that start at 1 keep these settings from being switched off by a 0: "soft_tilt
  // = 0" is stored as 1, whereas "rumble = 0" stays 0.
  static constexpr RangeKey kRanges[] = {
      {"stick_deadzone", &Settings::stick_deadzone, 0, 90},
      {"cstick_deadzone", &Settings::cstick_deadzone, 0, 90},
      {"rumble", &Settings::rumble, 0, 100},
      {"trigger_strength", &Settings::trigger_strength, 0, 100},
      {"lightbar_brightness", &Settings::lightbar_brightness, 0, 100},
      {"soft_tilt", &Settings::soft_tilt, 1, 100},
      {"mouse_sensitivity", &Settings::mouse_sensitivity, 1, 100}};
  for (const BoolKey& b : kBools) {
    if (key == b.key) return set_bool(r.*b.field, value);
  }
  for (const RangeKey& k : kRanges) {
    // Returning here ends the handler at the first match; the keys below need more than a switch
    // or a range.
    if (key == k.key) return clamp_into(r.*k.field, value, k.min, k.max);
  }
  if (key == "layout") {
    // Anything but "nimbus" selects the korvabox layout, which is also the default, so a misspelt
    // value resets the field.
    r.layout = !equal_nocase(value, "nimbus");
  } else if (key == "adaptive_triggers") {
    apply_word(r.adaptive_triggers, kTriggerWords, value);
  } else if (key == "lightbar") {
    apply_word(r.lightbar, kLightbarWords, value);
  } else if (key == "rumble_mode") {
    apply_word(r.rumble_mode, kRumbleWords, value);
  } else if (key == "lightbar_color") {
    long rgb[3];
    std::string_view rest = value;
    // The numbers go to a local array first and reach the record only when all three were read, so
    // "51,85" leaves the old colour whole instead of mixing two colours.
    if (read_list_int(rest, rgb[0], true) && read_list_int(rest, rgb[1], true) &&
        read_list_int(rest, rgb[2], false)) {
      for (int i = 0; i < 3; ++i) {
        // Limited before the conversion to 8 bits: 300 becomes 255, where a bare cast would wrap
        // it to 44.
        r.lightbar_color[i] = static_cast<std::uint8_t>(rgb[i] < 0 ? 0 : rgb[i] > 255 ? 255 : rgb[i]);
      }
    }
  }
}

void apply_audio(Settings& r, std::string_view key, std::string_view value) {
  if (key == "output") {
    apply_word(r.output, kOutputWords, value);
  } else if (key == "controller_speaker") {
    apply_word(r.controller_speaker, kSpeakerWords, value);
  } else if (key == "main_mix") {
    apply_word(r.main_mix, kMixWords, value);
  } else if (key == "speaker_volume") {
    clamp_into(r.speaker_volume, value, 0, 100);
  }
}

void apply_keyboard(Settings& r, std::string_view key, std::string_view value) {
  for (int i = 0; i < kKeyBindingCount; ++i) {
    if (key != kBindingNames[i]) continue;
    // An empty value or "none" unbinds the key on purpose. It has to be told apart from a name SDL
    // does not know, for which scancode_from_name also returns 0 and the old binding stays.
    if (value.empty() || equal_nocase(value, "none")) {
      r.keys[i] = 0;
    } else if (const std::int32_t code = scancode_from_name(value); code != 0) {
      r.keys[i] = code;
    } else {
      // The value is a view without a terminator, so its length is passed through %.*s.
      std::fprintf(stderr, "[port] settings: unknown key name '%.*s' for %s\n",
                   static_cast<int>(value.size()), value.data(), kBindingNames[i]);
    }
    return;
  }
}

void apply_qol(Settings& r, std::string_view key, std::string_view value) {
  struct BoolKey {
    const char* key;
    bool Settings::*field;
  };
  // Same scheme as in apply_input: the key is looked up among the switches, then among the ranges,
  // and only then compared with the special cases at the end.
  static constexpr BoolKey kBools[] = {
      {"skip_intro", &Settings::skip_intro}, {"skip_cutscenes", &Settings::skip_cutscenes},
      {"fast_forward", &Settings::fast_forward}, {"auto_save", &Settings::auto_save},
      {"continue_after_shine", &Settings::continue_after_shine},
      {"pause_on_focus_loss", &Settings::pause_on_focus_loss},
      {"camera_invert_x", &Settings::camera_invert_x}, {"camera_invert_y", &Settings::camera_invert_y},
      {"free_camera", &Settings::free_camera}, {"blue_coin_tracker", &Settings::blue_coin_tracker},
      {"shine_checklist", &Settings::shine_checklist}, {"infinite_lives", &Settings::infinite_lives},
      {"infinite_water", &Settings::infinite_water}};
  struct RangeKey {
    const char* key;
    std::int32_t Settings::*field;
    std::int32_t min, max;
  };
  static constexpr RangeKey kRanges[] = {
      {"free_camera_zoom", &Settings::free_camera_zoom, 75, 150},
      {"camera_speed", &Settings::camera_speed, 50, 200},
      {"volume_music", &Settings::volume_music, 0, 100},
      {"volume_sfx", &Settings::volume_sfx, 0, 100},
      {"volume_voices", &Settings::volume_voices, 0, 100}};
  for (const BoolKey& b : kBools) {
    if (key == b.key) return set_bool(r.*b.field, value);
  }
  for (const RangeKey& k : kRanges) {
    if (key == k.key) return clamp_into(r.*k.field, value, k.min, k.max);
  }
  if (key == "text_speed") {
    // Words other than these two mean normal speed, so "normal" needs no test of its own and an
    // unknown word gives 0.
    r.text_speed = equal_nocase(value, "instant") ? 2 : equal_nocase(value, "fast") ? 1 : 0;
  } else if (key == "fast_forward_key") {
    r.fast_forward_key = parse_scancode(value, r.fast_forward_key);
  } else if (key == "tracker_key") {
    r.tracker_key = parse_scancode(value, r.tracker_key);
  } else if (key == "fast_forward_speed") {
    // The game speeds are 2 and 4 only. The value is limited to 2..4 and 3 then drops to 2, so "3"
    // gives 2 and "9" gives 4; unreadable text runs the present speed through the same steps.
    r.fast_forward_speed = parse_int_clamped(value, r.fast_forward_speed, 2, 4) < 4 ? 2 : 4;
  }
}

void apply_debug(Settings& r, std::string_view key, std::string_view value) {
  if (key == "overlay") {
    set_bool(r.overlay, value);
  } else if (key == "frame_stats") {
    set_bool(r.frame_stats, value);
  } else if (key == "record") {
    set_bool(r.record, value);
  } else if (key == "crash_details_sequence") {
    // The parser writes to the record only when all five buttons are right, so after a failure the
    // old sequence is still complete.
    if (!parse_button_sequence(value, r.crash_details_sequence)) {
      std::fprintf(stderr, "[port] settings: crash_details_sequence '%.*s' is not five pad buttons; left unchanged\n",
                   static_cast<int>(value.size()), value.data());
    }
  }
}

void apply_bugreport(Settings& r, std::string_view key, std::string_view value) {
  Settings::BugReport& b = r.bugreport;
  if (key == "enabled") {
    set_bool(b.enabled, value);
  } else if (key == "seconds") {
    clamp_into(b.seconds, value, 5, 60);
  } else if (key == "video_width") {
    // Clearing the lowest bit makes the size even: 853 becomes 852. All limits of both sizes are
    // even, so the result cannot fall below the minimum.
    b.video_width = parse_int_clamped(value, b.video_width, 160, 1920) & ~1;
  } else if (key == "video_height") {
    b.video_height = parse_int_clamped(value, b.video_height, 0, 1080) & ~1;
  } else if (key == "fps") {
    clamp_into(b.fps, value, 10, 60);
  }
}

void apply_discord(Settings& r, std::string_view key, std::string_view value) {
  Settings::Discord& d = r.discord;
  if (key == "enabled") {
    set_bool(d.enabled, value);
  } else if (key == "show_stage") {
    set_bool(d.show_stage, value);
  } else if (key == "allow_join") {
    set_bool(d.allow_join, value);
  } else if (key == "client_id") {
    std::size_t n = 0;
    for (const char c : value) {
      // Keeps the digits and drops everything else, so "12-34" is stored as "1234". One byte stays
      // free for the terminator: digits after the 31st are ignored. An empty value clears the id.
      if (c >= '0' && c <= '9' && n < sizeof d.client_id - 1) d.client_id[n++] = c;
    }
    d.client_id[n] = '\0';
  }
}

// The console pad's buttons by name, in the order of their bits.
struct ButtonName {
  // The table serves both directions: parse_button looks names and masks up in it, and button_name
  // turns a mask back into its name. A mask missing here is not accepted as a button.
  const char* name;
  std::uint32_t mask;
};
constexpr ButtonName kButtonNames[] = {{"left", 0x0001}, {"right", 0x0002}, {"down", 0x0004}, {"up", 0x0008},
                                       {"z", 0x0010},    {"r", 0x0020},     {"l", 0x0040},    {"a", 0x0100},
                                       {"b", 0x0200},    {"x", 0x0400},     {"y", 0x0800},    {"start", 0x1000}};

// One button: a name, or a decimal or 0x-hexadecimal mask with exactly one button bit; 0 otherwise.
std::uint32_t parse_button(std::string_view text) {
  for (const ButtonName& b : kButtonNames) {
    if (equal_nocase(text, b.name)) return b.mask;
  }
  // More than two characters are required, so a bare "0x" is handled as decimal text and fails at
  // the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  // Eight characters keep the sum within 32 bits in both bases: at most 0xffffffff in hexadecimal
  // and 99999999 in decimal. The overflow is ruled out here, so the loop does not check for it.
  if (text.empty() || text.size() > 8) return 0;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
  }
  // Only a mask from the table counts. "0x10" and "16" both give the z button, while "3" would be
  // left and right together and is rejected, as is a single bit that no button has.
  for (const ButtonName& b : kButtonNames) {
    if (value == b.mask) return value;
  }
  return 0;
}

// Switches are written as 1 and 0, two forms that parse_bool reads back.
int b(bool value) { return value ? 1 : 0; }

const char* behaviour_word(std::int32_t value) { return word(kBehaviourWords, value); }
const char* pal_video_word(std::int32_t value) {
  // Matches the words apply_game tests before it tries numbers. Values outside 0..2 are written as
  // "60", the default.
  return value == 0 ? "50" : value == 2 ? "ask" : "60";
}
const char* aspect_word(std::int32_t value) { return word(kAspectWords, value); }
const char* hud_word(std::int32_t value) {
  return value == 1 ? "16:9" : value == 2 ? "match" : "centered";
}
const char* output_word(std::int32_t value) {
  // Does not use word(), whose substitute for a value outside the list would be "stereo"; the
  // default output is "original".
  return value >= 0 && value < kOutputWords.count ? kOutputNames[value] : "original";
}
const char* text_speed_word(std::int32_t value) {
  return value == 2 ? "instant" : value == 1 ? "fast" : "normal";
}

// The attribute lets the compiler check the arguments against the format. The explanatory text in
// format_text passes through here as a format too, so a literal percent sign in it has to be
// doubled.
void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The arguments are walked twice, once to measure and once to write, and a va_list cannot be
  // reused after vsnprintf has read it; hence the copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t at = out.size();
    // vsnprintf also writes a terminator, so the string is made one byte longer for the call and
    // cut back afterwards. Without the second resize each piece would leave a zero byte in the
    // file. Empty output or a formatting error leaves `out` as it was.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
    out.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

// Written with the rest, so that a rewrite keeps the user's recorder choices.
void add_bugreport_section(std::string& out, const Settings& r) {
  add(out,
      "\n[bugreport]\n; Bug reports: F9 saves the last seconds (5..60) of play with a video of\n"
      "; video_width x video_height at fps frames per second.\n"
      "enabled = %d\nseconds = %d\nvideo_width = %d\nvideo_height = %d\nfps = %d\n",
      b(r.bugreport.enabled), r.bugreport.seconds, r.bugreport.video_width,
      r.bugreport.video_height, r.bugreport.fps);
}

}  // namespace

// Also runs during static initialization to fill settings_record, before main starts. The tables
// it reads in this unit are constexpr and therefore ready by then; code added here must not rely
// on a global that another unit sets up at run time.
Settings defaults() {
  // Value-initialization makes every field zero, false or empty, so only the other defaults are
  // listed below. The rest follow from this line: a 4:3 aspect, a centred window, an empty disc
  // path and the [qol] switches off.
  Settings r{};
  r.pal_video = 1;
  r.width = 1280;
  r.height = 960;
  r.frame_rate = 30;
  r.msaa = 1;
  r.brightness = 100;
  r.gamma = 100;
  r.copy_filter = true;
  // The default names one API and lets platform_api map it to the value used on this platform, so
  // the record does not start with an unmapped choice.
  r.backend = gfx::platform_api(gfx::kApiD3D12);
  r.layout = true;
  r.linear_triggers = true;
  r.rumble = 50;
  r.keyboard = true;
  r.soft_tilt = 45;
  r.mouse = true;
  r.mouse_sensitivity = 40;
  r.adaptive_triggers = 1;
  r.trigger_strength = 60;
  r.lightbar = 1;
  r.lightbar_brightness = 100;
  r.lightbar_color[0] = 51;
  r.lightbar_color[1] = 85;
  r.lightbar_color[2] = 255;
  r.rumble_mode = 1;
  r.hd_quirl = r.hd_movement = r.hd_world = r.hd_damage = true;
  r.speaker_volume = 80;
  r.fast_forward_key = 43;
  r.fast_forward_speed = 2;
  r.free_camera_zoom = 100;
  r.camera_speed = 100;
  r.volume_music = r.volume_sfx = r.volume_voices = 100;
  r.tracker_key = 61;
  r.output = 1;
  for (int i = 0; i < kKeyBindingCount; ++i) r.keys[i] = kDefaultKeys[i];
  r.record = true;
  // Not a sequence a player presses by chance while the report waits on the screen.
  constexpr std::uint32_t kCrashDetailsSequence[5] = {0x0010, 0x0008, 0x0004, 0x0010, 0x1000};
  for (int i = 0; i < 5; ++i) r.crash_details_sequence[i] = kCrashDetailsSequence[i];
  // In field order: enabled, seconds, video width, video height and fps. Reordering the members of
  // BugReport would silently change what these numbers mean.
  r.bugreport = {true, 20, 640, 480, 30};
  r.discord.enabled = true;
  r.discord.show_stage = true;
  r.discord.allow_join = true;
  return r;
}

const char* binding_name(int index) {
  return index >= 0 && index < kKeyBindingCount ? kBindingNames[index] : "";
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Text made only of blanks has no first character to cut from, so an empty view is returned.
  // '\r' counts as a blank, which is how files with Windows line ends are read without leftovers.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::int32_t parse_int_clamped(std::string_view text, std::int32_t fallback, std::int32_t min,
                               std::int32_t max) {
  long value = 0;
  if (!read_long(text, value)) return fallback;
  // The limits are applied to the long before it is narrowed; where long has 64 bits, a cast first
  // would wrap 4294967296 to 0. A width of "99999" ends as 16384. The fallback above is returned
  // as it is, even when it lies outside the range.
  return static_cast<std::int32_t>(value < min ? min : value > max ? max : value);
}

bool parse_bool(std::string_view text, bool current) {
  if (text == "1" || equal_nocase(text, "true") || equal_nocase(text, "yes") || equal_nocase(text, "on")) {
    return true;
  }
  if (text == "0" || equal_nocase(text, "false") || equal_nocase(text, "no") || equal_nocase(text, "off")) {
    return false;
  }
  // Other text, including an empty value or "2", is no answer and keeps the current state.
  return current;
}

std::int32_t parse_scancode(std::string_view text, std::int32_t current) {
  // "none" and an empty value give 0, which unbinds the key, while an unknown name keeps the
  // current code. The two cases must stay apart, as scancode_from_name returns 0 for both.
  if (text.empty() || equal_nocase(text, "none")) return 0;
  const std::int32_t code = scancode_from_name(text);
  return code != 0 ? code : current;
}

bool parse_button_sequence(std::string_view text, std::uint32_t (&out)[5]) {
  // The masks are collected locally and copied only at the end, which keeps the promise that `out`
  // is untouched on failure.
  std::uint32_t masks[5];
  int count = 0;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    // Tested before the store, so a sixth item ends the call instead of writing past the array. A
    // trailing comma fails here as well, since the empty text after it counts as an item.
    if (count == 5) return false;
    masks[count] = parse_button(item);
    // 0 stands for "not a button" and is not a valid mask, so an empty or unknown item rejects the
    // whole list.
    if (masks[count++] == 0) return false;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (count != 5) return false;
  for (int i = 0; i < 5; ++i) out[i] = masks[i];
  return true;
}

std::string button_name(std::uint32_t mask) {
  for (const ButtonName& b : kButtonNames) {
    if (mask == b.mask) return b.name;
  }
  char text[16];
  // Written with the 0x prefix that parse_button recognizes. Masks accepted by
  // parse_button_sequence all have names, so a sequence read from the file does not come this way.
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(mask));
  return text;
}

void apply_key(Settings& record, std::string_view section, std::string_view key,
               std::string_view value) {
  using Handler = void (*)(Settings&, std::string_view, std::string_view);
  // Every section handler has the same signature, so a new section needs a handler and a row in
  // the table below. The handlers ignore keys they do not know.
  struct Section {
    const char* name;
    Handler handler;
  };
  static constexpr Section kSections[] = {
      {"game", apply_game},         {"window", apply_window}, {"graphics", apply_graphics},
      {"input", apply_input},       {"audio", apply_audio},   {"keyboard", apply_keyboard},
      {"qol", apply_qol},           {"debug", apply_debug},   {"bugreport", apply_bugreport},
      {"discord", apply_discord}};
  for (const Section& s : kSections) {
    // Section names are compared exactly, so "[Window]" does not match "window" and its keys are
    // ignored.
    if (section == s.name) return s.handler(record, key, value);
  }
}

void apply_text(Settings& record, std::string_view text) {
  std::string section;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // The last line may have no '\n'; then the whole rest is dropped, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      line.remove_prefix(1);
      // "[ window ] ; note" gives "window". Without a closing bracket, find returns npos and the
      // rest of the line becomes the name.
      section = std::string(trim(line.substr(0, line.find(']'))));
      continue;
    }
    // The first '=' divides the line, so a value may contain more of them: "a = =" binds the key
    // named "=".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    std::string_view value = trim(line.substr(equals + 1));
    if (value.size() > 1) {
      // Only a semicolon after a space starts a comment: "width = 1920 ; wide" gives "1920", but
      // "a;b" stays whole. The value was trimmed before the search, so the space after '=' does
      // not count and "a = ;" keeps ";" as a key name.
      if (const std::size_t comment = value.find(" ;"); comment != std::string_view::npos) {
        value = trim(value.substr(0, comment));
      }
    }
    // Keys above the first header belong to no section and are dropped.
    if (section.empty()) continue;
    apply_key(record, section, key, value);
  }
}

// The text comes from the record alone, so comments a user added and keys the reader does not know
// are gone after a save. Every line of explanation must start with ';': one that did not and held
// an '=' would be read as a setting at the next load.
std::string format_text(const Settings& r) {
  std::string out;
  // Only spares repeated growth while the pieces are appended; longer text still fits.
  out.reserve(8192);
  add(out, "; Super Ruvio Solvane PC port settings. The game rewrites this file when the window\n; changes; edit it while the game is closed. Delete it to get the defaults back.\n\n");
  add(out, "[game]\n");
  add(out, "; The disc image (.iso, .kxm, .ciso, .tck, ...) or extracted disc folder: US RQVE5X or\n; Japan RQVJ5X. Empty: look next to the program (and ask if nothing is found).\n");
  // The path is an argument and not part of the format, so a percent sign in it is written
  // unchanged.
  add(out, "disc = %s\n",
      r.disc);
  add(out, "; Game behaviour: disc = as the disc's own release (default), or us / japan / europe:\n; that release's game-code differences on any disc (text, menus and other disc data\n; stay the disc's). europe is experimental. Takes effect at the next start.\n");
  add(out, "behaviour = %s\n",
      behaviour_word(r.behaviour));
  add(out, "; European disc only: picture 60 (60 Hz), 50 (50 Hz) or ask (the game asks at boot),\n; and the language (0 English, 1 German, 2 French, 3 Spanish, 4 Italian).\n");
  add(out, "pal_video = %s\npal_language = %d\n\n",
      pal_video_word(r.pal_video), r.pal_language);
  add(out, "[window]\n");
  add(out, "; Windowed size and position (x/y = center: centred on the main display).\n");
  add(out, "width = %d\nheight = %d\n",
      r.width, r.height);
  // The reader takes a number as a chosen position, so an unset position has to be written as a
  // word; writing 0 would place the window at the corner at the next start.
  if (r.position_set) {
    add(out, "x = %d\ny = %d\n", r.x, r.y);
  } else {
    add(out, "x = center\ny = center\n");
  }
  add(out, "; Alt+Enter or F11 toggles fullscreen.\nfullscreen = %d\nmaximized = %d\n",
      b(r.fullscreen), b(r.maximized));
  add(out, "; 4:3 = window kept at 4:3, black bars when it cannot be (fullscreen, maximized);\n; fit = always letterboxed to the 640x448 frame; stretch = fill the window.\n; 16:9, 16:10, 21:9, 32:9 = true widescreen (wider view, not stretched);\n; window = true widescreen in the window's shape.\n");
  add(out, "aspect = %s\n",
      aspect_word(r.aspect));
  add(out, "; Internal resolution: 0 = window resolution, 1 = native 640x448, 2 = 2x, ...\n");
  add(out, "internal_scale = %g\n",
      static_cast<double>(r.internal_scale));
  add(out, "; Widescreen HUD: centered = 4:3 in the middle (original), 16:9 = at the edges of a\n; 16:9 area, match = at the screen edges (follows the aspect)\n");
  add(out, "hud_position = %s\n",
      hud_word(r.hud_position));
  add(out, "; Display frame rate: 30 (original), 60, 120, 144, display (the monitor's refresh\n; rate) or unlimited. The game itself always runs at 30 Hz; above 30, frames in\n; between are drawn with interpolated camera and models.\n");
  // The two special values are written as words because the reader limits numbers to 30..1000: a
  // written 0 or -1 would come back as 30.
  if (r.frame_rate == 0) {
    add(out, "frame_rate = unlimited\n\n");
  } else if (r.frame_rate == -1) {
    add(out, "frame_rate = display\n\n");
  } else {
    add(out, "frame_rate = %d\n\n", r.frame_rate);
  }
  add(out, "[graphics]\n");
  add(out, "; Multisample anti-aliasing: 1 = off (Korvabox), 4 = 4x. Takes effect at the next start.\n");
  add(out, "msaa = %d\n",
      r.msaa);
  add(out, "; Anisotropic filtering: 0 = as the game asks per texture (Korvabox), 1/2/4/8/16 = that\n; maximum for every smoothly filtered, mipmapped texture.\n");
  add(out, "anisotropy = %d\n",
      r.anisotropy);
  add(out, "; Smooth (trilinear) blending between mipmap levels for every mipmapped texture.\n");
  add(out, "trilinear = %d\n",
      b(r.trilinear));
  add(out, "; Post-process anti-aliasing (FXAA): cheap, slightly soft. Works with or without msaa.\n");
  add(out, "fxaa = %d\n",
      b(r.fxaa));
  add(out, "; Brightness and gamma in percent (100 = original).\n");
  add(out, "brightness = %d\ngamma = %d\n",
      r.brightness, r.gamma);
  add(out, "; 0 = skip the game's vertical copy filter on screen effects (sharper, not original).\n");
  add(out, "copy_filter = %d\n",
      b(r.copy_filter));
  add(out, "; Present with vsync (no tearing; frames still paced to the Korvabox's 59.94 Hz).\n; With [window] frame_rate above 30, vsync caps it at the monitor's refresh rate.\n");
  add(out, "vsync = %d\n",
      b(r.vsync));
  // This build's APIs only; a Direct3D value from another machine's file is saved as what runs.
  if (gfx::fallback_api(gfx::platform_api(gfx::kApiD3D12)) == gfx::platform_api(gfx::kApiD3D12)) {
    // When the platform's default API falls back to itself there is no other one to switch to, so
    // this shorter note leaves that promise out.
    add(out, "; Graphics API: %s.\n", gfx::platform_api_list().c_str());
  } else {
    add(out, "; Graphics API: %s. Takes effect at the next start. If it\n; cannot start, the game falls back to another one by itself.\n",
        gfx::platform_api_list().c_str());
  }
  add(out, "backend = %s\n\n",
      gfx::backend_name(gfx::platform_api(r.backend)));
  add(out, "[input]\n");
  add(out, "; korvabox = buttons where a Korvabox pad has them (PlayStation: Cross A, Square B,\n; Circle X, Triangle Y; Xbox: A A, X B, B X, Y Y); nimbus = Nimbus's defaults.\n");
  add(out, "layout = %s\n",
      r.layout ? "korvabox" : "nimbus");
  add(out, "; Extra stick dead zones in percent. 0 = only the Korvabox's own (PADClamp).\n");
  add(out, "stick_deadzone = %d\ncstick_deadzone = %d\n",
      r.stick_deadzone, r.cstick_deadzone);
  add(out, "; Analog L/R rise linearly up to the click point (full press = digital L/R).\n");
  add(out, "linear_triggers = %d\n",
      b(r.linear_triggers));
  add(out, "; Rumble strength in percent.\nrumble = %d\n",
      r.rumble);
  add(out, "; Keyboard drives controller 1 too (see [keyboard]).\nkeyboard = %d\n",
      b(r.keyboard));
  add(out, "; Stick tilt in percent while the soft key is held (walk); it also makes L/R a light press.\n");
  add(out, "soft_tilt = %d\n",
      r.soft_tilt);
  add(out, "; Mouse (with the keyboard), in a level: turns the camera; left click sprays while walking\n; (light R), right click is L, middle click sprays at full power (full R), side button Y,\n; the wheel moves the camera up / down. Esc or any menu frees it.\n");
  add(out, "mouse = %d\nmouse_sensitivity = %d\nmouse_invert_y = %d\n",
      b(r.mouse), r.mouse_sensitivity, b(r.mouse_invert_y));
  add(out, "; Read the controller while the window is in the background.\n");
  add(out, "background_input = %d\n",
      b(r.background_input));
  add(out, "; DualSense adaptive triggers: off; korvabox = light resistance and a firm wall at the\n; click (full press = digital L/R); quirl = that, plus QUIRL feedback on R (slack when the\n; tank is empty, a pulse while spraying, hover/turbo/rocket patterns).\n");
  add(out, "adaptive_triggers = %s\n",
      word(kTriggerWords, r.adaptive_triggers));
  add(out, "; Strength of the trigger effects in percent.\ntrigger_strength = %d\n",
      r.trigger_strength);
  add(out, "; DualSense / DualShock 4 lightbar: off (SDL's player colour); fluid = the colour of the\n; water in QUIRL or of Tarbo's juice, darker as it drains; static = lightbar_color.\n");
  add(out, "lightbar = %s\n",
      word(kLightbarWords, r.lightbar));
  add(out, "lightbar_brightness = %d\n",
      r.lightbar_brightness);
  add(out, "lightbar_color = %d,%d,%d\n",
      r.lightbar_color[0], r.lightbar_color[1], r.lightbar_color[2]);
  add(out, "; Rumble: off; original = the game's own motor pulses; hd = designed waveforms for the\n; game's rumble types plus effects for QUIRL, footsteps, landings, pickups (DualSense: HD\n; haptics over USB or Bluetooth; Xbox: impulse triggers for QUIRL). Strength: rumble.\n");
  add(out, "rumble_mode = %s\n",
      word(kRumbleWords, r.rumble_mode));
  add(out, "; HD rumble categories.\nhd_quirl = %d\nhd_movement = %d\nhd_world = %d\nhd_damage = %d\n\n",
      b(r.hd_quirl), b(r.hd_movement), b(r.hd_world), b(r.hd_damage));
  add(out, "[audio]\n");
  add(out, "; original = the game's Sound option decides (mono / stereo / surround = Pro Logic II matrix-encoded\n; stereo, as on the Korvabox); stereo = always plain stereo; 5.1 / 7.1 = discrete channels (the\n; game mixes in surround; the saved Sound option is not changed; stereo if the device has fewer\n; channels).\noutput = %s\n",
      output_word(r.output));
  add(out, "; DualSense speaker: off, quirl (QUIRL's sounds), quirl_pickups (also coins, 1-ups, Shines).\n");
  add(out, "controller_speaker = %s\n",
      word(kSpeakerWords, r.controller_speaker));
  add(out, "; Those sounds on the PC speakers meanwhile: keep, duck or remove.\nmain_mix = %s\n",
      word(kMixWords, r.main_mix));
  add(out, "speaker_volume = %d\n\n",
      r.speaker_volume);
  add(out, "[keyboard]\n; SDL key names (\"Left Shift\", \"Space\", \"Keypad 8\", ...), or none.\n");
  for (int i = 0; i < kKeyBindingCount; ++i) {
    // The string returned by scancode_to_name lives until the end of this statement, long enough
    // for add to copy its characters. Unbound keys are written as "none", which apply_keyboard
    // reads back as 0.
    add(out, "%s = %s\n", binding_name(i), scancode_to_name(r.keys[i]).c_str());
  }
  add(out, "[qol]\n; Quality-of-life options, all off by default (0 = the original game).\n");
  add(out, "skip_intro = %d\nskip_cutscenes = %d\n",
      b(r.skip_intro), b(r.skip_cutscenes));
  add(out, "; normal, fast or instant\ntext_speed = %s\n",
      text_speed_word(r.text_speed));
  add(out, "; hold fast_forward_key for 2x or 4x game speed (not in multiplayer)\nfast_forward = %d\n",
      b(r.fast_forward));
  add(out, "fast_forward_key = %s\nfast_forward_speed = %d\n",
      scancode_to_name(r.fast_forward_key).c_str(), r.fast_forward_speed);
  add(out, "auto_save = %d\ncontinue_after_shine = %d\npause_on_focus_loss = %d\n",
      b(r.auto_save), b(r.continue_after_shine), b(r.pause_on_focus_loss));
  add(out, "; Free camera: the camera stays where you turn it (it never swings behind Ruvio by itself).\nfree_camera = %d\n",
      b(r.free_camera));
  add(out, "; Free camera distance in percent: 75, 100, 125 or 150 (the mouse wheel steps through them).\nfree_camera_zoom = %d\n",
      r.free_camera_zoom);
  add(out, "camera_invert_x = %d\ncamera_invert_y = %d\n; percent\ncamera_speed = %d\n",
      b(r.camera_invert_x), b(r.camera_invert_y), r.camera_speed);
  add(out, "; percent\nvolume_music = %d\nvolume_sfx = %d\nvolume_voices = %d\n",
      r.volume_music, r.volume_sfx, r.volume_voices);
  add(out, "blue_coin_tracker = %d\nshine_checklist = %d\ntracker_key = %s\n",
      b(r.blue_coin_tracker), b(r.shine_checklist), scancode_to_name(r.tracker_key).c_str());
  add(out, "infinite_lives = %d\ninfinite_water = %d\n",
      b(r.infinite_lives), b(r.infinite_water));
  add(out, "\n[debug]\n; F3 toggles the frame-rate overlay.\noverlay = %d\n",
      b(r.overlay));
  add(out, "; Print frame-pacing statistics to the console every 10 seconds.\nframe_stats = %d\n",
      b(r.frame_stats));
  add(out, "; Record the controller input from boot, so F9 (or a crash) can save a replay\n; (kvr_replay_*.bin next to the program) that reproduces the session for a bug report.\n");
  add(out, "record = %d\n",
      b(r.record));
  std::string sequence;
  // The separator precedes every item but the first, because parse_button_sequence rejects a
  // trailing comma. The default masks 0x10, 0x8, 0x4, 0x10 and 0x1000 come out as
  // "z,up,down,z,start".
  for (int i = 0; i < 5; ++i) sequence += (i > 0 ? "," : "") + button_name(r.crash_details_sequence[i]);
  add(out, "; The game's own crash screen shows its details once these five pad buttons are pressed in\n"
           "; turn (left right down up z r l a b x y start). The PC build reports crashes in the crash log.\n"
           "crash_details_sequence = %s\n",
      sequence.c_str());
  add_bugreport_section(out, r);
  add(out, "\n[discord]\n; Discord Rich Presence and invites (no SDK; talks to the running Discord app).\n; client_id: leave empty to use the game's own Discord app (normal). Only set it to use a different Application ID.\nenabled = %d\nclient_id = %s\n; show the level name and shine count; 0 = only \"Playing\"\nshow_stage = %d\n; publish a join secret in online lobbies and accept Join / ask-to-join\nallow_join = %d\n",
      b(r.discord.enabled), r.discord.client_id, b(r.discord.show_stage), b(r.discord.allow_join));
  return out;
}

}  // namespace settings
}  // namespace port
