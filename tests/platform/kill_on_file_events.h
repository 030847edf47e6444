// Runs a child process and kills it at a point chosen by the file events it causes, never by time:
// kill tests of savers that must leave whole files behind.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace platform::test {

struct KilledRun {
  int status;  // exit status, 137 when killed
  int events;  // file events seen before the kill or the end
};

// Spawns `options` and sends SIGKILL once `killAfter` events of `mask` were seen in `folder` (at
// once when 0, never when negative).
inline KilledRun run_killed_after_file_events(const SpawnOptions& options, const std::string& folder,
                                              uint32_t mask, int killAfter) {
  struct Fd {
    int fd;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  };
  const Fd notify{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  EXPECT_GE(notify.fd, 0);
  EXPECT_GE(::inotify_add_watch(notify.fd, folder.c_str(), mask), 0);
  ChildProcess child;
  std::string error;
  const bool started = child.spawn(options, error);
  EXPECT_TRUE(started) << error;
  if (!started) return {-1, 0};
  const Fd exited{static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0))};
  EXPECT_GE(exited.fd, 0);
  int events = 0;
  bool killed = false;
  if (killAfter == 0) {
    child.kill();
    killed = true;
  }
  while (!killed) {
    pollfd fds[2] = {{notify.fd, POLLIN, 0}, {exited.fd, POLLIN, 0}};
    // The limit only guards against a hang; every wake-up comes from an event or the exit.
    if (::poll(fds, 2, 60000) <= 0) break;
    const bool ended = (fds[1].revents & POLLIN) != 0;
    // After the end, the events still queued are counted too (the read does not block): a busy
    // machine may run this loop only once the child is gone.
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    do {
      got = ::read(notify.fd, buffer, sizeof(buffer));
      for (ssize_t at = 0; at < got && !killed;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (++events == killAfter && !ended) {
          child.kill();
          killed = true;
        }
      }
    } while (ended && got > 0);
    if (ended) break;
  }
  return {child.wait(), events};
}

}  // namespace platform::test
