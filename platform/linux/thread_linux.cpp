// Host threads on Linux: pthreads, per-thread nice values, kernel thread ids.
#include "platform/thread.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>

#include "platform/fatal_signals.h"
#include "platform/linux/error_text.h"

namespace platform {

namespace detail {

struct HostThreadState {
  pthread_t handle{};
  std::atomic<std::uint64_t> tid{0};
  // Start-up hand-shake: the new thread sets `started` once it has its name, priority and id.
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
};

}  // namespace detail

namespace {

// What start() hands to the new thread. The caller may be a game thread whose global operator new
// serves an engine heap, while the new thread frees these records: they come from malloc instead
// (the name is kept in place, Linux shows only 15 bytes of it anyway).
template <typename T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <typename U>
  MallocAllocator(const MallocAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <typename U>
  bool operator==(const MallocAllocator<U>&) const noexcept { return true; }
};

struct StartData {
  std::shared_ptr<detail::HostThreadState> state;
  char name[16];
  ThreadPriority priority;
  std::function<void()> body;

  static StartData* make(std::shared_ptr<detail::HostThreadState> state, std::string_view name,
                         ThreadPriority priority, std::function<void()>&& body) {
    void* memory = std::malloc(sizeof(StartData));
    if (memory == nullptr) throw std::bad_alloc();
    auto* data = new (memory) StartData{std::move(state), {}, priority, std::move(body)};
    const std::size_t n = std::min(name.size(), sizeof(data->name) - 1);
    std::memcpy(data->name, name.data(), n);
    data->name[n] = '\0';
    return data;
  }
  static void destroy(StartData* data) {
    data->~StartData();
    std::free(data);
  }
};

void* thread_entry(void* arg) {
  // A crash on this thread, a stack overflow included, is reported on a stack of its own.
  ThreadAltStack alt_stack;
  std::unique_ptr<StartData, void (*)(StartData*)> data(static_cast<StartData*>(arg), &StartData::destroy);
  set_current_thread_name(data->name);
  set_current_thread_priority(data->priority);
  data->state->tid.store(current_thread_id(), std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(data->state->mutex);
    data->state->started = true;
  }
  data->state->cv.notify_one();
  std::function<void()> body = std::move(data->body);
  data.reset();
  body();
  return nullptr;
}

int nice_value(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Idle: return 19;
    case ThreadPriority::Lowest: return 10;
    case ThreadPriority::BelowNormal: return 5;
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -5;
    case ThreadPriority::Highest: return -10;
    case ThreadPriority::TimeCritical: return -20;
  }
  return 0;
}

}  // namespace

HostThread::HostThread() = default;

HostThread::HostThread(HostThread&& other) noexcept
    : m_state(std::move(other.m_state)), m_stack_size(other.m_stack_size) {}

HostThread& HostThread::operator=(HostThread&& other) noexcept {
  if (this != &other) {
    join();
    m_state = std::move(other.m_state);
    m_stack_size = other.m_stack_size;
  }
  return *this;
}

HostThread::~HostThread() { join(); }

void HostThread::set_stack_size(std::size_t bytes) { m_stack_size = bytes; }

bool HostThread::start(std::string name, ThreadPriority priority, std::function<void()> body,
                       std::string& error) {
  if (m_state) {
    error = "Cannot start host thread \"" + name + "\": this handle already runs a thread.";
    return false;
  }
  auto state = std::allocate_shared<detail::HostThreadState>(MallocAllocator<detail::HostThreadState>{});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (m_stack_size != 0) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t size = std::max<std::size_t>(m_stack_size, PTHREAD_STACK_MIN);
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* data = StartData::make(state, host_thread_name(name), priority, std::move(body));
  const int rc = pthread_create(&state->handle, &attr, thread_entry, data);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    StartData::destroy(data);
    error = "Could not start host thread \"" + name + "\": " + detail::errno_text(rc) + ".";
    return false;
  }
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&] { return state->started; });
  }
  m_state = std::move(state);
  return true;
}

void HostThread::join() {
  if (!m_state) return;
  pthread_join(m_state->handle, nullptr);
  m_state.reset();
}

bool HostThread::joinable() const { return m_state != nullptr; }

std::uint64_t HostThread::id() const {
  return m_state ? m_state->tid.load(std::memory_order_acquire) : 0;
}

std::string host_thread_name(std::string_view name) {
  constexpr std::size_t kMaxBytes = 15;
  const std::size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  if (name.size() <= kMaxBytes) return std::string(name);
  std::size_t cut = kMaxBytes;
  // name[cut] is the first byte left out; if it continues a sequence, that sequence started
  // inside the kept part and goes too.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
  pthread_setname_np(pthread_self(), host_thread_name(name).c_str());
}

bool set_current_thread_priority(ThreadPriority priority) {
  // Linux keeps nice values per thread; PRIO_PROCESS with a thread id addresses one thread.
  const int want = nice_value(priority);
  const auto tid = static_cast<id_t>(current_thread_id());
  setpriority(PRIO_PROCESS, tid, want);
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, tid);
  return errno == 0 && now == want;
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(gettid()); }

bool set_current_thread_affinity(const std::vector<int>& cpus) {
  if (cpus.empty()) return false;
  const int highest = *std::max_element(cpus.begin(), cpus.end());
  // The kernel knows at most a few thousand processors; a larger number is a caller's mistake.
  if (*std::min_element(cpus.begin(), cpus.end()) < 0 || highest >= 65536) return false;
  cpu_set_t* set = CPU_ALLOC(highest + 1);
  if (!set) return false;
  const std::size_t bytes = CPU_ALLOC_SIZE(highest + 1);
  CPU_ZERO_S(bytes, set);
  for (int cpu : cpus) CPU_SET_S(cpu, bytes, set);
  const bool ok = sched_setaffinity(0, bytes, set) == 0;
  CPU_FREE(set);
  return ok;
}

}  // namespace platform
