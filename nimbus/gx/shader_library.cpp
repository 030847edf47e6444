// The function library at the head of every GX shader module (reads of the vertex and array
// buffers in either byte order, component and colour decoding, the TEV 8-bit wrap) and the small
// expression helpers of the generator.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "nimbus/gx/shader_gen.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Assembles the WGSL helper functions for GX shaders and cuts that text down to what one module
// calls. make_library expands the per-width templates once, split_library cuts the result into
// functions and records which calls which, and library_for follows those calls from the generated
// module. The cutting works on plain text, so a library function must start with "fn " at the
// beginning of a line and calls must have "(" directly after the name. The remaining functions
// turn TEV and indirect-texture register fields into WGSL expression strings for the generator.
constexpr Logger kShaderLibraryLog{"nimbus::gfx::gx"};

// Reads past the end of an array give zero: besides catching stray indices, the length test keeps
// some drivers from storage-buffer optimisations that misplace vertices.
constexpr const char* kWordReads = R"(
fn bswap32(v: u32, le: bool) -> u32 {
    return select(((v & 0xFFu) << 24u) | ((v & 0xFF00u) << 8u) | ((v >> 8u) & 0xFF00u) | (v >> 24u), v, le);
}
fn bswap16(v: u32, le: bool) -> u32 {
    return select(((v & 0xFFu) << 8u) | (v >> 8u), v, le);
}
fn load_word(p: ptr<storage, array<u32>>, word_idx: u32) -> u32 {
    if (word_idx < arrayLength(p)) {
        return (*p)[word_idx];
    }
    return 0u;
}
fn load_u8(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    return (load_word(p, byte_off >> 2u) >> ((byte_off & 3u) * 8u)) & 0xFFu;
}
fn load_u32_raw(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    let word_idx = byte_off >> 2u;
    let sub = byte_off & 3u;
    let lo = load_word(p, word_idx);
    if (sub == 0u) {
        return lo;
    }
    let shift = sub * 8u;
    return (lo >> shift) | (load_word(p, word_idx + 1u) << (32u - shift));
}
fn load_u16(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    let word_idx = byte_off >> 2u;
    let sub = byte_off & 3u;
    let w = load_word(p, word_idx);
    var v: u32;
    if (sub <= 2u) {
        v = (w >> (sub * 8u)) & 0xFFFFu;
    } else {
        v = (w >> 24u) | ((load_word(p, word_idx + 1u) & 0xFFu) << 8u);
    }
    return bswap16(v, le);
}
fn load_u24(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    let v = load_u32_raw(p, byte_off) & 0xFFFFFFu;
    return select(((v & 0xFFu) << 16u) | (v & 0xFF00u) | ((v >> 16u) & 0xFFu), v, le);
}
fn load_u32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    return bswap32(load_u32_raw(p, byte_off), le);
}
fn load_f32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> f32 {
    return bitcast<f32>(load_u32(p, byte_off, le));
}
fn raw_fetch_u8_1(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    return load_u8(p, byte_off);
}
fn raw_fetch_u8_2(p: ptr<storage, array<u32>>, byte_off: u32) -> vec2u {
    let v = load_u16(p, byte_off, true);
    return vec2u(v & 0xFFu, v >> 8u);
}
fn raw_fetch_u8_3(p: ptr<storage, array<u32>>, byte_off: u32) -> vec3u {
    let v = load_u32_raw(p, byte_off);
    return vec3u(v & 0xFFu, (v >> 8u) & 0xFFu, (v >> 16u) & 0xFFu);
}
fn raw_fetch_u8_4(p: ptr<storage, array<u32>>, byte_off: u32) -> vec4u {
    let v = load_u32_raw(p, byte_off);
    return vec4u(v & 0xFFu, (v >> 8u) & 0xFFu, (v >> 16u) & 0xFFu, v >> 24u);
}
fn raw_fetch_u16_1(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    return load_u16(p, byte_off, le);
}
fn raw_fetch_u16_2(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec2u {
    return vec2u(load_u16(p, byte_off, le), load_u16(p, byte_off + 2u, le));
}
fn raw_fetch_u16_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3u {
    return vec3u(load_u16(p, byte_off, le), load_u16(p, byte_off + 2u, le), load_u16(p, byte_off + 4u, le));
}
fn raw_fetch_u16_4(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4u {
    return vec4u(load_u16(p, byte_off, le), load_u16(p, byte_off + 2u, le), load_u16(p, byte_off + 4u, le),
                 load_u16(p, byte_off + 6u, le));
}
fn raw_fetch_f32_1(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> f32 {
    return load_f32(p, byte_off, le);
}
fn raw_fetch_f32_2(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec2f {
    return vec2f(load_f32(p, byte_off, le), load_f32(p, byte_off + 4u, le));
}
fn raw_fetch_f32_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3f {
    return vec3f(load_f32(p, byte_off, le), load_f32(p, byte_off + 4u, le), load_f32(p, byte_off + 8u, le));
}
fn raw_fetch_f32_4(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(load_f32(p, byte_off, le), load_f32(p, byte_off + 4u, le), load_f32(p, byte_off + 8u, le),
                 load_f32(p, byte_off + 12u, le));
}
)";

// Template for fmt::format, so literal braces are doubled. {0} is the component count, {1} the
// float type, {2} the signed type and {3} the shift amount. frac is the number of fraction bits:
// byte 0x40 with frac 6 gives 64 / 64 = 1.0. The signed form moves the byte to the top of the word
// and shifts back arithmetically, so 0xFF becomes -1. The le argument has no effect on single
// bytes and only keeps the signature equal to the 16-bit fetches.
constexpr const char* kScaledFetches = R"(
fn fetch_u8_{0}(p: ptr<storage, array<u32>>, byte_off: u32, frac: u32, le: bool) -> {1} {{
    return {1}(raw_fetch_u8_{0}(p, byte_off)) / f32(1u << frac);
}}
fn fetch_s8_{0}(p: ptr<storage, array<u32>>, byte_off: u32, frac: u32, le: bool) -> {1} {{
    return {1}((bitcast<{2}>(raw_fetch_u8_{0}(p, byte_off)) << {3}) >> {3}) / f32(1u << frac);
}}
)";

// The same placeholders as the 8-bit template, with a shift of 16 for sign extension: 0x8000
// becomes -32768. Byte order matters here, so le is passed on to the raw fetch. With frac 8 the
// value 0x0180 reads as 384 / 256 = 1.5.
constexpr const char* kScaledFetches16 = R"(
fn fetch_u16_{0}(p: ptr<storage, array<u32>>, byte_off: u32, frac: u32, le: bool) -> {1} {{
    return {1}(raw_fetch_u16_{0}(p, byte_off, le)) / f32(1u << frac);
}}
fn fetch_s16_{0}(p: ptr<storage, array<u32>>, byte_off: u32, frac: u32, le: bool) -> {1} {{
    return {1}(bitcast<{2}>(raw_fetch_u16_{0}(p, byte_off, le) << {3}) >> {3}) / f32(1u << frac);
}}
)";

// Floats carry no fixed-point scale, so these fetches take no frac argument, unlike the integer
// ones.
constexpr const char* kFloatFetch = R"(
fn fetch_f32_{0}(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> {1} {{
    return raw_fetch_f32_{0}(p, byte_off, le);
}}
)";

// Appended as it stands, not through fmt::format, so braces are single here. Formats without alpha
// return 1.0 for it. The tev_overflow functions wrap a value modulo 256 in byte units: 300/255
// becomes 44/255 and -1/255 becomes 255/255. The floor is what makes negative values wrap upwards
// instead of keeping their sign.
constexpr const char* kColorFetches = R"(
fn fetch_rgb565(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    let v = load_u16(p, byte_off, le);
    return vec4f(f32((v >> 11u) & 31u) / 31.0, f32((v >> 5u) & 63u) / 63.0, f32(v & 31u) / 31.0, 1.0);
}
fn fetch_rgb8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(vec3f(raw_fetch_u8_3(p, byte_off)) / 255.0, 1.0);
}
fn fetch_rgbx8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(vec3f(raw_fetch_u8_4(p, byte_off).xyz) / 255.0, 1.0);
}
fn fetch_rgba4(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    let v = load_u16(p, byte_off, le);
    return vec4f(f32((v >> 12u) & 15u), f32((v >> 8u) & 15u), f32((v >> 4u) & 15u), f32(v & 15u)) / 15.0;
}
fn fetch_rgba6(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    let v = load_u24(p, byte_off, le);
    return vec4f(f32((v >> 18u) & 63u), f32((v >> 12u) & 63u), f32((v >> 6u) & 63u), f32(v & 63u)) / 63.0;
}
fn fetch_rgba8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(raw_fetch_u8_4(p, byte_off)) / 255.0;
}
fn tev_overflow_f32(in: f32) -> f32 {
    let byte_space = in * 255.0;
    return (byte_space - floor(byte_space / 256.0) * 256.0) / 255.0;
}
fn tev_overflow_vec3f(in: vec3f) -> vec3f {
    let byte_space = in * 255.0;
    return (byte_space - floor(byte_space / 256.0) * 256.0) / 255.0;
}
fn tev_overflow_vec4f(in: vec4f) -> vec4f {
    let byte_space = in * 255.0;
    return (byte_space - floor(byte_space / 256.0) * 256.0) / 255.0;
}
)";

// Entry n of each table belongs to the functions with n + 1 components, so the four tables must
// stay in step.
std::string make_library() {
  static constexpr const char* kFloatTypes[] = {"f32", "vec2f", "vec3f", "vec4f"};
  static constexpr const char* kIntTypes[] = {"i32", "vec2i", "vec3i", "vec4i"};
  // WGSL shifts a vector only by an unsigned vector of the same width, hence one shift literal per
  // component count.
  static constexpr const char* kShifts[] = {"24u", "vec2u(24u)", "vec3u(24u)", "vec4u(24u)"};
  static constexpr const char* kShifts16[] = {"16u", "vec2u(16u)", "vec3u(16u)", "vec4u(16u)"};
  std::string text = kWordReads;
  for (int n = 0; n < 4; ++n) {
    text += fmt::format(kScaledFetches, n + 1, kFloatTypes[n], kIntTypes[n], kShifts[n]);
  }
  for (int n = 0; n < 4; ++n) {
    text += fmt::format(kScaledFetches16, n + 1, kFloatTypes[n], kIntTypes[n], kShifts16[n]);
  }
  for (int n = 0; n < 4; ++n) text += fmt::format(kFloatFetch, n + 1, kFloatTypes[n]);
  text += kColorFetches;
  return text;
}

}  // namespace

// Built on first use and kept for the life of the program. split_library keeps string views into
// this text, so it must not be changed or rebuilt.
const std::string& shader_library() {
  static const std::string text = make_library();
  return text;
}

namespace {

bool is_ident_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// True when `text` calls `name`: the name followed by "(" and not the tail of a longer identifier.
bool calls(std::string_view text, std::string_view name) {
  // A rejected hit moves the search on by one character. "load_u32" does not match in
  // "load_u32_raw(" because "_" follows it, and "fetch_u8_1" does not match in "raw_fetch_u8_1("
  // because an identifier character precedes it.
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if (end < text.size() && text[end] == '(' && (at == 0 || !is_ident_char(text[at - 1]))) return true;
  }
  return false;
}

// The name and text are views into the string of shader_library. The calls are indices into the
// vector that split_library returns, so its order must not change afterwards.
struct LibraryFunction {
  std::string_view name;
  std::string_view text;      // from "fn" to the end of its closing line
  std::vector<size_t> calls;  // library functions its body calls
};

// The library cut at each top-level "fn", with the calls between its functions.
std::vector<LibraryFunction> split_library() {
  const std::string_view lib = shader_library();
  std::vector<LibraryFunction> functions;
  // Each library piece begins with a line break, so the first function is found by the same
  // pattern as the rest. The loop ends when no further match is left and next becomes npos.
  for (size_t at = lib.find("\nfn "); at != std::string_view::npos;) {
    const size_t start = at + 1;
    const size_t next = lib.find("\nfn ", start);
    // The line break before the next "fn" stays with this function, so pieces can be joined
    // without running two functions into one line. The last function extends to the end of the
    // library.
    const size_t end = next == std::string_view::npos ? lib.size() : next + 1;
    const size_t nameStart = start + 3;
    const size_t nameEnd = lib.find('(', nameStart);
    functions.push_back({lib.substr(nameStart, nameEnd - nameStart), lib.substr(start, end - start), {}});
    at = next;
  }
  // A second pass, because a function may call one that stands later in the text and all names
  // must be known first.
  for (LibraryFunction& f : functions) {
    // The search starts at the opening brace, which keeps the function's own declaration out of
    // it.
    const std::string_view body = f.text.substr(f.text.find('{'));
    for (size_t i = 0; i < functions.size(); ++i) {
      if (functions[i].name != f.name && calls(body, functions[i].name)) f.calls.push_back(i);
    }
  }
  return functions;
}

}  // namespace

// Returns the functions the module calls, directly or through other library functions. The split
// library is made once and shared by later calls; only the marks and the work list belong to one
// call.
std::string library_for(std::string_view module) {
  static const std::vector<LibraryFunction> functions = split_library();
  std::vector<bool> used(functions.size(), false);
  std::vector<size_t> pending;
  for (size_t i = 0; i < functions.size(); ++i) {
    if (calls(module, functions[i].name)) {
      used[i] = true;
      pending.push_back(i);
    }
  }
  // A function is marked before it is queued, so it is queued at most once and the loop ends even
  // if calls form a cycle. A module that calls only fetch_u16_1 pulls in raw_fetch_u16_1, then
  // load_u16, then load_word and bswap16.
  while (!pending.empty()) {
    const size_t i = pending.back();
    pending.pop_back();
    for (size_t callee : functions[i].calls) {
      if (!used[callee]) {
        used[callee] = true;
        pending.push_back(callee);
      }
    }
  }
  std::string text = "\n";
  // Output follows library order, not the order of discovery, so the same set of functions gives
  // the same text.
  for (size_t i = 0; i < functions.size(); ++i) {
    if (used[i]) text += functions[i].text;
  }
  return text;
}

// Gives a vec3f expression for one colour input of a TEV stage, wrapped to 8 bits when it reads a
// register whose value was not clamped and may lie outside 0 to 1.
std::string wrap_tev_color_input(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage, uint32_t input,
                                 const TevClampFlags& flags) {
  const std::string expr = tev_color_arg(input, stageIndex, key, stage);
  if (input <= 7) {
    // Inputs 0 to 7 are four registers, each as colour (even) and alpha (odd). Input 5 is the
    // alpha of register 2, so flags.alpha[2] decides. Higher inputs are not registers and are
    // never wrapped.
    const uint32_t reg = input / 2;
    const bool clamped = (input & 1) != 0 ? flags.alpha[reg] : flags.color[reg];
    if (!clamped) return fmt::format("tev_overflow_vec3f({})", expr);
  }
  return fmt::format("vec3f({})", expr);
}

std::string wrap_tev_alpha_input(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage, uint32_t input,
                                 const TevClampFlags& flags) {
  const std::string expr = tev_alpha_arg(input, stageIndex, key, stage);
  // Alpha inputs 0 to 3 are the registers themselves, so the input indexes the flags directly. The
  // result is a scalar and needs no conversion.
  if (input <= 3 && !flags.alpha[input]) return fmt::format("tev_overflow_f32({})", expr);
  return expr;
}

// The field is a power-of-two divisor: 0 gives 1.0, 3 gives (1.0 / 8.0) and 8 gives (1.0 / 256.0).
// The register field has four bits, so 9 to 15 can arrive and are fatal.
std::string ind_tex_scale_expr(uint32_t scale) {
  if (scale == 0) return "1.0";
  if (scale <= 8) return fmt::format("(1.0 / {}.0)", 1u << scale);
  log_fatal(kShaderLibraryLog, "unhandled indirect scale {}", scale);
}

// The modulus halves with each step from 256 to 16, and 6 drops the coordinate altogether. expr is
// inserted without parentheses of its own, so it must already bind as one operand: "a + b" would
// have only b reduced.
std::string ind_tex_wrap_expr(uint32_t wrap, const std::string& expr) {
  switch (wrap) {
    case 0: return expr;
    case 1: return fmt::format("({} % 256.0)", expr);
    case 2: return fmt::format("({} % 128.0)", expr);
    case 3: return fmt::format("({} % 64.0)", expr);
    case 4: return fmt::format("({} % 32.0)", expr);
    case 5: return fmt::format("({} % 16.0)", expr);
    case 6: return "0.0";
    default: log_fatal(kShaderLibraryLog, "unhandled indirect wrap {}", wrap);
  }
}

// An index above 3 gives "?", which is not a WGSL component letter.
std::string swap_component_letter(uint32_t channel) {
  static constexpr const char* kLetters[] = {"r", "g", "b", "a"};
  return channel < 4 ? kLetters[channel] : "?";
}

// These are the two bump alpha codes that bp_tev_order stores in a stage's channel.
bool is_bump_alpha_channel(uint32_t channel) { return channel == 7 || channel == 8; }

}  // namespace nimbus::gx
