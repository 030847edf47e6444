// RGBA pictures saved as PNG files, for a person to look at what a rendering test or a demo drew.
#pragma once

#include <cstdint>
#include <string>

namespace kvr::test {

// Writes width x height RGBA8 pixels, rows packed top to bottom, to `path`. False (with the reason
// in `error` when given) when the file cannot be written or the size is empty.
bool write_png(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
               std::string* error = nullptr);

// The folder rendering tests save their pictures in: $KVR_PORT_TEST_TMP, else /tmp.
std::string picture_folder();

}  // namespace kvr::test
