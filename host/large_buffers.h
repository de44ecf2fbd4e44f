// Photo-sized buffers on large pages: a decoded image, a host's copy of it, a PNG being written.
// Filling a fresh buffer costs a page fault per page; on 2 MiB pages instead of 4 KiB ones a
// 24-megapixel image takes a few dozen instead of tens of thousands. Linux gives them on request
// (transparent huge pages, "madvise" mode); elsewhere nothing changes (Windows' large pages need a
// privilege users do not have).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__)
#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23 // Linux 5.14 and later
#endif
// `advice` for the whole units of `unit` bytes inside [start, start + bytes): the rest of its
// first and last units may be another block's.
inline void adviseInside(void* start, size_t bytes, uintptr_t unit, int advice) {
    const uintptr_t from = ((uintptr_t)start + unit - 1) & ~(unit - 1);
    const uintptr_t to = ((uintptr_t)start + bytes) & ~(unit - 1);
    if (to > from) madvise((void*)from, to - from, advice);
}
#endif

// Asks for large pages under [start, start + bytes), allocated and not yet touched.
inline void preferLargePages(void* start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseInside(start, bytes, (uintptr_t)2 << 20, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

// Has the system put memory under [start, start + bytes) now (allocated, not yet touched), so
// that the thread which fills it later finds it there. Nothing where the system cannot.
inline void populateBuffer(void* start, size_t bytes) {
#if defined(__linux__)
    adviseInside(start, bytes, 4096, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

// Gives `v` room for at least `size` bytes; when it must grow, the room is fresh storage on large
// pages and the old bytes are not kept (v is empty then).
inline void reserveOnLargePages(std::vector<uint8_t>* v, size_t size) {
    if (v->capacity() >= size) return;
    std::vector<uint8_t> fresh;
    fresh.reserve(size);
    preferLargePages(fresh.data(), size);
    v->swap(fresh);
}
