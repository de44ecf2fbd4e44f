// Worker threads kept for one call of the host (platformStartWorkers, platform.h).
//
// A job is published through `generation`: odd while the calling thread writes it (after every
// helper has left the job before), even once it may be taken. A helper counts itself in `working`
// before it looks at the generation again, so the calling thread never rewrites a job a helper is
// inside, and it returns only when no helper is left in its job. A helper that finds no job spins
// a moment (the engine's next job usually follows within it), then sleeps on the semaphore; the
// calling thread wakes as many as it counted asleep.
#include <atomic>
#include <new>
#include "host/platform.h"
#include "host/worker_pool.h"

namespace {

using Task = void (*)(void*, int32_t);

enum { mostHelpers = 63 };

struct WorkerPool {
    PoolThread threads[mostHelpers];
    int32_t helpers;
    void* wake;
    std::atomic<uint32_t> generation;
    std::atomic<int32_t> next, count, seats; // seats: helpers the job still takes
    std::atomic<Task> task;
    std::atomic<void*> context;
    std::atomic<int32_t> working, sleepers;
    std::atomic<bool> ending;
};

inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void drainPool(WorkerPool* p) {
    const int32_t count = p->count.load(std::memory_order_relaxed);
    const Task task = p->task.load(std::memory_order_relaxed);
    void* context = p->context.load(std::memory_order_relaxed);
    for (;;) {
        const int32_t i = p->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        task(context, i);
    }
}

bool jobWaiting(const WorkerPool* p, uint32_t seen) {
    const uint32_t g = p->generation.load();
    return (g != seen && (g & 1) == 0) || p->ending.load();
}

void* poolHelper(void* arg) {
    WorkerPool* p = (WorkerPool*)arg;
    const double spinSeconds = 50e-6;
    uint32_t seen = 0;
    for (;;) {
        if (!jobWaiting(p, seen)) {
            const double until = poolSeconds() + spinSeconds;
            bool found = false;
            for (int32_t round = 0; !found; round++) {
                pauseBriefly();
                found = jobWaiting(p, seen);
                if ((round & 63) == 63 && poolSeconds() > until) break;
            }
            if (!found) {
                p->sleepers.fetch_add(1);
                if (!jobWaiting(p, seen)) poolWait(p->wake);
                p->sleepers.fetch_sub(1);
            }
            continue;
        }
        if (p->ending.load()) return nullptr;
        const uint32_t g = p->generation.load();
        if (g & 1) continue; // being written: look again
        seen = g;
        p->working.fetch_add(1);
        if (p->generation.load() == g && p->seats.fetch_sub(1) > 0) drainPool(p);
        p->working.fetch_sub(1);
    }
}

void waitForHelpers(WorkerPool* p) {
    for (int32_t round = 0; p->working.load() > 0; round++) {
        if (round < 4096) pauseBriefly();
        else poolYield();
    }
}

} // namespace

void poolRunTasks(void* pool, int32_t threads, int32_t count, Task task, void* context) {
    WorkerPool* p = (WorkerPool*)pool;
    p->generation.fetch_add(1); // odd: the job is being written
    waitForHelpers(p);
    p->next.store(0, std::memory_order_relaxed);
    p->count.store(count, std::memory_order_relaxed);
    p->task.store(task, std::memory_order_relaxed);
    p->context.store(context, std::memory_order_relaxed);
    p->seats.store(threads - 1 < p->helpers ? threads - 1 : p->helpers);
    p->generation.fetch_add(1); // even: taken from here on
    const int32_t asleep = p->sleepers.load();
    if (asleep > 0) poolPost(p->wake, asleep);
    drainPool(p);
    waitForHelpers(p);
}

void* platformStartWorkers(int32_t helpers) {
    if (helpers < 1) return nullptr;
    if (helpers > mostHelpers) helpers = mostHelpers;
    WorkerPool* p = new (std::nothrow) WorkerPool();
    if (!p) return nullptr;
    p->wake = poolNewSemaphore();
    p->helpers = 0;
    if (p->wake)
        for (int32_t t = 0; t < helpers; t++)
            if (poolStartThread(poolHelper, p, &p->threads[p->helpers])) p->helpers++;
    if (p->helpers == 0) {
        poolFreeSemaphore(p->wake);
        delete p;
        return nullptr;
    }
    return p;
}

void platformEndWorkers(void* pool) {
    WorkerPool* p = (WorkerPool*)pool;
    if (!p) return;
    p->ending.store(true);
    poolPost(p->wake, p->helpers);
    for (int32_t t = 0; t < p->helpers; t++) poolJoinThread(p->threads[t]);
    poolFreeSemaphore(p->wake);
    delete p;
}
