// Windows side of the platform seam: movable global memory locked for life, message boxes and
// strings of this module, the version information of the host executable. The settings dialog is
// the module's (module/settings_dialog.cpp): it sits above the plug-in interface.
#include <windows.h>
#include <new>
#include "host/module_win32.h"
#include "host/platform.h"
#include "host/worker_pool.h"

// Defined here rather than beside DllMain so that any program linking the module code resolves
// it; outside the library it stays 0 and resources come from the program itself.
HINSTANCE moduleInstance = nullptr;

void* platformAllocLocked(size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!memory) return nullptr;
    void* block = GlobalLock(memory);
    if (!block) GlobalFree(memory);
    return block;
}

void platformFreeLocked(void* block) {
    if (!block) return;
    HGLOBAL memory = GlobalHandle(block);
    if (!memory) return;
    GlobalUnlock(memory);
    GlobalFree(memory);
}

void platformMessageBox(intptr_t owner, const char* text, const char* caption, MessageKind kind) {
    UINT icon = kind == messageWarning ? MB_ICONWARNING : MB_ICONINFORMATION;
    MessageBoxA((HWND)owner, text ? text : "", caption ? caption : "", MB_OK | icon);
}

bool platformLoadString(int id, char* buf, int size) {
    if (!buf || size <= 0) return false;
    buf[0] = 0;
    int n = LoadStringA(moduleInstance, (UINT)id, buf, size);
    return n > 0;
}

bool platformHostExePath(char* buf, int size) {
    if (!buf || size <= 0) return false;
    DWORD n = GetModuleFileNameA(nullptr, buf, (DWORD)size);
    // A path cut short would name another file; treat it as unreadable.
    if (n == 0 || n >= (DWORD)size) {
        buf[0] = 0;
        return false;
    }
    return true;
}

uint32_t platformVersionInfoSize(const char* path) {
    DWORD ignored = 0;
    return GetFileVersionInfoSizeA(path, &ignored);
}

bool platformVersionInfo(const char* path, uint32_t size, void* block) {
    return GetFileVersionInfoA(path, 0, size, block) != FALSE;
}

bool platformVersionQuery(void* block, const char* subBlock, void** value, uint32_t* length) {
    void* found = nullptr;
    UINT foundLength = 0;
    if (!VerQueryValueA(block, subBlock, &found, &foundLength)) return false;
    *value = found;
    *length = foundLength;
    return true;
}

// ---- Worker threads: threads of the Windows API taking the next task from a shared counter -----

namespace {

struct TaskQueue {
    volatile LONG next;
    LONG count;
    void (*task)(void*, int32_t);
    void* context;
};

DWORD WINAPI drainTasks(void* queue) {
    TaskQueue* q = (TaskQueue*)queue;
    for (;;) {
        const LONG i = InterlockedIncrement(&q->next) - 1;
        if (i >= q->count) return 0;
        q->task(q->context, (int32_t)i);
    }
}

enum { mostThreads = MAXIMUM_WAIT_OBJECTS };

} // namespace

void platformRunTasks(void* pool, int32_t threads, int32_t count, void (*task)(void*, int32_t), void* context) {
    if (count <= 0 || !task) return;
    if (pool && threads > 1 && count > 1) {
        poolRunTasks(pool, threads, count, task, context);
        return;
    }
    TaskQueue q = {0, count, task, context};
    if (threads > count) threads = count;
    if (threads > mostThreads) threads = mostThreads;
    HANDLE helpers[mostThreads];
    DWORD started = 0;
    for (int32_t t = 1; t < threads; t++) {
        HANDLE h = CreateThread(nullptr, 0, drainTasks, &q, 0, nullptr);
        if (h) helpers[started++] = h;
    }
    drainTasks(&q);
    if (started) WaitForMultipleObjects(started, helpers, TRUE, INFINITE);
    for (DWORD t = 0; t < started; t++) CloseHandle(helpers[t]);
}

// ---- What the worker pool (worker_pool.cpp) needs: threads, a semaphore, a clock -------------

namespace {

struct ThreadStart {
    void* (*body)(void*);
    void* arg;
};

DWORD WINAPI startThread(void* start) {
    const ThreadStart s = *(ThreadStart*)start;
    delete (ThreadStart*)start;
    s.body(s.arg);
    return 0;
}

} // namespace

bool poolStartThread(void* (*body)(void*), void* arg, PoolThread* thread) {
    ThreadStart* start = new (std::nothrow) ThreadStart{body, arg};
    if (!start) return false;
    HANDLE h = CreateThread(nullptr, 0, startThread, start, 0, nullptr);
    if (!h) {
        delete start;
        return false;
    }
    thread->handle = (uintptr_t)h;
    return true;
}

void poolJoinThread(PoolThread thread) {
    WaitForSingleObject((HANDLE)thread.handle, INFINITE);
    CloseHandle((HANDLE)thread.handle);
}

void* poolNewSemaphore() { return CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr); }
void poolPost(void* semaphore, int32_t times) { ReleaseSemaphore((HANDLE)semaphore, times, nullptr); }
void poolWait(void* semaphore) { WaitForSingleObject((HANDLE)semaphore, INFINITE); }
void poolFreeSemaphore(void* semaphore) {
    if (semaphore) CloseHandle((HANDLE)semaphore);
}

double poolSeconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

void poolYield() { SwitchToThread(); }

int32_t platformProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    int32_t n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) n++;
    if (n < 1) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = (int32_t)info.dwNumberOfProcessors;
    }
    return n < 1 ? 1 : n;
}

bool platformEnvironment(const char* name, char* value, int size) {
    if (size < 1) return false;
    const DWORD n = GetEnvironmentVariableA(name, value, (DWORD)size);
    return n > 0 && n < (DWORD)size;
}
