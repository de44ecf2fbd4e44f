// PNG in the native build. Reading: the common kind of a photo (8-bit RGB or RGBA, not interlaced,
// every chunk's CRC and the image data's checksum right) is decoded here, the deflate stream by
// libdeflate in one call and the row filters undone in place; every other PNG, and any file this
// path does not take whole, goes through libspng, fuzzed for years and returning errors as values.
// Writing is png_writer.cpp's, over ISA-L's fast deflate (png_deflate_isal.cpp).
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>
#include "apps/zelfire/image_files.h"
#include "host/large_buffers.h"

namespace {

struct PngContext {
    spng_ctx* ctx;
};

void freePng(PngContext& c) {
    if (c.ctx) spng_ctx_free(c.ctx);
    c.ctx = nullptr;
}

bool pngFailed(PngContext& c, int error, char* why, size_t whySize) {
    snprintf(why, whySize, "%s", spng_strerror(error));
    freePng(c);
    return false;
}

uint32_t bigEndian32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

const char failsChecksum[] = "the image data fails its own checksum: the file may be cut or altered";

// The chunks the pixels need (the header, the palette and its transparency, the image data): the
// decoder never sees the others, so that thousands of text chunks or a damaged profile (read and
// checked by metadata.cpp) cannot stop the picture. probeImage has walked the chunks already.
// A chunk the picture is made of must pass its CRC (false: the file fails its own checksum); a
// transparency chunk that does not is left out, as libpng leaves out such an ancillary chunk.
bool pixelChunks(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    out->assign(data, data + 8);
    for (uint64_t at = 8; at + 12 <= size;) {
        const uint64_t length = bigEndian32(data + at);
        if (at + 12 + length > size) break;
        const uint8_t* type = data + at + 4;
        for (const char* keep : {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}) {
            if (memcmp(type, keep, 4) != 0) continue;
            const bool crcRight = (uint32_t)crc32(0, type, (uInt)(length + 4)) == bigEndian32(type + 4 + length);
            if (!crcRight && memcmp(type, "tRNS", 4) != 0) return false;
            if (crcRight) out->insert(out->end(), data + at, data + at + 12 + length);
        }
        if (memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return true;
}

// Whether every pixel of a palette image names an entry of its palette (libpng and other readers
// refuse an image whose pixels point past it). The indices are decoded once more, as they are
// stored.
bool indicesInPalette(const std::vector<uint8_t>& chunks, const spng_ihdr& ihdr, uint32_t entries) {
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || entries >= (1u << ihdr.bit_depth)) return true;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return false;
    size_t length = 0;
    int error = spng_set_image_limits(ctx, maxImageSide, maxImageSide);
    if (!error) error = spng_set_png_buffer(ctx, chunks.data(), chunks.size());
    if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &length);
    std::vector<uint8_t> indices;
    if (!error) {
        indices.resize(length);
        error = spng_decode_image(ctx, indices.data(), length, SPNG_FMT_PNG, 0);
    }
    spng_ctx_free(ctx);
    if (error) return false;
    const uint32_t bits = ihdr.bit_depth, perByte = 8 / bits;
    const size_t rowBytes = ((size_t)ihdr.width * bits + 7) / 8;
    if (rowBytes * ihdr.height > indices.size()) return false;
    for (uint32_t y = 0; y < ihdr.height; y++) {
        const uint8_t* row = &indices[(size_t)y * rowBytes];
        for (uint32_t x = 0; x < ihdr.width; x++) {
            const uint32_t shift = 8 - bits * (1 + x % perByte);
            if ((uint32_t)(row[x / perByte] >> shift & ((1u << bits) - 1)) >= entries) return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// The Average and Paeth rows of 3- and 4-byte pixels, a pixel at a time in 16-bit lanes (each pixel
// depends on the one before it, so the lanes are its channels).
// A pixel's bytes into the low lanes; `whole`: four bytes may be read and written (a 3-byte pixel
// that is not the last of its row: the fourth byte is the next pixel's, written again after).
template <int bpp, bool whole>
inline __m128i loadPixel(const uint8_t* p) {
    uint32_t v = 0;
    memcpy(&v, p, whole ? 4 : bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)v), _mm_setzero_si128());
}

template <int bpp, bool whole>
inline void storePixel(uint8_t* p, __m128i v) {
    const uint32_t bytes = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    memcpy(p, &bytes, whole ? 4 : bpp);
}

inline __m128i absolute(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i choose(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int bpp>
void paethPixels(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n) {
    const __m128i bytes = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    auto pixel = [&](__m128i b, __m128i d) {
        __m128i pa = _mm_sub_epi16(b, c), pb = _mm_sub_epi16(a, c);
        __m128i pc = absolute(_mm_add_epi16(pa, pb));
        pa = absolute(pa);
        pb = absolute(pb);
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i nearest = choose(_mm_cmpeq_epi16(smallest, pc), c, b);
        nearest = choose(_mm_cmpeq_epi16(smallest, pb), b, nearest);
        nearest = choose(_mm_cmpeq_epi16(smallest, pa), a, nearest);
        a = _mm_and_si128(_mm_add_epi16(d, nearest), bytes);
        c = b;
    };
    size_t i = 0;
    for (; i + bpp < n; i += bpp) {
        pixel(loadPixel<bpp, true>(up + i), loadPixel<bpp, true>(in + i));
        storePixel<bpp, true>(out + i, a);
    }
    for (; i < n; i += bpp) {
        pixel(loadPixel<bpp, false>(up + i), loadPixel<bpp, false>(in + i));
        storePixel<bpp, false>(out + i, a);
    }
}

void paethRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n, int32_t bpp) {
    if (bpp == 3)
        paethPixels<3>(in, up, out, n);
    else
        paethPixels<4>(in, up, out, n);
}

template <int bpp>
void averagePixels(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n) {
    const __m128i bytes = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128();
    size_t i = 0;
    for (; i + bpp < n; i += bpp) {
        const __m128i b = loadPixel<bpp, true>(up + i), d = loadPixel<bpp, true>(in + i);
        a = _mm_and_si128(_mm_add_epi16(d, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), bytes);
        storePixel<bpp, true>(out + i, a);
    }
    for (; i < n; i += bpp) {
        const __m128i b = loadPixel<bpp, false>(up + i), d = loadPixel<bpp, false>(in + i);
        a = _mm_and_si128(_mm_add_epi16(d, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), bytes);
        storePixel<bpp, false>(out + i, a);
    }
}

// Sixteen bytes at a time, each piece loaded before it is stored (see unfilterRows).
void upRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i d = _mm_loadu_si128((const __m128i*)(in + i)), b = _mm_loadu_si128((const __m128i*)(up + i));
        _mm_storeu_si128((__m128i*)(out + i), _mm_add_epi8(d, b));
    }
    for (; i < n; i++) out[i] = (uint8_t)(in[i] + up[i]);
}

void averageRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n, int32_t bpp) {
    if (bpp == 3)
        averagePixels<3>(in, up, out, n);
    else
        averagePixels<4>(in, up, out, n);
}
#else
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int32_t p = (int32_t)a + b - c;
    const int32_t pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

void paethRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n, int32_t bpp) {
    const size_t b = (size_t)bpp;
    for (size_t i = 0; i < b; i++) out[i] = (uint8_t)(in[i] + up[i]);
    for (size_t i = b; i < n; i++) out[i] = (uint8_t)(in[i] + paeth(out[i - b], up[i], up[i - b]));
}

void upRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; i++) out[i] = (uint8_t)(in[i] + up[i]);
}

void averageRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n, int32_t bpp) {
    const size_t b = (size_t)bpp;
    for (size_t i = 0; i < b; i++) out[i] = (uint8_t)(in[i] + (up[i] >> 1));
    for (size_t i = b; i < n; i++) out[i] = (uint8_t)(in[i] + ((out[i - b] + up[i]) >> 1));
}
#endif

// Undoes row filters: `rows` rows of 1 + rowBytes bytes (filter type, then the row) into `pixels`,
// bpp bytes a pixel. False for an unknown filter type. `pixels` may be `filtered` itself: every
// row then moves towards the start by the filter bytes before it, and each piece of a row is read
// before the bytes it lands on are written.
bool unfilterRows(const uint8_t* filtered, int32_t rows, size_t rowBytes, int32_t bpp, uint8_t* pixels) {
    static const uint8_t zeros[4 * 32767 + 16] = {};
    for (int32_t y = 0; y < rows; y++) {
        const uint8_t* in = filtered + (size_t)y * (rowBytes + 1);
        const uint8_t type = in[0];
        in++;
        uint8_t* out = pixels + (size_t)y * rowBytes;
        const uint8_t* up = y > 0 ? out - rowBytes : zeros;
        const size_t n = rowBytes, b = (size_t)bpp;
        switch (type) {
        case 0: memmove(out, in, n); break;
        case 1:
            memmove(out, in, b);
            for (size_t i = b; i < n; i++) out[i] = (uint8_t)(in[i] + out[i - b]);
            break;
        case 2: upRow(in, up, out, n); break;
        case 3: averageRow(in, up, out, n, bpp); break;
        case 4: paethRow(in, up, out, n, bpp); break;
        default: return false;
        }
    }
    return true;
}

// The fast path: 8-bit RGB into three planes or RGBA into four, not interlaced, no palette or
// transparency chunk, every chunk up to IEND whole with its CRC right, the image data one zlib
// stream of exactly the filtered rows with its checksum right. False (nothing decided) for
// anything else: libspng then reads the file as it always has.
bool decodeCommonPng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, size_t room,
                     int planes) {
    if (size < 8 + 25 || memcmp(data + 12, "IHDR", 4) != 0 || bigEndian32(data + 8) != 13) return false;
    const uint8_t* ihdr = data + 16;
    const int64_t width = bigEndian32(ihdr), height = bigEndian32(ihdr + 4);
    const uint8_t depth = ihdr[8], colour = ihdr[9], interlace = ihdr[12];
    if (width != probe.width || height != probe.height || width <= 0 || height <= 0 || width > maxImageSide ||
        height > maxImageSide || depth != 8 || interlace != 0 || ihdr[10] != 0 || ihdr[11] != 0)
        return false;
    if (!((colour == 2 && planes == 3) || (colour == 6 && planes == 4))) return false;
    std::vector<uint8_t> stream;
    stream.reserve(size); // the file holds the stream: no copying as it grows
    bool ended = false;
    for (size_t at = 8; at + 12 <= size;) {
        const uint64_t length = bigEndian32(data + at);
        if (length > 0x7FFFFFFFu || at + 12 + length > size) return false;
        const uint8_t* type = data + at + 4;
        const uint32_t crc = (uint32_t)crc32(0, type, (uInt)(length + 4));
        if (crc != bigEndian32(data + at + 8 + length)) return false;
        if (memcmp(type, "PLTE", 4) == 0 || memcmp(type, "tRNS", 4) == 0) return false;
        if (memcmp(type, "IDAT", 4) == 0) stream.insert(stream.end(), type + 4, type + 4 + length);
        if (memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        at += 12 + length;
    }
    if (!ended || stream.empty()) return false;
    const size_t rowBytes = (size_t)width * (size_t)planes, filteredBytes = (rowBytes + 1) * (size_t)height;
    // The filtered rows go where the pixels will be when there is room for them there.
    std::vector<uint8_t> scratch;
    uint8_t* filtered = pixels;
    if (room < filteredBytes) {
        reserveOnLargePages(&scratch, filteredBytes);
        scratch.resize(filteredBytes);
        filtered = scratch.data();
    }
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    // Without a size to return, libdeflate accepts only a stream of exactly this many bytes.
    const libdeflate_result r = libdeflate_zlib_decompress(d, stream.data(), stream.size(), filtered, filteredBytes, nullptr);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS) return false;
    return unfilterRows(filtered, (int32_t)height, rowBytes, planes, pixels);
}

} // namespace

size_t pngDecodeRoom(const ImageProbe& probe, int planes) {
    return ((size_t)probe.width * (size_t)planes + 1) * (size_t)probe.height;
}

bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, size_t room, int planes,
               char* why, size_t whySize) {
    if (decodeCommonPng(data, size, probe, pixels, room, planes)) return true;
    std::vector<uint8_t> chunks;
    if (!pixelChunks(data, size, &chunks)) {
        snprintf(why, whySize, "%s", failsChecksum);
        return false;
    }
    PngContext c = {spng_ctx_new(0)};
    if (!c.ctx) return pngFailed(c, SPNG_EMEM, why, whySize);
    int error = spng_set_image_limits(c.ctx, maxImageSide, maxImageSide);
    if (!error) error = spng_set_png_buffer(c.ctx, chunks.data(), chunks.size());
    spng_ihdr ihdr;
    if (!error) error = spng_get_ihdr(c.ctx, &ihdr);
    if (error) return pngFailed(c, error, why, whySize);
    if ((int64_t)ihdr.width != probe.width || (int64_t)ihdr.height != probe.height)
        return pngFailed(c, SPNG_EINTERNAL, why, whySize);
    const int format = planes == 4 ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t length = 0;
    error = spng_decoded_image_size(c.ctx, format, &length);
    if (!error && length != (size_t)probe.width * (size_t)probe.height * (size_t)planes) error = SPNG_EINTERNAL;
    if (!error) error = spng_decode_image(c.ctx, pixels, length, format, SPNG_DECODE_TRNS);
    if (error) return pngFailed(c, error, why, whySize);
    spng_plte palette;
    const bool paletteRead = ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || spng_get_plte(c.ctx, &palette) == 0;
    freePng(c);
    if (!paletteRead || !indicesInPalette(chunks, ihdr, ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ? palette.n_entries : 0)) {
        snprintf(why, whySize, "a pixel names a colour past the end of the image's palette");
        return false;
    }
    return true;
}
