/*
 * Checks how many threads the pool chooses by default, by confining the test's own thread to a
 * given number of cores and asking again for each row.
 */
#include "runtime/assets/download/IoPool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <vector>

namespace zorvik {

namespace {

using assets::download::IoPool;

// Confines the calling thread to the first `count` cores it may run on, for as long as it lives.
class CoreConfinement {
public:
    explicit CoreConfinement(int count) {
        sched_getaffinity(0, sizeof(_saved), &_saved);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &_saved)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        sched_setaffinity(0, sizeof(narrowed), &narrowed);
    }
    // Restoring the full set lets the next row narrow from all the cores again.
    ~CoreConfinement() { sched_setaffinity(0, sizeof(_saved), &_saved); }
    CoreConfinement(const CoreConfinement&) = delete;
    CoreConfinement& operator=(const CoreConfinement&) = delete;

private:
    cpu_set_t _saved{};
};

TEST(IoPoolTest, LeavesTheReceivingThreadACoreUnlessAllAreAskedFor) {
    struct Case {
        int cores;
        int leavingACore;
        int usingAll;
    };
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // The rows follow the core count, less one when a core is left free, kept within 2 and 4: 4
    // cores give 3 or 4, 8 cores give 4 either way.
    for (Case c : std::vector<Case>{{1, 2, 2}, {2, 2, 2}, {3, 2, 3}, {4, 3, 4}, {5, 4, 4}, {8, 4, 4}}) {
        // Confinement can only take cores away, so larger rows are skipped on small machines.
        if (c.cores > CPU_COUNT(&allowed))
            continue;
        SCOPED_TRACE(c.cores);
        CoreConfinement confined(c.cores);
        EXPECT_EQ(IoPool::DefaultThreadCount(true), c.leavingACore);
        EXPECT_EQ(IoPool::DefaultThreadCount(false), c.usingAll);
    }
}

} // namespace

} // namespace zorvik
