// The movie player's host in the program (see port/console/thp/thp_host.h).
#pragma once

namespace port {

// Installs the host before the game can set up the movie player; port::main calls it once.
void install_movie_host();

}  // namespace port
