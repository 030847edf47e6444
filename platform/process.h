// Child processes and the own executable's location.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct SpawnOptions {
  // Path of the program (not searched in PATH).
  std::string exe;
  // Arguments after the program name; the child's argv[0] is `exe`.
  std::vector<std::string> args;
  // Applied in order on top of this process's environment: a value sets the variable, nullopt
  // removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // The child gets SIGKILL when its parent goes. Linux ties this to the spawning *thread*: the
  // child is also killed when that thread ends, so spawn from a thread that outlives the child
  // (the one that waits for it).
  bool die_with_parent = true;
};

// A started child. Destroying or assigning over a child that was not waited for kills it and
// reaps it, so no child outlives its handle unnoticed and no zombie is left.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts the child with this process's standard streams and working folder. Fails when this
  // object already holds an unwaited child, or when the program cannot be executed (the reason
  // comes back from the child before spawn returns, so a missing program is an error here, not an
  // exit status later).
  bool spawn(const SpawnOptions& options, std::string& error);
  // Waits for the end of the child: its exit status 0..255, or 128 + the signal that killed it;
  // -1 when nothing was spawned. Later calls return the same value.
  int wait();
  // Sends SIGKILL to a child that has not been waited for.
  void kill();
  // Process id, or 0 when nothing was spawned.
  int pid() const { return m_pid; }

 private:
  void reset();
  int m_pid = 0;
  bool m_waited = false;
  int m_status = -1;
};

// Absolute path of the running program (/proc/self/exe); empty if it cannot be read.
std::string executable_path();
// Folder of the running program, without a trailing slash.
std::string executable_dir();

}  // namespace platform
