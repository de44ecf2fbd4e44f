// PNG and JPEG in the native build: libspng and libjpeg-turbo (TurboJPEG), both fuzzed for years
// and returning errors as values. PNG is written with fast settings (the Up filter, zlib level 1,
// run-length matches only), which keeps a 24-megapixel render well under a second and even a
// grainy photograph of that size to a few seconds (zelbench measures both); JPEG at 4:4:4.
#include <string.h>
#include <vector>
#include <spng.h>
#include <turbojpeg.h>
#include "tools/zelfire/image_files.h"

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

int writeToFile(spng_ctx*, void* user, void* bytes, size_t length) {
    return replacingWrite((ReplacingFile*)user, bytes, length) ? 0 : SPNG_IO_ERROR;
}

// Adobe's CMYK JPEGs store the inks inverted; the colour is their product with the black.
uint8_t inkTimesBlack(uint8_t ink, uint8_t black) {
    unsigned t = (unsigned)ink * black + 128;
    return (uint8_t)((t + (t >> 8)) >> 8);
}

} // namespace

bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize) {
    PngContext c = {spng_ctx_new(0)};
    if (!c.ctx) return pngFailed(c, SPNG_EMEM, why, whySize);
    int error = spng_set_image_limits(c.ctx, maxImageSide, maxImageSide);
    if (!error) error = spng_set_chunk_limits(c.ctx, 64u << 20, 64u << 20); // text and ICC profiles
    if (!error) error = spng_set_png_buffer(c.ctx, data, size);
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
    PngContext c = {spng_ctx_new(SPNG_CTX_ENCODER)};
    if (!c.ctx) return pngFailed(c, SPNG_EMEM, why, whySize);
    spng_ihdr ihdr = {(uint32_t)image.width, (uint32_t)image.height, 8,
                      (uint8_t)(planes == 1 ? SPNG_COLOR_TYPE_GRAYSCALE
                                            : planes == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA),
                      0, 0, SPNG_INTERLACE_NONE};
    int error = spng_set_png_stream(c.ctx, writeToFile, out);
    if (!error) error = spng_set_ihdr(c.ctx, &ihdr);
    // Speed over the last few per cent of size: one cheap filter, zlib's fastest level and its
    // run-length strategy (on a grainy 24-megapixel image 40 % less time than the default
    // strategy, and a smaller file).
    if (!error) error = spng_set_option(c.ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    if (!error) error = spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    if (!error) error = spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_STRATEGY, 3); // Z_RLE
    if (!error) error = spng_encode_image(c.ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    const size_t rowLength = (size_t)image.width * (size_t)planes;
    for (int32_t y = 0; !error && y < image.height; y++) {
        error = spng_encode_row(c.ctx, image.pixels + (size_t)y * (size_t)image.rowBytes, rowLength);
        if (error == SPNG_EOI && y == image.height - 1) error = 0; // the last row finishes the file
    }
    if (error) return pngFailed(c, error, why, whySize);
    freePng(c);
    return true;
}

bool decodeJpeg(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize) {
    tjhandle tj = tjInitDecompress();
    if (!tj) {
        snprintf(why, whySize, "%s", tjGetErrorStr2(nullptr));
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    bool ok = tjDecompressHeader3(tj, data, (unsigned long)size, &width, &height, &subsampling, &colourSpace) == 0;
    if (ok && (width != probe.width || height != probe.height)) {
        snprintf(why, whySize, "the frame header and the decoder disagree about the size");
        tjDestroy(tj);
        return false;
    }
    // A progressive file with hundreds of scans takes minutes to decode: refused, as djpeg -maxscans does.
    const int flags = TJFLAG_LIMITSCANS;
    const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
    const size_t count = (size_t)probe.width * (size_t)probe.height;
    if (ok && cmyk) {
        std::vector<uint8_t> inks(count * 4);
        ok = tjDecompress2(tj, data, (unsigned long)size, inks.data(), width, 0, height, TJPF_CMYK, flags) == 0;
        for (size_t i = 0; ok && i < count; i++) {
            const uint8_t* k = &inks[i * 4];
            uint8_t* p = pixels + i * planes;
            p[0] = inkTimesBlack(k[0], k[3]), p[1] = inkTimesBlack(k[1], k[3]), p[2] = inkTimesBlack(k[2], k[3]);
            if (planes == 4) p[3] = 255;
        }
    } else if (ok) {
        ok = tjDecompress2(tj, data, (unsigned long)size, pixels, width, 0, height, planes == 4 ? TJPF_RGBA : TJPF_RGB,
                           flags) == 0;
    }
    if (!ok) snprintf(why, whySize, "%s", tjGetErrorStr2(tj));
    tjDestroy(tj);
    return ok;
}

bool encodeJpeg(ReplacingFile* out, const ImageToWrite& image, int quality, char* why, size_t whySize) {
    const int32_t planes = image.planes;
    int format = planes == 1 ? TJPF_GRAY : planes == 3 ? TJPF_RGB : planes == 4 ? TJPF_RGBX : -1;
    if (format < 0) {
        snprintf(why, whySize, "JPEG is written from 1, 3 or 4 planes");
        return false;
    }
    tjhandle tj = tjInitCompress();
    if (!tj) {
        snprintf(why, whySize, "%s", tjGetErrorStr2(nullptr));
        return false;
    }
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    bool ok = tjCompress2(tj, image.pixels, image.width, image.rowBytes, image.height, format, &bytes, &length,
                          planes == 1 ? TJSAMP_GRAY : TJSAMP_444, quality, TJFLAG_ACCURATEDCT) == 0;
    if (!ok) snprintf(why, whySize, "%s", tjGetErrorStr2(tj));
    if (ok) replacingWrite(out, bytes, length);
    tjFree(bytes);
    tjDestroy(tj);
    return ok;
}
