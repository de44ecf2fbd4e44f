// The deflate of one band of a PNG's filtered rows, for png_writer.cpp: each build brings its own
// (png_deflate_isal.cpp natively, png_deflate_zlib.cpp in the Windows programs).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

// Raw deflate of `size` bytes into `out`: a band that is not the last ends on a byte boundary with
// an empty stored block (a sync flush), the last with the final block, so that the bands joined
// after a zlib header are one stream. `adler` gets the Adler-32 of the band's bytes. False when
// the band cannot be compressed.
bool pngDeflateBand(const uint8_t* bytes, size_t size, bool last, std::vector<uint8_t>* out, uint32_t* adler);
