// The Windows programs write no video: MP4 and WebM come from the Linux build, through FFmpeg.
#include <stdio.h>
#include "apps/zelfire/animation.h"

struct VideoWriter {
    int unused;
};

bool canWriteVideo() { return false; }

// Always returns nullptr; the sentence in `error` names the requested path and the formats this
// program writes instead.
VideoWriter* videoOpen(const char* path, const VideoSettings&, char* error, size_t errorSize) {
    snprintf(error, errorSize, "%s: video (MP4, WebM) is written by the Linux build of zelfire; this program writes "
             "APNG, GIF and PNG frames", path);
    return nullptr;
}

// These fail without writing anything into `error`.
bool videoAddFrame(VideoWriter*, const uint8_t*, char*, size_t) { return false; }
bool videoAddFrameAt(VideoWriter*, const uint8_t*, int64_t, char*, size_t) { return false; }
bool videoAddSound(VideoWriter*, int, void*, int, int, char*, size_t) { return false; }

// Always reports videoFailed and leaves the int64_t output untouched; deleting the null pointer
// videoOpen returns does nothing.
VideoResult videoClose(VideoWriter* v, int64_t*, char* error, size_t errorSize) {
    delete v;
    snprintf(error, errorSize, "no video is written by this program");
    return videoFailed;
}

void videoAbandon(VideoWriter* v) { delete v; }

// Refuses every clip, naming the job's output path in the message.
bool transcodeClip(const ClipJob& job, ClipReport*, char* error, size_t errorSize) {
    snprintf(error, errorSize, "%s: video is read and written by the Linux build of zelfire", job.out);
    return false;
}
