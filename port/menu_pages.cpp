// The settings menu's pages (all but Gameplay): rows built with the menu's layout kit, each
// editing the settings record in place.
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_video.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "nimbus/api.h"
#include "platform/malloc_scope.h"
#include "port/audio/audio.h"
#include "port/disc/disc_search.h"
#include "port/gfx_backend.h"
#include "port/haptics.h"
#include "port/interp.h"
#include "port/isle.h"
#include "port/later_subsystems.h"
#include "port/menu.h"
#include "port/menu_kit.h"
#include "port/menu_pages.h"
#include "port/padfx.h"
#include "port/region.h"
#include "port/replay.h"
#include "port/settings.h"
#include "port/speaker.h"
#include "port/window_options.h"

namespace port::menu {
namespace {

// KVR_PORT_TRACE containing "menu": a line when a page is shown and when the navigation focus
// moves onto one of its controls, for the tests that drive the menu by keys and pads alone.
struct Trace {
  // Fixed when trace() first runs. While it is false, the trace functions return without printing
  // or recording anything.
  bool on = false;
  // Compared by pointer, not by text, so a page has to pass the same string literal in each frame.
  const char* page = nullptr;
  // The item whose focus was traced last; 0 after a page change.
  ImGuiID focus = 0;
  // The rectangle last printed for each item, with x and y as its top left corner and z and w as
  // its bottom right.
  std::unordered_map<ImGuiID, ImVec4> places;
  // The state at the last trace_capture call, kept so that a line is printed on the change and not
  // in each frame.
  bool capture_armed = false;
};
// The environment is read once, at the first call, so setting the variable later in the run has no
// effect. The lambda fills `on`; the other members keep their defaults.
Trace& trace() {
  static Trace t{[] {
    const char* v = std::getenv("KVR_PORT_TRACE");
    return v != nullptr && std::strstr(v, "menu") != nullptr;
  }()};
  return t;
}

// A label's lasting part: from "###" or else "##" on (the text before may change), else the whole
// label.
const char* trace_name(const char* label) {
  // "Press a key...###key4" gives "###key4", "##fs" gives "##fs" and "QUIRL" is returned whole.
  // "###" is looked for first because a search for "##" would stop at an earlier "##" in a label
  // that has both. The result points into `label`, so it lasts no longer than the label does.
  const char* lasting = std::strstr(label, "###");
  if (lasting == nullptr) lasting = std::strstr(label, "##");
  return lasting != nullptr ? lasting : label;
}

}  // namespace

// Called at the top of each page in every frame, and does nothing until the name differs.
// Forgetting the places and the focus makes the items of the new page print again, even those
// whose position was already reported on an earlier visit.
void trace_page(const char* name) {
  Trace& t = trace();
  if (!t.on || t.page == name) return;
  t.page = name;
  t.focus = 0;
  t.places.clear();
  std::fprintf(stderr, "[trace] menu page %s\n", name);
}

void trace_change() {
  if (trace().on) std::fprintf(stderr, "[trace] menu setting changed\n");
}

// Prints on the step from unarmed to armed. The step back is recorded silently, and without it the
// next capture would print nothing.
void trace_capture(bool armed) {
  Trace& t = trace();
  if (!t.on || armed == t.capture_armed) return;
  t.capture_armed = armed;
  if (armed) std::fprintf(stderr, "[trace] menu key capture armed\n");
}

// GetID hashes the id with the current ID stack, so this has to run in the same window and ID
// scope as the widget. Otherwise the result would not match the widget's own ID, and its focus
// would go unnoticed.
void trace_item(const char* id, ImVec4 place) {
  Trace& t = trace();
  if (!t.on) return;
  const ImGuiID item = ImGui::GetID(id);
  const char* name = trace_name(id);
  // A first lookup inserts an all-zero rectangle, so a new item differs from it and prints at
  // once, unless its place is itself all zeros.
  ImVec4& known = t.places[item];
  if (known.x != place.x || known.y != place.y || known.z != place.z || known.w != place.w) {
    known = place;
    std::fprintf(stderr, "[trace] menu item %s at %.0f %.0f %.0f %.0f\n", name, static_cast<double>(place.x),
                 static_cast<double>(place.y), static_cast<double>(place.z), static_cast<double>(place.w));
  }
  // A focus line needs three things: something has the focus, it is not the item traced last, and
  // it is this item. If the focus visits an untraced widget and returns, no second line appears,
  // because t.focus did not change in between.
  const ImGuiID focus = ImGui::GetFocusID();
  if (focus == 0 || focus == t.focus || item != focus) return;
  t.focus = focus;
  std::fprintf(stderr, "[trace] menu focus %s\n", name);
}
// Uses the rectangle of the item submitted last, so call it directly after the widget, before
// anything else is drawn.
void trace_item(const char* id) {
  if (!trace().on) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  trace_item(id, ImVec4(min.x, min.y, max.x, max.y));
}

namespace {

void changed() { note_change(); }

// A row that applies the display settings to the running game.
void apply_display() {
  // combo() and button() do not mark the settings changed, so their callers rely on this line to
  // have the new value saved.
  changed();
  window::refresh_aspect_lock();
}

// The kit's switch and slider mark the settings changed and trace themselves.
bool toggle(const char* id, bool* flag) { return toggle_switch(id, flag); }

// A width of -FLT_MIN stretches the button to the right edge of the column, where 0 would fit it
// to the label. A click is only reported; saving and applying are left to the caller.
bool button(const char* label) {
  const bool clicked = ImGui::Button(label, ImVec2(-FLT_MIN, 0));
  trace_item(label);
  return clicked;
}

// Marks the settings changed itself, unlike button() and combo(), so the caller has nothing to add
// after a click.
bool checkbox(const char* label, bool* flag) {
  const bool clicked = ImGui::Checkbox(label, flag);
  trace_item(label);
  if (clicked) changed();
  return clicked;
}

// A combo over `items`, showing `entry`; true (with `entry` the chosen one) when another was chosen.
bool combo(const char* id, int& entry, const char* const* items, int count) {
  // An entry out of range is reset in the caller's variable, so the caller should pass a local
  // copy and not the stored setting.
  if (entry < 0 || entry >= count) entry = 0;
  const bool chosen = ImGui::Combo(id, &entry, items, count);
  trace_item(id);
  return chosen;
}

// A combo whose entries are the values 0..count-1 of an integer field; a value outside shows the
// first entry and stays stored until another is chosen.
bool index_combo(const char* id, std::int32_t& field, const char* const* items, int count) {
  // The copy keeps combo()'s range correction away from the setting: with four items, a stored 9
  // shows entry 0 while the field still holds 9.
  int entry = field;
  if (!combo(id, entry, items, count)) return false;
  field = entry;
  changed();
  return true;
}

// slider_row has already marked the change. The result is for callers that must also apply the
// value at once, as the brightness and gamma rows do.
bool percent(const char* id, std::int32_t& field, int min, int max, const char* format = "%d%%") {
  return slider_row(id, &field, min, max, format);
}

// ---- Display ----

bool window_fullscreen() {
  // Asks the window itself, since Alt+Enter or F11 can switch it outside the menu. With no window
  // yet the answer is false.
  SDL_Window* w = nimbus_api_get_window();
  return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}

void window_section(Settings& s) {
  begin_section("Window", nullptr);
  label_row("Fullscreen", "Alt+Enter or F11 switch at any time.");
  // The switch edits this local copy, which is read anew in each frame, and a click hands the
  // flipped value to the window code.
  bool fullscreen = window_fullscreen();
  if (toggle("##fs", &fullscreen)) window::set_fullscreen(fullscreen);

  // The position in this list is the number stored in s.aspect (0 to 7), so reordering the names
  // would change the meaning of saved settings. The count passed to index_combo has to match the
  // list. The same holds for the other index_combo lists below.
  static const char* const kAspects[] = {"4:3 (original)",   "Fit 640x448 frame", "Stretch to window",
                                         "16:9 widescreen",  "16:10 widescreen",  "21:9 widescreen",
                                         "32:9 widescreen",  "Widescreen: match window"};
  label_row("Aspect ratio", "Widescreen widens the 3D view; menus and the HUD stay 4:3, movies are pillarboxed.");
  if (index_combo("##aspect", s.aspect, kAspects, 8)) apply_display();

  static const char* const kHud[] = {"4:3 centered (original)", "16:9 edges", "Match aspect (screen edges)"};
  // Worked out after the aspect row, so choosing a widescreen shape enables the HUD row in the
  // same frame. One constant steers both BeginDisabled and EndDisabled, which keeps the pair
  // balanced.
  const bool hud = hud_row_enabled(s.aspect);
  label_row("HUD position",
            hud ? "Where the counters sit on a wide screen." : "Only applies with a widescreen aspect ratio.");
  if (!hud) ImGui::BeginDisabled();
  index_combo("##hud", s.hud_position, kHud, 3);
  if (!hud) ImGui::EndDisabled();

  label_row("Internal resolution",
            "Resolution the 3D scene is drawn at. Never below the Korvabox's 640x448, so effects that read the "
            "screen back stay exact.");
  // Has to stay alive until the combo is drawn, because the list below holds a pointer into its
  // text.
  const std::string custom = custom_scale_label(s.internal_scale);
  // The seven presets take indices 0 to 6 and the custom label index 7, which has to equal
  // kScaleEntries. A new preset therefore needs the constant and the scale_entry and scale_value
  // mappings to change with it.
  const char* scales[kScaleEntries + 1] = {"Window resolution", "1x (640x448)", "2x", "3x", "4x", "6x", "8x",
                                           custom.c_str()};
  int entry = scale_entry(s.internal_scale);
  // The custom label is offered only while the stored scale is a custom one. Once a preset is
  // chosen, the list is one entry shorter from the next frame.
  const int count = entry == kScaleEntries ? kScaleEntries + 1 : kScaleEntries;
  // The second test keeps the custom entry from reaching scale_value, which is asked for presets
  // alone, so a custom scale stays as it was stored.
  if (combo("##scale", entry, scales, count) && entry < kScaleEntries) {
    s.internal_scale = scale_value(entry);
    apply_display();
  }
  end_section();
}

void frame_rate_section(Settings& s) {
  begin_section("Frame rate", nullptr);
  static const char* const kRates[] = {"30 (original)", "60", "120", "144", "Match display", "Unlimited"};
  label_row("Frame rate",
            "The game always runs at 30 Hz; above 30, frames in between are drawn with interpolated camera and "
            "character movement.");
  // The field stores a rate and not a list position, so it is converted on the way in and again on
  // the way out.
  int entry = frame_rate_entry(s.frame_rate);
  if (combo("##fps", entry, kRates, 6)) {
    s.frame_rate = frame_rate_value(entry);
    changed();
  }
  // An empty variable counts as not set. The combo above stays usable, and a choice made there is
  // still stored for later runs.
  if (const char* fps = std::getenv("KVR_PORT_FPS"); fps != nullptr && fps[0] != '\0') {
    note_row("KVR_PORT_FPS is set: it overrides this for this run.");
  }

  label_row("VSync", "No tearing: waits for the monitor's refresh. \"Match display\" fits it best.");
  if (toggle("##vsync", &s.vsync)) window::refresh_aspect_lock();
  // Runs after the VSync switch and the rate combo, so the note below already follows a change
  // made in this frame.
  const double monitor = interp::monitor_hz();
  if (vsync_caps_rate(interp::target_fps(), s.vsync, monitor)) {
    note_row("VSync caps the frame rate at the monitor's %.0f Hz.", monitor);
  }

  label_row("Frame-rate counter", "A small counter in the corner (F3).");
  toggle("##overlay", &s.overlay);
  end_section();
}

// ---- Keyboard & Mouse ----

constexpr const char* kBindingLabels[kKeyBindingCount] = {
    "Stick up",  "Stick down",  "Stick left",  "Stick right", "C-stick up",   "C-stick down",  "C-stick left",
    "C-stick right", "A",       "B",           "X",           "Y",            "Z",             "L",
    "R",         "Start",       "D-pad up",    "D-pad down",  "D-pad left",   "D-pad right",   "Soft (walk / light L/R)"};

// A capture spans several frames: a click on a row starts it, and in later frames
// binding_capture_step reads the keyboard until it ends. The step runs before the rows are drawn,
// so a new key shows on its button in the same frame.
void key_bindings_section(Settings& s) {
  begin_section("Key bindings", "Click a key, then press the new one (Esc cancels, Backspace clears).");
  if (capturing_binding() >= 0) {
    int count = 0;
    // The array belongs to SDL and must not be freed. It is indexed by scancode and holds `count`
    // entries.
    const bool* keys = SDL_GetKeyboardState(&count);
    if (binding_capture_step(s, keys, count)) changed();
  }
  // Called in every frame of the page, also with no capture running, so that the end of one
  // capture is noticed before the next begins.
  trace_capture(binding_capture_armed());
  for (int i = 0; i < kKeyBindingCount; ++i) {
    label_row(kBindingLabels[i], nullptr);
    const bool capturing = capturing_binding() == i;
    // The text and its "###key" suffix have to fit in 95 characters. snprintf cuts from the end,
    // where the button's identity is.
    char label[96];
    // "###": the button keeps its identity (and the focus) while its text changes.
    std::snprintf(label, sizeof label, "%s###key%d", capturing ? "Press a key..." : key_label(s.keys[i]), i);
    // The click comes after this frame's capture step, so the keyboard is first examined for this
    // row in the next frame.
    if (binding_button(label, capturing, -FLT_MIN)) start_binding_capture(i);
  }
  end_section();
}

// ---- Game ----

void region_section(Settings& s) {
  // The first rows edit what the next start will use, the "Now" note tells what is running, and
  // the last row appears when the two differ in a way that a restart would change.
  begin_section("Region", nullptr);
  static const char* const kBehaviours[] = {"Match disc", "US", "Japan", "Europe (experimental)"};
  if (locked_row("Game behaviour",
                 "The game-code differences of another release (sound effects, fixes, small gameplay changes) on "
                 "whatever disc you use; text and menus stay the disc's. Applies when the game restarts.",
                 "Locked during online play: every player needs the same game behaviour (players whose games differ "
                 "are warned).")) {
    index_combo("##beh", s.behaviour, kBehaviours, 4);
    end_locked_row();
  }
  // Shows the running behaviour and not the setting, which can differ until the game restarts.
  note_row("Now: %s behaviour", behaviour_name(game_behaviour()));

  // The two PAL rows exist for the European build alone. On other builds their stored values are
  // left untouched.
  const bool european = build_region_letter() == 'P';
  if (european) {
    static const char* const kVideo[] = {"50 Hz", "60 Hz", "Ask at boot"};
    if (locked_row("PAL video",
                   "The European release runs at 50 or 60 Hz; \"Ask at boot\" shows the game's own question after the "
                   "Halvorn logo.",
                   "Locked during online play: a 50 Hz game runs slower than the others'.")) {
      index_combo("##pal", s.pal_video, kVideo, 3);
      end_locked_row();
    }
    static const char* const kLanguages[] = {"English", "German", "French", "Spanish", "Italian"};
    label_row("PAL language", "The language a new save file starts with (the game's options change it later).");
    index_combo("##lang", s.pal_language, kLanguages, 5);
  }
  // The behaviour wanted by the setting is compared with the running one, so choosing the old
  // value again removes the row. The && keeps the 60 Hz check from being made on builds other than
  // the European one.
  if (restart_would_change(behaviour_for_setting(s.behaviour), game_behaviour(), european,
                           european && pal60_setting_pending())) {
    // The row is locked in a multiplayer session, so the button cannot restart the game in the
    // middle of one.
    if (locked_row("Restart needed", "Unsaved progress is lost.", "Leave the multiplayer session first.")) {
      if (gold_button("Restart now", -FLT_MIN)) restart_needed();
      end_locked_row();
    }
  }
  end_section();
}

}  // namespace

// Each page opens a malloc scope: its texts come from the process heap. An engine heap's
// allocation may hand the processor to another game thread, and a status text is formatted under
// its subsystem's lock, which that thread may be waiting for.
void display_page(Settings& s) {
  // Declared first so that it covers every string the page builds, and destroyed last, after those
  // strings are freed. The other pages do the same.
  const platform::MallocScope host_memory;
  trace_page("Display");
  page_header("Display", "The window, the picture's shape and how often it is drawn.");
  window_section(s);
  frame_rate_section(s);
}

void graphics_page(Settings& s) {
  const platform::MallocScope host_memory;
  trace_page("Graphics");
  page_header("Graphics", "Optional enhancements. The first choice of each is how the Korvabox draws it.");

  begin_section("Textures", nullptr);
  static const char* const kAniso[] = {"As the game asks (Korvabox)", "1x (off)", "2x", "4x", "8x", "16x"};
  label_row("Anisotropic filtering", "Sharper ground and walls seen at a slant.");
  // Converted both ways like the frame rate: the setting holds the value that anisotropy_value
  // gives and not the list position.
  int entry = anisotropy_entry(s.anisotropy);
  if (combo("##aniso", entry, kAniso, 6)) {
    s.anisotropy = anisotropy_value(entry);
    apply_display();
  }
  label_row("Trilinear mipmaps", "Smooth transitions between texture detail levels.");
  // The switch has marked the change already, so just the refresh is needed; apply_display would
  // mark it a second time.
  if (toggle("##tri", &s.trilinear)) window::refresh_aspect_lock();
  end_section();

  begin_section("Anti-aliasing", nullptr);
  static const char* const kMsaa[] = {"Off (Korvabox)", "4x"};
  label_row("MSAA", "Smooth polygon edges. Takes effect the next time the game starts.");
  entry = msaa_entry(s.msaa);
  if (combo("##msaa", entry, kMsaa, 2)) {
    // The field holds a sample count, 1 or 4, and not the entry number 0 or 1.
    s.msaa = entry == 1 ? 4 : 1;
    changed();
  }
  // Compared with the value the game started with: after a start at 1, choosing 4x shows the note
  // and going back to Off hides it.
  if (s.msaa != settings::msaa_at_start()) note_row("Changed: restart the game to apply.");
  label_row("FXAA", "Post-process smoothing over the whole picture.");
  if (toggle("##fxaa", &s.fxaa)) window::refresh_aspect_lock();
  end_section();

  begin_section("Picture", nullptr);
  label_row("Brightness", nullptr);
  if (percent("##bright", s.brightness, 50, 150)) window::refresh_aspect_lock();
  label_row("Gamma", nullptr);
  if (percent("##gamma", s.gamma, 50, 200)) window::refresh_aspect_lock();
  label_row("Sharper screen effects", "Skips the slight blur the game puts on screen copies (heat haze, sunglasses).");
  // The setting says whether the filter runs, the switch whether it is skipped, so the value is
  // inverted twice. With copy_filter true the switch shows off; a click makes `sharp` true and
  // stores copy_filter as false.
  bool sharp = !s.copy_filter;
  if (toggle("##sharp", &sharp)) {
    s.copy_filter = !sharp;
    window::refresh_aspect_lock();
  }
  end_section();

  begin_section("Renderer", nullptr);
  label_row("Graphics API", "Takes effect the next time the game starts; if it cannot start, another one is used.");
  // Has to outlive the combo, because `items` points into the label strings held here.
  const std::vector<gfx::ApiChoice> choices = gfx::menu_api_choices();
  // Filled in step with `items`, so the chosen entry indexes both. The stored number is the API's
  // own value, and it stays right when another machine offers a different list.
  std::vector<std::int32_t> apis;
  std::vector<const char*> items;
  for (const gfx::ApiChoice& c : choices) {
    apis.push_back(c.value);
    items.push_back(c.label.c_str());
  }
  entry = entry_of(apis.data(), static_cast<int>(apis.size()), gfx::platform_api(s.backend));
  // With an empty list combo() would set the entry to 0 and there would be nothing to index, so no
  // combo is drawn then.
  if (!items.empty() && combo("##api", entry, items.data(), static_cast<int>(items.size()))) {
    s.backend = apis[static_cast<std::size_t>(entry)];
    changed();
  }
  // The status goes through "%s" so that a percent sign in it is not read as a format. The
  // temporary string lives until the call returns.
  note_row("%s", api_note(gfx::backend_status_text(), gfx::platform_api(s.backend), gfx::backend_index()).c_str());
  end_section();

  begin_section("Presets", nullptr);
  label_row("Korvabox defaults", "Every graphics option back to how the Korvabox draws, at 30 fps.");
  // The preset only edits the record; apply_display then marks it for saving and applies it to the
  // running game.
  if (button("Reset graphics")) {
    reset_graphics(s);
    apply_display();
  }
  label_row("Performance",
            "For weak PCs: native 640x448, no anti-aliasing or extra filtering, 30 fps. Brightness, gamma, aspect "
            "and the graphics API are kept.");
  if (button("Apply performance preset")) {
    performance_preset(s);
    apply_display();
  }
  end_section();
}

void controller_page(Settings& s) {
  const platform::MallocScope host_memory;
  trace_page("Controller");
  page_header("Controller", "Buttons, sticks, rumble and the extras of PlayStation controllers.");

  begin_section("Buttons and sticks", nullptr);
  static const char* const kLayouts[] = {"Korvabox positions", "Nimbus defaults"};
  label_row("Button layout",
            "Korvabox positions on a PlayStation pad: Cross A, Square B, Circle X, Triangle Y. Takes effect the "
            "next time the game starts.");
  // The stored flag is true for the first entry, so the index is its inverse.
  int entry = s.layout ? 0 : 1;
  if (combo("##layout", entry, kLayouts, 2)) {
    s.layout = entry == 0;
    changed();
  }
  label_row("Stick dead zone", "0 = only the Korvabox's own dead zone.");
  percent("##dz", s.stick_deadzone, 0, 50);
  label_row("C-stick dead zone", nullptr);
  percent("##cdz", s.cstick_deadzone, 0, 50);
  label_row("Linear analog L/R", "The triggers' travel maps evenly up to the click.");
  toggle("##lin", &s.linear_triggers);
  label_row("Background input", "Read the controller while the window is not focused.");
  if (toggle("##bg", &s.background_input)) {
    // Passed to SDL at once, as the text "1" or "0" that its hints use, so no restart is needed.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, s.background_input ? "1" : "0");
  }
  end_section();

  begin_section("Rumble", nullptr);
  static const char* const kRumble[] = {"Off", "Original", "HD"};
  label_row("Rumble",
            "Original: the game's own motor pulses. HD: designed waveforms, plus QUIRL, footsteps, landings and "
            "pickups (DualSense HD haptics; Xbox impulse triggers for QUIRL).");
  index_combo("##rumble", s.rumble_mode, kRumble, 3);
  label_row("Strength", nullptr);
  percent("##rstr", s.rumble, 0, 100);
  // In the other modes the four boxes are hidden and their flags keep their values.
  if (s.rumble_mode == 2) {
    label_row("HD effects", "Which kinds of HD rumble play.");
    // On one line while they fit the column: a box past its edge could not be clicked.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* const labels[] = {"QUIRL", "Movement", "World", "Damage"};
    // Paired by position with `labels`, so both lists have to keep the same order and length.
    bool* const flags[] = {&s.hd_quirl, &s.hd_movement, &s.hd_world, &s.hd_damage};
    for (int i = 0; i < 4; ++i) {
      // The width the checkbox is about to take: a square as high as a frame, the inner spacing,
      // then the text. It has to be known before drawing, because SameLine comes before the
      // widget.
      const float width = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(labels[i]).x;
      // The last item here is the previous box, which is why the first one is left out. With
      // `right` at 800, a previous box ending at 600 and a spacing of 8, a box 150 wide ends at
      // 758 and stays on the line, while one 200 wide would end at 808 and wraps.
      if (i > 0 && ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
      checkbox(labels[i], flags[i]);
    }
  }
  note_row("%s", haptics::status_text().c_str());
  end_section();

  begin_section("DualSense and DualShock 4", nullptr);
  static const char* const kTriggers[] = {"Off", "Korvabox click", "Full QUIRL feedback"};
  label_row("Adaptive triggers",
            "Korvabox click: a firm wall where the digital L/R click is. Full: R also goes slack when the tank is "
            "empty, pulses while spraying, and feels each nozzle.");
  index_combo("##trig", s.adaptive_triggers, kTriggers, 3);
  label_row("Trigger strength", nullptr);
  percent("##tstr", s.trigger_strength, 0, 100);
  static const char* const kLightbar[] = {"Off", "Fluid level", "Static colour"};
  label_row("Lightbar", "Fluid level: the colour of QUIRL's water or Tarbo's juice, darker as it drains.");
  index_combo("##lb", s.lightbar, kLightbar, 3);
  label_row("Lightbar brightness", nullptr);
  percent("##lbb", s.lightbar_brightness, 0, 100);
  if (s.lightbar == 2) {
    label_row("Lightbar colour", nullptr);
    // The setting holds bytes and the editor works in 0 to 1, so 255 becomes 1.0 and 51 becomes
    // 0.2. The bytes are written back only after an edit, so merely showing the colour never
    // alters them through rounding.
    float colour[3] = {s.lightbar_color[0] / 255.0f, s.lightbar_color[1] / 255.0f, s.lightbar_color[2] / 255.0f};
    // A plain ImGui widget, unlike the kit's sliders, so marking the change and tracing the item
    // are done here.
    if (ImGui::ColorEdit3("##lbc", colour)) {
      for (int i = 0; i < 3; ++i) s.lightbar_color[i] = colour_byte(colour[i]);
      changed();
    }
    trace_item("##lbc");
  }
  note_row("%s", padfx::status_text().c_str());
  end_section();
}

void keyboard_mouse_page(Settings& s) {
  const platform::MallocScope host_memory;
  trace_page("Keyboard & Mouse");
  page_header("Keyboard & Mouse", "Play without a controller: keys act as controller 1, the mouse turns the camera.");

  begin_section("Keyboard", nullptr);
  label_row("Keyboard controls", "Keys drive controller 1.");
  toggle("##kb", &s.keyboard);
  label_row("Soft key tilt", "How far the stick tilts while the soft (walk) key is held.");
  percent("##soft", s.soft_tilt, 10, 100);
  end_section();

  begin_section("Mouse", nullptr);
  label_row("Mouse camera and buttons",
            "In a level the mouse turns the camera; Esc or any menu frees it. Left: spray + walk   Right: L   "
            "Middle: full spray   Side: Y   Wheel: camera up/down");
  toggle("##mouse", &s.mouse);
  // Read after the switch, so the two rows below follow a click in the same frame. As with the HUD
  // row, one value decides both ends of the disabled range.
  const bool off = !s.mouse;
  if (off) ImGui::BeginDisabled();
  label_row("Sensitivity", nullptr);
  // A plain number from 1 to 100, so the default percent format is replaced.
  percent("##sens", s.mouse_sensitivity, 1, 100, "%d");
  label_row("Invert vertical", nullptr);
  toggle("##invy", &s.mouse_invert_y);
  if (off) ImGui::EndDisabled();
  end_section();

  // Drawn whether or not the keyboard controls are on, so keys can be set up beforehand.
  key_bindings_section(s);
  help_text("Hotkeys: Esc menu, F3 frame-rate counter, F9 save a bug report, F11 or Alt+Enter fullscreen.");
}

void audio_page(Settings& s) {
  const platform::MallocScope host_memory;
  trace_page("Audio");
  page_header("Audio", "Volume, speakers and the controller's own speaker.");

  begin_section("Volume", nullptr);
  label_row("Music", nullptr);
  percent("##vmus", s.volume_music, 0, 100);
  label_row("Sound effects", nullptr);
  percent("##vsfx", s.volume_sfx, 0, 100);
  label_row("Voices", nullptr);
  percent("##vvoi", s.volume_voices, 0, 100);
  end_section();

  begin_section("Speakers and headphones", nullptr);
  static const char* const kOutputs[] = {"Stereo", "Pro Logic II matrix (original)", "5.1 surround", "7.1 surround"};
  label_row("Output",
            "Original: the game's own Sound option (mono / stereo / surround) decides. 5.1 / 7.1: discrete "
            "channels, mixed by the game in surround.");
  // The setting is stored first and then handed to the audio code, so the note below is asked for
  // after the switch.
  if (index_combo("##out", s.output, kOutputs, 4)) audio::set_output_mode(s.output);
  note_row("Now: %s", audio::get_output_mode_text().c_str());
  end_section();

  begin_section("Controller speaker (DualSense)", nullptr);
  static const char* const kSpeaker[] = {"Off", "QUIRL sounds", "QUIRL + pickups"};
  label_row("Sounds on the controller", nullptr);
  index_combo("##spk", s.controller_speaker, kSpeaker, 3);
  static const char* const kMix[] = {"Keep", "Duck", "Remove"};
  label_row("Those sounds in the main mix", nullptr);
  index_combo("##mix", s.main_mix, kMix, 3);
  label_row("Controller speaker volume", nullptr);
  percent("##spkv", s.speaker_volume, 0, 100);
  note_row("%s", speaker::status_text().c_str());
  end_section();
}

void game_page(Settings& s) {
  const platform::MallocScope host_memory;
  trace_page("Game");
  page_header("Game", "Game data, regional behaviour and bug-report recordings.");

  begin_section("Game data", nullptr);
  label_row("Disc", "Set disc = in port_settings.ini, or pass the disc image on the command line.");
  // Display only: nothing here edits the path. It is passed as an argument, since a percent sign
  // in a file name would otherwise be read as a format.
  ImGui::TextWrapped("%s", s.disc[0] != '\0' ? s.disc : "(auto-detected)");
  end_section();

  region_section(s);

  begin_section("Discord", nullptr);
  label_row("Rich Presence",
            "Shows the level, shines and online party in Discord. Needs the Discord app running and a client_id in "
            "port_settings.ini [discord].");
  toggle("##dce", &s.discord.enabled);
  label_row("Show level", "Off: Discord only says you are playing.");
  toggle("##dcs", &s.discord.show_stage);
  label_row("Allow joining", "Online lobbies get a Join button; friends can ask to join (F7 accept, F8 ignore).");
  toggle("##dcj", &s.discord.allow_join);
  end_section();

  begin_section("Bug reports", nullptr);
  label_row("Record input",
            "From the next start. A replay (kvr_replay_*.bin next to kvr_port.exe) lets developers reproduce what "
            "happened.");
  toggle("##rec", &s.record);
  note_row("%s", replay::status_text());
  // One save row at most: the full report when bug reports are enabled, otherwise the replay alone
  // if one is being recorded, and no row when neither applies.
  if (bugreport::enabled()) {
    label_row("Save a bug report",
              "Also F9. The last seconds as video.mp4 + log.txt + the replay, in bug_reports\\ next to kvr_port.exe.");
    if (button("Save bug report now")) bugreport::toast_saved("menu");
  } else if (replay::is_recording()) {
    label_row("Save the replay", "Also F9.");
    if (button("Save replay now")) replay::save_now("menu");
  }
  end_section();
}

// Takes the settings, unused, to have the same signature as the other pages.
void debug_page(Settings&) {
  const platform::MallocScope host_memory;
  trace_page("Debug");
  page_header("Debug", "Developer tools.");
  begin_section("Island test", nullptr);
  // Read once, so that the warning, BeginDisabled and EndDisabled agree even if the session starts
  // or ends while the page is drawn.
  const bool off = online();
  // The island's rows fill one row's first column.
  ImGui::TableNextRow();
  // The section is drawn straight into the table that begin_section opened, without label_row, so
  // the row and column have to be chosen by hand before anything is drawn.
  ImGui::TableSetColumnIndex(0);
  if (off) warning_text("Off during online play: the island is a map of its own the other players cannot join.");
  if (off) ImGui::BeginDisabled();
  isle::draw_debug_section();
  if (off) ImGui::EndDisabled();
  end_section();
}

}  // namespace port::menu
