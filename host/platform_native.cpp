// Native side of the platform seam: plain heap blocks, message boxes recorded for the tests and
// printed to standard error, no dialog, no version information.
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include "host/native_seam.h"
#include "host/platform.h"

NativeSeam nativeSeam;

void* platformAllocLocked(size_t size) {
    if (nativeSeam.failAllocationsAfter >= 0) {
        if (nativeSeam.failAllocationsAfter == 0) return nullptr;
        nativeSeam.failAllocationsAfter--;
    }
    return calloc(1, size);
}

void platformFreeLocked(void* block) { free(block); }

void platformMessageBox(intptr_t owner, const char* text, const char* caption, MessageKind kind) {
    nativeSeam.messageCount++;
    snprintf(nativeSeam.lastText, sizeof nativeSeam.lastText, "%s", text ? text : "");
    snprintf(nativeSeam.lastCaption, sizeof nativeSeam.lastCaption, "%s", caption ? caption : "");
    nativeSeam.lastOwner = owner;
    nativeSeam.lastKind = kind;
    if (!nativeSeam.quietMessages) fprintf(stderr, "%s: %s\n", nativeSeam.lastCaption, nativeSeam.lastText);
}

bool platformLoadString(int id, char* buf, int size) {
    const char* text = nullptr;
    if (id == 16000) text = "ZEL Fire 2 sets your image on fire. Copyright (c) the ZEL Fire 2 authors.";
    if (id == 16001) text = "ZEL Fire 2";
    if (!text || size <= 0) return false;
    snprintf(buf, (size_t)size, "%s", text);
    return true;
}

DialogOutcome platformOpenSettingsDialog(PluginState* state) {
    nativeSeam.dialogCount++;
    if (nativeSeam.dialogHook) return nativeSeam.dialogHook(state);
    return dialogConfirmed;
}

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

struct TaskQueue {
    int32_t next; // taken with __atomic_fetch_add
    int32_t count;
    void (*task)(void*, int32_t);
    void* context;
};

void* drainTasks(void* queue) {
    TaskQueue* q = (TaskQueue*)queue;
    for (;;) {
        const int32_t i = __atomic_fetch_add(&q->next, 1, __ATOMIC_RELAXED);
        if (i >= q->count) return nullptr;
        q->task(q->context, i);
    }
}

enum { mostThreads = 64 };

} // namespace

void platformRunTasks(void*, int32_t threads, int32_t count, void (*task)(void*, int32_t), void* context) {
    if (count <= 0 || !task) return;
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

void platformPreferLargePages(void* start, size_t bytes) {
    // Only whole large pages inside the block: the rest of its first and last pages is not ours.
    const uintptr_t large = (uintptr_t)2 << 20;
    const uintptr_t from = ((uintptr_t)start + large - 1) & ~(large - 1);
    const uintptr_t to = ((uintptr_t)start + bytes) & ~(large - 1);
    if (to > from) madvise((void*)from, to - from, MADV_HUGEPAGE);
}

int32_t platformProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    return 1;
}

bool platformEnvironment(const char* name, char* value, int size) {
    const char* text = getenv(name);
    if (!text || size < 1 || strlen(text) >= (size_t)size) return false;
    memcpy(value, text, strlen(text) + 1);
    return true;
}
