// Native side of the platform seam: plain heap blocks, message boxes recorded for the tests and
// printed to standard error, no dialog, no version information.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <new>
#include "host/native_seam.h"
#include "host/platform.h"
#include "host/worker_pool.h"

// This single shared record is what tests use to steer and watch the native seam: failure
// injection, the dialog hook and a log of message boxes.
NativeSeam nativeSeam;

// Allocation failures can be injected. A negative failAllocationsAfter never fails; zero fails
// every call; a value n lets n more calls succeed. For example, with 2, calls one and two succeed
// and call three returns null. calloc supplies the zero fill the contract promises.
void* platformAllocLocked(size_t size) {
    if (nativeSeam.failAllocationsAfter >= 0) {
        if (nativeSeam.failAllocationsAfter == 0) return nullptr;
        nativeSeam.failAllocationsAfter--;
    }
    return calloc(1, size);
}

void platformFreeLocked(void* block) { free(block); }

// Every message is recorded even when quiet, so tests can check text, caption, owner and kind.
// Null strings are stored as empty, and long ones are cut to fit the buffers.
void platformMessageBox(intptr_t owner, const char* text, const char* caption, MessageKind kind) {
    nativeSeam.messageCount++;
    snprintf(nativeSeam.lastText, sizeof nativeSeam.lastText, "%s", text ? text : "");
    snprintf(nativeSeam.lastCaption, sizeof nativeSeam.lastCaption, "%s", caption ? caption : "");
    nativeSeam.lastOwner = owner;
    nativeSeam.lastKind = kind;
    if (!nativeSeam.quietMessages) fprintf(stderr, "%s: %s\n", nativeSeam.lastCaption, nativeSeam.lastText);
}

// Only two string ids exist here; any other id returns false and leaves buf untouched. snprintf
// keeps the copy terminated even when size cuts it short.
bool platformLoadString(int id, char* buf, int size) {
    const char* text = nullptr;
    if (id == 16000) text = "ZEL Fire 2 sets your image on fire. Copyright (c) the ZEL Fire 2 authors.";
    if (id == 16001) text = "ZEL Fire 2";
    if (!text || size <= 0) return false;
    snprintf(buf, (size_t)size, "%s", text);
    return true;
}

// The call is counted before anything else. A test hook decides the outcome; without one, the
// dialog behaves as if the user confirmed it.
DialogOutcome platformOpenSettingsDialog(PluginState* state) {
    nativeSeam.dialogCount++;
    if (nativeSeam.dialogHook) return nativeSeam.dialogHook(state);
    return dialogConfirmed;
}

// Always succeeds for a positive size. The version functions below report nothing, so callers
// asking about this path get size 0.
bool platformHostExePath(char* buf, int size) {
    if (size <= 0) return false;
    snprintf(buf, (size_t)size, "%s", "/proc/self/exe");
    return true;
}
uint32_t platformVersionInfoSize(const char*) { return 0; }
bool platformVersionInfo(const char*, uint32_t, void*) { return false; }
bool platformVersionQuery(void*, const char*, void**, uint32_t*) { return false; }

// ---- Worker threads: POSIX threads taking the next task from a shared counter ------------------

namespace {

// One record is shared by the caller and every helper thread of a single run, and it lives on the
// caller's stack.
struct TaskQueue {
    int32_t next; // taken with __atomic_fetch_add
    int32_t count;
    void (*task)(void*, int32_t);
    void* context;
};

// Each fetch-and-add hands out a distinct index, so no task runs twice. Relaxed ordering suffices
// because pthread_join later makes the tasks' writes visible to the caller.
void* drainTasks(void* queue) {
    TaskQueue* q = (TaskQueue*)queue;
    for (;;) {
        const int32_t i = __atomic_fetch_add(&q->next, 1, __ATOMIC_RELAXED);
        if (i >= q->count) return nullptr;
        q->task(q->context, i);
    }
}

// Caps the number of helper handles, since they are held in a fixed stack array.
enum { mostThreads = 64 };

} // namespace

// The pool is used only when one exists and more than one thread and task are asked for. Otherwise
// threads is clamped to count and to 64; for example, 8 threads with count 3 start 2 helpers.
// Helpers that fail to start just leave their share to the others, and all are joined before q
// goes out of scope.
void platformRunTasks(void* pool, int32_t threads, int32_t count, void (*task)(void*, int32_t), void* context) {
    if (count <= 0 || !task) return;
    if (pool && threads > 1 && count > 1) {
        poolRunTasks(pool, threads, count, task, context);
        return;
    }
    TaskQueue q = {0, count, task, context};
    if (threads > count) threads = count;
    if (threads > mostThreads) threads = mostThreads;
    pthread_t helpers[mostThreads];
    int32_t started = 0;
    for (int32_t t = 1; t < threads; t++)
        if (pthread_create(&helpers[started], nullptr, drainTasks, &q) == 0) started++;
    drainTasks(&q);
    for (int32_t t = 0; t < started; t++) pthread_join(helpers[t], nullptr);
}

// ---- What the worker pool (worker_pool.cpp) needs: threads, a semaphore, a clock -------------

bool poolStartThread(void* (*body)(void*), void* arg, PoolThread* thread) {
    // The pthread_t is stored as an integer in PoolThread and cast back when joined.
    pthread_t t;
    if (pthread_create(&t, nullptr, body, arg) != 0) return false;
    thread->handle = (uintptr_t)t;
    return true;
}

void poolJoinThread(PoolThread thread) { pthread_join((pthread_t)thread.handle, nullptr); }

// Starts at zero and is private to the process. Null is returned both when allocation fails and
// when sem_init fails.
void* poolNewSemaphore() {
    sem_t* s = new (std::nothrow) sem_t;
    if (s && sem_init(s, 0, 0) != 0) {
        delete s;
        return nullptr;
    }
    return s;
}

void poolPost(void* semaphore, int32_t times) {
    for (int32_t i = 0; i < times; i++) sem_post((sem_t*)semaphore);
}

// A wait interrupted by a signal is retried; any other error ends the wait.
void poolWait(void* semaphore) {
    while (sem_wait((sem_t*)semaphore) != 0 && errno == EINTR) {
    }
}

// Null is ignored, so a semaphore whose creation failed can still be passed here.
void poolFreeSemaphore(void* semaphore) {
    if (!semaphore) return;
    sem_destroy((sem_t*)semaphore);
    delete (sem_t*)semaphore;
}

// The monotonic clock is unaffected by changes to the wall clock, so measured spans never go
// negative.
double poolSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void poolYield() { sched_yield(); }

// Counts only the CPUs in this process's affinity mask. If the query fails or the count is below
// 1, the result is 1.
int32_t platformProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    return 1;
}

// Text is rejected unless it fits with its terminator. For example, size 8 accepts at most 7
// characters. On false, value is left untouched.
bool platformEnvironment(const char* name, char* value, int size) {
    const char* text = getenv(name);
    if (!text || size < 1 || strlen(text) >= (size_t)size) return false;
    memcpy(value, text, strlen(text) + 1);
    return true;
}
