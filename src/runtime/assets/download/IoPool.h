#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvik::assets::download {

// Worker threads for the disk side of the downloader (writes, hashing, renames), so that receiving never
// waits on a file. Jobs posted to one strand run one at a time in order; different strands run in parallel.
class IoPool {
public:
    // Jobs of one file. A strand must outlive the jobs posted to it.
    class Strand {
        friend class IoPool;
        std::deque<std::function<void()>> _jobs;
        bool _scheduled = false;
    };

    explicit IoPool(int threads);
    // Runs every job already posted, then joins the threads.
    ~IoPool();
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    void Post(Strand& strand, std::function<void()> job);

    // Runs job(i) for every i below `count` on the calling thread and on as many of the pool's threads as are
    // free, and returns once every job has run (rethrowing the first exception one threw). The caller works
    // through the jobs itself, so this never waits on a busy pool, even when called from one of its jobs.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& job);

    // How many disk threads suit this machine, for a download that leaves a core to its receiving thread
    // or one that also spreads work over every thread.
    [[nodiscard]] static int DefaultThreadCount(bool leaveACore);

private:
    void Work();
    struct Share;

    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<Strand*> _runnable;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

} // namespace zorvik::assets::download
