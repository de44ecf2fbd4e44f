// The animate command's frames on their way into a file: laid over the photo (--source), a loop's
// cross-fade, the fire alone (--fire-only), then the writer of the format OUT's ending names.
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/animation.h"
#include "apps/zelfire/image_files.h"

namespace {

// Milliseconds from the start to frame `index` at `fps` frames a second.
int frameTime(int index, int fps) { return (int)(((int64_t)index * 1000 + fps / 2) / fps); }

// `planes` bytes a pixel into RGB over black, as the dialog shows a frame with alpha.
void overBlack(const uint8_t* pixels, int32_t planes, size_t count, uint8_t* rgb) {
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = pixels + i * (size_t)planes;
        const int a = planes >= 4 ? p[3] : 255;
        for (int c = 0; c < 3; c++) rgb[i * 3 + c] = (uint8_t)(p[c] * a / 255);
    }
}

void toRgba(const uint8_t* pixels, int32_t planes, size_t count, std::vector<uint8_t>* rgba) {
    rgba->resize(count * 4);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = pixels + i * (size_t)planes;
        uint8_t* q = &(*rgba)[i * 4];
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
        q[3] = planes >= 4 ? p[3] : 255;
    }
}

// The frame as shown: the layer laid over the photo (--source), else the frame's own planes, in
// rows of width x planes bytes; `photo` the picture under it, as RGB.
void showFrame(AnimationOutput& out, const PreviewFrame& f) {
    const size_t count = (size_t)f.width * (size_t)f.height;
    const bool composed = out.request.overPhoto && f.planes == 4 && f.input;
    out.planes = composed ? 3 : f.planes;
    out.frame.resize(count * (size_t)out.planes);
    for (int32_t y = 0; y < f.height; y++) {
        const uint8_t* l = f.pixels + (size_t)y * f.rowBytes;
        uint8_t* o = &out.frame[(size_t)y * f.width * out.planes];
        if (!composed) {
            memcpy(o, l, (size_t)f.width * f.planes);
            continue;
        }
        // The input's transparency is the source, not the photo's: the photo shows opaque.
        const uint8_t* p = f.input + (size_t)y * f.inputRowBytes;
        for (int32_t x = 0; x < f.width; x++, l += 4, p += 4, o += 3) {
            const uint32_t a = l[3];
            for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((l[ch] * a + p[ch] * (255 - a) + 127) / 255);
        }
    }
    if (out.request.fireOnly && out.photo.empty() && !f.input) out.photo.assign(count * 3, 0); // over black
    if (out.request.fireOnly && out.photo.empty()) {
        // The photo under the fire: the input's colours (with --source, the photo seen opaque); an
        // image with transparency of its own is seen over black, as its frames are.
        out.photo.resize(count * 3);
        for (int32_t y = 0; y < f.height; y++) {
            const uint8_t* p = f.input + (size_t)y * f.inputRowBytes;
            uint8_t* o = &out.photo[(size_t)y * f.width * 3];
            if (composed || f.planes == 3) {
                for (int32_t x = 0; x < f.width; x++) memcpy(o + x * 3, p + x * f.planes, 3);
            } else {
                overBlack(p, f.planes, (size_t)f.width, o);
            }
        }
    }
}

VideoSettings videoSettingsFor(const AnimationOutput& out) {
    const AnimationRequest& q = out.request;
    VideoSettings s;
    s.kind = q.format == animationMp4 ? videoMp4 : videoWebm;
    s.width = out.width, s.height = out.height;
    s.fps = q.fps;
    s.quality = q.quality;
    s.alpha = q.fireOnly || q.sticker;
    if (q.sticker) {
        // The longer side brought to the sticker's, the other in proportion.
        const bool wide = out.width >= out.height;
        const int32_t longer = wide ? out.width : out.height, shorter = wide ? out.height : out.width;
        int32_t other = (int32_t)(((int64_t)shorter * stickerSide + longer / 2) / longer);
        if (other < 2) other = 2;
        s.outWidth = wide ? stickerSide : other;
        s.outHeight = wide ? other : stickerSide;
        s.mostBytes = stickerMostBytes;
    }
    return s;
}

// A frame as it goes into the file: `pixels` of `planes` planes.
bool emitFrame(AnimationOutput& out, const uint8_t* pixels, int32_t planes) {
    const AnimationRequest& q = out.request;
    const size_t count = (size_t)out.width * (size_t)out.height;
    const int index = out.written;
    char* error = out.error;
    const size_t errorSize = sizeof out.error;
    bool ok = true;
    switch (q.format) {
    case animationWebp:
        if (!out.webp)
            out.webp = webpAnimationOpen(q.path, out.width, out.height, q.quality > 0 ? q.quality : webpAnimationQuality,
                                         q.lossless, error, errorSize);
        if (planes == 4 && q.fireOnly) {
            ok = out.webp && webpAnimationAddRgbaFrame(out.webp, pixels, frameTime(index, q.fps), error, errorSize);
        } else {
            out.mixed.resize(count * 3);
            overBlack(pixels, planes, count, out.mixed.data());
            ok = out.webp && webpAnimationAddFrame(out.webp, out.mixed.data(), frameTime(index, q.fps), error, errorSize);
        }
        break;
    case animationGif: {
        if (!out.gif) out.gif = gifOpen(q.path, out.width, out.height, error, errorSize);
        out.mixed.resize(count * 3);
        overBlack(pixels, planes, count, out.mixed.data());
        // GIF delays are in hundredths: each frame ends at its own time rounded, so that 40 frames
        // a second alternate 3 and 2.
        const int delay = (int)(((int64_t)(index + 1) * 100 + q.fps / 2) / q.fps - ((int64_t)index * 100 + q.fps / 2) / q.fps);
        ok = out.gif && gifAddFrame(out.gif, out.mixed.data(), delay);
        if (!ok && out.gif) gifWriteError(out.gif, error, errorSize);
        break;
    }
    case animationApng:
        if (!out.apng) out.apng = apngOpen(q.path, out.width, out.height, planes, q.frames, error, errorSize);
        ok = out.apng && apngAddFrame(out.apng, pixels, 1, q.fps, error, errorSize);
        break;
    case animationMp4:
    case animationWebm: {
        std::vector<uint8_t> rgba;
        if (planes == 4 && !q.fireOnly) {
            out.mixed.resize(count * 3);
            overBlack(pixels, planes, count, out.mixed.data());
            toRgba(out.mixed.data(), 3, count, &rgba);
        } else {
            toRgba(pixels, planes, count, &rgba);
        }
        if (q.sticker) {
            out.kept.push_back(rgba); // encoded at the end, as small as it must be
            break;
        }
        if (!out.video) out.video = videoOpen(q.path, videoSettingsFor(out), error, errorSize);
        ok = out.video && videoAddFrame(out.video, rgba.data(), error, errorSize);
        break;
    }
    case animationRefused: ok = false; break;
    case animationPngFrames: {
        std::string name = animationFrameName(q.stem, index);
        SaveOptions save;
        save.meta = q.meta;
        ok = saveImageFileWith(name.c_str(), pixels, out.width, out.height, planes, out.width * planes, save, error,
                               errorSize);
        break;
    }
    }
    if (ok) out.written++;
    return ok;
}

// A frame as shown, after the loop's cross-fade: the fire alone when asked, then into the file.
bool finishFrame(AnimationOutput& out, const uint8_t* pixels) {
    if (!out.request.fireOnly) return emitFrame(out, pixels, out.planes);
    const size_t count = (size_t)out.width * (size_t)out.height;
    const uint8_t* render = pixels;
    if (out.planes == 4) {
        out.mixed.resize(count * 3);
        overBlack(pixels, 4, count, out.mixed.data());
        render = out.mixed.data();
    }
    out.fired.resize(count * 4);
    unmixFireLayer(render, out.photo.data(), out.width, out.height, out.fired.data());
    return emitFrame(out, out.fired.data(), 4);
}

} // namespace

std::string animationFrameName(const std::string& stem, int index) {
    char number[24];
    snprintf(number, sizeof number, "-%04d.png", index + 1);
    return stem + number;
}

AnimationFormat animationFormatFor(const char* path) {
    if (endsWithNoCase(path, ".gif")) return animationGif;
    if (endsWithNoCase(path, ".webp")) return animationWebp;
    if (endsWithNoCase(path, ".apng")) return animationApng;
    if (endsWithNoCase(path, ".mp4")) return animationMp4;
    if (endsWithNoCase(path, ".webm")) return animationWebm;
    if (endsWithNoCase(path, ".png")) return animationPngFrames;
    // A name without an ending is the stem of PNG frames; another ending names a format not written.
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return strchr(name, '.') ? animationRefused : animationPngFrames;
}

void animationBegin(AnimationOutput* out, const AnimationRequest& request) {
    out->request = request;
    if (request.loop) {
        out->loop = planLoop(request.frames);
        out->rendered = loopRenderedFrames(out->loop);
    } else {
        out->loop = LoopPlan{0, request.frames, 0};
        out->rendered = request.frames;
    }
}

bool animationTakeFrame(void* user, const PreviewFrame& f) {
    AnimationOutput& out = *(AnimationOutput*)user;
    out.reduction = f.simulationReduction;
    out.width = f.width, out.height = f.height;
    const LoopPlan& plan = out.loop;
    const int j = f.index - plan.warmUp; // the frame's place in the loop
    bool ok = true;
    if (j >= 0) {
        showFrame(out, f);
        if (j < plan.fade) {
            out.held.push_back(out.frame); // waits for its cross-fade
        } else if (j < plan.frames) {
            ok = finishFrame(out, out.frame.data());
        } else {
            // Frame frames + m fades into frame m: the first of them is all the fire that follows
            // the loop's last frame, the last of them nearly all of frame fade - 1, which the
            // file's first frame follows.
            const int m = j - plan.frames;
            std::vector<uint8_t> faded(out.frame.size());
            crossFade(out.frame.data(), out.held[(size_t)m].data(), faded.size(), fadeWeight(m + 1, plan.fade + 1),
                      faded.data());
            ok = finishFrame(out, faded.data());
        }
    }
    if (out.request.bar) {
        fprintf(stderr, "\rframe %d of %d", f.index + 1, out.rendered);
        fflush(stderr);
    }
    return ok;
}

bool animationFinish(AnimationOutput* out, bool ok, char* error, size_t errorSize) {
    const AnimationRequest& q = out->request;
    if (out->error[0]) snprintf(error, errorSize, "%s", out->error); // the write's own reason
    if (out->gif) {
        if (ok) ok = gifClose(out->gif, error, errorSize);
        else gifAbandon(out->gif);
    }
    if (out->webp) {
        ImageMetadata framesMeta = q.meta ? *q.meta : ImageMetadata();
        exifSetImageSize(&framesMeta.exif, out->width, out->height);
        if (ok) ok = webpAnimationClose(out->webp, frameTime(q.frames, q.fps), &framesMeta, error, errorSize);
        else webpAnimationAbandon(out->webp);
    }
    if (out->apng) {
        if (ok) ok = apngClose(out->apng, error, errorSize);
        else apngAbandon(out->apng);
    }
    if (out->video) {
        if (ok) ok = videoClose(out->video, &out->videoBytes, error, errorSize) == videoWritten;
        else videoAbandon(out->video);
    }
    if (ok && q.sticker) {
        // Lower the quality until the sticker fits its size.
        VideoSettings settings = videoSettingsFor(*out);
        int quality = q.quality > 0 ? q.quality : videoQuality;
        for (;;) {
            settings.quality = quality;
            VideoWriter* video = videoOpen(q.path, settings, error, errorSize);
            ok = video != nullptr;
            for (size_t i = 0; ok && i < out->kept.size(); i++) ok = videoAddFrame(video, out->kept[i].data(), error, errorSize);
            if (!ok) {
                videoAbandon(video);
                break;
            }
            VideoResult r = videoClose(video, &out->videoBytes, error, errorSize);
            ok = r == videoWritten;
            if (r != videoTooLarge) break;
            if (quality == 1) {
                snprintf(error, errorSize, "%s: even at quality 1 the sticker takes %lld bytes, more than %lld: "
                         "fewer --frames or a smaller fire", q.path, (long long)out->videoBytes,
                         (long long)stickerMostBytes);
                break;
            }
            quality = quality > 10 ? quality - 10 : 1;
        }
        out->videoQualityUsed = quality;
    }
    return ok;
}
