// The movie table.
#include "System/MovieNames.h"

namespace {

// Turns a movie number into a file name by position, so reordering entries changes what a number
// plays: 14 gives "epilogue.thp", 16 "omakeA.thp".
constexpr const char* kMovieFiles[20] = {
    "stolencelandine.thp", "openingA.thp",  "NozuruA.thp",      "openingBA.thp",  "kageruvio.thp",
    "stolennozuru.thp",    "pakkun.thp",    "MechaGrasko.thp",  "GraskoJr.thp",   "Entrance.thp",
    "demogeso.thp",        "bath.thp",      "autodemoA.thp",    "openingBC.thp",  "epilogue.thp",
    "staffroll.thp",       "omakeA.thp",    "omakeB.thp",       "NozuruB.thp",    "openingBB.thp",
};

}  // namespace

// The number is unsigned, so this one test covers both ends.
const char* getMovieFileName(std::uint32_t movie) { return movie < 20 ? kMovieFiles[movie] : nullptr; }
