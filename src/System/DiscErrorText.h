// The texts of the disc error messages.
#pragma once

#include <cstdint>

#include "port/build_info.h"

// Message em_<message> (1 to 6) of the build; the European build picks the language option's set
// (a language outside 0 to 4 reads the English set). Null for another message number.
const char* discErrorText(port::Region region, std::int32_t language, std::int32_t message);
