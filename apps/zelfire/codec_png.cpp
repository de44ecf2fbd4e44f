// PNG in the native build: libspng, fuzzed for years and returning errors as values. PNG is written
// with fast settings (the Up filter, zlib level 1, run-length matches only), which keeps a
// 24-megapixel render well under a second and even a grainy photograph of that size to a few
// seconds (zelbench measures both), with the colour profile (iCCP), EXIF (eXIf) and XMP (iTXt).
#include <string.h>
#include <string>
#include <vector>
#include <spng.h>
#include "apps/zelfire/image_files.h"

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

// The photo's profile and metadata, set on the encoder before the image (spng copies nothing:
// the buffers live in `meta` until the file is written).
// libspng reads the text up to its NUL: `text` holds the XMP packet with one until the file is written.
int setMetadata(spng_ctx* ctx, const ImageMetadata& meta, spng_text* xmp, std::string* text) {
    int error = 0;
    if (!meta.icc.empty()) {
        spng_iccp iccp;
        memset(&iccp, 0, sizeof iccp);
        strcpy(iccp.profile_name, "ICC Profile");
        iccp.profile_len = meta.icc.size();
        iccp.profile = (char*)meta.icc.data();
        error = spng_set_iccp(ctx, &iccp);
    }
    if (!error && !meta.exif.empty()) {
        spng_exif exif = {meta.exif.size(), (char*)meta.exif.data()};
        error = spng_set_exif(ctx, &exif);
    }
    if (!error && !meta.xmp.empty()) {
        memset(xmp, 0, sizeof *xmp);
        strcpy(xmp->keyword, "XML:com.adobe.xmp");
        xmp->type = SPNG_ITXT;
        text->assign(meta.xmp.begin(), meta.xmp.end());
        xmp->length = text->size();
        xmp->text = &(*text)[0];
        xmp->language_tag = (char*)"";
        xmp->translated_keyword = (char*)"";
        error = spng_set_text(ctx, xmp, 1);
    }
    return error;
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

} // namespace

bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize) {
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
    PngContext c = {spng_ctx_new(SPNG_CTX_ENCODER)};
    if (!c.ctx) return pngFailed(c, SPNG_EMEM, why, whySize);
    spng_ihdr ihdr = {(uint32_t)image.width, (uint32_t)image.height, 8,
                      (uint8_t)(planes == 1 ? SPNG_COLOR_TYPE_GRAYSCALE
                                            : planes == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA),
                      0, 0, SPNG_INTERLACE_NONE};
    int error = spng_set_png_stream(c.ctx, writeToFile, out);
    if (!error) error = spng_set_ihdr(c.ctx, &ihdr);
    spng_text xmp;
    std::string xmpText;
    if (!error && image.meta) error = setMetadata(c.ctx, *image.meta, &xmp, &xmpText);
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

