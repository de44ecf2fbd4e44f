// A band of a PNG's rows through zlib at its default level (the Windows programs, linked
// statically): a rendered photo comes out within a few percent of the system encoder's file (zlib's
// fastest level and its run-length matching make files a quarter larger), in a fifth of its time
// under Wine, the bands compressed on every core.
#include <string.h>
#include <zlib.h>
#include "apps/zelfire/png_deflate.h"

bool pngDeflateBand(const uint8_t* bytes, size_t size, bool last, uint8_t* out, size_t room, size_t* written,
                    uint32_t* adler) {
    *adler = (uint32_t)adler32(1, bytes, (uInt)size);
    *written = 0;
    if (room > UINT32_MAX) room = UINT32_MAX;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    z.next_in = (Bytef*)bytes;
    z.avail_in = (uInt)size;
    z.next_out = out;
    z.avail_out = (uInt)room;
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = z.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK);
    if (ok) *written = (size_t)z.total_out;
    deflateEnd(&z);
    return ok;
}
