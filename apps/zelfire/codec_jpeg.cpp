// JPEG in the native build: libjpeg-turbo's full decompressor, which takes every sampling layout
// the format allows and decodes past the flaws it only warns about (stray bytes before a marker),
// as viewers do; the warnings become a note. Written at 4:4:4 with the accurate DCT, the photo's
// EXIF, XMP and colour profile in APP1 and APP2 segments.
// libjpeg reports errors through a longjmp out of its error handler: the functions that call it
// hold only plain values and buffers made before the jump point.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include <jpeglib.h>
#include "apps/zelfire/image_files.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr manager; // first, so that the library's pointer is ours too
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
    int warnings;
};

void onError(j_common_ptr c) {
    JpegErrors* e = (JpegErrors*)c->err;
    (*c->err->format_message)(c, e->message);
    longjmp(e->jump, 1);
}

void onMessage(j_common_ptr c, int level) {
    if (level >= 0) return; // trace messages
    JpegErrors* e = (JpegErrors*)c->err;
    if (e->warnings++ == 0) (*c->err->format_message)(c, e->firstWarning);
}

// A progressive file with hundreds of scans takes minutes to decode: refused after 500, as
// djpeg -maxscans and TurboJPEG do.
void onProgress(j_common_ptr c) {
    if (!c->is_decompressor || ((j_decompress_ptr)c)->input_scan_number <= 500) return;
    JpegErrors* e = (JpegErrors*)c->err;
    snprintf(e->message, sizeof e->message, "a progressive JPEG of more than 500 scans");
    longjmp(e->jump, 1);
}

void setUpErrors(JpegErrors* e) {
    jpeg_std_error(&e->manager);
    e->manager.error_exit = onError;
    e->manager.emit_message = onMessage;
    e->message[0] = e->firstWarning[0] = '\0';
    e->warnings = 0;
}

// Adobe's CMYK JPEGs store the inks inverted; the colour is their product with the black.
uint8_t inkTimesBlack(uint8_t ink, uint8_t black) {
    unsigned t = (unsigned)ink * black + 128;
    return (uint8_t)((t + (t >> 8)) >> 8);
}

// The decoding itself, between the jump point and the end: false with e->message on an error.
bool decompress(jpeg_decompress_struct* d, JpegErrors* e, jpeg_progress_mgr* progress, const uint8_t* data, size_t size,
                const ImageProbe& probe, uint8_t* pixels, int planes, uint8_t* inks) {
    if (setjmp(e->jump)) return false;
    jpeg_create_decompress(d);
    d->progress = progress;
    jpeg_mem_src(d, data, (unsigned long)size);
    jpeg_read_header(d, TRUE);
    if ((int64_t)d->image_width != probe.width || (int64_t)d->image_height != probe.height) {
        snprintf(e->message, sizeof e->message, "the frame header and the decoder disagree about the size");
        return false;
    }
    const bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
    d->out_color_space = cmyk ? JCS_CMYK : planes == 4 ? JCS_EXT_RGBA : JCS_EXT_RGB;
    d->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(d);
    const size_t width = d->output_width;
    while (d->output_scanline < d->output_height) {
        uint8_t* row = pixels + (size_t)d->output_scanline * width * (size_t)planes;
        JSAMPROW target = cmyk ? inks : row;
        if (jpeg_read_scanlines(d, &target, 1) != 1) {
            snprintf(e->message, sizeof e->message, "the image data ends early");
            return false;
        }
        for (size_t x = 0; cmyk && x < width; x++) {
            const uint8_t* k = inks + x * 4;
            uint8_t* p = row + x * (size_t)planes;
            p[0] = inkTimesBlack(k[0], k[3]), p[1] = inkTimesBlack(k[1], k[3]), p[2] = inkTimesBlack(k[2], k[3]);
            if (planes == 4) p[3] = 255;
        }
    }
    jpeg_finish_decompress(d);
    return true;
}

bool compress(jpeg_compress_struct* c, JpegErrors* e, const ImageToWrite& image, int quality,
              const std::vector<JpegSegment>* segments, unsigned char** bytes, unsigned long* length) {
    if (setjmp(e->jump)) return false;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, bytes, length);
    const int planes = image.planes;
    c->image_width = (JDIMENSION)image.width;
    c->image_height = (JDIMENSION)image.height;
    c->input_components = planes;
    c->in_color_space = planes == 1 ? JCS_GRAYSCALE : planes == 3 ? JCS_EXT_RGB : JCS_EXT_RGBX;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    c->dct_method = JDCT_ISLOW;
    jpeg_set_colorspace(c, planes == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
    for (int i = 0; i < c->num_components; i++) c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(c, TRUE);
    for (const JpegSegment& s : *segments)
        if (s.payload.size() <= 65533) jpeg_write_marker(c, s.marker, s.payload.data(), (unsigned)s.payload.size());
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = (JSAMPROW)(image.pixels + (size_t)c->next_scanline * (size_t)image.rowBytes);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

} // namespace

bool decodeJpeg(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize, std::string* notes) {
    jpeg_decompress_struct d;
    memset(&d, 0, sizeof d);
    JpegErrors e;
    setUpErrors(&e);
    d.err = &e.manager;
    jpeg_progress_mgr progress;
    memset(&progress, 0, sizeof progress);
    progress.progress_monitor = onProgress;
    std::vector<uint8_t> inks((size_t)probe.width * 4); // one row of CMYK
    const bool ok = decompress(&d, &e, &progress, data, size, probe, pixels, planes, inks.data());
    jpeg_destroy_decompress(&d);
    if (!ok) {
        snprintf(why, whySize, "%s", e.message);
        return false;
    }
    if (e.warnings && notes) {
        char line[JMSG_LENGTH_MAX + 120];
        snprintf(line, sizeof line, "the JPEG data has %s the decoder read past (%s%s)\n",
                 e.warnings == 1 ? "a flaw" : "flaws", e.firstWarning, e.warnings > 1 ? ", ..." : "");
        *notes += line;
    }
    return true;
}

bool encodeJpeg(ReplacingFile* out, const ImageToWrite& image, int quality, char* why, size_t whySize) {
    if (image.planes != 1 && image.planes != 3 && image.planes != 4) {
        snprintf(why, whySize, "JPEG is written from 1, 3 or 4 planes");
        return false;
    }
    const std::vector<JpegSegment> segments =
        image.meta ? jpegMetadataSegments(*image.meta) : std::vector<JpegSegment>();
    jpeg_compress_struct c;
    memset(&c, 0, sizeof c);
    JpegErrors e;
    setUpErrors(&e);
    c.err = &e.manager;
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    const bool ok = compress(&c, &e, image, quality, &segments, &bytes, &length);
    jpeg_destroy_compress(&c);
    if (ok) replacingWrite(out, bytes, length);
    else snprintf(why, whySize, "%s", e.message);
    free(bytes);
    return ok;
}
