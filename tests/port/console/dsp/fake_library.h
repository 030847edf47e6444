// A stand-in for the audio library's request handler of the audio task: it records the replies it
// reads (in interrupt context, on the timer thread) and completes the matching commands.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "port/console/dsp/dsp.h"

namespace dsp_test {

struct Library {
  std::mutex lock;
  std::vector<std::uint32_t> replies;
  std::vector<std::uint32_t> unmatched;  // results of DSPHandleReply that returned the mail
  int frames = 0;

  static Library& instance() {
    static Library library;
    return library;
  }

  static void request(DSPTaskRecord*) {
    if (DSPHasMailForCpu() == 0) return;
    const std::uint32_t mail = DSPReadMailFromDsp();
    Library& l = instance();
    std::lock_guard<std::mutex> guard(l.lock);
    l.replies.push_back(mail);
    if (mail >> 16 != kDSPAudioTaskTag) return;
    if ((mail & 0xFF00) == 0xFF00) {
      ++l.frames;
      return;
    }
    const std::uint32_t result = DSPHandleReply(mail);
    if (result == mail) l.unmatched.push_back(mail);
  }

  std::vector<std::uint32_t> takeReplies() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint32_t> out;
    out.swap(replies);
    return out;
  }

  void clear() {
    std::lock_guard<std::mutex> guard(lock);
    replies.clear();
    unmatched.clear();
    frames = 0;
  }
};

}  // namespace dsp_test
