// Animations to share and edit: a loop whose last frame leads into its first, the fire alone on
// transparency (to lay over a photo, a video or a title in another program), and the files that
// hold them: APNG (apng_writer.cpp, our own chunks), MP4 and WebM video (video_ffmpeg.cpp through
// FFmpeg's libraries; video_none.cpp in the Windows programs, which write no video).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "apps/zelfire/zelfire.h"

struct WebpAnimation;

// --- The fire alone (fire_layer.cpp) -------------------------------------------------------------

// The fire of `render` as a layer over `photo` (both width x height x 3 bytes): for every pixel the
// least opacity that makes the render out of the photo, and the colour that goes with it, into
// `layer` (width x height x 4, RGBA, not premultiplied). Laid over the photo ("over" with rounding:
// (c a + p (255 - a) + 127) / 255) the layer gives the render back within one level; where the
// render is the photo the layer is transparent (alpha and colour 0).
void unmixFireLayer(const uint8_t* render, const uint8_t* photo, int32_t width, int32_t height, uint8_t* layer);

// --- Loops (fire_layer.cpp) ----------------------------------------------------------------------

// A loop of `frames` frames is rendered as `warmUp` frames that are dropped (the fire grows from
// nothing in the first of them), the `frames` frames, and `fade` frames more, which are cross-faded
// into the first `fade` frames. The file starts at frame `fade`: its frames are fade .. frames-1,
// then the cross-faded ones, whose last leads into the first as any frame into the next.
struct LoopPlan {
    int warmUp, frames, fade;
};
enum { loopWarmUpFrames = 32, loopMostFade = 16 };
LoopPlan planLoop(int frames);
inline int loopRenderedFrames(const LoopPlan& p) { return p.warmUp + p.frames + p.fade; }
// The cross-fade's weight at step of steps, in 4096ths: it eases in and out (3 t^2 - 2 t^3), so
// that the steps at both ends of the fade, the loop's seam among them, change the least.
enum { fadeWeightOne = 4096 };
int fadeWeight(int step, int steps);
// out = a (1 - weight) + b weight, rounded, over `count` bytes; weight in 4096ths.
void crossFade(const uint8_t* a, const uint8_t* b, size_t count, int weight, uint8_t* out);
// The mean of |a - b| over `count` bytes: the measure of the step between two frames.
double meanAbsoluteDifference(const uint8_t* a, const uint8_t* b, size_t count);

// --- APNG (apng_writer.cpp) ----------------------------------------------------------------------

// An animated PNG written chunk by chunk: IHDR, acTL (the frame count, played forever), then for
// every frame an fcTL with its delay and its image data (IDAT for the first frame, which a viewer
// without animation shows, fdAT for the others), IEND. Rows are filtered as PNG encoders do and
// deflated; `planes` 3 (RGB) or 4 (RGBA).
struct ApngWriter;
ApngWriter* apngOpen(const char* path, int32_t width, int32_t height, int32_t planes, int frames, char* error,
                     size_t errorSize);
// pixels: width x height x planes bytes; shown for delayNum / delayDen seconds.
bool apngAddFrame(ApngWriter* a, const uint8_t* pixels, int delayNum, int delayDen, char* error, size_t errorSize);
// False (and nothing written) unless exactly the announced frames were added.
bool apngClose(ApngWriter* a, char* error, size_t errorSize);
void apngAbandon(ApngWriter* a);

// --- Video (video_ffmpeg.cpp, video_none.cpp) ----------------------------------------------------

enum VideoKind { videoMp4, videoWebm };
struct VideoSettings {
    VideoKind kind = videoMp4;
    int32_t width = 0, height = 0;       // of the frames given
    int32_t outWidth = 0, outHeight = 0; // of the video (0: the frames' size; odd sides lose a row or column)
    int fps = 40;
    int quality = 0;      // 1 to 100; 0: videoQuality
    bool alpha = false;   // WebM: VP9 with its alpha plane
    int64_t mostBytes = 0; // > 0: a larger file is not written (videoTooLarge)
    // A clip's own timing and colours (zelfire video): the frames' time base when timeBaseDen > 0
    // (else 1 / fps) and their mean rate; BT.709 (709) or BT.601 (601) at video or full levels, and
    // the primaries and transfer as FFmpeg numbers them (0: BT.709's).
    int timeBaseNum = 0, timeBaseDen = 0, frameRateNum = 0, frameRateDen = 0;
    int colourSpace = 709;
    bool fullRange = false;
    int primaries = 0, transfer = 0;
    // Sound streams copied as they are (FFmpeg's AVStream of the clip read), soundCount of them.
    const void* const* sounds = nullptr;
    int soundCount = 0;
};
enum { videoQuality = 80 };
enum VideoResult { videoWritten, videoTooLarge, videoFailed };
struct VideoWriter;
// Whether this build writes video (the Windows programs do not).
bool canWriteVideo();
VideoWriter* videoOpen(const char* path, const VideoSettings& settings, char* error, size_t errorSize);
// rgba: width x height x 4 bytes, top row first.
bool videoAddFrame(VideoWriter* v, const uint8_t* rgba, char* error, size_t errorSize);
// The same at `pts` in the settings' time base.
bool videoAddFrameAt(VideoWriter* v, const uint8_t* rgba, int64_t pts, char* error, size_t errorSize);
// A packet of sound stream `index` (an AVPacket of the clip read, in the time base num / den).
bool videoAddSound(VideoWriter* v, int index, void* packet, int num, int den, char* error, size_t errorSize);
// Ends the stream and moves the file into place; `bytes` gets the file's size. videoTooLarge:
// nothing written, the file would have been larger than mostBytes. Frees the writer.
VideoResult videoClose(VideoWriter* v, int64_t* bytes, char* error, size_t errorSize);
void videoAbandon(VideoWriter* v);

// --- A video set on fire (video_ffmpeg.cpp) -----------------------------------------------------

// zelfire video: the clip IN read by FFmpeg's libraries (any video they decode, an animated GIF, a
// numbered PNG sequence "name-%04d.png"), each frame turned upright as its rotation says and handed
// to `fire`, which returns it on fire; the frames encoded into OUT (MP4 or WebM, the kind by its
// ending) with the clip's own timing (or at `fps` frames a second, frames repeated or dropped), the
// clip's colour range and primaries, and every sound stream copied unchanged.
struct ClipFrame {
    const uint8_t* rgb;    // width x height x 3
    int32_t width, height;
    double seconds;        // from the clip's first frame
    int64_t index;         // of the frames handed so far
    const uint8_t* source; // the source clip's frame that goes with it (RGB), or null
};
// Fills `rgba` (width x height x 4) with the frame on fire; false (with a reason in `error`) stops.
typedef bool (*ClipFireProc)(void* user, const ClipFrame& frame, uint8_t* rgba, char* error, size_t errorSize);
typedef void (*ClipProgressProc)(void* user, int64_t frames, int64_t expected, double seconds);
// PNG frames instead of a video: each output frame (rgba, width x height x 4) with its number from 0.
typedef bool (*ClipWriteProc)(void* user, const uint8_t* rgba, int32_t width, int32_t height, int64_t index, char* error,
                              size_t errorSize);
struct ClipJob {
    const char* in = nullptr;
    const char* out = nullptr;
    VideoKind kind = videoMp4;
    int quality = 0; // 0: videoQuality
    bool alpha = false; // WebM: the frames' transparency kept
    int fps = 0;        // 0: the clip's own timing
    bool loop = false;  // a seamless loop of the clip's length (its own timing, no sound)
    const char* source = nullptr; // a clip of the same size whose frames say where flames start (not with loop)
    ClipFireProc fire = nullptr;
    ClipProgressProc progress = nullptr;
    ClipWriteProc write = nullptr; // set: the frames go there, no video (and no sound) is written
    void* user = nullptr;
};
struct ClipReport {
    int32_t width = 0, height = 0;
    int64_t frames = 0;      // written
    double seconds = 0;      // the clip's duration as written
    int sounds = 0;          // sound streams copied
    int rotation = 0;        // degrees the frames were turned
    int soundsLeft = 0;      // sound streams not written (PNG frames hold none)
    double decodeSeconds = 0, fireSeconds = 0, encodeSeconds = 0;
    int64_t sourceFrames = 0; // of the source clip, read
    bool sourceShort = false; // it ended before the clip: its last frame stood for the rest
};
bool transcodeClip(const ClipJob& job, ClipReport* report, char* error, size_t errorSize);

// --- The animate command's output (animation_output.cpp) -----------------------------------------

enum AnimationFormat {
    animationPngFrames,
    animationGif,
    animationWebp,
    animationApng,
    animationMp4,
    animationWebm,
    animationRefused,
};
// By OUT's ending: .gif, .webp, .apng, .mp4, .webm; .png or no ending PNG frames; any other ending
// is refused.
AnimationFormat animationFormatFor(const char* path);

// A sticker for a popular messenger: WebM (VP9 with alpha), 512 pixels on the longer side, 30
// frames a second, at most 3 seconds and 256 KB.
enum { stickerSide = 512, stickerFps = 30, stickerMostFrames = 90 };
const int64_t stickerMostBytes = 256 * 1024;

struct AnimationRequest {
    AnimationFormat format = animationPngFrames;
    const char* path = nullptr; // the file (every format but PNG frames)
    std::string stem;           // PNG frames: STEM-0001.png ...
    int frames = 60;            // in the file
    int fps = 40;
    int quality = 0;            // 0: the format's default
    bool lossless = false;
    bool loop = false;
    bool fireOnly = false;
    bool overPhoto = false;     // --source: the layer is laid over the photo under it
    bool sticker = false;
    const ImageMetadata* meta = nullptr; // PNG frames and WebP
    bool bar = false;
};

struct AnimationOutput {
    AnimationRequest request;
    LoopPlan loop = {0, 0, 0};
    int rendered = 0; // frames the animation renders
    GifWriter* gif = nullptr;
    WebpAnimation* webp = nullptr;
    ApngWriter* apng = nullptr;
    VideoWriter* video = nullptr;
    int written = 0;
    int32_t width = 0, height = 0, planes = 0; // of the frames written
    double reduction = 1.0;
    int videoQualityUsed = 0;
    int64_t videoBytes = 0;
    std::vector<uint8_t> frame, photo, fired, mixed;
    std::vector<std::vector<uint8_t>> held;   // a loop's first frames, for the cross-fade
    std::vector<std::vector<uint8_t>> kept;   // a sticker's frames (RGBA), encoded at the end
    char error[600] = "";
};
// Sets up the output for the request: how many frames to render.
void animationBegin(AnimationOutput* out, const AnimationRequest& request);
// The PreviewFrameSink: each rendered frame in turn.
bool animationTakeFrame(void* user, const PreviewFrame& frame);
// Finishes (when `ok`) or drops the file; false with `error` when it could not be finished.
bool animationFinish(AnimationOutput* out, bool ok, char* error, size_t errorSize);
// "name-0001.png" for PNG frames.
std::string animationFrameName(const std::string& stem, int index);
