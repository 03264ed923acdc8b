#include "foundation/executor.h"

#include <future>

namespace tavlo {

void SerialExecutor::sync(std::function<void()> task) {
    std::promise<void> done;
    auto finished = done.get_future();
    execute([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threadCount) {
    if (threadCount == 0) {
        threadCount = 1;
    }
    for (std::size_t i = 0; i < threadCount; ++i) {
        workers_.emplace_back([this] { run(); });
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

} // namespace tavlo
