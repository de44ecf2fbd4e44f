// The deflate of one band of a PNG's filtered rows, for png_writer.cpp: each build brings its own
// (png_deflate_isal.cpp natively, png_deflate_zlib.cpp in the Windows programs).
#pragma once
#include <stddef.h>
#include <stdint.h>

// The room the deflate of a band of `size` bytes may need at worst (stored blocks and the flush).
inline size_t pngDeflateRoom(size_t size) { return size + size / 8 + 4096; }

// Raw deflate of `size` bytes into the `room` bytes at `out` (at least pngDeflateRoom(size)),
// `written` of them used: a band that is not the last ends on a byte boundary with an empty stored
// block (a sync flush), the last with the final block, so that the bands joined after a zlib
// header are one stream. `adler` gets the Adler-32 of the band's bytes. False when the band cannot
// be compressed.
bool pngDeflateBand(const uint8_t* bytes, size_t size, bool last, uint8_t* out, size_t room, size_t* written,
                    uint32_t* adler);
