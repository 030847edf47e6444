// Saving a bug report: the reports folder, a new folder per report, the save requests that the
// recorder thread serves one at a time, and the report's log.txt.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "port/bugreport_parts.h"

namespace port::bugreport {

// The folder that holds the reports: "<exe_dir>/bug_reports" when it exists or can be created and
// this user may write into it, else "<data_dir>/bug_reports" (created). `why` receives the reason
// the first choice was not taken (empty when it was). Empty when neither can be used.
std::string reports_folder(const std::string& exe_dir, const std::string& data_dir, std::string& why);

// A report is written into a hidden folder "<base>/.<stamp>_<name>.<random>" and only then given
// its name: a report either completes or leaves nothing behind.
bool create_hidden_folder(const std::string& base, const std::string& stamp, const std::string& name,
                          std::string& folder, std::string& error);
// Removes the hidden folders in `base` that no save has touched for `max_age_s` seconds: those of
// a process that ended while writing them. Returns how many went.
int remove_stale_hidden_folders(const std::string& base, std::int64_t max_age_s);
// Renames `hidden` to "<base>/<stamp>_<name>"; when that exists already (two saves within one
// second) "-2", "-3"... is appended, so an earlier report is never replaced.
bool publish_folder(const std::string& hidden, const std::string& base, const std::string& stamp,
                    const std::string& name, std::string& folder, std::string& error);

// One save request, shared by the saving thread and the recorder thread. Whichever of the two is
// done last settles the report: it is given its name when log.txt was written (a failed video is
// removed and log.txt says why), or removed whole when log.txt could not be written.
class SaveRequest {
 public:
  using Print = std::function<void(const std::string& line)>;
  SaveRequest(std::string hidden_folder, std::string base, std::string stamp, std::string name, std::string status,
              Print print);
  const std::string& video_path() const { return m_video_path; }
  // The recorder's result; a video that failed is deleted.
  void finish(std::string status, bool ok);
  // False when `ms` passed first.
  bool wait(std::uint32_t ms);
  std::string status() const;
  void set_status(std::string status);
  bool ok() const;
  // No video is coming for this report (none was asked for, or the saver stopped waiting): it is
  // settled without one, and a recorder that has not taken the request leaves it alone.
  void expect_no_video();
  bool abandoned() const;
  // The saver's side: log.txt was written with `status`, or could not be written.
  void log_done(bool written, std::string status);
  // The report's folder once it has its name; empty while it is written or after it was removed.
  std::string published() const;
  // True once the report is settled (named or removed).
  bool settled() const;
  // The program ends before the video was written: the report is named without one (a file begun
  // is removed) and log.txt says why.
  void give_up_video(const std::string& why);

 private:
  void settle_locked();
  bool append_result_locked(const std::string& folder);
  std::string m_hidden, m_base, m_stamp, m_name, m_video_path;
  Print m_print;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_status;  // guarded by m_lock
  bool m_done = false, m_ok = false, m_video_expected = true;
  enum class Log { kPending, kWritten, kFailed } m_log = Log::kPending;
  bool m_settled = false;
  std::string m_logged_status, m_published;  // guarded by m_lock
};

// Requests waiting for the recorder thread, served in order. A request is never replaced by a
// later one; when kMaxPendingSaves wait already a new one is refused.
inline constexpr std::size_t kMaxPendingSaves = 4;
class SaveQueue {
 public:
  bool post(std::shared_ptr<SaveRequest> request);
  std::shared_ptr<SaveRequest> take();
  std::size_t size() const;

 private:
  mutable std::mutex m_lock;
  std::deque<std::shared_ptr<SaveRequest>> m_requests;  // guarded by m_lock
};

// Presented frames per second over the last `window` ticks of the present-time ring: the times
// no older than now - window (0 = no time) divided by the span from the oldest of them to now,
// 0 when that span is at most half a second.
double presented_rate(const std::int64_t* times, std::size_t count, std::int64_t now, std::int64_t window,
                      std::int64_t frequency);

// What log.txt says, gathered by the program.
struct ReportFacts {
  std::string name;
  std::string saved_at;              // "%Y-%m-%d %H:%M:%S"
  std::string build_date, build_time;
  std::string system;                // e.g. "Linux 6.1.0 x86_64"
  std::string gpu, backend_status;
  std::string window_line;           // the "window: ..." line without its line feed
  std::string settings_line;         // the "settings: ..." line without its line feed
  std::uint32_t presented = 0;
  double fps_5s = 0, fps_20s = 0;
  std::string game_state;            // lines ending in line feeds
  std::int32_t width = 0, height = 0, fps = 0, seconds = 0;
  std::uint32_t frames_encoded = 0, key_frames = 0, dropped = 0, audio_rate = 0;
  std::string status;                // the save request's status
  std::string crash_text;
  std::string reports_note;          // where reports go and why, when not next to the program
};

std::string format_log_txt(const ReportFacts& facts, const std::vector<std::string>* log_lines);
// Writes a new file (never through a link); false with the reason otherwise.
bool write_new_file(const std::string& path, const std::string& text, std::string& error);

// Serialises saves: at most one runs, a second one is refused with a message.
class Saver {
 public:
  struct Hooks {
    std::function<std::string()> stamp;                      // "%Y-%m-%d_%H-%M-%S"
    // False when no whole replay file was written (none is recorded, or the write failed).
    std::function<bool(const std::string& folder, const char* name)> write_replay;
    std::function<ReportFacts()> facts;
    std::function<void(const std::string& line)> print;      // to standard error
    const LogRing* log = nullptr;
    SaveQueue* queue = nullptr;                               // null: nobody writes video
    // Why there can be no video right now, or empty when the recorder can write it.
    std::function<std::string()> no_video_reason;
    std::function<void()> wake_recorder;
  };
  explicit Saver(Hooks hooks) : m_hooks(std::move(hooks)) {}
  // `base`: the reports folder; `base_note` goes into log.txt when not empty (where reports go and
  // why); `folder` receives the report's folder.
  bool save(const std::string& base, const std::string& base_note, const char* name, const char* crash_text, std::uint32_t wait_ms,
            std::string& folder);
  // At exit: reports still waiting for their video get up to `grace_ms` in all for it, then are
  // named without it.
  void settle_pending(std::uint32_t grace_ms);

 private:
  Hooks m_hooks;
  std::atomic<bool> m_busy{false};
  std::mutex m_pending_lock;
  std::vector<std::weak_ptr<SaveRequest>> m_pending;  // guarded by m_pending_lock
};

}  // namespace port::bugreport
