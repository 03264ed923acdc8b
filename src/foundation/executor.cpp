#include "foundation/executor.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <utility>

#include "foundation/thread_start.h"

#if defined(__linux__)
#include <ctime>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tavlo {

namespace {

// The worker's sleep: it waits on a counter that a waker bumps, until woken or until `due`, as a
// bare timed sleep does: one system call, and no mutex to take back afterwards (a condition
// variable's timed wait costs a second call for that on every timer tick).
class WakeWord {
public:
    [[nodiscard]] std::uint32_t current() const { return word_.load(); }
    // Any thread: makes a sleep that began after `current()` end at once, or not begin.
    void wake() {
        word_.fetch_add(1);
#if defined(__linux__)
        syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
        word_.notify_one();
#endif
    }
    // Sleeps while the counter still reads `seen`, at most until `due` when given.
    void sleep(std::uint32_t seen, std::optional<MonotonicClock::time_point> due) {
#if defined(__linux__)
        // Without FUTEX_CLOCK_REALTIME an absolute wait runs on CLOCK_MONOTONIC, the steady clock.
        timespec until{};
        if (due) {
            const auto since = due->time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
            until.tv_sec = static_cast<time_t>(seconds.count());
            until.tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        }
        syscall(SYS_futex, &word_, FUTEX_WAIT_BITSET_PRIVATE, seen, due ? &until : nullptr, nullptr,
                FUTEX_BITSET_MATCH_ANY);
#else
        if (!due) {
            word_.wait(seen);
        } else {
            while (word_.load() == seen && MonotonicClock::now() < *due) {
                std::this_thread::sleep_for(std::chrono::milliseconds{1});
            }
        }
#endif
    }

private:
    std::atomic<std::uint32_t> word_{0};
};

} // namespace

struct SerialExecutor::State {
    struct Key {
        MonotonicClock::time_point due;
        std::uint64_t id;
        bool operator<(const Key &other) const {
            return due != other.due ? due < other.due : id < other.id;
        }
    };
    std::mutex mutex;
    std::deque<std::function<void()>> immediate;  // guarded by mutex
    std::map<Key, std::function<void()>> delayed; // guarded by mutex
    std::uint64_t nextId = 0;                     // guarded by mutex
    bool stopping = false;                        // guarded by mutex
    // The worker is asleep or about to be, and nobody has woken it yet: only then does new work
    // need a wake (work added by the worker's own tasks needs none).
    bool sleeping = false; // guarded by mutex
    WakeWord wakeWord;

    // Called with the mutex held; true when the caller must wake the worker after unlocking.
    [[nodiscard]] bool claimWake() {
        if (!sleeping) {
            return false;
        }
        sleeping = false;
        return true;
    }
};

struct SerialExecutor::DelayedTaskCanceller final : ScheduledTask::Canceller {
    DelayedTaskCanceller(std::weak_ptr<State> state, State::Key key)
        : state(std::move(state)), key(key) {}
    void cancel() override {
        const auto locked = state.lock();
        if (!locked) {
            return;
        }
        std::function<void()> dropped; // destroyed after the lock is released
        const std::lock_guard lock(locked->mutex);
        if (const auto found = locked->delayed.find(key); found != locked->delayed.end()) {
            dropped = std::move(found->second);
            locked->delayed.erase(found);
        }
    }
    std::weak_ptr<State> state;
    State::Key key;
};

SerialExecutor::SerialExecutor(std::string name)
    : name_(std::move(name)), state_(std::make_shared<State>()),
      worker_(startThread([this] { run(); })) {}

SerialExecutor::~SerialExecutor() {
    bool wake = false;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        wake = state_->claimWake();
    }
    if (wake) {
        state_->wakeWord.wake();
    }
    worker_.join();
}

void SerialExecutor::execute(std::function<void()> task) {
    bool wake = false;
    {
        const std::lock_guard lock(state_->mutex);
        state_->immediate.push_back(std::move(task));
        wake = state_->claimWake();
    }
    if (wake) {
        state_->wakeWord.wake();
    }
}

ScheduledTask SerialExecutor::executeAfter(std::chrono::nanoseconds delay,
                                           std::function<void()> task) {
    const auto due =
        MonotonicClock::now() + std::chrono::duration_cast<MonotonicClock::duration>(delay);
    State::Key key{};
    bool wake = false;
    {
        const std::lock_guard lock(state_->mutex);
        key = State::Key{due, ++state_->nextId};
        // Only a task due before the one the worker sleeps for changes when it must wake.
        const bool first = state_->delayed.empty() || key < state_->delayed.begin()->first;
        state_->delayed.emplace(key, std::move(task));
        wake = first && state_->claimWake();
    }
    if (wake) {
        state_->wakeWord.wake();
    }
    return ScheduledTask(std::make_unique<DelayedTaskCanceller>(state_, key));
}

void SerialExecutor::sync(std::function<void()> task) {
    std::promise<void> done;
    auto finished = done.get_future();
    execute([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void SerialExecutor::run() {
#if defined(__linux__)
    // The last part of the label, as much as a thread name holds: it tells the queues apart in
    // a process monitor and in the program benchmark's figures per thread.
    constexpr std::size_t kThreadNameLength = 15;
    const auto dot = name_.rfind('.');
    const auto shortName =
        name_.substr(dot == std::string::npos ? 0 : dot + 1).substr(0, kThreadNameLength);
    if (!shortName.empty()) {
        pthread_setname_np(pthread_self(), shortName.c_str());
    }
#endif
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state_->mutex);
            for (;;) {
                if (!state_->immediate.empty()) {
                    task = std::move(state_->immediate.front());
                    state_->immediate.pop_front();
                    break;
                }
                if (state_->stopping) {
                    return;
                }
                std::optional<MonotonicClock::time_point> due;
                if (!state_->delayed.empty()) {
                    const auto first = state_->delayed.begin();
                    if (first->first.due <= MonotonicClock::now()) {
                        task = std::move(first->second);
                        state_->delayed.erase(first);
                        break;
                    }
                    // A copy: while the worker sleeps unlocked, a cancel may erase the entry.
                    due = first->first.due;
                }
                state_->sleeping = true;
                const auto seen = state_->wakeWord.current();
                lock.unlock();
                state_->wakeWord.sleep(seen, due);
                lock.lock();
                state_->sleeping = false;
            }
        }
        task();
    }
}

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threadCount) {
    if (threadCount == 0) {
        threadCount = 1;
    }
    for (std::size_t i = 0; i < threadCount; ++i) {
        workers_.push_back(startThread([this] { run(); }));
    }
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto &worker : workers_) {
        worker.join();
    }
}

void ThreadPoolExecutor::execute(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadPoolExecutor::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

TransientThreadExecutor::~TransientThreadExecutor() {
    std::thread last;
    {
        const std::lock_guard lock(mutex_);
        last = std::move(worker_);
    }
    // The worker leaves only with an empty queue, and nothing queues during destruction.
    if (last.joinable()) {
        last.join();
    }
}

void TransientThreadExecutor::execute(std::function<void()> task) {
    std::thread finished;
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (running_) {
            return;
        }
        // The previous worker has left its loop; it is joined below, outside the lock.
        finished = std::move(worker_);
        running_ = true;
        ++started_;
        worker_ = startThread([this] { run(); });
    }
    if (finished.joinable()) {
        finished.join();
    }
}

std::size_t TransientThreadExecutor::startedThreadCount() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

void TransientThreadExecutor::run() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                running_ = false;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace tavlo
