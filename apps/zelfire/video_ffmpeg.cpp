// MP4 (H.264 through libx264) and WebM (VP9 through libvpx, with its alpha plane when asked) by
// FFmpeg's libraries. The muxer writes through our own I/O into the temporary of
// safewrite/file_replace.h, so a failed video leaves nothing under its name.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <dlfcn.h>
#include <malloc.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <time.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <webp/demux.h>
#include "apps/zelfire/animation.h"
#include "safewrite/file_replace.h"

struct VideoWriter {
    ReplacingFile file;
    std::string path;
    VideoSettings settings;
    AVFormatContext* format;
    AVIOContext* io;
    AVCodecContext* codec;
    AVStream* stream;
    SwsContext* scaler;
    AVFrame* frame;
    AVPacket* packet;
    int32_t sourceWidth, sourceHeight; // of the frames, less an odd last row or column unless scaled
    int64_t next; // the next frame's time in frames
    std::vector<AVStream*> sounds; // the copied sound streams
};

// FFmpeg's libraries are opened when the first video is written, not when zelfire starts: with
// the codecs they bring they are over a hundred shared libraries, whose loading took 80 ms of
// every run, also of the runs that write no video. The calls go through this table.
#define ZEL_FFMPEG_CALLS \
    X(util, av_dict_set) \
    X(util, av_dict_free) \
    X(util, av_frame_alloc) \
    X(util, av_frame_free) \
    X(util, av_frame_get_buffer) \
    X(util, av_frame_make_writable) \
    X(util, av_free) \
    X(util, av_freep) \
    X(util, av_log_set_level) \
    X(util, av_malloc) \
    X(util, av_opt_set) \
    X(util, av_opt_set_int) \
    X(util, av_strerror) \
    X(util, av_display_rotation_get) \
    X(util, av_frame_unref) \
    X(util, av_get_media_type_string) \
    X(codec, av_packet_alloc) \
    X(codec, av_packet_free) \
    X(codec, av_packet_rescale_ts) \
    X(codec, avcodec_alloc_context3) \
    X(codec, avcodec_find_encoder_by_name) \
    X(codec, avcodec_free_context) \
    X(codec, avcodec_open2) \
    X(codec, avcodec_parameters_from_context) \
    X(codec, avcodec_receive_packet) \
    X(codec, avcodec_send_frame) \
    X(codec, avcodec_find_decoder) \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_parameters_copy) \
    X(codec, avcodec_send_packet) \
    X(codec, avcodec_receive_frame) \
    X(codec, avcodec_get_name) \
    X(codec, av_packet_unref) \
    X(codec, av_packet_clone) \
    X(codec, avcodec_flush_buffers) \
    X(format, avformat_seek_file) \
    X(format, av_interleaved_write_frame) \
    X(format, av_write_trailer) \
    X(format, avformat_alloc_output_context2) \
    X(format, avformat_free_context) \
    X(format, avformat_new_stream) \
    X(format, avformat_write_header) \
    X(format, avio_alloc_context) \
    X(format, avio_context_free) \
    X(format, avio_flush) \
    X(format, avformat_open_input) \
    X(format, avformat_find_stream_info) \
    X(format, av_find_best_stream) \
    X(format, av_read_frame) \
    X(format, avformat_close_input) \
    X(format, avformat_query_codec) \
    X(format, av_stream_get_side_data) \
    X(scale, sws_freeContext) \
    X(scale, sws_getCoefficients) \
    X(scale, sws_getContext) \
    X(scale, sws_scale) \
    X(scale, sws_setColorspaceDetails) \

struct FfmpegCalls {
#define X(lib, name) decltype(&::name) name;
    ZEL_FFMPEG_CALLS
#undef X
};

static FfmpegCalls ff;

// Opens the libraries of the versions zelfire was built with and finds every call; false, with the
// reason, when one is missing (then no video can be written, and nothing else changes).
static bool loadFfmpeg(char* why, size_t whySize) {
    static int loaded = 0; // 1: ready, -1: failed before
    if (loaded != 0) {
        if (loaded < 0) snprintf(why, whySize, "FFmpeg's libraries cannot be loaded");
        return loaded > 0;
    }
    struct Library {
        const char* name;
        void* handle;
    } libs[] = {{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr},
                {"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr},
                {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr},
                {"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr}};
    loaded = -1;
    for (Library& l : libs) {
        l.handle = dlopen(l.name, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            snprintf(why, whySize, "FFmpeg's libraries cannot be loaded (%s)", l.name);
            return false;
        }
    }
    void* const util = libs[0].handle;
    void* const codec = libs[1].handle;
    void* const format = libs[2].handle;
    void* const scale = libs[3].handle;
#define X(lib, name)                                                                                       \
    ff.name = (decltype(ff.name))dlsym(lib, #name);                                                         \
    if (!ff.name) {                                                                                         \
        snprintf(why, whySize, "FFmpeg's libraries lack %s", #name);                                       \
        return false;                                                                                       \
    }
    ZEL_FFMPEG_CALLS
#undef X
    loaded = 1;
    return true;
}

bool canWriteVideo() { return true; }

namespace {

int writePacket(void* opaque, uint8_t* buf, int size) {
    VideoWriter* v = (VideoWriter*)opaque;
    return replacingWrite(&v->file, buf, (size_t)size) ? size : AVERROR(EIO);
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    VideoWriter* v = (VideoWriter*)opaque;
    FILE* f = v->file.stream;
    if (!f || v->file.error != writeOk) return -1;
    // A seek writes out what the stream holds: its failure is the write's (a full disk).
    errno = 0;
    if (whence & AVSEEK_SIZE) {
        const int64_t here = ftello(f);
        int64_t size = -1;
        if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
        if (size < 0 || fseeko(f, here, SEEK_SET) != 0) {
            replacingNoteWriteError(&v->file);
            return -1;
        }
        return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (fseeko(f, offset, whence) != 0) {
        replacingNoteWriteError(&v->file);
        return -1;
    }
    return ftello(f);
}

void ffmpegReason(int code, char* out, size_t outSize) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    ff.av_strerror(code, text, sizeof text);
    snprintf(out, outSize, "%s", text);
}

void freeWriter(VideoWriter* v) {
    if (v->scaler) ff.sws_freeContext(v->scaler);
    ff.av_frame_free(&v->frame);
    ff.av_packet_free(&v->packet);
    ff.avcodec_free_context(&v->codec);
    if (v->io) {
        ff.av_freep(&v->io->buffer);
        ff.avio_context_free(&v->io);
    }
    if (v->format) {
        v->format->pb = nullptr;
        ff.avformat_free_context(v->format);
    }
    delete v;
}

// Why the video failed: the file's own reason when a write failed, else the library's.
void failure(VideoWriter* v, const char* what, int code, char* error, size_t errorSize) {
    if (v->file.error != writeOk) {
        describeWriteFailure(&v->file, v->path.c_str(), error, errorSize);
        return;
    }
    char reason[AV_ERROR_MAX_STRING_SIZE + 8];
    ffmpegReason(code, reason, sizeof reason);
    snprintf(error, errorSize, "%s: %s: %s", v->path.c_str(), what, reason);
}

// Every packet the encoder has ready goes to the muxer.
int drain(VideoWriter* v) {
    for (;;) {
        int r = ff.avcodec_receive_packet(v->codec, v->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) return r;
        ff.av_packet_rescale_ts(v->packet, v->codec->time_base, v->stream->time_base);
        v->packet->stream_index = v->stream->index;
        r = ff.av_interleaved_write_frame(v->format, v->packet);
        if (r < 0) return r;
    }
}

// --quality 1..100 as the encoders' constant rate factor (less is better): H.264 51..16 (23 at the
// default 80), VP9 62..20 (28 at 80: VP9's real-time speed gives at 28 what its slower "good"
// speed gave at 29, measured by SSIM on a photo on fire, in less than half the time).
int rateFactor(VideoKind kind, int quality) {
    if (kind == videoMp4) return 51 - (quality * 35 + 50) / 100;
    return 62 - (quality * 42 + 50) / 100;
}

} // namespace

VideoWriter* videoOpen(const char* path, const VideoSettings& settings, char* error, size_t errorSize) {
    char why[200];
    if (!loadFfmpeg(why, sizeof why)) {
        snprintf(error, errorSize, "%s: %s", path, why);
        return nullptr;
    }
    ff.av_log_set_level(AV_LOG_ERROR); // the libraries' own reports of progress stay out of the terminal
    VideoSettings s = settings;
    if (s.quality <= 0) s.quality = videoQuality;
    if (s.outWidth <= 0 || s.outHeight <= 0) s.outWidth = s.width, s.outHeight = s.height;
    // 4:2:0 needs whole pairs of pixels: an odd side loses its last row or column.
    const bool scaled = s.outWidth != s.width || s.outHeight != s.height;
    s.outWidth &= ~1, s.outHeight &= ~1;
    if (s.outWidth < 2 || s.outHeight < 2 || s.width < 1 || s.height < 1) {
        snprintf(error, errorSize, "%s: a video needs at least 2 x 2 pixels", path);
        return nullptr;
    }
    const char* encoderName = s.kind == videoMp4 ? "libx264" : "libvpx-vp9";
    const AVCodec* encoder = ff.avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        snprintf(error, errorSize, "%s: this FFmpeg has no %s encoder", path, encoderName);
        return nullptr;
    }
    VideoWriter* v = new VideoWriter();
    v->path = path;
    v->settings = s;
    const bool alpha = s.kind == videoWebm && s.alpha;
    int r = ff.avformat_alloc_output_context2(&v->format, nullptr, s.kind == videoMp4 ? "mp4" : "webm", nullptr);
    v->codec = ff.avcodec_alloc_context3(encoder);
    v->frame = ff.av_frame_alloc();
    v->packet = ff.av_packet_alloc();
    if (r < 0 || !v->format || !v->codec || !v->frame || !v->packet) {
        snprintf(error, errorSize, "%s: out of memory", path);
        freeWriter(v);
        return nullptr;
    }
    AVCodecContext* c = v->codec;
    c->width = s.outWidth;
    c->height = s.outHeight;
    c->time_base = s.timeBaseDen > 0 ? AVRational{s.timeBaseNum, s.timeBaseDen} : AVRational{1, s.fps};
    c->framerate = s.frameRateNum > 0 ? AVRational{s.frameRateNum, s.frameRateDen} : AVRational{s.fps, 1};
    c->pix_fmt = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    c->gop_size = c->framerate.den > 0 ? 2 * c->framerate.num / c->framerate.den : s.fps * 2;
    if (c->gop_size < 1) c->gop_size = 1;
    c->thread_count = 2;
    // sRGB pictures in BT.709 video levels (or a clip's own colours), said in the stream so that
    // players convert back alike.
    c->color_range = s.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c->colorspace = s.colourSpace == 601 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
    c->color_primaries = s.primaries > 0 && s.primaries != AVCOL_PRI_UNSPECIFIED ? (AVColorPrimaries)s.primaries
                                                                               : AVCOL_PRI_BT709;
    c->color_trc = s.transfer > 0 && s.transfer != AVCOL_TRC_UNSPECIFIED ? (AVColorTransferCharacteristic)s.transfer
                                                                         : AVCOL_TRC_BT709;
    if (v->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int crf = rateFactor(s.kind, s.quality);
    if (s.kind == videoMp4) {
        ff.av_opt_set(c->priv_data, "preset", "veryfast", 0);
        ff.av_opt_set_int(c->priv_data, "crf", crf, 0);
        c->profile = FF_PROFILE_H264_HIGH;
    } else {
        c->bit_rate = 0; // constant quality
        ff.av_opt_set_int(c->priv_data, "crf", crf, 0);
        ff.av_opt_set(c->priv_data, "deadline", "realtime", 0);
        ff.av_opt_set_int(c->priv_data, "cpu-used", 6, 0);
        ff.av_opt_set_int(c->priv_data, "row-mt", 1, 0);
    }
    r = ff.avcodec_open2(c, encoder, nullptr);
    if (r < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE];
        ffmpegReason(r, reason, sizeof reason);
        snprintf(error, errorSize, "%s: the %s encoder refused %d x %d at %d frames a second: %s", path, encoderName,
                 s.outWidth, s.outHeight, s.fps, reason);
        freeWriter(v);
        return nullptr;
    }
    v->stream = ff.avformat_new_stream(v->format, nullptr);
    v->frame->format = c->pix_fmt;
    v->frame->width = c->width;
    v->frame->height = c->height;
    v->sourceWidth = scaled ? s.width : s.outWidth;
    v->sourceHeight = scaled ? s.height : s.outHeight;
    v->scaler = ff.sws_getContext(v->sourceWidth, v->sourceHeight, AV_PIX_FMT_RGBA, s.outWidth, s.outHeight, c->pix_fmt,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!v->stream || !v->scaler || ff.av_frame_get_buffer(v->frame, 0) < 0 ||
        ff.avcodec_parameters_from_context(v->stream->codecpar, c) < 0) {
        snprintf(error, errorSize, "%s: out of memory", path);
        freeWriter(v);
        return nullptr;
    }
    // Full-range sRGB in, BT.709 video levels out (or the clip's own matrix and levels).
    const int* coefficients = ff.sws_getCoefficients(s.colourSpace == 601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    ff.sws_setColorspaceDetails(v->scaler, coefficients, 1, coefficients, s.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    v->stream->time_base = c->time_base;
    v->stream->avg_frame_rate = c->framerate;
    // The clip's sound, stream by stream, as it is; a kind the container cannot hold is refused.
    for (int i = 0; i < s.soundCount; i++) {
        const AVStream* from = (const AVStream*)s.sounds[i];
        if (ff.avformat_query_codec(v->format->oformat, from->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            snprintf(error, errorSize, "%s: the clip's sound (%s) cannot go into %s; write %s", path,
                     ff.avcodec_get_name(from->codecpar->codec_id), s.kind == videoMp4 ? "MP4" : "WebM",
                     s.kind == videoMp4 ? "a WebM (.webm)" : "an MP4 (.mp4)");
            freeWriter(v);
            return nullptr;
        }
        AVStream* to = ff.avformat_new_stream(v->format, nullptr);
        if (!to || ff.avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) {
            snprintf(error, errorSize, "%s: out of memory", path);
            freeWriter(v);
            return nullptr;
        }
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        v->sounds.push_back(to);
    }
    if (alpha) ff.av_dict_set(&v->stream->metadata, "alpha_mode", "1", 0);
    if (!outputOpen(&v->file, path, error, errorSize)) {
        freeWriter(v);
        return nullptr;
    }
    const int bufferSize = 1 << 16;
    uint8_t* buffer = (uint8_t*)ff.av_malloc(bufferSize);
    v->io = buffer ? ff.avio_alloc_context(buffer, bufferSize, 1, v, nullptr, writePacket, seekFile) : nullptr;
    if (!v->io) {
        ff.av_free(buffer);
        snprintf(error, errorSize, "%s: out of memory", path);
        videoAbandon(v);
        return nullptr;
    }
    v->format->pb = v->io;
    r = ff.avformat_write_header(v->format, nullptr);
    if (r < 0) {
        failure(v, "the video's header could not be written", r, error, errorSize);
        videoAbandon(v);
        return nullptr;
    }
    return v;
}

bool videoAddFrame(VideoWriter* v, const uint8_t* rgba, char* error, size_t errorSize) {
    return videoAddFrameAt(v, rgba, v->next, error, errorSize);
}

bool videoAddSound(VideoWriter* v, int index, void* packet, int num, int den, char* error, size_t errorSize) {
    if (index < 0 || index >= (int)v->sounds.size()) return true;
    AVPacket* p = (AVPacket*)packet;
    ff.av_packet_rescale_ts(p, AVRational{num, den}, v->sounds[index]->time_base);
    p->stream_index = v->sounds[index]->index;
    p->pos = -1;
    const int r = ff.av_interleaved_write_frame(v->format, p);
    if (r < 0) {
        failure(v, "the sound could not be written", r, error, errorSize);
        return false;
    }
    return true;
}

bool videoAddFrameAt(VideoWriter* v, const uint8_t* rgba, int64_t pts, char* error, size_t errorSize) {
    int r = ff.av_frame_make_writable(v->frame);
    if (r >= 0) {
        const uint8_t* planes[1] = {rgba};
        const int strides[1] = {v->settings.width * 4};
        if (ff.sws_scale(v->scaler, planes, strides, 0, v->sourceHeight, v->frame->data, v->frame->linesize) <= 0)
            r = AVERROR(EINVAL);
    }
    if (r >= 0) {
        v->frame->pts = pts;
        v->next = pts + 1;
        r = ff.avcodec_send_frame(v->codec, v->frame);
    }
    if (r >= 0) r = drain(v);
    if (r < 0) {
        failure(v, "the frame could not be encoded", r, error, errorSize);
        return false;
    }
    return true;
}

VideoResult videoClose(VideoWriter* v, int64_t* bytes, char* error, size_t errorSize) {
    int r = ff.avcodec_send_frame(v->codec, nullptr);
    if (r >= 0) r = drain(v);
    if (r >= 0) r = ff.av_write_trailer(v->format);
    if (r >= 0) {
        ff.avio_flush(v->io);
        if (v->io->error < 0) r = v->io->error;
    }
    if (r < 0 || v->file.error != writeOk) {
        failure(v, "the video could not be finished", r, error, errorSize);
        videoAbandon(v);
        return videoFailed;
    }
    const int64_t size = v->file.stream && fseeko(v->file.stream, 0, SEEK_END) == 0 ? ftello(v->file.stream) : -1;
    if (bytes) *bytes = size;
    if (v->settings.mostBytes > 0 && size > v->settings.mostBytes) {
        snprintf(error, errorSize, "%s: %lld bytes, more than %lld", v->path.c_str(), (long long)size,
                 (long long)v->settings.mostBytes);
        videoAbandon(v);
        return videoTooLarge;
    }
    const bool ok = outputCommit(&v->file, v->path.c_str(), error, errorSize);
    freeWriter(v);
    return ok ? videoWritten : videoFailed;
}

void videoAbandon(VideoWriter* v) {
    if (!v) return;
    outputAbandon(&v->file);
    freeWriter(v);
}

// ---- A clip set on fire ------------------------------------------------------------------------

namespace {

double secondsNow() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// What the reading thread hands to the fire, in the clip's order: a frame (upright RGB in one of
// the slots), a sound packet, or the end (with the reason when reading failed).
enum ClipItemKind { clipFrame, clipSound, clipEnd };
struct ClipItem {
    ClipItemKind kind;
    int slot;
    double seconds;
    int64_t pts;
    AVPacket* packet;
    int stream;
    bool ok;
    int64_t copies, index; // to the writing thread: written this many times, numbered from index
    int pass;              // a loop reads the clip more than once
};
enum { clipSlots = 3 };

// Items handed from one thread to the next, in order, and the picture buffers (slots) they point
// into: the reader hands frames to the fire, the fire hands them to the writer.
struct ClipPipe {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<ClipItem> items;
    bool busy[clipSlots] = {false, false, false};
    bool stop = false; // the receiving side gave up: the sending side ends
};

void pipeSend(ClipPipe* p, const ClipItem& item) {
    std::lock_guard<std::mutex> hold(p->lock);
    p->items.push_back(item);
    p->changed.notify_all();
}

ClipItem pipeReceive(ClipPipe* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    while (p->items.empty()) p->changed.wait(hold);
    const ClipItem item = p->items.front();
    p->items.pop_front();
    return item;
}

// A free slot, waiting for one; -1 once the pipe is stopped.
int pipeTakeSlot(ClipPipe* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        if (p->stop) return -1;
        for (int i = 0; i < clipSlots; i++)
            if (!p->busy[i]) {
                p->busy[i] = true;
                return i;
            }
        p->changed.wait(hold);
    }
}

void pipeFreeSlot(ClipPipe* p, int slot) {
    std::lock_guard<std::mutex> hold(p->lock);
    p->busy[slot] = false;
    p->changed.notify_all();
}

void pipeStop(ClipPipe* p) {
    std::lock_guard<std::mutex> hold(p->lock);
    p->stop = true;
    p->changed.notify_all();
}

bool pipeStopped(ClipPipe* p) {
    std::lock_guard<std::mutex> hold(p->lock);
    return p->stop;
}

// Everything one transcode holds; freed by endClip whatever happened.
struct Clip {
    AVFormatContext* in = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* toRgb = nullptr;
    int video = -1;
    int rotation = 0; // clockwise degrees the frames are turned to stand upright
    int32_t codedWidth = 0, codedHeight = 0, width = 0, height = 0;
    std::vector<int> soundOut; // per input stream: its output stream, or -1
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> slots[clipSlots]; // decoded frames, upright RGB
    VideoWriter* out = nullptr;
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t decodedFrames = 0, handed = 0, nextFrame = 0;
    double lastSeconds = 0;
    // Reader to fire (stopped when the fire failed or has what it needs), fire to writer.
    ClipPipe toFire, toWriter;
    int passes = 1, pass = 0; // a loop reads the clip three times
    AVRational timeBase = {1, 1000}; // of the frames' time stamps
    int colourMatrix = SWS_CS_ITU601;  // the clip's colours, as libswscale names them
    bool fullRange = false;
    // An animated WebP, which this FFmpeg does not decode, is read by libwebp.
    WebPAnimDecoder* webp = nullptr;
    std::vector<uint8_t> webpFile;
    char readError[600] = "";
    std::vector<uint8_t> fired[clipSlots]; // the frames on fire, RGBA
    bool writeFailed = false; // under toWriter's lock
    char writeError[600] = "";
    double writeSeconds = 0;
    double readSeconds = 0, readWaited = 0; // the reader's time, and the part it waited for a slot
};

void endClip(Clip* c) {
    WebPAnimDecoderDelete(c->webp);
    c->webp = nullptr;
    if (c->toRgb) ff.sws_freeContext(c->toRgb);
    ff.av_frame_free(&c->decoded);
    ff.av_packet_free(&c->packet);
    ff.avcodec_free_context(&c->decoder);
    if (c->in) ff.avformat_close_input(&c->in);
    if (c->out) videoAbandon(c->out);
    c->out = nullptr;
}

// Room after a picture that libswscale writes: its SIMD conversions write whole blocks of pixels
// and may go past the last pixel of the last row (seen as a damaged heap on a 40 x 24 clip).
size_t sliceMargin(int32_t width) { return (size_t)width * 3 + 256; }

// The decoded frame as RGB, turned upright, into `to` (width x height x 3).
void uprightRgb(Clip* c, uint8_t* to) {
    const int32_t w = c->codedWidth, h = c->codedHeight;
    uint8_t* dst[1] = {c->rotation ? c->rgb.data() : to};
    const int strides[1] = {w * 3};
    ff.sws_scale(c->toRgb, c->decoded->data, c->decoded->linesize, 0, h, dst, strides);
    if (c->rotation == 0) return;
    const uint8_t* from = c->rgb.data();
    const int32_t W = c->width;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int32_t tx, ty;
            if (c->rotation == 90) tx = h - 1 - y, ty = x;
            else if (c->rotation == 180) tx = w - 1 - x, ty = h - 1 - y;
            else tx = y, ty = w - 1 - x;
            memcpy(to + ((size_t)ty * W + tx) * 3, from + ((size_t)y * w + x) * 3, 3);
        }
}

// The frames the decoder has ready, each upright in a slot and handed over. False ends reading
// (readError says why, or the fire stopped).
bool handDecodedFrames(Clip* c, const char* name) {
    for (;;) {
        const int got = ff.avcodec_receive_frame(c->decoder, c->decoded);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) {
            snprintf(c->readError, sizeof c->readError, "%s: frame %lld cannot be decoded: the clip is damaged", name,
                     (long long)c->decodedFrames + 1);
            return false;
        }
        if (c->decoded->width != c->codedWidth || c->decoded->height != c->codedHeight) {
            snprintf(c->readError, sizeof c->readError, "%s: the clip changes its size at frame %lld (%d x %d, then %d x %d)",
                     name, (long long)c->decodedFrames + 1, c->codedWidth, c->codedHeight, c->decoded->width,
                     c->decoded->height);
            ff.av_frame_unref(c->decoded);
            return false;
        }
        int64_t pts = c->decoded->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = c->firstPts == AV_NOPTS_VALUE ? 0 : c->firstPts + c->decodedFrames;
        if (c->firstPts == AV_NOPTS_VALUE) c->firstPts = pts;
        const double waitFrom = secondsNow();
        const int slot = pipeTakeSlot(&c->toFire);
        c->readWaited += secondsNow() - waitFrom;
        if (slot < 0) {
            ff.av_frame_unref(c->decoded);
            return false;
        }
        uprightRgb(c, c->slots[slot].data());
        ff.av_frame_unref(c->decoded);
        c->decodedFrames++;
        const double seconds = (double)(pts - c->firstPts) * c->timeBase.num / c->timeBase.den;
        pipeSend(&c->toFire, ClipItem{clipFrame, slot, seconds, pts - c->firstPts, nullptr, -1, true, 0, 0, c->pass});
    }
}

// The reading thread: packets read, video decoded and made upright, sound passed on as it is.
// Back to the clip's first frame for the next pass of a loop. False when the clip cannot seek.
bool rewindClip(Clip* c) {
    const AVStream* vs = c->in->streams[c->video];
    const int64_t start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
    if (ff.avformat_seek_file(c->in, c->video, INT64_MIN, start, start, 0) < 0) return false;
    ff.avcodec_flush_buffers(c->decoder);
    c->firstPts = AV_NOPTS_VALUE;
    return true;
}

// The reading thread of an animated WebP: each frame as libwebp composes it, seen over black,
// at the time it starts (in milliseconds).
void readWebpClip(Clip* c) {
    const double started = secondsNow();
    bool ok = true;
    for (c->pass = 0; ok && c->pass < c->passes; c->pass++) {
        WebPAnimDecoderReset(c->webp);
        int64_t startMs = 0;
        uint8_t* rgba = nullptr;
        int endMs = 0;
        while (ok && WebPAnimDecoderGetNext(c->webp, &rgba, &endMs)) {
            const double waitFrom = secondsNow();
            const int slot = pipeTakeSlot(&c->toFire);
            c->readWaited += secondsNow() - waitFrom;
            if (slot < 0) {
                ok = false;
                break;
            }
            uint8_t* to = c->slots[slot].data();
            const size_t count = (size_t)c->width * (size_t)c->height;
            for (size_t i = 0; i < count; i++) {
                const uint32_t a = rgba[i * 4 + 3];
                for (int k = 0; k < 3; k++) to[i * 3 + k] = (uint8_t)((rgba[i * 4 + k] * a + 127) / 255);
            }
            c->decodedFrames++;
            pipeSend(&c->toFire, ClipItem{clipFrame, slot, (double)startMs / 1000.0, startMs, nullptr, -1, true, 0, 0, c->pass});
            startMs = endMs;
        }
    }
    c->readSeconds = secondsNow() - started - c->readWaited;
    pipeSend(&c->toFire, ClipItem{clipEnd, -1, 0.0, 0, nullptr, -1, ok, 0, 0, c->pass});
}

void readClip(Clip* c, const char* name) {
    if (c->webp) {
        readWebpClip(c);
        return;
    }
    const double started = secondsNow();
    bool ok = true;
    for (c->pass = 0; ok && c->pass < c->passes; c->pass++) {
        if (c->pass > 0 && !rewindClip(c)) {
            snprintf(c->readError, sizeof c->readError, "%s: cannot go back to the clip's start for --loop", name);
            ok = false;
            break;
        }
        for (;;) {
            if (pipeStopped(&c->toFire)) {
                ok = false;
                break;
            }
            const int r = ff.av_read_frame(c->in, c->packet);
            if (r == AVERROR_EOF) break;
            if (r < 0) {
                char reason[AV_ERROR_MAX_STRING_SIZE + 8];
                ffmpegReason(r, reason, sizeof reason);
                snprintf(c->readError, sizeof c->readError, "%s: the clip cannot be read on (%s)", name, reason);
                ok = false;
                break;
            }
            if (c->packet->stream_index == c->video) {
                const int sent = ff.avcodec_send_packet(c->decoder, c->packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    snprintf(c->readError, sizeof c->readError, "%s: frame %lld cannot be decoded: the clip is damaged",
                             name, (long long)c->decodedFrames + 1);
                    ok = false;
                } else {
                    ok = handDecodedFrames(c, name);
                }
            } else if (c->packet->stream_index >= 0 && c->packet->stream_index < (int)c->soundOut.size() &&
                       c->soundOut[c->packet->stream_index] > 0) {
                AVPacket* copy = ff.av_packet_clone(c->packet);
                if (!copy) {
                    snprintf(c->readError, sizeof c->readError, "%s: out of memory", name);
                    ok = false;
                } else {
                    pipeSend(&c->toFire, ClipItem{clipSound, -1, 0.0, 0, copy, c->packet->stream_index, true, 0, 0, c->pass});
                }
            }
            ff.av_packet_unref(c->packet);
            if (!ok) break;
        }
        if (ok) {
            ff.avcodec_send_packet(c->decoder, nullptr);
            ok = handDecodedFrames(c, name);
        }
    }
    c->readSeconds = secondsNow() - started - c->readWaited;
    pipeSend(&c->toFire, ClipItem{clipEnd, -1, 0.0, 0, nullptr, -1, ok, 0, 0, c->pass});
}

// Whether the writer failed; its reason into `error` when one is given.
bool writingFailed(Clip* c, char* error, size_t errorSize) {
    std::lock_guard<std::mutex> hold(c->toWriter.lock);
    if (c->writeFailed && error) snprintf(error, errorSize, "%s", c->writeError);
    return c->writeFailed;
}

// The writing thread: every frame on fire and every sound packet into the file (or the frames
// through job.write), in the clip's order, until the end item. After a failure the rest is only
// freed; writeError says what failed.
void writeClip(Clip* c, const ClipJob* job) {
    char error[600] = "";
    for (;;) {
        const ClipItem item = pipeReceive(&c->toWriter);
        if (item.kind == clipEnd) return;
        const double t = secondsNow();
        bool ok = !writingFailed(c, nullptr, 0);
        if (item.kind == clipSound) {
            if (ok) {
                const AVStream* st = c->in->streams[item.stream];
                ok = videoAddSound(c->out, c->soundOut[item.stream] - 1, item.packet, st->time_base.num, st->time_base.den,
                                   error, sizeof error);
            }
            AVPacket* packet = item.packet;
            ff.av_packet_free(&packet);
        } else {
            const uint8_t* rgba = c->fired[item.slot].data();
            for (int64_t k = 0; ok && k < item.copies; k++)
                ok = job->write ? job->write(job->user, rgba, c->width, c->height, item.index + k, error, sizeof error)
                                : videoAddFrameAt(c->out, rgba, item.pts + k, error, sizeof error);
        }
        {
            std::lock_guard<std::mutex> hold(c->toWriter.lock);
            c->writeSeconds += secondsNow() - t;
            if (!ok && !c->writeFailed) {
                c->writeFailed = true;
                snprintf(c->writeError, sizeof c->writeError, "%s", error);
            }
        }
        if (item.kind == clipFrame) pipeFreeSlot(&c->toWriter, item.slot);
    }
}

// A loop (ClipJob::loop): the clip is read three times. The first pass only lets the fire grow;
// the second is written from its frame `fade` on, its first `fade` frames held; the third pass's
// first `fade` frames are cross-faded into the held ones and end the file, so that its last frame
// leads into its first as any frame into the next (as zelfire animate --loop does).
struct ClipLoop {
    std::vector<int64_t> pts; // of the first pass's frames
    int64_t length = 0;       // one pass, in the stream's time base
    double seconds = 0;       // the written loop's last frame, from its first
    double passSeconds = 0;
    int fade = 0;
    int64_t frame = 0;        // in the pass
    int pass = 0;
    std::vector<std::vector<uint8_t>> held;
    bool done = false;
};

bool loopFrame(Clip* c, ClipLoop* loop, const ClipJob& job, const ClipItem& item, ClipReport* rep, char* error,
               size_t errorSize) {
    if (item.pass != loop->pass) {
        if (loop->pass == 0) {
            const int64_t n = (int64_t)loop->pts.size();
            const int64_t step = n > 1 ? loop->pts[n - 1] - loop->pts[n - 2] : 1;
            loop->length = loop->pts[n - 1] + (step > 0 ? step : 1);
            loop->passSeconds = (double)loop->length * c->timeBase.num / c->timeBase.den;
            loop->fade = planLoop((int)(n < 1000000 ? n : 1000000)).fade;
            loop->seconds = (double)(loop->length - (step > 0 ? step : 1)) * c->timeBase.num / c->timeBase.den;
        }
        loop->pass = item.pass;
        loop->frame = 0;
    }
    const int64_t k = loop->frame++;
    const int64_t n = (int64_t)loop->pts.size();
    if (item.pass == 0) loop->pts.push_back(item.pts);
    else if (k >= n || loop->done) return true; // a pass longer than the first: its extra frames go
    const ClipFrame frame = {c->slots[item.slot].data(), c->width, c->height, item.seconds + item.pass * loop->passSeconds,
                             c->handed, nullptr};
    const int slot = pipeTakeSlot(&c->toWriter);
    uint8_t* fired = c->fired[slot].data();
    const size_t bytes = c->fired[slot].size();
    const double t = secondsNow();
    bool ok = job.fire(job.user, frame, fired, error, errorSize);
    rep->fireSeconds += secondsNow() - t;
    bool write = false;
    int64_t outPts = 0, index = 0;
    if (ok && item.pass == 1) {
        if (k < loop->fade) {
            loop->held.emplace_back(fired, fired + bytes);
        } else {
            write = true;
            outPts = item.pts - loop->pts[(size_t)loop->fade];
            index = k - loop->fade;
            loop->done = loop->fade == 0 && k == n - 1;
        }
    } else if (ok && item.pass == 2 && k < loop->fade) {
        // Frame k of the third pass fades into frame k of the second: the first of them is all the
        // fire that follows the second pass's last frame, the last nearly all of frame fade - 1.
        crossFade(fired, loop->held[(size_t)k].data(), bytes, fadeWeight((int)k + 1, loop->fade + 1), fired);
        write = true;
        outPts = item.pts + loop->length - loop->pts[(size_t)loop->fade];
        index = n - loop->fade + k;
        loop->done = k == loop->fade - 1;
    }
    if (write) {
        pipeSend(&c->toWriter, ClipItem{clipFrame, slot, item.seconds, outPts, nullptr, -1, true, 1, index, item.pass});
        rep->frames++;
    } else {
        pipeFreeSlot(&c->toWriter, slot);
    }
    return ok;
}

// 1 when `path` is an animated WebP, now open in c (its frames, size and time base); 0 when it
// is one that cannot be read (error set); -1 when it is something else, for FFmpeg.
int openWebpClip(Clip* c, const char* path, char* error, size_t errorSize) {
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    uint8_t head[30];
    const size_t got = fread(head, 1, sizeof head, f);
    const bool animated = got == sizeof head && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WEBPVP8X", 8) == 0 &&
                          (head[20] & 0x02) != 0;
    if (!animated) {
        fclose(f);
        return -1;
    }
    const bool sized = fseek(f, 0, SEEK_END) == 0;
    const long size = sized ? ftell(f) : -1;
    if (size <= 0 || size > (1L << 30) || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        snprintf(error, errorSize, "%s: an animated WebP of this size is not read", path);
        return 0;
    }
    c->webpFile.resize((size_t)size);
    const bool read = fread(c->webpFile.data(), 1, (size_t)size, f) == (size_t)size;
    fclose(f);
    WebPAnimDecoderOptions options;
    WebPAnimInfo info;
    WebPData data = {c->webpFile.data(), c->webpFile.size()};
    if (read && WebPAnimDecoderOptionsInit(&options)) {
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        c->webp = WebPAnimDecoderNew(&data, &options);
    }
    if (!c->webp || !WebPAnimDecoderGetInfo(c->webp, &info) || info.frame_count < 1) {
        snprintf(error, errorSize, "%s: the animated WebP is damaged", path);
        return 0;
    }
    if ((int64_t)info.canvas_width * info.canvas_height > 100000000) {
        snprintf(error, errorSize, "%s: a clip of %u x %u pixels is not set on fire", path, info.canvas_width,
                 info.canvas_height);
        return 0;
    }
    c->codedWidth = c->width = (int32_t)info.canvas_width;
    c->codedHeight = c->height = (int32_t)info.canvas_height;
    c->timeBase = AVRational{1, 1000};
    return 1;
}

// The clip at `path` opened by FFmpeg's libraries: its video stream, decoder, rotation and the
// conversion of its frames to RGB. A name that looks like a URL or another protocol of FFmpeg's
// ("http:", "concat:", "subfile,,...") opens nothing else; a numbered sequence reads files only.
// False with `error` set (endClip frees what was opened).
bool openFfmpegClip(Clip* c, const char* path, char* error, size_t errorSize) {
    AVDictionary* openOptions = nullptr;
    ff.av_dict_set(&openOptions, "protocol_whitelist", "file", 0);
    int r = ff.avformat_open_input(&c->in, path, nullptr, &openOptions);
    ff.av_dict_free(&openOptions);
    if (r < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE + 8];
        ffmpegReason(r, reason, sizeof reason);
        if (r == AVERROR_EOF) snprintf(error, errorSize, "%s: holds no frame", path);
        else snprintf(error, errorSize, "%s: not a video or animation this program reads (%s)", path, reason);
        return false;
    }
    r = ff.avformat_find_stream_info(c->in, nullptr);
    const AVCodec* decoderCodec = nullptr;
    c->video = r < 0 ? r : ff.av_find_best_stream(c->in, AVMEDIA_TYPE_VIDEO, -1, -1, &decoderCodec, 0);
    if (c->video < 0 || !decoderCodec) {
        snprintf(error, errorSize,
                 c->video == AVERROR_DECODER_NOT_FOUND ? "%s: its video is in a form this FFmpeg cannot decode"
                                                       : "%s: holds no video",
                 path);
        return false;
    }
    AVStream* vs = c->in->streams[c->video];
    c->timeBase = vs->time_base;
    c->decoder = ff.avcodec_alloc_context3(decoderCodec);
    c->decoded = ff.av_frame_alloc();
    c->packet = ff.av_packet_alloc();
    if (!c->decoder || !c->decoded || !c->packet || ff.avcodec_parameters_to_context(c->decoder, vs->codecpar) < 0) {
        snprintf(error, errorSize, "%s: out of memory", path);
        return false;
    }
    c->decoder->thread_count = 2;
    if ((r = ff.avcodec_open2(c->decoder, decoderCodec, nullptr)) < 0) {
        snprintf(error, errorSize, "%s: the %s decoder refused the clip", path, decoderCodec->name);
        return false;
    }
    c->codedWidth = c->decoder->width, c->codedHeight = c->decoder->height;
    if (c->codedWidth < 1 || c->codedHeight < 1) {
        snprintf(error, errorSize, "%s: the clip is damaged (its video has no size)", path);
        return false;
    }
    if ((int64_t)c->codedWidth * c->codedHeight > 100000000) {
        snprintf(error, errorSize, "%s: a clip of %d x %d pixels is not set on fire", path, c->codedWidth, c->codedHeight);
        return false;
    }
    // A phone's clip stands upright by its display matrix: the frames are turned before the fire.
    size_t size = 0;
    const uint8_t* matrix = ff.av_stream_get_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * 4) {
        const double angle = -ff.av_display_rotation_get((const int32_t*)matrix);
        int turn = (int)((angle < 0 ? angle + 360.0 : angle) / 90.0 + 0.5) * 90 % 360;
        c->rotation = turn;
    }
    const bool sideways = c->rotation == 90 || c->rotation == 270;
    c->width = sideways ? c->codedHeight : c->codedWidth;
    c->height = sideways ? c->codedWidth : c->codedHeight;
    c->rgb.resize(c->rotation ? (size_t)c->codedWidth * c->codedHeight * 3 + sliceMargin(c->codedWidth) : 0);

    // The clip's colours as it says them (BT.601 or BT.709, video or full levels), back to RGB and
    // again to the same in the video written.
    const AVColorSpace space = c->decoder->colorspace;
    c->fullRange = c->decoder->color_range == AVCOL_RANGE_JPEG;
    c->colourMatrix = space == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                         : (space == AVCOL_SPC_BT470BG || space == AVCOL_SPC_SMPTE170M) ? SWS_CS_ITU601
                         : (c->codedHeight >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The chroma is brought to every pixel bilinearly: bicubic with exact rounding took three times
    // as long (1.3 s of every 10 s of 720p) for a mean of 1.3 levels.
    c->toRgb = ff.sws_getContext(c->codedWidth, c->codedHeight, c->decoder->pix_fmt, c->codedWidth, c->codedHeight,
                                AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!c->toRgb) {
        snprintf(error, errorSize, "%s: its pixel format cannot be read", path);
        return false;
    }
    const int* coefficients = ff.sws_getCoefficients(c->colourMatrix);
    ff.sws_setColorspaceDetails(c->toRgb, coefficients, c->fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);

    return true;
}

// The source clip (ClipJob::source), read on a thread of its own beside the clip: one of its
// frames for each of the clip's, its last standing for the rest when it is shorter.
struct SourceClip {
    Clip clip;
    std::vector<uint8_t> held; // the frame that goes with the clip's frame, RGB
    int64_t frames = 0;        // read so far
    bool ended = false;
};

// Opens `path` as the source of a clip of width x height. False with `error` set.
bool openSourceClip(SourceClip* s, const char* path, int32_t width, int32_t height, char* error, size_t errorSize) {
    Clip* c = &s->clip;
    const int webp = openWebpClip(c, path, error, errorSize);
    if (webp == 0 || (webp < 0 && !openFfmpegClip(c, path, error, errorSize))) return false;
    if (c->width != width || c->height != height) {
        snprintf(error, errorSize, "%s: the source clip is %d x %d pixels, the clip %d x %d", path, c->width, c->height,
                 width, height);
        return false;
    }
    for (std::vector<uint8_t>& slot : c->slots) slot.resize((size_t)width * height * 3 + sliceMargin(width));
    s->held.resize((size_t)width * height * 3);
    return true;
}

// The source's frame for the clip's next frame into s->held. False when the source cannot be
// read on or holds no frame at all.
bool nextSourceFrame(SourceClip* s, const char* path, char* error, size_t errorSize) {
    while (!s->ended) {
        const ClipItem item = pipeReceive(&s->clip.toFire);
        if (item.kind == clipEnd) {
            s->ended = true;
            if (!item.ok) {
                snprintf(error, errorSize, "%s", s->clip.readError);
                return false;
            }
            break;
        }
        if (item.kind != clipFrame) continue;
        memcpy(s->held.data(), s->clip.slots[item.slot].data(), s->held.size());
        pipeFreeSlot(&s->clip.toFire, item.slot);
        s->frames++;
        return true;
    }
    if (s->frames > 0) return true;
    snprintf(error, errorSize, "%s: holds no frame", path);
    return false;
}

} // namespace

bool transcodeClip(const ClipJob& job, ClipReport* report, char* error, size_t errorSize) {
    char why[200];
    if (!loadFfmpeg(why, sizeof why)) {
        snprintf(error, errorSize, "%s: %s", job.in, why);
        return false;
    }
    ff.av_log_set_level(AV_LOG_QUIET); // what goes wrong is said in one line of ours
    // The fire's working buffers are made anew for every frame (the picture under it is new):
    // the C library keeps the memory between frames instead of handing it back and faulting it in
    // again (a tenth of the time of a 720p clip).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    Clip c;
    ClipReport rep;
    const int webpState = openWebpClip(&c, job.in, error, errorSize);
    if (webpState == 0) {
        endClip(&c);
        return false;
    }
    // The video written: the clip's time base (its timing kept, a variable frame rate too) or the
    // frame rate asked for, its colour description, and room for the sound.
    VideoSettings vset;
    vset.kind = job.kind;
    vset.quality = job.quality;
    vset.alpha = job.alpha;
    vset.fps = job.fps > 0 ? job.fps : 25;
    std::vector<const AVStream*> sounds;
    int64_t expected = 0;
    if (webpState > 0) {
        // An animated WebP: sRGB pictures, timed in milliseconds, at their mean rate.
        WebPAnimInfo info;
        WebPAnimDecoderGetInfo(c.webp, &info);
        const WebPDemuxer* demux = WebPAnimDecoderGetDemuxer(c.webp);
        int64_t totalMs = 0;
        WebPIterator it;
        if (WebPDemuxGetFrame(demux, 1, &it)) {
            do totalMs += it.duration;
            while (WebPDemuxNextFrame(&it));
            WebPDemuxReleaseIterator(&it);
        }
        vset.timeBaseNum = 1;
        vset.timeBaseDen = job.fps > 0 ? job.fps : 1000;
        vset.frameRateNum = job.fps > 0 ? job.fps : (totalMs > 0 ? (int)info.frame_count * 1000 : 25);
        vset.frameRateDen = job.fps > 0 ? 1 : (totalMs > 0 ? (int)(totalMs < INT32_MAX ? totalMs : INT32_MAX) : 1);
        expected = info.frame_count;
    } else {
        if (!openFfmpegClip(&c, job.in, error, errorSize)) {
            endClip(&c);
            return false;
        }
        const AVStream* vs = c.in->streams[c.video];
        vset.timeBaseNum = job.fps > 0 ? 1 : vs->time_base.num;
        vset.timeBaseDen = job.fps > 0 ? job.fps : vs->time_base.den;
        const AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
        vset.frameRateNum = job.fps > 0 ? job.fps : (rate.num > 0 ? rate.num : 25);
        vset.frameRateDen = job.fps > 0 ? 1 : (rate.num > 0 ? rate.den : 1);
        vset.colourSpace = c.colourMatrix == SWS_CS_ITU709 ? 709 : 601;
        vset.fullRange = c.fullRange;
        vset.primaries = c.decoder->color_primaries;
        vset.transfer = c.decoder->color_trc;
        // Every sound stream, as it is: refused when the container cannot hold it.
        c.soundOut.assign(c.in->nb_streams, -1);
        for (unsigned i = 0; i < c.in->nb_streams; i++) {
            const AVStream* st = c.in->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            c.soundOut[i] = (int)sounds.size() + 1;
            sounds.push_back(st);
        }
        if (job.write || job.loop) { // PNG frames and a loop hold no sound
            c.soundOut.assign(c.in->nb_streams, -1);
            rep.soundsLeft = (int)sounds.size();
            sounds.clear();
        }
        expected = vs->nb_frames > 0                       ? vs->nb_frames
                   : (c.in->duration > 0 && rate.num > 0) ? (int64_t)((double)c.in->duration / AV_TIME_BASE * rate.num / rate.den + 0.5)
                                                          : 0;
    }
    vset.width = c.width;
    vset.height = c.height;
    vset.sounds = sounds.empty() ? nullptr : (const void* const*)sounds.data();
    vset.soundCount = (int)sounds.size();
    for (std::vector<uint8_t>& slot : c.slots) slot.resize((size_t)c.width * c.height * 3 + sliceMargin(c.width));
    SourceClip source;
    if (job.source && (job.loop || !openSourceClip(&source, job.source, c.width, c.height, error, errorSize))) {
        if (job.loop) snprintf(error, errorSize, "%s: a loop takes its flames from each frame, not from a source clip", job.source);
        endClip(&source.clip);
        endClip(&c);
        return false;
    }
    c.out = job.write ? nullptr : videoOpen(job.out, vset, error, errorSize);
    if (!c.out && !job.write) {
        endClip(&c);
        return false;
    }
    const double started = secondsNow();
    double mark = started;
    // A thread reads and decodes the next frames, and another encodes and writes the last ones,
    // while the fire burns on this one.
    for (std::vector<uint8_t>& f : c.fired) f.resize((size_t)c.width * c.height * 4);
    ClipLoop loop;
    if (job.loop) c.passes = 3;
    std::thread reader(readClip, &c, job.in);
    std::thread writer(writeClip, &c, &job);
    std::thread sourceReader;
    if (job.source) sourceReader = std::thread(readClip, &source.clip, job.source);
    bool ok = true, readOk = false;
    for (;;) {
        const ClipItem item = pipeReceive(&c.toFire);
        if (item.kind == clipEnd) {
            readOk = item.ok;
            break;
        }
        if (item.kind == clipSound) {
            pipeSend(&c.toWriter, item); // the writer frees the packet
        } else if (ok && job.loop) {
            ok = loopFrame(&c, &loop, job, item, &rep, error, errorSize);
            if (ok && loop.done) {
                pipeStop(&c.toFire); // the loop has its frames: the reader ends
            }
            c.handed++;
            if (ok && writingFailed(&c, error, errorSize)) ok = false;
            if (ok && job.progress && secondsNow() - mark > 0.25) {
                mark = secondsNow();
                job.progress(job.user, c.handed, expected * 2 + loop.fade, mark - started);
            }
        } else if (ok) {
            // At the asked rate a frame is written as many times as output frames fall on it,
            // maybe none; else once, at its own time.
            int64_t copies = 1, outPts = item.pts;
            if (job.fps > 0) {
                const int64_t last = (int64_t)(item.seconds * job.fps + 0.5);
                copies = last >= c.nextFrame ? last - c.nextFrame + 1 : 0;
                outPts = c.nextFrame;
            }
            // The source's frame goes with this one, written or not.
            if (job.source) ok = nextSourceFrame(&source, job.source, error, errorSize);
            if (ok && copies > 0) {
                const ClipFrame frame = {c.slots[item.slot].data(), c.width, c.height, item.seconds, c.handed,
                                         job.source ? source.held.data() : nullptr};
                const int slot = pipeTakeSlot(&c.toWriter);
                const double t = secondsNow();
                ok = job.fire(job.user, frame, c.fired[slot].data(), error, errorSize);
                rep.fireSeconds += secondsNow() - t;
                ClipItem out = {clipFrame, slot, item.seconds, outPts, nullptr, -1, true, copies, c.nextFrame, item.pass};
                if (ok) {
                    pipeSend(&c.toWriter, out);
                } else {
                    pipeFreeSlot(&c.toWriter, slot);
                }
                c.nextFrame += copies;
                rep.frames += copies;
                c.lastSeconds = item.seconds;
            }
            c.handed++;
            if (ok && writingFailed(&c, error, errorSize)) ok = false;
            if (ok && job.progress && secondsNow() - mark > 0.25) {
                mark = secondsNow();
                job.progress(job.user, c.handed, expected, mark - started);
            }
        }
        if (item.kind == clipFrame) pipeFreeSlot(&c.toFire, item.slot);
        if (!ok) {
            pipeStop(&c.toFire); // the reader ends at its next frame; its last items are only freed
        }
    }
    reader.join();
    if (job.source) {
        pipeStop(&source.clip.toFire);
        sourceReader.join();
        rep.decodeSeconds += source.clip.readSeconds;
        rep.sourceFrames = source.frames;
        rep.sourceShort = source.ended && source.frames < c.handed;
        endClip(&source.clip);
    }
    if (job.loop && loop.done) readOk = true; // it was stopped on purpose
    if (ok && readOk && job.loop && !loop.done && !loop.pts.empty()) {
        snprintf(error, errorSize, "%s: the clip gave other frames when read again, which makes no loop", job.in);
        ok = false;
    }
    if (job.loop) rep.seconds = loop.seconds, c.lastSeconds = loop.seconds;
    pipeSend(&c.toWriter, ClipItem{clipEnd, -1, 0.0, 0, nullptr, -1, true, 0, 0, 0});
    writer.join();
    if (ok && writingFailed(&c, error, errorSize)) ok = false;
    rep.encodeSeconds = c.writeSeconds;
    rep.decodeSeconds += c.readSeconds;
    if (ok && !readOk) {
        snprintf(error, errorSize, "%s", c.readError);
        ok = false;
    }
    if (ok && rep.frames == 0) {
        snprintf(error, errorSize, "%s: holds no frame", job.in);
        ok = false;
    }
    if (!ok) {
        endClip(&c);
        return false;
    }
    const double t = secondsNow();
    int64_t bytes = 0;
    const VideoResult done = job.write ? videoWritten : videoClose(c.out, &bytes, error, errorSize);
    c.out = nullptr;
    rep.encodeSeconds += secondsNow() - t;
    rep.width = c.width, rep.height = c.height, rep.rotation = c.rotation, rep.sounds = (int)sounds.size();
    rep.seconds = c.lastSeconds;
    endClip(&c);
    if (report) *report = rep;
    return done == videoWritten;
}
