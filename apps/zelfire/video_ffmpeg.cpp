// MP4 (H.264 through libx264) and WebM (VP9 through libvpx, with its alpha plane when asked) by
// FFmpeg's libraries. The muxer writes through our own I/O into the temporary of
// safewrite/file_replace.h, so a failed video leaves nothing under its name.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <string>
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
};

// FFmpeg's libraries are opened when the first video is written, not when zelfire starts: with
// the codecs they bring they are over a hundred shared libraries, whose loading took 80 ms of
// every run, also of the runs that write no video. The calls go through this table.
#define ZEL_FFMPEG_CALLS \
    X(util, av_dict_set) \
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
    X(format, av_interleaved_write_frame) \
    X(format, av_write_trailer) \
    X(format, avformat_alloc_output_context2) \
    X(format, avformat_free_context) \
    X(format, avformat_new_stream) \
    X(format, avformat_write_header) \
    X(format, avio_alloc_context) \
    X(format, avio_context_free) \
    X(format, avio_flush) \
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
// default 80), VP9 63..21 (29 at 80).
int rateFactor(VideoKind kind, int quality) {
    if (kind == videoMp4) return 51 - (quality * 35 + 50) / 100;
    return 63 - (quality * 42 + 50) / 100;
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
    c->time_base = AVRational{1, s.fps};
    c->framerate = AVRational{s.fps, 1};
    c->pix_fmt = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    c->gop_size = s.fps * 2;
    c->thread_count = 2;
    // sRGB pictures in BT.709 video levels, said in the stream so that players convert back alike.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (v->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int crf = rateFactor(s.kind, s.quality);
    if (s.kind == videoMp4) {
        ff.av_opt_set(c->priv_data, "preset", "veryfast", 0);
        ff.av_opt_set_int(c->priv_data, "crf", crf, 0);
        c->profile = FF_PROFILE_H264_HIGH;
    } else {
        c->bit_rate = 0; // constant quality
        ff.av_opt_set_int(c->priv_data, "crf", crf, 0);
        ff.av_opt_set(c->priv_data, "deadline", "good", 0);
        ff.av_opt_set_int(c->priv_data, "cpu-used", 4, 0);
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
    // Full-range sRGB in, BT.709 video levels out.
    const int* bt709 = ff.sws_getCoefficients(SWS_CS_ITU709);
    ff.sws_setColorspaceDetails(v->scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    v->stream->time_base = c->time_base;
    v->stream->avg_frame_rate = c->framerate;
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
    int r = ff.av_frame_make_writable(v->frame);
    if (r >= 0) {
        const uint8_t* planes[1] = {rgba};
        const int strides[1] = {v->settings.width * 4};
        if (ff.sws_scale(v->scaler, planes, strides, 0, v->sourceHeight, v->frame->data, v->frame->linesize) <= 0)
            r = AVERROR(EINVAL);
    }
    if (r >= 0) {
        v->frame->pts = v->next++;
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
