// WebP in the native build: libwebp decodes still images (and the first frame of an animation) and
// encodes still images lossy or lossless, and the frames of animated WebP, which stores a
// flickering fire in a fraction of a GIF's bytes at better quality (every frame keeps its colours,
// no 256-colour palette). libwebpmux puts the frames, the colour profile, EXIF and XMP into the
// container.
#include <stdio.h>
#include <string.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/zelfire.h"
#include "host/engine_adapter.h"

namespace {

// How far the first frame's target signal-to-noise ratio lies above the others' in libwebp's
// animation encoder (see openEncoder).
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

// An animation is written in one of two ways. Opaque lossy frames (the fire over the photo) are
// ours: the first frame draws the whole picture at `firstFrameQuality`; every later one is the
// rectangle around the 8 x 8 blocks that changed since they were last drawn, at the quality asked
// for, with the blocks that did not change transparent, drawn over the frame before. A block counts
// as changed when it has moved away from the pixels it had when it was last drawn (not from the
// frame before), so a slow change is drawn once it adds up and nothing drifts: what the viewer
// shows stays within the threshold plus the encoder's own loss. Lossless animations and frames
// with transparency go through libwebp's animation encoder.
// One frame of ours: its rectangle as RGBA (transparent where a block stays), then its WebP. The
// frames are encoded on every core at once, each on its own, so the bytes are the same at any
// number of threads; they are put together in order at the end.
struct OwnFrame {
    std::vector<uint8_t> rgba, webp;
    int32_t x, y, width, height, startMs, quality;
    bool blend, done;
    WebPEncodingError failed; // VP8_ENC_OK unless the encoder failed
};

struct WebpAnimation {
    ReplacingFile file;
    std::string path;
    int32_t width, height;
    int32_t frames; // added so far
    int quality;
    bool lossless;
    WebPAnimEncoder* encoder; // libwebp's, once a frame needs it
    WebPConfig config; // the encoder's
    bool own; // our frames (opaque and lossy)
    std::vector<uint8_t> drawn; // RGB: each pixel as it was when its block was last drawn
    // Our frames and the threads that encode them.
    std::deque<OwnFrame> ownFrames;
    std::vector<std::thread> encoders;
    std::mutex lock;
    std::condition_variable changed;
    size_t nextToEncode, encoding;
    bool closing;
};

namespace {

enum {
    blockSide = 8, // of the blocks a frame draws or leaves (a frame's offset must be even)
    blockMostRms = 1, // levels: a block further from what it was when drawn is drawn again,
    blockMostLevels = 6, // as is one with a pixel further than this
    firstFrameQuality = 90, // the whole picture, drawn once
};

// Whether the block at (bx, by) of `rgb` has moved away from `drawn`.
bool blockChanged(const uint8_t* rgb, const uint8_t* drawn, int32_t width, int32_t height, int32_t bx, int32_t by) {
    const int32_t x0 = bx * blockSide, y0 = by * blockSide;
    const int32_t x1 = x0 + blockSide < width ? x0 + blockSide : width;
    const int32_t y1 = y0 + blockSide < height ? y0 + blockSide : height;
    int64_t squares = 0;
    for (int32_t y = y0; y < y1; y++) {
        const size_t row = ((size_t)y * width + x0) * 3;
        for (size_t i = row; i < row + (size_t)(x1 - x0) * 3; i++) {
            const int d = rgb[i] - drawn[i];
            if (d > blockMostLevels || d < -blockMostLevels) return true;
            squares += d * d;
        }
    }
    return squares > (int64_t)blockMostRms * blockMostRms * (x1 - x0) * (y1 - y0) * 3;
}

// An encoding thread: the frames in the order added, until the animation closes.
void encodeOwnFrames(WebpAnimation* a) {
    std::unique_lock<std::mutex> hold(a->lock);
    for (;;) {
        if (a->nextToEncode == a->ownFrames.size()) {
            if (a->closing) return;
            a->changed.wait(hold);
            continue;
        }
        OwnFrame& f = a->ownFrames[a->nextToEncode++]; // a deque keeps its elements in place
        a->encoding++;
        hold.unlock();
        WebPConfig config;
        WebPPicture pic;
        WebPMemoryWriter memory;
        WebPMemoryWriterInit(&memory);
        f.failed = VP8_ENC_OK;
        if (!setUpConfig(&config, f.quality, false) || !WebPPictureInit(&pic)) {
            f.failed = VP8_ENC_ERROR_OUT_OF_MEMORY;
        } else {
            pic.width = f.width;
            pic.height = f.height;
            pic.writer = WebPMemoryWrite;
            pic.custom_ptr = &memory;
            // Transparent blocks are flattened by the encoder (they cost next to nothing); the
            // first frame has no transparency and so no alpha plane.
            if (!WebPPictureImportRGBA(&pic, f.rgba.data(), f.width * 4) || !WebPEncode(&config, &pic))
                f.failed = pic.error_code == VP8_ENC_OK ? VP8_ENC_ERROR_OUT_OF_MEMORY : pic.error_code;
            else
                f.webp.assign(memory.mem, memory.mem + memory.size);
            WebPPictureFree(&pic);
        }
        WebPMemoryWriterClear(&memory);
        std::vector<uint8_t>().swap(f.rgba);
        hold.lock();
        f.done = true;
        a->encoding--;
        a->changed.notify_all();
    }
}

// Stops the encoding threads once every frame added is encoded.
void finishEncoding(WebpAnimation* a) {
    {
        std::lock_guard<std::mutex> hold(a->lock);
        a->closing = true;
        a->changed.notify_all();
    }
    for (std::thread& t : a->encoders) t.join();
    a->encoders.clear();
}

// One opaque frame of ours: the changed blocks' rectangle, handed to the encoding threads.
bool addOwnFrame(WebpAnimation* a, const uint8_t* rgb, int timestampMs, char* error, size_t errorSize) {
    const int32_t w = a->width, h = a->height;
    const int32_t bw = (w + blockSide - 1) / blockSide, bh = (h + blockSide - 1) / blockSide;
    std::vector<uint8_t> changed((size_t)bw * bh, 1);
    int32_t bx0 = 0, by0 = 0, bx1 = bw, by1 = bh; // the changed blocks' rectangle, in blocks
    if (a->frames > 0) {
        bx0 = bw, by0 = bh, bx1 = 0, by1 = 0;
        for (int32_t by = 0; by < bh; by++)
            for (int32_t bx = 0; bx < bw; bx++) {
                const bool c = blockChanged(rgb, a->drawn.data(), w, h, bx, by);
                changed[(size_t)by * bw + bx] = c;
                if (!c) continue;
                bx0 = bx < bx0 ? bx : bx0, by0 = by < by0 ? by : by0;
                bx1 = bx + 1 > bx1 ? bx + 1 : bx1, by1 = by + 1 > by1 ? by + 1 : by1;
            }
        if (bx1 == 0) return true; // nothing to draw: the frame before lasts longer
    }
    OwnFrame f;
    f.x = bx0 * blockSide, f.y = by0 * blockSide;
    const int32_t x1 = bx1 * blockSide < w ? bx1 * blockSide : w, y1 = by1 * blockSide < h ? by1 * blockSide : h;
    f.width = x1 - f.x, f.height = y1 - f.y;
    f.startMs = timestampMs;
    f.quality = a->frames == 0 && a->quality < firstFrameQuality ? firstFrameQuality : a->quality;
    f.blend = a->frames > 0;
    f.done = false;
    f.failed = VP8_ENC_OK;
    f.rgba.resize((size_t)f.width * f.height * 4);
    for (int32_t y = f.y; y < y1; y++)
        for (int32_t x = f.x; x < x1; x++) {
            const size_t from = ((size_t)y * w + x) * 3;
            uint8_t* to = &f.rgba[((size_t)(y - f.y) * f.width + (x - f.x)) * 4];
            const bool draw = changed[(size_t)(y / blockSide) * bw + x / blockSide] != 0;
            memcpy(to, rgb + from, 3);
            to[3] = draw ? 255 : 0;
            if (draw) memcpy(&a->drawn[from], rgb + from, 3);
        }
    std::unique_lock<std::mutex> hold(a->lock);
    if (a->encoders.empty()) {
        const int threads = workerThreads() > 1 ? workerThreads() : 1; // --threads, as for PNG
        for (int i = 0; i < threads; i++) a->encoders.emplace_back(encodeOwnFrames, a);
    }
    // At most two frames a thread wait for their encoding: the pictures stay few in memory.
    const size_t most = 2 * a->encoders.size();
    while (a->ownFrames.size() - a->nextToEncode >= most) a->changed.wait(hold);
    for (const OwnFrame& done : a->ownFrames)
        if (done.done && done.failed != VP8_ENC_OK) {
            snprintf(error, errorSize, "%s: %s", a->path.c_str(), encodeErrorName(done.failed));
            return false;
        }
    a->ownFrames.push_back(std::move(f));
    a->changed.notify_all();
    return true;
}

// libwebp's animation encoder, made when the first frame needs it.
bool openEncoder(WebpAnimation* a) {
    WebPAnimEncoderOptions options;
    // The encoder leaves out of a frame's rectangle pixels that moved by less than a threshold
    // that grows as the quality it sees falls (5 levels at 70, 12 at 40); such pixels would keep
    // what an earlier frame drew while the fire moves on. So it sees quality 100, where nothing
    // drifts, and a lossy animation's size comes from a target signal-to-noise ratio that follows
    // the quality instead: 36 dB at the default.
    if (!setUpConfig(&a->config, a->lossless ? a->quality : 100, a->lossless) || !WebPAnimEncoderOptionsInit(&options))
        return false;
    if (!a->lossless) {
        a->config.target_PSNR = 33.0f + 0.2f * (float)a->quality;
        a->config.pass = 6; // the search for it
    }
    options.anim_params.loop_count = 0; // forever, as the preview runs
    options.anim_params.bgcolor = 0xFF000000; // black, under frames with transparency
    options.allow_mixed = 0;
    options.kmax = 0; // no key frames: later frames redraw only what changed
    options.kmin = 0;
    a->encoder = WebPAnimEncoderNew(a->width, a->height, &options);
    return a->encoder != nullptr;
}

bool addEncoderFrame(WebpAnimation* a, const uint8_t* pixels, int planes, int timestampMs, char* error,
                     size_t errorSize) {
    if (!a->encoder && !openEncoder(a)) {
        snprintf(error, errorSize, "%s: the WebP encoder cannot be set up", a->path.c_str());
        return false;
    }
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return false;
    pic.use_argb = 1; // the animation encoder compares frames in ARGB
    pic.width = a->width;
    pic.height = a->height;
    WebPConfig config = a->config;
    if (a->frames == 0 && !config.lossless) config.target_PSNR += firstFrameExtraDecibels;
    const bool ok = (planes == 4 ? WebPPictureImportRGBA(&pic, pixels, a->width * 4)
                                 : WebPPictureImportRGB(&pic, pixels, a->width * 3)) &&
                    WebPAnimEncoderAdd(a->encoder, &pic, timestampMs, &config);
    if (!ok) snprintf(error, errorSize, "%s: %s", a->path.c_str(), WebPAnimEncoderGetError(a->encoder));
    WebPPictureFree(&pic);
    return ok;
}

bool addFrame(WebpAnimation* a, const uint8_t* pixels, int planes, int timestampMs, char* error, size_t errorSize) {
    const bool ours = !a->lossless && planes == 3 && !a->encoder;
    if (a->frames > 0 && ours != a->own) {
        snprintf(error, errorSize, "%s: frames with and without transparency in one animation", a->path.c_str());
        return false;
    }
    if (ours && !a->own) {
        a->own = true;
        a->drawn.resize((size_t)a->width * a->height * 3);
    }
    const bool ok = ours ? addOwnFrame(a, pixels, timestampMs, error, errorSize)
                         : addEncoderFrame(a, pixels, planes, timestampMs, error, errorSize);
    if (ok) a->frames++;
    return ok;
}

// Our frames as one animated WebP, once all are encoded: each lasts until the next one starts.
// False with `error` set.
bool assembleOwn(WebpAnimation* a, int endMs, WebPData* assembled, char* error, size_t errorSize) {
    finishEncoding(a);
    WebPMux* mux = WebPMuxNew();
    bool ok = mux != nullptr;
    for (size_t i = 0; ok && i < a->ownFrames.size(); i++) {
        const OwnFrame& f = a->ownFrames[i];
        if (f.failed != VP8_ENC_OK) {
            snprintf(error, errorSize, "%s: %s", a->path.c_str(), encodeErrorName(f.failed));
            WebPMuxDelete(mux);
            return false;
        }
        WebPMuxFrameInfo frame;
        memset(&frame, 0, sizeof frame);
        frame.bitstream.bytes = f.webp.data();
        frame.bitstream.size = f.webp.size();
        frame.x_offset = f.x;
        frame.y_offset = f.y;
        const int end = i + 1 < a->ownFrames.size() ? a->ownFrames[i + 1].startMs : endMs;
        const int duration = end - f.startMs;
        frame.duration = duration < 1 ? 1 : duration > 0xFFFFFF ? 0xFFFFFF : duration;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = f.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        ok = WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
    }
    WebPMuxAnimParams params;
    params.bgcolor = 0xFF000000;
    params.loop_count = 0;
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
         WebPMuxSetCanvasSize(mux, a->width, a->height) == WEBP_MUX_OK && WebPMuxAssemble(mux, assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!ok) snprintf(error, errorSize, "%s: the WebP frames cannot be put together", a->path.c_str());
    return ok;
}

void freeAnimation(WebpAnimation* a) {
    finishEncoding(a);
    WebPAnimEncoderDelete(a->encoder);
    delete a;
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
    a->quality = quality;
    a->lossless = lossless;
    if (!outputOpen(&a->file, path, error, errorSize)) {
        freeAnimation(a);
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
    bool ok = a->frames > 0;
    if (!ok) snprintf(error, errorSize, "%s: an animation without frames", a->path.c_str());
    else if (a->own) {
        ok = assembleOwn(a, endMs, &assembled, error, errorSize);
    } else {
        ok = WebPAnimEncoderAdd(a->encoder, nullptr, endMs, nullptr) && WebPAnimEncoderAssemble(a->encoder, &assembled);
        if (!ok) snprintf(error, errorSize, "%s: %s", a->path.c_str(), WebPAnimEncoderGetError(a->encoder));
    }
    std::vector<uint8_t> file;
    if (ok && !withMetadata(assembled.bytes, assembled.size, meta, &file)) {
        snprintf(error, errorSize, "%s: the metadata cannot be put into the WebP container", a->path.c_str());
        ok = false;
    }
    if (ok) replacingWrite(&a->file, file.data(), file.size());
    WebPDataClear(&assembled);
    if (ok) ok = outputCommit(&a->file, a->path.c_str(), error, errorSize);
    else outputAbandon(&a->file);
    freeAnimation(a);
    return ok;
}

void webpAnimationAbandon(WebpAnimation* a) {
    if (!a) return;
    outputAbandon(&a->file);
    freeAnimation(a);
}
