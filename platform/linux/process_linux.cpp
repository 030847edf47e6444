// Child processes on Linux: fork and execve, with the parent-death signal set in between.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exit_codes.h"
#include "platform/linux/error_text.h"

// Starts child programs, waits for them and kills them, and finds the path of the running program.
// A start prepares arguments and environment, forks, and then listens on a pipe until the child
// has become the new program or reported why it could not. A handle holds at most one child, as a
// pid, a waited flag and a cached status; once the flag is set, the pid is no longer passed to the
// system. Destroying or overwriting a handle kills a child that has not been waited for.
extern char** environ;

namespace platform {

using detail::errno_text;

namespace {

// Status of a child that stopped before execve (parent gone, or execve failed).
constexpr int kChildSetupFailed = 127;

// Starts from a copy of this process's environment and applies the options in order, so the last
// one wins for a repeated name. A name without a value is removed.
bool build_environment(const SpawnOptions& options, std::vector<std::string>& out,
                       std::string& error) {
  for (char** entry = environ; entry && *entry; ++entry) out.emplace_back(*entry);
  for (const auto& [name, value] : options.env) {
    if (name.empty() || name.find('=') != std::string::npos) {
      error = "Could not start \"" + options.exe + "\": \"" + name +
              "\" is not a valid environment variable name.";
      return false;
    }
    // With the '=' in the prefix, a change to "PATH" erases "PATH=/bin" but not "PATH_X=1".
    const std::string prefix = name + "=";
    std::erase_if(out, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    if (value) out.push_back(prefix + *value);
  }
  return true;
}

// The results point into the strings, which must outlive them and stay unchanged until execve. The
// final null marks the end of the list for execve.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_waited(other.m_waited), m_status(other.m_status) {
  other.m_pid = 0;
  other.m_waited = false;
  other.m_status = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    reset();
    m_pid = other.m_pid;
    m_waited = other.m_waited;
    m_status = other.m_status;
    other.m_pid = 0;
    other.m_waited = false;
    other.m_status = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { reset(); }

void ChildProcess::reset() {
  if (m_pid != 0 && !m_waited) {
    kill();
    // Reaps the killed child, which would otherwise stay behind as a zombie, so a reset can block
    // until it is gone.
    wait();
  }
  m_pid = 0;
  m_waited = false;
  m_status = -1;
}

bool ChildProcess::spawn(const SpawnOptions& options, std::string& error) {
  if (m_pid != 0 && !m_waited) {
    error = "Could not start \"" + options.exe + "\": this handle still holds the running child " +
            std::to_string(m_pid) + ".";
    return false;
  }
  // Everything the child needs is built before fork: between fork and execve only
  // async-signal-safe calls are allowed.
  std::vector<std::string> argv_strings{options.exe};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_strings;
  if (!build_environment(options, env_strings, error)) return false;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  // The child reports a failed execve as its errno through this pipe; a successful execve
  // closes the write end (close-on-exec) and the parent reads nothing.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = "Could not start \"" + options.exe + "\": " + errno_text(errno) + ".";
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    error = "Could not start \"" + options.exe + "\": " + errno_text(err) + ".";
    return false;
  }
  if (pid == 0) {
    ::close(report[0]);
    if (options.die_with_parent) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may have gone before the signal was armed; then nobody would send it.
      if (getppid() != parent) _exit(kChildSetupFailed);
    }
    // The spawning thread's blocked signals would otherwise carry over into the new program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(options.exe.c_str(), argv.data(), envp.data());
    const int err = errno;
    [[maybe_unused]] const ssize_t ignored = write(report[1], &err, sizeof err);
    _exit(kChildSetupFailed);
  }
  ::close(report[1]);
  int child_errno = 0;
  ssize_t got;
  // Ends only when every write end is closed or the child has written, which is why the parent
  // closes its own write end first.
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // Set before the outcome is judged, because wait() needs the pid to reap a child whose execve
  // failed. The handle is then emptied and can be used again.
  m_pid = pid;
  m_waited = false;
  m_status = -1;
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    wait();
    m_pid = 0;
    m_waited = false;
    m_status = -1;
    error = "Could not start \"" + options.exe + "\": " + errno_text(child_errno) + ".";
    return false;
  }
  return true;
}

// Collects the child once and afterwards answers from m_status, since the system may give a reaped
// pid to another process. The result is -1 when no child is held or waitpid fails.
int ChildProcess::wait() {
  if (m_pid == 0) return -1;
  if (m_waited) return m_status;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(m_pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  m_waited = true;
  if (got < 0) {
    m_status = -1;
  } else if (WIFEXITED(status)) {
    m_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    m_status = signal_exit_code(WTERMSIG(status));
  } else {
    m_status = -1;
  }
  return m_status;
}

// Only sends the signal; wait() or reset() must still collect the child.
void ChildProcess::kill() {
  if (m_pid != 0 && !m_waited) ::kill(m_pid, SIGKILL);
}

std::string executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return {};
    // readlink cuts a long path without reporting it, so a full buffer may hold only part: 256
    // bytes in a buffer of 256 leads to a retry with 512.
    if (static_cast<std::size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(got));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string executable_dir() {
  const std::string path = executable_path();
  const std::size_t slash = path.rfind('/');
  // Also covers the empty path that executable_path() returns on failure.
  if (slash == std::string::npos) return {};
  // "/app" gives "/", and "/opt/x/app" gives "/opt/x".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
