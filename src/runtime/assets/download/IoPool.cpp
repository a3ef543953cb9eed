#include "runtime/assets/download/IoPool.h"

#include <algorithm>
#include <sched.h>

namespace assets::download {

IoPool::IoPool(int threads) {
    for (int i = 0; i < threads; ++i)
        _threads.emplace_back([this] { Work(); });
}

IoPool::~IoPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _ready.notify_all();
    for (auto& thread : _threads)
        thread.join();
}

int IoPool::DefaultThreadCount() {
    // One core stays with the receiving thread; more than four writers only contend for the disk.
    // The cores this process may run on, which in a container or under an affinity mask is fewer than the
    // machine has.
    cpu_set_t allowed;
    int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0
                    ? CPU_COUNT(&allowed)
                    : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, 4);
}

void IoPool::Post(Strand& strand, std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        strand._jobs.push_back(std::move(job));
        if (strand._scheduled)
            return;
        strand._scheduled = true;
        _runnable.push_back(&strand);
    }
    _ready.notify_one();
}

void IoPool::Work() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _ready.wait(lock, [this] { return _stopping || !_runnable.empty(); });
        if (_runnable.empty())
            return;
        Strand* strand = _runnable.front();
        _runnable.pop_front();
        auto job = std::move(strand->_jobs.front());
        strand->_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        // The strand stays scheduled while it has jobs, so no other thread can take it in between.
        if (strand->_jobs.empty())
            strand->_scheduled = false;
        else
            _runnable.push_back(strand);
    }
}

} // namespace assets::download
