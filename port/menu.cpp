// The settings menu's window over the game: fonts, theme, header, navigation, page area, footer,
// and the menu test of KVR_PORT_MENU_TEST.
#include "port/menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/malloc_scope.h"
#include "port/menu_local.h"
#include "port/qol.h"
#include "port/settings.h"

namespace port::menu {
namespace {

using detail::Fonts;

// The header band's gradient ends.
constexpr ImVec4 kHeaderLeft{0.055f, 0.141f, 0.251f, 1.0f};
constexpr ImVec4 kHeaderRight{0.071f, 0.329f, 0.502f, 1.0f};
// U+E8BB, the icon font's close cross.
constexpr const char* kCloseIcon = "\xee\xa2\xbb";

// Game thread only.
// Keyboard and pad moves between the navigation column and the page, asked for in one frame and
// made in the next: the GUI's own directional moves find only items level with the cursor.
bool g_focus_page = false;
bool g_focus_entry = false;

bool pressed_toward(ImGuiDir dir) {
  if (dir == ImGuiDir_Right) {
    return ImGui::IsKeyPressed(ImGuiKey_RightArrow) || ImGui::IsKeyPressed(ImGuiKey_GamepadDpadRight) ||
           ImGui::IsKeyPressed(ImGuiKey_GamepadLStickRight);
  }
  return ImGui::IsKeyPressed(ImGuiKey_LeftArrow) || ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft) ||
         ImGui::IsKeyPressed(ImGuiKey_GamepadLStickLeft);
}

// The window or one of its children holds the keyboard and pad cursor.
bool holds_nav_cursor(const ImGuiWindow* window) {
  for (const ImGuiWindow* w = ImGui::GetCurrentContext()->NavWindow; w != nullptr; w = w->ParentWindow) {
    if (w == window) return true;
  }
  return false;
}

// A font file of the host, read whole (font files of the system are a few MiB at most).
struct FontFile {
  static constexpr std::uint64_t kMaxBytes = 64ull << 20;
  std::vector<std::uint8_t> data;
  bool missing = false;
  std::string problem;  // why it is not used, naming the file

  explicit FontFile(const std::string& path) : mPath(path) {
    std::string error;
    const platform::WholeRead read = platform::read_whole_file(path, kMaxBytes, data, error);
    missing = read == platform::WholeRead::kMissing;
    if (read == platform::WholeRead::kRefused) {
      // The reader's message is a sentence; the menu's line goes on after it.
      problem = error;
      if (!problem.empty() && problem.back() == '.') problem.pop_back();
    }
  }
  // The font at `pixels` from a copy the atlas owns; null, with `problem` set, when it is no font.
  ImFont* add(ImFontAtlas* atlas, float pixels, ImFontConfig config, const ImWchar* ranges = nullptr) {
    if (data.empty()) {
      if (!missing && problem.empty()) problem = mPath + " is not a font file the font loader can read";
      return nullptr;
    }
    void* copy = IM_ALLOC(data.size());
    std::memcpy(copy, data.data(), data.size());
    config.FontDataOwnedByAtlas = true;
    ImFont* font = atlas->AddFontFromMemoryTTF(copy, static_cast<int>(data.size()), pixels, &config, ranges);
    if (font == nullptr && problem.empty()) problem = mPath + " is not a font file the font loader can read";
    return font;
  }

 private:
  std::string mPath;
};

// Four bytes at most: a code point of the icon range as UTF-8.
void utf8(std::uint32_t code, char (&out)[5]) {
  out[0] = static_cast<char>(0xE0 | (code >> 12));
  out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code & 0x3F));
  out[3] = '\0';
}

bool gui_navigation(bool opening, bool was_on) {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiConfigFlags both = ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  if (opening) {
    const bool before = (io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0;
    io.ConfigFlags |= both;
    return before;
  }
  if (!was_on) io.ConfigFlags &= ~both;
  return was_on;
}

bool gui_wants_text() { return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput; }

void set_theme(ImGuiStyle& style, float s) {
  style.WindowPadding = ImVec2(0.0f, 0.0f);
  style.WindowRounding = 16.0f * s;
  style.WindowBorderSize = 1.0f;
  style.ChildRounding = 12.0f * s;
  style.ChildBorderSize = 0.0f;
  style.PopupRounding = 10.0f * s;
  style.PopupBorderSize = 1.0f;
  style.FramePadding = ImVec2(12.0f * s, 7.0f * s);
  style.FrameRounding = 8.0f * s;
  style.FrameBorderSize = 0.0f;
  style.ItemSpacing = ImVec2(10.0f * s, 8.0f * s);
  style.ItemInnerSpacing = ImVec2(8.0f * s, 6.0f * s);
  style.ScrollbarSize = 12.0f * s;
  style.ScrollbarRounding = 8.0f * s;
  style.GrabMinSize = 18.0f * s;
  style.GrabRounding = 8.0f * s;
  style.TabRounding = 8.0f * s;
  style.SelectableTextAlign = ImVec2(0.0f, 0.5f);
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour::kText;
  c[ImGuiCol_TextDisabled] = colour::kMuted;
  c[ImGuiCol_WindowBg] = colour::kWindow;
  c[ImGuiCol_ChildBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  c[ImGuiCol_PopupBg] = colour::kPopup;
  c[ImGuiCol_Border] = colour::kBorder;
  c[ImGuiCol_FrameBg] = colour::kFrame;
  c[ImGuiCol_FrameBgHovered] = colour::kFrameHovered;
  c[ImGuiCol_FrameBgActive] = colour::kFrameActive;
  c[ImGuiCol_ScrollbarGrab] = ImVec4(0.204f, 0.329f, 0.494f, 1.0f);
  c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.275f, 0.424f, 0.620f, 1.0f);
  c[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.353f, 0.510f, 0.706f, 1.0f);
  c[ImGuiCol_CheckMark] = colour::kGold;
  c[ImGuiCol_SliderGrab] = colour::kGold;
  c[ImGuiCol_SliderGrabActive] = colour::kGoldLight;
  c[ImGuiCol_Button] = colour::kFrame;
  c[ImGuiCol_ButtonHovered] = colour::kFrameHovered;
  c[ImGuiCol_ButtonActive] = colour::kFrameActive;
  c[ImGuiCol_Header] = colour::kFrameHovered;
  c[ImGuiCol_HeaderHovered] = colour::kFrameHovered;
  c[ImGuiCol_HeaderActive] = colour::kFrameActive;
  c[ImGuiCol_Separator] = ImVec4(0.204f, 0.329f, 0.494f, 0.6f);
  c[ImGuiCol_TableRowBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  c[ImGuiCol_TableRowBgAlt] = ImVec4(1.0f, 1.0f, 1.0f, 0.03f);
  c[ImGuiCol_NavCursor] = colour::kFocus;
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.5f);
}

// The header band with the title, subtitle and round close button; true when the button was clicked.
bool header(float s, bool icons) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  const float band = 78.0f * s;
  const ImVec2 p0 = wp, p1(wp.x + ws.x, wp.y + band);
  const int first = dl->VtxBuffer.Size;
  dl->AddRectFilled(p0, p1, IM_COL32_WHITE, 16.0f * s, ImDrawFlags_RoundCornersTop);
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, first, dl->VtxBuffer.Size, p0, ImVec2(p1.x, p0.y),
                                                ImGui::GetColorU32(kHeaderLeft), ImGui::GetColorU32(kHeaderRight));
  dl->AddRectFilled(ImVec2(p0.x, p1.y - 3.0f * s), p1, ImGui::GetColorU32(colour::kGold));

  ImGui::SetCursorPos(ImVec2(28.0f * s, 12.0f * s));
  push_font(Font::kTitle);
  ImGui::TextColored(colour::kGold, "Settings");
  pop_font();
  ImGui::SetCursorPosX(30.0f * s);
  push_font(Font::kSmall);
  ImGui::TextColored(colour::kSubtitle, "Super Ruvio Solvane  -  PC port");
  pop_font();

  const float size = 40.0f * s;
  ImGui::SetCursorPos(ImVec2(ws.x - 18.0f * s - size, (band - size) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, size * 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1.0f, 1.0f, 1.0f, 0.06f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.863f, 0.275f, 0.275f, 0.9f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.745f, 0.196f, 0.196f, 1.0f));
  char label[16];
  std::snprintf(label, sizeof label, "%s##close", icons ? kCloseIcon : "X");
  const bool clicked = ImGui::Button(label, ImVec2(size, size));
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  return clicked;
}

void navigation(float s, float height, bool icons) {
  ImGui::SetCursorPos(ImVec2(0.0f, 78.0f * s));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, colour::kPanel);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f * s, 18.0f * s));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f * s, 6.0f * s));
  ImGui::BeginChild("##nav", ImVec2(250.0f * s, height), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar);
  const ImGuiIO& io = ImGui::GetIO();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < kPageCount; ++i) {
    const bool selected = page() == i;
    // The entry's rounded background is drawn here: the GUI's own selectable has square corners.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 end(at.x + ImGui::GetContentRegionAvail().x, at.y + 44.0f * s);
    const bool hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(at, end);
    const bool pressed = hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const ImVec4& fill = selected ? (hovered ? colour::kGoldLight : colour::kGold)
                                  : (pressed ? colour::kFrameActive : colour::kFrame);
    dl->AddRectFilled(at, end, ImGui::GetColorU32(fill), 10.0f * s);
    char label[96];
    if (icons) {
      char icon[5];
      utf8(kPages[i].icon, icon);
      std::snprintf(label, sizeof label, "   %s    %s##page%d", icon, kPages[i].name, i);
    } else {
      std::snprintf(label, sizeof label, "   %s##page%d", kPages[i].name, i);
    }
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, selected ? colour::kDarkText : colour::kText);
    if (ImGui::Selectable(label, selected, 0, ImVec2(0.0f, 44.0f * s))) set_page(i);
    ImGui::PopStyleColor(4);
    if (selected && g_focus_entry) {
      // At once, not as a move request that the page's items submitted later in the frame would take.
      ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
      g_focus_entry = false;
    }
    // Moving the keyboard or pad cursor onto an entry shows its page; right goes into the page.
    if (ImGui::IsItemFocused() && io.NavActive && io.NavVisible) {
      set_page(i);
      if (pressed_toward(ImGuiDir_Right)) g_focus_page = true;
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
}

void page_area(float height) {
  const float s = ui_scale();
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(30.0f * s, 24.0f * s));
  ImGui::BeginChild("##page", ImVec2(0.0f, height), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened);
  ImGui::PopStyleVar();
  if (g_focus_page) {
    // The page's first control, as the next tab stop; focused, not pressed.
    ImGui::SetNavWindow(ImGui::GetCurrentWindow());
    ImGui::NavMoveRequestSubmit(ImGuiDir_None, ImGuiDir_Down,
                                ImGuiNavMoveFlags_IsTabbing | ImGuiNavMoveFlags_FocusApi | ImGuiNavMoveFlags_NoSelect,
                                ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavTabbingDir = 1;
    g.NavTabbingCounter = 1;
    g_focus_page = false;
  }
  Settings& settings = settings_record;
  switch (page()) {
    case 0: display_page(settings); break;
    case 1: graphics_page(settings); break;
    case 2: controller_page(settings); break;
    case 3: keyboard_mouse_page(settings); break;
    case 4: audio_page(settings); break;
    case 5:
      trace_page("Gameplay");
      qol::gameplay_page(settings);
      break;
    case 6: game_page(settings); break;
    default: debug_page(settings); break;
  }
  // Left from a control that is not being edited goes back to the page's entry.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.NavActive && io.NavVisible && holds_nav_cursor(ImGui::GetCurrentWindow()) && !ImGui::IsAnyItemActive() &&
      pressed_toward(ImGuiDir_Left)) {
    g_focus_entry = true;
  }
  ImGui::EndChild();
}

// The footer bar; true when its close button was clicked.
bool footer(float s) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  const float bar = 62.0f * s;
  const float top = ws.y - bar;
  dl->AddRectFilled(ImVec2(wp.x, wp.y + top), ImVec2(wp.x + ws.x, wp.y + ws.y), ImGui::GetColorU32(colour::kPanel),
                    16.0f * s, ImDrawFlags_RoundCornersBottom);
  dl->AddRectFilled(ImVec2(wp.x, wp.y + top), ImVec2(wp.x + ws.x, wp.y + top + 1.0f), ImGui::GetColorU32(colour::kBorder));
  push_font(Font::kSmall);
  ImGui::SetCursorPos(ImVec2(28.0f * s, top + (bar - ImGui::GetTextLineHeight()) * 0.5f));
  ImGui::TextColored(colour::kMuted, "Changes apply at once and are saved to port_settings.ini.");
  pop_font();
  const float width = 150.0f * s;
  ImGui::SetCursorPos(ImVec2(ws.x - 24.0f * s - width, top + (bar - ImGui::GetFrameHeight()) * 0.5f));
  return gold_button("Close   (Esc)", width);
}

void draw_window() {
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 display = io.DisplaySize;
  const float s = ui_scale_for(display.y);
  detail::set_scale(s);
  if (page() < 0 || page() >= kPageCount) set_page(0);
  const Fonts& f = detail::fonts();
  const bool icons = f.icons;
  // Base text is 22 s pixels tall, in the menu's font or the GUI's default one.
  ImGui::PushFont(f.base != nullptr ? f.base : ImGui::GetDefaultFont(), 22.0f * s);

  ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiStyle saved = style;
  set_theme(style, s);

  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), display, IM_COL32(4, 10, 20, 140));

  const WindowSize size = window_size_for(display.x, display.y, s);
  ImGui::SetNextWindowSize(ImVec2(size.width, size.height), ImGuiCond_Always);
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  bool open = true;
  bool close = false;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("Settings##port", &open, flags)) {
    if (ImGui::IsWindowAppearing()) {
      const ImVec2 at = ImGui::GetWindowPos();
      std::fprintf(stderr, "[port] menu window at %.0f,%.0f (display %.0fx%.0f)\n", at.x, at.y, display.x, display.y);
    }
    close |= header(s, icons);
    const float body = ImGui::GetWindowSize().y - 78.0f * s - 62.0f * s;
    navigation(s, body, icons);
    page_area(body);
    close |= footer(s);
  }
  ImGui::End();
  style = saved;
  ImGui::PopFont();
  if (close || !open) toggle();
}

void status_box(const char* text) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImVec2 size = ImGui::CalcTextSize(text);
  dl->AddRectFilled(ImVec2(6.0f, 5.0f), ImVec2(size.x + 14.0f, size.y + 11.0f), IM_COL32(0, 0, 0, 160), 4.0f);
  dl->AddText(ImVec2(10.0f, 8.0f), ImGui::GetColorU32(ImVec4(0.376f, 1.0f, 0.376f, 1.0f)), text);
}

}  // namespace

void load_fonts() {
  const platform::MallocScope host_memory;
  set_gui_side({&gui_navigation, &gui_wants_text});
  if (ImGui::GetCurrentContext() == nullptr) return;
  // Fonts of an earlier load belong to the atlas they were added to: none outlives a new load.
  Fonts& f = detail::fonts();
  f = Fonts{};
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Fonts.empty()) atlas->AddFontDefault();
  const std::string folder = platform::fonts_dir() + "/";
  FontFile regular(folder + "segoeui.ttf");
  if (regular.missing) {
    std::fprintf(stderr, "[port] menu: Segoe UI not found, using ImGui's font\n");
    return;
  }
  ImFontConfig base;
  base.OversampleH = 2;
  base.OversampleV = 1;
  f.base = regular.add(atlas, 34.0f, base);
  if (f.base == nullptr) {
    std::fprintf(stderr, "[port] menu: %s, using ImGui's font\n", regular.problem.c_str());
    return;
  }
  FontFile icons(folder + "SegoeIcons.ttf");
  if (icons.data.empty()) icons = FontFile(folder + "segmdl2.ttf");
  if (!icons.data.empty()) {
    static const ImWchar kRange[] = {0xE700, 0xE9FF, 0};
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.OversampleH = 2;
    merge.GlyphOffset = ImVec2(0.0f, 4.08f);
    merge.GlyphMinAdvanceX = 34.0f;
    f.icons = icons.add(atlas, 30.6f, merge, kRange) != nullptr;
  }
  if (!f.icons && !icons.missing) std::fprintf(stderr, "[port] menu: %s, without icons\n", icons.problem.c_str());
  FontFile bold(folder + "segoeuib.ttf");
  f.small = regular.add(atlas, 29.92f, ImFontConfig());
  f.bold = bold.add(atlas, 34.0f, ImFontConfig());
  const bool has_bold = f.bold != nullptr;
  if (!has_bold && !bold.missing) std::fprintf(stderr, "[port] menu: %s, using Segoe UI for bold\n", bold.problem.c_str());
  FontFile& heavy = has_bold ? bold : regular;
  if (!has_bold) f.bold = heavy.add(atlas, 34.0f, ImFontConfig());
  f.title = heavy.add(atlas, 49.3f, ImFontConfig());
  std::fprintf(stderr, "[port] menu fonts: Segoe UI%s%s\n", has_bold ? " + bold" : "", f.icons ? " + icons" : "");
}

void draw(const char* status_text) {
  // The menu runs on the game thread, whose allocations would otherwise come from the engine's
  // heaps (which a stage change releases) and pass its preemption points while locks are held.
  const platform::MallocScope host_memory;
  run_menu_test();
  if (ImGui::GetCurrentContext() == nullptr) return;
  qol::trackers_overlay();
  if (is_open()) {
    draw_window();
  } else {
    g_focus_page = g_focus_entry = false;
  }
  if (status_text != nullptr && status_text[0] != '\0') status_box(status_text);
}

}  // namespace port::menu
