// Photo-sized byte vectors on large pages (platformPreferLargePages): a decoded image, a host's
// copy of it, a band of a PNG being written.
#pragma once
#include <stdint.h>
#include <vector>
#include "host/platform.h"

// Gives `v` room for at least `size` bytes; when it must grow, the room is fresh storage on large
// pages and the old bytes are not kept (v is empty then). Smaller vectors are reserved as usual.
inline void reserveOnLargePages(std::vector<uint8_t>* v, size_t size) {
    if (v->capacity() >= size) return;
    std::vector<uint8_t> fresh;
    fresh.reserve(size);
    if (size >= ((size_t)2 << 20)) platformPreferLargePages(fresh.data(), size);
    v->swap(fresh);
}
