// WebP in the native build: libwebp decodes still images (and the first frame of an animation),
// encodes still images lossy or lossless, and its animation encoder makes animated WebP, which
// stores a flickering fire in a fraction of a GIF's bytes at better quality (every frame keeps its
// colours, no 256-colour palette). libwebpmux puts the colour profile, EXIF and XMP into the
// container.
#include <stdio.h>
#include <string.h>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/zelfire.h"

namespace {

// How far the first frame's target signal-to-noise ratio lies above the others' (see
// webpAnimationOpen).
const float firstFrameExtraDecibels = 4.0f;

const char* encodeErrorName(WebPEncodingError e) {
    switch (e) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "a WebP image is at most 16383 pixels a side";
    default: return "the WebP encoder failed";
    }
}

// The finished WebP with the photo's metadata in its container (or as it is when there is none).
bool withMetadata(const uint8_t* bytes, size_t size, const ImageMetadata* meta, std::vector<uint8_t>* out) {
    if (!meta || (meta->icc.empty() && meta->exif.empty() && meta->xmp.empty())) {
        out->assign(bytes, bytes + size);
        return true;
    }
    WebPData image = {bytes, size};
    WebPMux* mux = WebPMuxCreate(&image, 0);
    if (!mux) return false;
    bool ok = true;
    const struct {
        const char* fourcc;
        const std::vector<uint8_t>* data;
    } chunks[] = {{"ICCP", &meta->icc}, {"EXIF", &meta->exif}, {"XMP ", &meta->xmp}};
    for (const auto& c : chunks) {
        if (c.data->empty()) continue;
        WebPData d = {c.data->data(), c.data->size()};
        ok = ok && WebPMuxSetChunk(mux, c.fourcc, &d, 1) == WEBP_MUX_OK;
    }
    WebPData assembled = {nullptr, 0};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    if (ok) out->assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return ok;
}

bool setUpConfig(WebPConfig* config, int quality, bool lossless) {
    if (!WebPConfigInit(config)) return false;
    config->quality = (float)quality;
    config->lossless = lossless ? 1 : 0;
    config->exact = lossless ? 1 : 0; // every pixel, also under transparency
    if (lossless) config->quality = 75; // the effort of the lossless search, not a loss
    return WebPValidateConfig(config) != 0;
}

// RGB or RGBA rows into the picture (grey through RGB).
bool importPicture(WebPPicture* pic, const ImageToWrite& image) {
    pic->width = image.width;
    pic->height = image.height;
    if (image.planes == 3) return WebPPictureImportRGB(pic, image.pixels, image.rowBytes) != 0;
    if (image.planes == 4) return WebPPictureImportRGBA(pic, image.pixels, image.rowBytes) != 0;
    std::vector<uint8_t> rgb((size_t)image.width * image.height * 3);
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            const uint8_t g = image.pixels[(size_t)y * image.rowBytes + (size_t)x];
            uint8_t* q = &rgb[((size_t)y * image.width + x) * 3];
            q[0] = q[1] = q[2] = g;
        }
    return WebPPictureImportRGB(pic, rgb.data(), image.width * 3) != 0;
}

} // namespace

bool canReadWebp() { return true; }
bool canWriteWebp() { return true; }

bool decodeWebp(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize) {
    const size_t stride = (size_t)probe.width * (size_t)planes, bytes = stride * (size_t)probe.height;
    if (!probe.animated) {
        int width = 0, height = 0;
        if (!WebPGetInfo(data, size, &width, &height) || width != probe.width || height != probe.height) {
            snprintf(why, whySize, "the WebP header and its image disagree");
            return false;
        }
        uint8_t* got = planes == 4 ? WebPDecodeRGBAInto(data, size, pixels, bytes, (int)stride)
                                   : WebPDecodeRGBInto(data, size, pixels, bytes, (int)stride);
        if (!got) snprintf(why, whySize, "the WebP image data cannot be decoded");
        return got != nullptr;
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData whole = {data, size};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&whole, &options);
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    bool ok = decoder && WebPAnimDecoderGetInfo(decoder, &info) && (int64_t)info.canvas_width == probe.width &&
              (int64_t)info.canvas_height == probe.height && WebPAnimDecoderGetNext(decoder, &frame, &timestamp);
    for (size_t i = 0; ok && i < (size_t)probe.width * (size_t)probe.height; i++)
        memcpy(pixels + i * (size_t)planes, frame + i * 4, (size_t)planes);
    if (!ok) snprintf(why, whySize, "the WebP animation cannot be decoded");
    WebPAnimDecoderDelete(decoder);
    return ok;
}

bool encodeWebp(ReplacingFile* out, const ImageToWrite& image, int quality, bool lossless, char* why, size_t whySize) {
    WebPConfig config;
    WebPPicture pic;
    if (!setUpConfig(&config, quality, lossless) || !WebPPictureInit(&pic)) {
        snprintf(why, whySize, "the WebP encoder cannot be set up");
        return false;
    }
    pic.use_argb = lossless ? 1 : 0;
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &memory;
    bool ok = importPicture(&pic, image) && WebPEncode(&config, &pic);
    if (!ok) snprintf(why, whySize, "%s", encodeErrorName(pic.error_code));
    std::vector<uint8_t> file;
    if (ok && !withMetadata(memory.mem, memory.size, image.meta, &file)) {
        snprintf(why, whySize, "the metadata cannot be put into the WebP container");
        ok = false;
    }
    if (ok) replacingWrite(out, file.data(), file.size());
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&memory);
    return ok;
}

struct WebpAnimation {
    ReplacingFile file;
    std::string path;
    WebPAnimEncoder* encoder;
    WebPConfig config;
    int32_t width, height;
    int32_t frames; // added so far
};

namespace {

// The configuration of the next frame: the first (the whole photo, which later frames change only
// where the fire is) a few decibels better than the rest.
WebPConfig frameConfig(const WebpAnimation* a) {
    WebPConfig c = a->config;
    if (a->frames == 0 && !c.lossless) c.target_PSNR += firstFrameExtraDecibels;
    return c;
}

bool addFrame(WebpAnimation* a, const uint8_t* pixels, int planes, int timestampMs, char* error, size_t errorSize) {
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return false;
    pic.use_argb = 1; // the animation encoder compares frames in ARGB
    pic.width = a->width;
    pic.height = a->height;
    const WebPConfig config = frameConfig(a);
    bool ok = (planes == 4 ? WebPPictureImportRGBA(&pic, pixels, a->width * 4)
                           : WebPPictureImportRGB(&pic, pixels, a->width * 3)) &&
              WebPAnimEncoderAdd(a->encoder, &pic, timestampMs, &config);
    if (!ok) snprintf(error, errorSize, "%s: %s", a->path.c_str(), WebPAnimEncoderGetError(a->encoder));
    if (ok) a->frames++;
    WebPPictureFree(&pic);
    return ok;
}

} // namespace

WebpAnimation* webpAnimationOpen(const char* path, int32_t width, int32_t height, int quality, bool lossless,
                                 char* error, size_t errorSize) {
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        snprintf(error, errorSize, "%s: a WebP animation is at most %d pixels a side", path, WEBP_MAX_DIMENSION);
        return nullptr;
    }
    WebpAnimation* a = new WebpAnimation();
    a->path = path;
    a->width = width;
    a->height = height;
    WebPAnimEncoderOptions options;
    // A frame is the rectangle of what changed since the one before, drawn over it; the encoder
    // leaves out of the rectangle's edges pixels that moved by less than a threshold that grows as
    // the quality it sees falls (5 levels at 70, 12 at 40). Such pixels then keep what an earlier
    // frame drew while the fire moves on, and without key frames that adds up over the whole
    // animation. So the quality the encoder sees is 100, where nothing drifts, and the size comes
    // from a target signal-to-noise ratio that follows --quality instead: 36 dB at the default 80.
    if (!setUpConfig(&a->config, lossless ? quality : 100, lossless) || !WebPAnimEncoderOptionsInit(&options)) {
        snprintf(error, errorSize, "%s: the WebP encoder cannot be set up", path);
        delete a;
        return nullptr;
    }
    if (!lossless) {
        a->config.target_PSNR = 20.0f + 0.2f * (float)quality;
        a->config.pass = 6; // the search for it
    }
    options.anim_params.loop_count = 0; // forever, as the preview runs
    options.anim_params.bgcolor = 0xFF000000; // black, under frames with transparency
    options.allow_mixed = 0;
    // No key frames after the first: the photo under the fire is drawn once, at its best, and
    // every later frame redraws only the fire's rectangle (a key frame would draw it all again).
    options.kmax = 0;
    options.kmin = 0;
    a->encoder = WebPAnimEncoderNew(width, height, &options);
    if (!a->encoder) {
        snprintf(error, errorSize, "%s: out of memory", path);
        delete a;
        return nullptr;
    }
    if (!outputOpen(&a->file, path, error, errorSize)) {
        WebPAnimEncoderDelete(a->encoder);
        delete a;
        return nullptr;
    }
    return a;
}

bool webpAnimationAddFrame(WebpAnimation* a, const uint8_t* rgb, int timestampMs, char* error, size_t errorSize) {
    return addFrame(a, rgb, 3, timestampMs, error, errorSize);
}

bool webpAnimationAddRgbaFrame(WebpAnimation* a, const uint8_t* rgba, int timestampMs, char* error, size_t errorSize) {
    return addFrame(a, rgba, 4, timestampMs, error, errorSize);
}

bool webpAnimationClose(WebpAnimation* a, int endMs, const ImageMetadata* meta, char* error, size_t errorSize) {
    WebPData assembled = {nullptr, 0};
    bool ok = WebPAnimEncoderAdd(a->encoder, nullptr, endMs, nullptr) && WebPAnimEncoderAssemble(a->encoder, &assembled);
    std::vector<uint8_t> file;
    if (!ok) snprintf(error, errorSize, "%s: %s", a->path.c_str(), WebPAnimEncoderGetError(a->encoder));
    if (ok && !withMetadata(assembled.bytes, assembled.size, meta, &file)) {
        snprintf(error, errorSize, "%s: the metadata cannot be put into the WebP container", a->path.c_str());
        ok = false;
    }
    if (ok) replacingWrite(&a->file, file.data(), file.size());
    WebPDataClear(&assembled);
    if (ok) ok = outputCommit(&a->file, a->path.c_str(), error, errorSize);
    else outputAbandon(&a->file);
    WebPAnimEncoderDelete(a->encoder);
    delete a;
    return ok;
}

void webpAnimationAbandon(WebpAnimation* a) {
    if (!a) return;
    outputAbandon(&a->file);
    WebPAnimEncoderDelete(a->encoder);
    delete a;
}
