#include "runtime/assets/download/IoPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <sched.h>

namespace zorvik::assets::download {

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

int IoPool::DefaultThreadCount(bool leaveACore) {
    // One per core the process may run on (fewer than the machine has in a container or under an affinity
    // mask), at least two: a single disk thread leaves the second of two cores idle while it hashes
    // (measured: 1.44x curl's throughput on large files with one, 1.75x with two). More than four only
    // contend for the disk. Whole files leave one core to the receiving thread: on many small files it is
    // the busiest thread, and a disk thread on every core made it wait for one (2,000 small files on four
    // cores: 7-17 % faster with three disk threads than with four; large files the same within the noise).
    // Encoding a patched bundle again is work spread over every thread, so it keeps them all.
    cpu_set_t allowed;
    int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0
                    ? CPU_COUNT(&allowed)
                    : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(leaveACore ? cores - 1 : cores, 2, 4);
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

// The jobs of one ForEach, claimed one at a time by the caller and the helpers. A helper that starts after
// every job was claimed touches only this (kept alive by its own reference), never the caller's job.
struct IoPool::Share {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    const std::function<void(std::size_t)>* job = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::exception_ptr error;
    std::deque<Strand> strands;

    void Work() {
        for (std::size_t index; (index = next.fetch_add(1)) < count;) {
            std::exception_ptr failed;
            try {
                (*job)(index);
            } catch (...) {
                failed = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (failed && !error)
                error = failed;
            if (++done == count)
                finished.notify_all();
        }
    }
};

void IoPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0)
        return;
    auto share = std::make_shared<Share>();
    share->count = count;
    share->job = &job;
    std::size_t helpers = std::min(count - 1, _threads.size());
    for (std::size_t i = 0; i < helpers; ++i)
        Post(share->strands.emplace_back(), [share] { share->Work(); });
    share->Work();
    std::unique_lock lock(share->mutex);
    share->finished.wait(lock, [&share] { return share->done == share->count; });
    if (share->error)
        std::rethrow_exception(share->error);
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

} // namespace zorvik::assets::download
