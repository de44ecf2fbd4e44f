// zlib streams in the native build (the PNG colour profile and XMP): zlib itself.
#include <zlib.h>
#include "apps/zelfire/metadata.h"

// Inflates in 32 KiB chunks and returns inflateDone only when the stream's end is reached. Once
// the output would pass `most` bytes, `out` is emptied and inflateTooLarge is returned.
InflateResult inflateBounded(const uint8_t* data, size_t size, size_t most, std::vector<uint8_t>* out) {
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return inflateDamaged;
    out->clear();
    z.next_in = (Bytef*)data;
    z.avail_in = (uInt)size;
    uint8_t chunk[1 << 15];
    int result = Z_OK;
    bool tooLarge = false;
    while (result == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        // The bound is checked before appending, so `out` never holds more than `most` bytes.
        if (out->size() + got > most) {
            tooLarge = true;
            result = Z_MEM_ERROR;
            break;
        }
        out->insert(out->end(), chunk, chunk + got);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break; // the stream ends early
        // With input still left, Z_BUF_ERROR only means this round made no progress, so the loop
        // goes on.
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&z);
    if (tooLarge) {
        out->clear();
        return inflateTooLarge;
    }
    return result == Z_STREAM_END ? inflateDone : inflateDamaged;
}

bool deflateBytes(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>* out) {
    uLongf length = compressBound((uLong)size);
    out->resize(length);
    // Effort is clamped to zlib's levels 1 to 9 (0 becomes 1, 12 becomes 9). The compressBound
    // size always suffices, and the resize after this call trims to the real length.
    if (compress2(out->data(), &length, data, (uLong)size, effort < 1 ? 1 : effort > 9 ? 9 : effort) != Z_OK) return false;
    out->resize(length);
    return true;
}
