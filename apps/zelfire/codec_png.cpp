// PNG in the native build. Reading: the common kind of a photo (8-bit RGB or RGBA, not interlaced,
// every chunk's CRC and the image data's checksum right) is decoded here, the deflate stream by
// libdeflate in one call and the row filters undone in place; every other PNG, and any file this
// path does not take whole, goes through libspng, fuzzed for years and returning errors as values.
// Writing: our own chunk writer with the Up filter, the image data cut into bands of rows that the
// worker threads filter and compress at once (ISA-L's fast deflate), each band ending on a byte
// boundary with an empty stored block (a sync flush), so that the bands joined are one valid zlib
// stream, its Adler-32 combined from the bands'. A 24-megapixel render is written in a fraction of
// a second and the file is about the size zlib's fastest setting gives (zelbench measures both),
// with the colour profile (iCCP), EXIF (eXIf) and XMP (iTXt).
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>
#include "apps/zelfire/image_files.h"
#include "host/engine_adapter.h"
#include "host/platform.h"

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

// The chunks the pixels need (the header, the palette and its transparency, the image data): the
// decoder never sees the others, so that thousands of text chunks or a damaged profile (read and
// checked by metadata.cpp) cannot stop the picture. probeImage has walked the chunks already.
std::vector<uint8_t> pixelChunks(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(data, data + 8);
    for (uint64_t at = 8; at + 12 <= size;) {
        const uint64_t length = (uint64_t)data[at] << 24 | (uint64_t)data[at + 1] << 16 | (uint64_t)data[at + 2] << 8 | data[at + 3];
        if (at + 12 + length > size) break;
        const uint8_t* type = data + at + 4;
        for (const char* keep : {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"})
            if (memcmp(type, keep, 4) == 0) out.insert(out.end(), data + at, data + at + 12 + length);
        if (memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return out;
}


uint32_t bigEndian32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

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

void averageRow(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n, int32_t bpp) {
    const size_t b = (size_t)bpp;
    for (size_t i = 0; i < b; i++) out[i] = (uint8_t)(in[i] + (up[i] >> 1));
    for (size_t i = b; i < n; i++) out[i] = (uint8_t)(in[i] + ((out[i - b] + up[i]) >> 1));
}
#endif

// Undoes row filters in place: `rows` rows of 1 + rowBytes bytes (filter type, then the row) into
// `pixels`, bpp bytes a pixel. False for an unknown filter type.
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
        case 0: memcpy(out, in, n); break;
        case 1:
            memcpy(out, in, b);
            for (size_t i = b; i < n; i++) out[i] = (uint8_t)(in[i] + out[i - b]);
            break;
        case 2:
            for (size_t i = 0; i < n; i++) out[i] = (uint8_t)(in[i] + up[i]);
            break;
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
bool decodeCommonPng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes) {
    if (size < 8 + 25 || memcmp(data + 12, "IHDR", 4) != 0 || bigEndian32(data + 8) != 13) return false;
    const uint8_t* ihdr = data + 16;
    const int64_t width = bigEndian32(ihdr), height = bigEndian32(ihdr + 4);
    const uint8_t depth = ihdr[8], colour = ihdr[9], interlace = ihdr[12];
    if (width != probe.width || height != probe.height || width <= 0 || height <= 0 || width > maxImageSide ||
        height > maxImageSide || depth != 8 || interlace != 0 || ihdr[10] != 0 || ihdr[11] != 0)
        return false;
    if (!((colour == 2 && planes == 3) || (colour == 6 && planes == 4))) return false;
    std::vector<uint8_t> stream;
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
    const size_t rowBytes = (size_t)width * (size_t)planes;
    std::vector<uint8_t> filtered((rowBytes + 1) * (size_t)height);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    // Without a size to return, libdeflate accepts only a stream of exactly this many bytes.
    const libdeflate_result r =
        libdeflate_zlib_decompress(d, stream.data(), stream.size(), filtered.data(), filtered.size(), nullptr);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS) return false;
    return unfilterRows(filtered.data(), (int32_t)height, rowBytes, planes, pixels);
}

// ---- Writing -----------------------------------------------------------------------------------

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// One chunk: length, type, data, CRC of type and data.
bool writeChunk(ReplacingFile* out, const char type[4], const uint8_t* bytes, size_t length) {
    uint8_t head[8];
    putBigEndian32(head, (uint32_t)length);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    for (size_t done = 0; done < length;) {
        const size_t part = length - done > (1u << 30) ? (1u << 30) : length - done;
        crc = crc32(crc, bytes + done, (uInt)part);
        done += part;
    }
    uint8_t tail[4];
    putBigEndian32(tail, (uint32_t)crc);
    return replacingWrite(out, head, 8) && (length == 0 || replacingWrite(out, bytes, length)) &&
           replacingWrite(out, tail, 4);
}

// The profile (iCCP, zlib-compressed), EXIF (eXIf) and XMP (iTXt, uncompressed) of the photo.
bool writeMetadata(ReplacingFile* out, const ImageMetadata& meta) {
    if (!meta.icc.empty()) {
        static const char name[] = "ICC Profile";
        uLongf packed = compressBound((uLong)meta.icc.size());
        std::vector<uint8_t> chunk(sizeof name + 1 + packed);
        memcpy(chunk.data(), name, sizeof name); // the name and its NUL
        chunk[sizeof name] = 0;                  // compression method: deflate
        if (compress2(chunk.data() + sizeof name + 1, &packed, meta.icc.data(), (uLong)meta.icc.size(), 9) != Z_OK)
            return false;
        if (!writeChunk(out, "iCCP", chunk.data(), sizeof name + 1 + packed)) return false;
    }
    if (!meta.exif.empty() && !writeChunk(out, "eXIf", meta.exif.data(), meta.exif.size())) return false;
    if (!meta.xmp.empty()) {
        static const char keyword[] = "XML:com.adobe.xmp";
        std::vector<uint8_t> chunk(keyword, keyword + sizeof keyword); // with its NUL
        const uint8_t flags[4] = {0, 0, 0, 0}; // not compressed, method 0, empty language, empty translation
        chunk.insert(chunk.end(), flags, flags + 4);
        chunk.insert(chunk.end(), meta.xmp.begin(), meta.xmp.end());
        if (!writeChunk(out, "iTXt", chunk.data(), chunk.size())) return false;
    }
    return true;
}

// A band of rows, filtered (Up) and deflated on its own: its deflate bytes and the Adler-32 of its
// filtered bytes.
struct PngBand {
    int32_t y0, y1;
    std::vector<uint8_t> deflated;
    uint32_t adler;
    bool ok;
};

struct PngBands {
    const ImageToWrite* image;
    std::vector<PngBand>* bands;
};

void compressBand(void* context, int32_t index) {
    const PngBands& job = *(const PngBands*)context;
    const ImageToWrite& im = *job.image;
    PngBand& band = (*job.bands)[(size_t)index];
    const bool last = (size_t)index + 1 == job.bands->size();
    const size_t rowBytes = (size_t)im.width * (size_t)im.planes;
    std::vector<uint8_t> filtered((rowBytes + 1) * (size_t)(band.y1 - band.y0));
    for (int32_t y = band.y0; y < band.y1; y++) {
        uint8_t* row = filtered.data() + (size_t)(y - band.y0) * (rowBytes + 1);
        const uint8_t* px = im.pixels + (size_t)y * (size_t)im.rowBytes;
        row[0] = 2; // Up
        if (y == 0) {
            memcpy(row + 1, px, rowBytes);
            continue;
        }
        const uint8_t* up = px - im.rowBytes;
        for (size_t i = 0; i < rowBytes; i++) row[1 + i] = (uint8_t)(px[i] - up[i]);
    }
    band.adler = isal_adler32(1, filtered.data(), filtered.size());
    // Room for stored blocks at worst, and the flush's empty block.
    band.deflated.resize(filtered.size() + filtered.size() / 8 + 4096);
    std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream z;
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.data();
    z.level_buf_size = (uint32_t)levelBuffer.size();
    z.gzip_flag = IGZIP_DEFLATE;
    z.next_out = band.deflated.data();
    z.avail_out = (uint32_t)band.deflated.size();
    z.next_in = filtered.data();
    z.avail_in = (uint32_t)filtered.size();
    z.flush = last ? NO_FLUSH : SYNC_FLUSH;
    z.end_of_stream = last ? 1 : 0;
    const int result = isal_deflate(&z);
    band.ok = result == COMP_OK && z.avail_in == 0 && (!last || z.internal_state.state == ZSTATE_END);
    band.deflated.resize(band.ok ? z.total_out : 0);
}

} // namespace

bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize) {
    if (decodeCommonPng(data, size, probe, pixels, planes)) return true;
    const std::vector<uint8_t> chunks = pixelChunks(data, size);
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
    freePng(c);
    return true;
}

bool encodePng(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize) {
    const int32_t planes = image.planes;
    if (planes != 1 && planes != 3 && planes != 4) {
        snprintf(why, whySize, "PNG is written with 1, 3 or 4 planes");
        return false;
    }
    if (image.width <= 0 || image.height <= 0 || !image.pixels) {
        snprintf(why, whySize, "no pixels to write");
        return false;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    putBigEndian32(ihdr, (uint32_t)image.width);
    putBigEndian32(ihdr + 4, (uint32_t)image.height);
    ihdr[8] = 8;
    ihdr[9] = planes == 1 ? 0 : planes == 3 ? 2 : 6;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    bool ok = replacingWrite(out, signature, 8) && writeChunk(out, "IHDR", ihdr, 13);
    if (ok && image.meta) ok = writeMetadata(out, *image.meta);
    if (!ok) {
        snprintf(why, whySize, "cannot write the file");
        return false;
    }

    // Bands of about 4 MB of pixels whatever the thread count, so that the file's bytes are the
    // same at every count; a band is at most 256 MB, so that its sizes fit 32 bits.
    const size_t rowBytes = (size_t)image.width * (size_t)planes;
    const int32_t threads = workerThreads() < 1 ? 1 : workerThreads();
    int64_t rowsPerBand = (int64_t)((4u << 20) / (rowBytes + 1));
    const int64_t most = (int64_t)((256u << 20) / (rowBytes + 1));
    if (rowsPerBand > most) rowsPerBand = most;
    if (rowsPerBand < 1) rowsPerBand = 1;
    std::vector<PngBand> bands;
    for (int64_t y = 0; y < image.height; y += rowsPerBand)
        bands.push_back(PngBand{(int32_t)y, (int32_t)(y + rowsPerBand < image.height ? y + rowsPerBand : image.height),
                                {}, 1, false});
    PngBands job = {&image, &bands};
    platformRunTasks(nullptr, threads, (int32_t)bands.size(), compressBand, &job);

    // The zlib header (deflate, 32 KB window, the fastest level; 0x7801 is a multiple of 31), the
    // bands, the Adler-32 of everything they hold.
    uint8_t header[2] = {0x78, 0x01};
    uLong adler = 1;
    for (const PngBand& b : bands) {
        ok = ok && b.ok;
        adler = adler32_combine(adler, b.adler, (z_off_t)((rowBytes + 1) * (size_t)(b.y1 - b.y0)));
    }
    if (!ok) {
        snprintf(why, whySize, "the image data could not be compressed");
        return false;
    }
    uint8_t trailer[4];
    putBigEndian32(trailer, (uint32_t)adler);
    ok = writeChunk(out, "IDAT", header, 2);
    for (const PngBand& b : bands) ok = ok && writeChunk(out, "IDAT", b.deflated.data(), b.deflated.size());
    ok = ok && writeChunk(out, "IDAT", trailer, 4) && writeChunk(out, "IEND", nullptr, 0);
    if (!ok) snprintf(why, whySize, "cannot write the file");
    return ok;
}
