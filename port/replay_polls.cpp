// The replay's two polls with their live answers from the console services, apart from the
// recorder so that it needs neither the OS threads nor the movie player.
#include "port/console/os/os_thread.h"
#include "port/console/thp/thp.h"
#include "port/replay.h"

namespace port::replay {

bool thread_has_ended(OSThreadRecord* thread) { return thread_has_ended(OSThreadHasEnded(thread) != 0); }
std::int32_t movie_state_check() { return movie_state_check(static_cast<std::int32_t>(THPMovieState())); }

}  // namespace port::replay
