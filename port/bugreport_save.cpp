// Saving a bug report (see bugreport_save.h).
#include "port/bugreport_save.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file.h"

namespace port::bugreport {

namespace {

// Writes `why` only when it fails, so a caller can keep an earlier reason there. Putting entries
// into a directory takes both write and search permission, hence the two bits in the access check.
bool usable_folder(const std::string& path, std::string& why) {
  std::string error;
  if (!platform::make_dirs(path, error)) {
    why = "cannot create " + path + ": " + error;
    return false;
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    why = "cannot write into " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  char small[512];
  va_list again;
  // The first vsnprintf uses up `args`, so the second pass for long text needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, pattern, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // `n` leaves out the terminator: 511 characters fit, while 512 would have lost the last one and
  // take the second pass. That pass sizes the string to 513 for the terminator and then trims it
  // to 512.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), pattern, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace

// When the second folder is taken, `why` still holds the reason against the first; when both fail
// it holds the two joined by "; ". An empty `data_dir` is skipped, since it would otherwise name
// "/bug_reports" at the root.
std::string reports_folder(const std::string& exe_dir, const std::string& data_dir, std::string& why) {
  why.clear();
  const std::string beside = (exe_dir.empty() ? std::string(".") : exe_dir) + "/bug_reports";
  if (usable_folder(beside, why)) return beside;
  std::string second_why;
  if (!data_dir.empty()) {
    const std::string user = data_dir + "/bug_reports";
    if (usable_folder(user, second_why)) return user;
    why += "; " + second_why;
  }
  return {};
}

bool create_hidden_folder(const std::string& base, const std::string& stamp, const std::string& name,
                          std::string& folder, std::string& error) {
  // The hidden folder lies in `base` itself, so publish_folder's rename stays within one
  // directory. mkdtemp replaces the six X in place, which is why it gets the string's own buffer,
  // and `folder` is set only on success.
  std::string pattern = base + "/." + stamp + "_" + name + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  folder = pattern;
  return true;
}

namespace {
// ".<stamp>_<name>.XXXXXX", as create_hidden_folder makes it.
bool is_hidden_report_name(const std::string& name) {
  if (name.size() < 10 || name[0] != '.' || name.find('_') == std::string::npos) return false;
  // The last seven characters must be a dot and six letters or digits. For ".s_n.Ab12Cd", 11 long,
  // `dot` is 4 and the loop checks positions 5 to 10.
  const std::size_t dot = name.size() - 7;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}
}  // namespace

int remove_stale_hidden_folders(const std::string& base, std::int64_t max_age_s) {
  int removed = 0;
  std::error_code error;
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  // When `base` cannot be opened, `error` is set and the loop has no entries, so the result is 0.
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string path = entry.path().string();
    struct stat info;
    // The name is checked first, so other entries are not even looked up. lstat does not follow
    // links: a link with a fitting name is no directory here and stays.
    if (!is_hidden_report_name(entry.path().filename().string()) || ::lstat(path.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || now - static_cast<std::int64_t>(info.st_mtime) < max_age_s) {
      continue;
    }
    std::error_code ignored;
    // remove_all returns the largest value when it fails; such a folder is not counted.
    if (std::filesystem::remove_all(path, ignored) != static_cast<std::uintmax_t>(-1)) ++removed;
  }
  return removed;
}

bool publish_folder(const std::string& hidden, const std::string& base, const std::string& stamp,
                    const std::string& name, std::string& folder, std::string& error) {
  // mkdtemp's folder is private; a report is as readable as the folder it was named for.
  if (::chmod(hidden.c_str(), 0755) != 0) {
    error = std::strerror(errno);
    return false;
  }
  const std::string first = base + "/" + stamp + "_" + name;
  // The first try is the plain name, the second ends in "-2" and the last in "-100". After a
  // failure `folder` still holds the last name tried, so it means something only when the result
  // is true.
  for (int n = 1; n <= 100; ++n) {
    folder = n == 1 ? first : first + "-" + std::to_string(n);
    // A plain rename would replace an empty folder of that name. With RENAME_NOREPLACE the check
    // and the rename are one step, and a taken name gives EEXIST, the only error that leads to
    // another try.
    if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = "100 reports of that name exist within this second";
  return false;
}

// m_video_path is built from m_hidden, not from the parameter, which has been moved from by then.
// This relies on m_hidden being declared before m_video_path in the class.
SaveRequest::SaveRequest(std::string hidden_folder, std::string base, std::string stamp, std::string name,
                         std::string status, Print print)
    : m_hidden(std::move(hidden_folder)),
      m_base(std::move(base)),
      m_stamp(std::move(stamp)),
      m_name(std::move(name)),
      m_video_path(m_hidden + "/video.mp4"),
      m_print(std::move(print)),
      m_status(std::move(status)) {}

// May come before the report settles, after it settled without waiting, or after give_up_video. In
// the last case the status given up with stands and this result is dropped.
void SaveRequest::finish(std::string status, bool ok) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_done) {
      // Given up at exit: the file it finished is no part of the report.
      if (!m_published.empty()) ::unlink((m_published + "/video.mp4").c_str());
      return;
    }
    m_status = std::move(status);
    m_ok = ok;
    m_done = true;
    if (!m_settled) {
      // Never an unplayable file: log.txt says why there is none.
      if (!ok) ::unlink(m_video_path.c_str());
      settle_locked();
    } else if (!m_published.empty()) {
      // Settled without waiting for it: the file moved with the folder.
      if (!ok) ::unlink((m_published + "/video.mp4").c_str());
      append_result_locked(m_published);
    }
  }
  m_changed.notify_all();
}

// When log.txt is not written yet this only clears the flag, and log_done settles the report
// later. It does not set m_done, so it does not end a wait().
void SaveRequest::expect_no_video() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_video_expected = false;
  settle_locked();
}

bool SaveRequest::abandoned() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return !m_video_expected;
}

// `status` is the text that went into log.txt. It is kept so that append_result_locked can tell
// whether the video's result changed after the log was composed.
void SaveRequest::log_done(bool written, std::string status) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_log = written ? Log::kWritten : Log::kFailed;
  m_logged_status = std::move(status);
  settle_locked();
}

std::string SaveRequest::published() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_published;
}

bool SaveRequest::settled() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_settled;
}

// The video's final status at the end of log.txt when it differs from the one written there.
bool SaveRequest::append_result_locked(const std::string& folder) {
  // Without a result, or with the one the log already gives, there is nothing to add. The new
  // status is noted before the write, so the same result is not appended twice.
  if (!m_done || m_status == m_logged_status) return true;
  m_logged_status = m_status;
  const std::string path = folder + "/log.txt";
  const std::string line = "video.mp4 result: " + m_status + "\n";
  // There is no O_CREAT: log.txt must exist already, and a missing one counts as a failure.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < line.size()) {
    const ssize_t put = ::write(fd, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the message below.
      if (put == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  // close may be the first to report a failed write, so its result counts too.
  if (fd >= 0 && ::close(fd) != 0 && ok) ok = false;
  if (!ok && m_print) m_print("[port] bugreport: cannot write " + path + ": " + std::strerror(errno) + "\n");
  return ok;
}

// Called with m_lock held after each change that could complete the report. It needs the log's
// outcome and either the video's result or word that none is expected. m_settled is set before the
// work, so naming or removing happens once.
void SaveRequest::settle_locked() {
  if (m_settled || m_log == Log::kPending || (m_video_expected && !m_done)) return;
  m_settled = true;
  std::error_code ignored;
  // The late result is added while the folder is still hidden, so the report has its final log.txt
  // when it appears under its name.
  if (m_log == Log::kFailed || !append_result_locked(m_hidden)) {
    std::filesystem::remove_all(m_hidden, ignored);
    return;
  }
  std::string folder, error;
  if (!publish_folder(m_hidden, m_base, m_stamp, m_name, folder, error)) {
    if (m_print) m_print("[port] bugreport: cannot name the report " + m_base + "/" + m_stamp + "_" + m_name + ": " +
                         error + "\n");
    std::filesystem::remove_all(m_hidden, ignored);
    return;
  }
  // Set only after the rename succeeded; settled with an empty m_published therefore means the
  // report was removed.
  m_published = folder;
  if (m_print) m_print("[port] bugreport: saved " + folder + "/log.txt\n");
}

void SaveRequest::give_up_video(const std::string& why) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // A report already settled or a video already finished keeps its result, so calling this for
    // every pending request does no harm.
    if (m_settled || m_done) return;
    ::unlink(m_video_path.c_str());
    m_status = why;
    m_done = true;
    m_ok = false;
    // If log.txt is still pending this does nothing yet; log_done then settles the report.
    settle_locked();
  }
  m_changed.notify_all();
}

bool SaveRequest::wait(std::uint32_t ms) {
  std::unique_lock<std::mutex> hold(m_lock);
  // Waits for m_done alone, not for the report to settle. It returns true at once when the result
  // is already there, and also after give_up_video.
  return m_changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_done; });
}

std::string SaveRequest::status() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_status;
}

void SaveRequest::set_status(std::string status) {
  std::lock_guard<std::mutex> hold(m_lock);
  // A result from finish or give_up_video is final. A saver whose wait has just timed out cannot
  // overwrite one that arrived in the meantime.
  if (!m_done) m_status = std::move(status);
}

bool SaveRequest::ok() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_ok;
}

bool SaveQueue::post(std::shared_ptr<SaveRequest> request) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Only requests not yet taken count: with four waiting a fifth is refused, and the caller has to
  // settle that report without a video.
  if (m_requests.size() >= kMaxPendingSaves) return false;
  m_requests.push_back(std::move(request));
  return true;
}

// Does not block; an empty queue gives null.
std::shared_ptr<SaveRequest> SaveQueue::take() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_requests.empty()) return nullptr;
  std::shared_ptr<SaveRequest> request = std::move(m_requests.front());
  m_requests.pop_front();
  return request;
}

std::size_t SaveQueue::size() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_requests.size();
}

// With frequency 1000, now 10000 and window 5000, the times 0, 4000, 6000, 8000 and 9000 leave
// three, the oldest 4 s back: 3 / 4 = 0.75 per second.
double presented_rate(const std::int64_t* times, std::size_t count, std::int64_t now, std::int64_t window,
                      std::int64_t frequency) {
  std::size_t n = 0;
  // Starting from `now` makes the span 0 when no time counts, and the check at the end then
  // returns 0 instead of dividing by it.
  std::int64_t oldest = now;
  for (std::size_t i = 0; i < count; ++i) {
    if (times[i] == 0 || times[i] < now - window) continue;
    ++n;
    if (times[i] < oldest) oldest = times[i];
  }
  const double span = static_cast<double>(now - oldest) / static_cast<double>(frequency);
  return span <= 0.5 ? 0.0 : static_cast<double>(n) / span;
}

std::string format_log_txt(const ReportFacts& f, const std::vector<std::string>* log_lines) {
  std::string out;
  out += format("Super Ruvio Solvane PC port: bug report (%s)\n", f.name.c_str());
  out += format("saved: %s\nport build: %s %s\n%s\n", f.saved_at.c_str(), f.build_date.c_str(), f.build_time.c_str(),
                f.system.c_str());
  if (!f.reports_note.empty()) out += f.reports_note + "\n";
  out += format("GPU: %s; %s\n", f.gpu.c_str(), f.backend_status.c_str());
  out += f.window_line + "\n";
  out += f.settings_line + "\n";
  out += format("frame: %u presented; %.1f fps over the last 5 s, %.1f over the last 20 s\n", f.presented, f.fps_5s,
                f.fps_20s);
  out += f.game_state;
  out += format("capture: %dx%d at %d fps, %u frames encoded (%u keyframes), %u dropped; audio %u Hz; %s\n", f.width,
                f.height, f.fps, f.frames_encoded, f.key_frames, f.dropped, f.audio_rate, f.status.c_str());
  if (!f.crash_text.empty()) out += "\n---- crash ----\n" + f.crash_text + "\n";
  out += format("\n---- last %d s of log (time, presented frame) ----\n", f.seconds);
  // Null stands for lines that could not be copied; an empty list just leaves the section empty.
  if (log_lines == nullptr) {
    out += "(log ring busy)\n";
  } else {
    for (const std::string& line : *log_lines) out += line + "\n";
  }
  return out;
}

bool write_new_file(const std::string& path, const std::string& text, std::string& error) {
  // O_EXCL makes an existing file an error, so nothing is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  // write may take only part of the text, so the loop goes on from `done`. After an error the
  // partial file stays; save has the whole folder removed through log_done.
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? std::strerror(errno) : "short write";
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool Saver::save(const std::string& base, const std::string& base_note, const char* name, const char* crash_text, std::uint32_t wait_ms,
                 std::string& folder) {
  // exchange returns the old value, so of two threads arriving together just one sees false.
  if (m_busy.exchange(true)) {
    m_hooks.print(format("[port] bugreport: a save is still running; this one (%s) is not saved\n", name));
    return false;
  }
  // Clears the flag on every return below. It is created after the refusal above, so a refused
  // call cannot clear the flag of the save that is running.
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy.store(false); }
  } release{m_busy};

  std::string error;
  const std::string stamp = m_hooks.stamp();
  // An empty `base` skips the creation and leaves `error` empty, which the message turns into "no
  // reports folder". From here on `folder` is the hidden folder.
  if (base.empty() || !create_hidden_folder(base, stamp, name, folder, error)) {
    m_hooks.print(format("[port] bugreport: cannot create %s/%s_%s (%s)\n", base.c_str(), stamp.c_str(), name,
                         error.empty() ? "no reports folder" : error.c_str()));
    return false;
  }
  m_hooks.print(format("[port] bugreport: saving (%s) to %s/%s_%s\n", name, base.c_str(), stamp.c_str(), name));

  // The status never claims a video that nobody is going to write.
  std::string no_video = m_hooks.no_video_reason ? m_hooks.no_video_reason() : std::string("no video (no recorder)");
  auto request = std::make_shared<SaveRequest>(
      folder, base, stamp, name, no_video.empty() ? "video.mp4 being written in the background" : no_video,
      m_hooks.print);
  bool posted = false;
  if (no_video.empty() && m_hooks.queue != nullptr) {
    posted = m_hooks.queue->post(request);
    if (posted) {
      if (m_hooks.wake_recorder) m_hooks.wake_recorder();
    } else {
      request->set_status("no video (too many reports waiting for the recorder)");
    }
  }
  // Without this the report would wait for a video for good, since no recorder holds the request.
  if (!posted) request->expect_no_video();
  // The replay has to be written before log_done, which may rename the folder and leave this path
  // invalid.
  if (m_hooks.write_replay && !m_hooks.write_replay(folder, name)) {
    // A replay file cut short (a full disk) would not load: the report goes without one.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      if (entry.path().filename().string().rfind("kvr_replay_", 0) == 0) {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
  }
  if (posted && wait_ms > 0 && !request->wait(wait_ms)) {
    request->set_status(format("video.mp4 not finished within %u ms", wait_ms));
    request->expect_no_video();
  }

  ReportFacts facts = m_hooks.facts ? m_hooks.facts() : ReportFacts{};
  facts.name = name;
  // The recorder may finish between this line and log_done. The log then has the older text, and
  // the new result is appended as a line of its own.
  facts.status = request->status();
  facts.crash_text = crash_text != nullptr ? crash_text : "";
  facts.reports_note = base_note;
  std::vector<std::string> lines;
  // Without a log ring this counts as copied with no lines, so log.txt does not call the ring
  // busy.
  const bool have_lines = m_hooks.log == nullptr || m_hooks.log->try_copy(lines, 100, 5);
  const bool written = write_new_file(folder + "/log.txt", format_log_txt(facts, have_lines ? &lines : nullptr), error);
  // No "saved" for a report without its log: the folder goes, with whatever was in it.
  if (!written) {
    m_hooks.print(format("[port] bugreport: cannot write %s/%s_%s/log.txt: %s\n", base.c_str(), stamp.c_str(), name,
                         error.c_str()));
  }
  request->log_done(written, facts.status);
  if (!written) return false;
  if (!request->settled()) {
    // The list holds weak pointers, so it keeps no request alive; entries whose request is gone
    // are dropped here to stop it growing.
    std::lock_guard<std::mutex> hold(m_pending_lock);
    std::erase_if(m_pending, [](const std::weak_ptr<SaveRequest>& r) { return r.expired(); });
    m_pending.push_back(request);
  }
  // Asked again because the recorder may have settled the report meanwhile. `folder` then gets the
  // final name, and an empty one means the report was removed; otherwise it keeps the hidden path,
  // which ends with the rename.
  if (request->settled()) {
    folder = request->published();
    return !folder.empty();
  }
  return true;  // named once the recorder has written the video
}

void Saver::settle_pending(std::uint32_t grace_ms) {
  std::lock_guard<std::mutex> hold(m_pending_lock);
  // One deadline for all requests: with 3000 ms, if the first takes 2000 the second has about 1000
  // left, and those after the deadline are given up without waiting.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  for (const std::weak_ptr<SaveRequest>& weak : m_pending) {
    std::shared_ptr<SaveRequest> request = weak.lock();
    if (!request) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The check also keeps a negative remainder from turning into a huge unsigned wait.
    if (left.count() > 0) request->wait(static_cast<std::uint32_t>(left.count()));
    request->give_up_video("no video.mp4 (the program ended before it was written)");
  }
  m_pending.clear();
}

}  // namespace port::bugreport
