// Fuzz target: the replacement file-name grammar over any text. A parsed key's dump name must parse
// back to the same key; level-file names must keep the name's folders and extension; the runtime
// key's palette range over the same bytes must be ordered.
#include <string>
#include <string_view>

#include "nimbus/texture_replacement/texture_key.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nimbus::texture_replacement;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<TextureKey> key = parse_replacement_file_name(text)) {
    const std::string dump = dump_file_name(*key);
    check(parse_replacement_file_name(dump) == key);
    check(!key_text(*key).empty());
    check(has_dds_extension(text) || has_png_extension(text));
    check(!is_mip_file_stem(dump.substr(0, dump.size() - 4)));
  }
  const std::string level = mip_file_name(text, 3);
  check(level.size() == text.size() + 5);
  const size_t slash = text.rfind('/');
  if (slash != std::string::npos) check(level.compare(0, slash + 1, text, 0, slash + 1) == 0);
  check(is_mip_file_stem(mip_file_name(text.substr(0, text.find('.')), 12)));
  for (const uint32_t format : {8u, 9u, 10u}) {
    if (const std::optional<IndexRange> range =
            palette_index_range(format, std::span<const uint8_t>(data, size))) {
      check(range->lowest <= range->highest);
      check(range->highest < (format == 8 ? 16u : format == 9 ? 256u : 16384u));
    }
  }
  return 0;
}
