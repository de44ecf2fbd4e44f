// The worker pool behind platformStartWorkers (worker_pool.cpp, the same code in every build) and
// the few primitives each platform file gives it.
#pragma once
#include <stdint.h>

struct PoolThread {
    uintptr_t handle;
};
bool poolStartThread(void* (*body)(void*), void* arg, PoolThread* thread);
void poolJoinThread(PoolThread thread);
void* poolNewSemaphore(); // counting, starting at 0; null when none can be made
void poolPost(void* semaphore, int32_t times);
void poolWait(void* semaphore);
void poolFreeSemaphore(void* semaphore);
double poolSeconds(); // a monotonic clock
void poolYield();     // lets another thread of the machine run

// The pool's side of platformRunTasks: the tasks on the pool's threads and the calling one.
void poolRunTasks(void* pool, int32_t threads, int32_t count, void (*task)(void*, int32_t), void* context);
