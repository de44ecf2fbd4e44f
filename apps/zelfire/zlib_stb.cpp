// zlib streams in the Windows programs (the PNG colour profile and XMP), which have no zlib: stb's
// inflate and deflate (stb_image.h and stb_image_write.h, public domain), nothing else of them.
#include <stdlib.h>
#include <string.h>
#include "apps/zelfire/metadata.h"

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

InflateResult inflateBounded(const uint8_t* data, size_t size, size_t most, std::vector<uint8_t>* out) {
    if (size > 0x7FFFFFFF || most > 0x7FFFFFFE) return inflateDamaged;
    out->resize(most + 1); // one more: a stream that fills it is larger than `most`
    int got = stbi_zlib_decode_buffer((char*)out->data(), (int)out->size(), (const char*)data, (int)size);
    if (got < 0 || (size_t)got > most) {
        // stb stops at the end of the buffer it was given with this reason.
        const char* reason = stbi_failure_reason();
        const bool full = (size_t)got > most || (reason && strcmp(reason, "output buffer limit") == 0);
        out->clear();
        return full ? inflateTooLarge : inflateDamaged;
    }
    out->resize((size_t)got);
    return inflateDone;
}

bool deflateBytes(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>* out) {
    if (size > 0x7FFFFFFF) return false;
    int length = 0;
    unsigned char* packed = stbi_zlib_compress((unsigned char*)data, (int)size, &length, effort >= 9 ? 8 : 5);
    if (!packed) return false;
    out->assign(packed, packed + length);
    STBIW_FREE(packed);
    return true;
}
