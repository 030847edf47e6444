// keyboard_bindings.dat and the controller mapping files in the configuration folder, read and
// written through the layer's file helpers and atomic writer.
#include <SDL3/SDL_error.h>

#include "nimbus/config.h"
#include "nimbus/input/binding_files.h"
#include "nimbus/input/gamepad.h"
#include "nimbus/input/pad.h"
#include "nimbus/input/pad_actions.h"
#include "nimbus/io.h"
#include "nimbus/log.h"

namespace nimbus::pad {
namespace {

constexpr Logger kPadFilesLog{"nimbus::pad"};

// An empty folder gives an empty path, which the callers take as "no file" and return from
// quietly. Without the check the bare name would be looked up relative to the working directory.
std::filesystem::path config_file(const std::string& name) {
  const std::string& folder = config_path();
  if (folder.empty()) {
    return {};
  }
  return io::path_from_utf8(folder) / name;
}

void warn_all(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) {
    log(kPadFilesLog, LogLevel::Warning, "{}", w);
  }
}

// The braces fill ControllerBlock by position, so this list has to follow its field order. The
// result is what a save encodes; on a load it hands the record's current values to the reader.
files::ControllerBlock block_of(const GamepadRecord& r) {
  return files::ControllerBlock{r.deadZones, r.buttons, r.axes, r.rumbleLow, r.rumbleHigh, r.useHostVibration};
}

// Loading and saving both take the path from here, so they agree on it. Records with the same
// name, vendor id and product id share one file.
std::filesystem::path mapping_path(const GamepadRecord& record) {
  return config_file(controller_file_name(gamepad::name_of(record), record.vendorId, record.productId));
}

PADButtonTable record_defaults(const GamepadRecord& record) {
  return default_button_table(button_table_number(gamepad::type_of(record), record.productId));
}

// Loading comes first so that a record with a port whose mapping has not been read yet looks for
// its stored one before the file is rewritten.
void save_mapping(GamepadRecord& record) {
  ensure_mapping_loaded(record);
  const std::filesystem::path path = mapping_path(record);
  if (path.empty()) {
    return;
  }
  const std::string text = io::path_to_utf8(path);
  // The old contents are carried over because only the header and one block are written below. In
  // an adapter's file the block's place depends on the port, so the other ports' blocks have to
  // survive the save.
  io::AtomicFileWriter writer = io::AtomicFileWriter::open(path, io::InitialContent::CopyIfExists);
  if (!writer.is_open()) {
    log(kPadFilesLog, LogLevel::Warning, "Unable to open controller bindings! Path: \"{}\": {}", text, SDL_GetError());
    return;
  }
  const bool adapter = record.adapter != 0;
  const int port = gamepad::port_of(record);
  const std::vector<uint8_t> header = files::controller_header(adapter);
  if (!io::write_at(writer.stream, 0, header.data(), header.size())) {
    log(kPadFilesLog, LogLevel::Warning, "Unable to write controller bindings! Path: \"{}\": {}", text, SDL_GetError());
    return;
  }
  if (adapter && (port < 0 || port >= PAD_PORT_COUNT)) {
    log(kPadFilesLog, LogLevel::Warning, "Unable to write controller bindings for invalid port {}! Path: \"{}\"", port, text);
    return;
  }
  const std::vector<uint8_t> block = files::encode_controller_block(block_of(record), adapter);
  // The commit is tried only once the block is written, and the returns above leave before
  // reaching it.
  if (!io::write_at(writer.stream, files::controller_block_offset(adapter, port), block.data(), block.size()) ||
      !writer.commit()) {
    log(kPadFilesLog, LogLevel::Warning, "Unable to write controller bindings! Path: \"{}\": {}", text, SDL_GetError());
  }
}

}  // namespace

std::string controller_file_name(const char* name, uint16_t vendor, uint16_t product) {
  std::string safe = name != nullptr ? name : "";
  for (char& c : safe) {
    // The unsigned copy matters for UTF-8 names: where char is signed, bytes from 0x80 up would be
    // negative, pass the "< 0x20" test and turn into underscores.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|' || u == 0x7F) {
      c = '_';
    }
  }
  char ids[16];
  // "Pad: A/B" with ids 0x057E and 0x0337 gives "Pad_ A_B_057E_0337.controller"; a null name gives
  // "_057E_0337.controller". The ids take 10 characters and a terminator, so 16 bytes are enough.
  std::snprintf(ids, sizeof ids, "_%04X_%04X", vendor, product);
  return safe + ids + ".controller";
}

void load_keyboard_bindings() {
  const std::filesystem::path path = config_file("keyboard_bindings.dat");
  if (path.empty()) {
    return;
  }
  bool missing = false;
  const auto bytes = io::read_whole_file(path, files::kKeyboardFileMaxSize, &missing);
  if (!bytes) {
    // A file that does not exist gets no warning; the live set simply stays as it is.
    if (!missing) {
      log(kPadFilesLog, LogLevel::Warning, "keyboard_bindings.dat: not read: {}", SDL_GetError());
    }
    return;
  }
  const files::KeyboardRead read =
      files::read_keyboard_bindings(*bytes, live_keyboard_bindings(), default_keyboard_bindings());
  warn_all(read.warnings);
  // The live set is replaced as a whole or not at all, though warnings are logged either way.
  if (read.ok) {
    live_keyboard_bindings() = read.set;
  }
}

void save_keyboard_bindings() {
  const std::filesystem::path path = config_file("keyboard_bindings.dat");
  if (path.empty()) {
    return;
  }
  const std::string text = io::path_to_utf8(path);
  // Starting empty is right here, unlike in save_mapping, because the bytes written below hold the
  // complete set for the four ports.
  io::AtomicFileWriter writer = io::AtomicFileWriter::open(path, io::InitialContent::Empty);
  if (!writer.is_open()) {
    log(kPadFilesLog, LogLevel::Warning, "save_keyboard_bindings: failed to open {} for writing: {}", text, SDL_GetError());
    return;
  }
  const std::vector<uint8_t> bytes = files::write_keyboard_bindings(live_keyboard_bindings());
  if (!io::write_exact(writer.stream, bytes.data(), bytes.size()) || !writer.commit()) {
    log(kPadFilesLog, LogLevel::Warning, "save_keyboard_bindings: failed to write {}: {}", text, SDL_GetError());
  }
}

void ensure_mapping_loaded(GamepadRecord& record) {
  if (record.mappingLoaded == 0) {
    __PADLoadMapping(record);
  }
}

// Each file is saved on its own: a failure is logged inside the helper and the remaining files are
// still tried.
void save_all_mappings() {
  for (auto& [id, record] : gamepad::registry()) {
    save_mapping(record);
  }
  save_keyboard_bindings();
}

}  // namespace nimbus::pad

void __PADLoadMapping(GamepadRecord& record) {
  using namespace nimbus;
  using namespace nimbus::pad;
  const int port = gamepad::port_of(record);
  // mappingLoaded stays untouched without a port, so ensure_mapping_loaded tries again on its next
  // call.
  if (port < 0) {
    return;
  }
  if (config_path().empty()) {
    // Without a folder there is no file to look for; the defaults hold rather than an all-zero map.
    record.buttons = record_defaults(record);
    record.axes = default_axis_table();
    record.mappingLoaded = 1;
    return;
  }
  // Only a first load starts from the defaults. On a repeated load the record keeps its current
  // tables, and they stay in force if the file cannot be applied.
  if (record.mappingLoaded == 0) {
    record.buttons = record_defaults(record);
    record.axes = default_axis_table();
  }
  // Set before the read, so a missing or unreadable file also counts as loaded and
  // ensure_mapping_loaded does not go back to the disk on each call.
  record.mappingLoaded = 1;
  const std::filesystem::path path = mapping_path(record);
  bool missing = false;
  const auto bytes = io::read_whole_file(path, files::kControllerFileMaxSize, &missing);
  if (!bytes) {
    if (!missing) {
      log(kPadFilesLog, LogLevel::Warning, "Unable to read controller bindings! {}", SDL_GetError());
    }
    return;
  }
  const files::ControllerRead read = files::read_controller_mapping(
      *bytes, port, block_of(record), record_defaults(record), default_axis_table(), io::path_to_utf8(path));
  warn_all(read.warnings);
  if (read.outcome == files::ControllerReadOutcome::Applied) {
    record.deadZones = read.block.deadZones;
    record.buttons = read.block.buttons;
    record.axes = read.block.axes;
    record.rumbleLow = read.block.rumbleLow;
    record.rumbleHigh = read.block.rumbleHigh;
    record.useHostVibration = read.block.useHostVibration;
  }
}
