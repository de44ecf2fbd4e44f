// What the tests of the standalone renderer share: running its command line in-process, a
// scratch folder, reading and writing whole files, and an animated WebP as libwebp shows it.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <webp/demux.h>
#include "apps/zelfire/zelfire.h"

namespace zelfiretest {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome zelfire(std::vector<std::string> args) {
    args.insert(args.begin(), "zelfire");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = zelfireMain((int)args.size(), argv.data());
    Outcome o{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return o;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    }
    fclose(f);
}

inline TestImage load(const std::string& path) {
    TestImage img;
    char error[600];
    EXPECT_TRUE(loadImageFile(path.c_str(), &img, error, sizeof error)) << error;
    return img;
}

// An animated WebP as libwebp's own decoder shows it: the canvas, the frames it holds, and each
// frame shown (RGBA, the whole canvas) with the time it ends. False when it does not decode.
struct WebpShown {
    uint32_t width = 0, height = 0, frameCount = 0, loops = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> ends;
};
inline bool decodeWebpAnimation(const std::vector<uint8_t>& webp, WebpShown* shown) {
    WebPData data = {webp.data(), webp.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info)) {
        WebPAnimDecoderDelete(decoder);
        return false;
    }
    shown->width = info.canvas_width, shown->height = info.canvas_height;
    shown->frameCount = info.frame_count, shown->loops = info.loop_count;
    uint8_t* rgba = nullptr;
    int end = 0;
    while (WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
        shown->frames.emplace_back(rgba, rgba + (size_t)info.canvas_width * info.canvas_height * 4);
        shown->ends.push_back(end);
    }
    WebPAnimDecoderDelete(decoder);
    return true;
}

// A scratch folder with a 40 x 24 sample image in it, removed afterwards.
struct ZelfireTest : ::testing::Test {
    std::string dir;
    std::string input;
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "zelfireXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buf.data()));
        dir = buf.data();
        input = file("in.png");
        ASSERT_EQ(0, zelfire({"sample", input, "--size", "40x24", "--quiet"}).status);
    }
    void TearDown() override {
        std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // Names in the folder, sorted (to see that no temporary is left behind).
    std::vector<std::string> listing() const;
};

// The exit status of `body` run in a child process (100 + n when killed by signal n).
template <class F> int inChild(F body) {
    fflush(stdout), fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(3);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace zelfiretest
