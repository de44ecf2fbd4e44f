// A band of a PNG's rows through ISA-L's fastest deflate (native build).
#include <isa-l/igzip_lib.h>
#include <vector>
#include "apps/zelfire/png_deflate.h"

// The Adler-32 is taken over the uncompressed band so that the writer can combine the bands'
// checksums into one.
bool pngDeflateBand(const uint8_t* bytes, size_t size, bool last, uint8_t* out, size_t room, size_t* written,
                    uint32_t* adler) {
    *adler = isal_adler32(1, bytes, size);
    *written = 0;
    // Clamped because avail_out holds only 32 bits.
    if (room > UINT32_MAX) room = UINT32_MAX;
    // Level 1 needs a working buffer of this default size.
    std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream z;
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.data();
    z.level_buf_size = (uint32_t)levelBuffer.size();
    z.gzip_flag = IGZIP_DEFLATE;
    z.next_out = out;
    z.avail_out = (uint32_t)room;
    z.next_in = (uint8_t*)bytes;
    z.avail_in = (uint32_t)size;
    // A band that is not the last ends byte-aligned through a sync flush; the last band writes the
    // final block.
    z.flush = last ? NO_FLUSH : SYNC_FLUSH;
    z.end_of_stream = last ? 1 : 0;
    const int result = isal_deflate(&z);
    // Fails if any input is left over, so an output room that is too small makes this false.
    const bool ok = result == COMP_OK && z.avail_in == 0 && (!last || z.internal_state.state == ZSTATE_END);
    if (ok) *written = z.total_out;
    return ok;
}
