// Animations to share: seamless loops, the fire alone on transparency, APNG, animated WebP with
// alpha and video, each read back by an independent decoder (libavformat and libavcodec for APNG,
// MP4 and WebM, libwebp's demuxer for WebP).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>
#include <string>
#include <vector>
#include "apps/zelfire/animation.h"
#include "tests/native/zelfire_testing.h"

using namespace zelfiretest;

namespace {

typedef std::vector<uint8_t> Bytes;

// A black picture with a white bar low and a little left of the middle: the flames rise from the
// bar, the rows below it and the lower corners stay far from them.
TestImage barPicture(int32_t width, int32_t height) {
    TestImage img;
    img.width = width, img.height = height, img.planes = 3;
    img.pixels.assign((size_t)width * height * 3, 0);
    for (int32_t y = height * 19 / 30; y < height * 22 / 30; y++)
        for (int32_t x = width * 5 / 16; x < width * 11 / 16; x++) {
            uint8_t* p = &img.pixels[((size_t)y * width + x) * 3];
            p[0] = 250, p[1] = 245, p[2] = 240;
        }
    return img;
}

void savePicture(const std::string& path, const TestImage& img) {
    char error[600];
    ASSERT_TRUE(saveImageFile(path.c_str(), img.pixels.data(), img.width, img.height, img.planes,
                              img.width * img.planes, error, sizeof error))
        << error;
}

std::vector<TestImage> loadFrames(const std::string& stem, int count) {
    std::vector<TestImage> frames;
    for (int i = 0; i < count; i++) frames.push_back(load(animationFrameName(stem, i)));
    return frames;
}

// The step from the last frame to the first against the steps between neighbours.
struct LoopSteps {
    double wrap, largest, mean;
};
LoopSteps loopSteps(const std::vector<TestImage>& frames) {
    LoopSteps s = {0, 0, 0};
    const size_t n = frames[0].pixels.size();
    for (size_t i = 0; i + 1 < frames.size(); i++) {
        const double d = meanAbsoluteDifference(frames[i].pixels.data(), frames[i + 1].pixels.data(), n);
        s.largest = d > s.largest ? d : s.largest;
        s.mean += d / (double)(frames.size() - 1);
    }
    s.wrap = meanAbsoluteDifference(frames.back().pixels.data(), frames[0].pixels.data(), n);
    return s;
}

// "over" as any editor lays a layer on a picture, rounded as zelfire does.
void layOver(const TestImage& layer, const uint8_t* picture, std::vector<uint8_t>* out) {
    const size_t count = (size_t)layer.width * layer.height;
    out->resize(count * 3);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* l = &layer.pixels[i * 4];
        const uint32_t a = l[3];
        for (int c = 0; c < 3; c++) (*out)[i * 3 + c] = (uint8_t)((l[c] * a + picture[i * 3 + c] * (255 - a) + 127) / 255);
    }
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) most = std::max(most, abs((int)a[i] - (int)b[i]));
    return a.size() == b.size() ? most : 999;
}

// What libavformat and libavcodec make of a file: its stream and every frame as RGBA.
struct Decoded {
    std::string codec;
    int width = 0, height = 0;
    AVRational rate = {0, 1};
    std::string alphaMode;
    bool alphaPlane = false; // the decoder's frames carry an alpha plane
    std::vector<Bytes> frames;
};

bool decodeMedia(const std::string& path, const char* decoderName, Decoded* d) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1;
    AVStream* st = ok ? format->streams[0] : nullptr;
    const AVCodec* codec = nullptr;
    if (ok) {
        codec = decoderName ? avcodec_find_decoder_by_name(decoderName) : avcodec_find_decoder(st->codecpar->codec_id);
        ok = codec != nullptr;
    }
    AVCodecContext* c = ok ? avcodec_alloc_context3(codec) : nullptr;
    ok = ok && c && avcodec_parameters_to_context(c, st->codecpar) >= 0 && avcodec_open2(c, codec, nullptr) >= 0;
    if (ok) {
        d->codec = avcodec_get_name(st->codecpar->codec_id);
        d->width = st->codecpar->width, d->height = st->codecpar->height;
        d->rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        const AVDictionaryEntry* tag = av_dict_get(st->metadata, "alpha_mode", nullptr, 0);
        d->alphaMode = tag ? tag->value : "";
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&]() {
        while (avcodec_receive_frame(c, frame) >= 0) {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)frame->format);
            if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) d->alphaPlane = true;
            SwsContext* sws = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                             frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
            Bytes rgba((size_t)frame->width * frame->height * 4);
            uint8_t* planes[1] = {rgba.data()};
            int strides[1] = {frame->width * 4};
            if (sws) sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            sws_freeContext(sws);
            d->frames.push_back(rgba);
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        if (avcodec_send_packet(c, packet) >= 0) take();
        av_packet_unref(packet);
    }
    if (ok) {
        avcodec_send_packet(c, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return ok;
}

} // namespace

// Every pair of picture and render level: the layer laid over the picture gives the render back
// within one level, and a pixel the fire left alone is transparent.
TEST(FireLayer, LaidOverThePictureItGivesTheRenderBack) {
    std::vector<uint8_t> render, photo;
    for (int p = 0; p < 256; p++)
        for (int n = 0; n < 256; n++) {
            // The channel under test first, the others moving less or not at all.
            photo.insert(photo.end(), {(uint8_t)p, (uint8_t)p, (uint8_t)(255 - p)});
            render.insert(render.end(), {(uint8_t)n, (uint8_t)((n + p) / 2), (uint8_t)(255 - p)});
        }
    const int32_t width = 256, height = 256;
    TestImage layer;
    layer.width = width, layer.height = height, layer.planes = 4;
    layer.pixels.resize((size_t)width * height * 4);
    unmixFireLayer(render.data(), photo.data(), width, height, layer.pixels.data());
    std::vector<uint8_t> back;
    layOver(layer, photo.data(), &back);
    EXPECT_LE(largestDifference(back, render), 1);
    for (size_t i = 0; i < (size_t)width * height; i++) {
        if (memcmp(&render[i * 3], &photo[i * 3], 3) == 0) {
            ASSERT_EQ(0, layer.pixels[i * 4 + 3]) << i;
        }
    }
    // A picture brighter where the fire is only a glow: little opacity, white-ish colour.
    const uint8_t glowRender[3] = {40, 30, 20}, glowPhoto[3] = {20, 20, 20};
    uint8_t glow[4];
    unmixFireLayer(glowRender, glowPhoto, 1, 1, glow);
    EXPECT_EQ(22, glow[3]); // (40 - 20) 255 / 235, rounded up
    EXPECT_EQ(252, glow[0]);
}

TEST(FireLayer, CrossFadeWeighsBothEnds) {
    const uint8_t a[3] = {0, 100, 255}, b[3] = {255, 200, 0};
    uint8_t out[3];
    crossFade(a, b, 3, fadeWeight(0, 4), out);
    EXPECT_EQ(0, memcmp(out, a, 3));
    crossFade(a, b, 3, fadeWeight(4, 4), out);
    EXPECT_EQ(0, memcmp(out, b, 3));
    crossFade(a, b, 3, fadeWeight(2, 4), out);
    EXPECT_EQ(128, out[0]); // half way: 255 / 2 rounded
    EXPECT_EQ(150, out[1]);
    EXPECT_EQ(128, out[2]);
    // Eased: the first and last steps are the smallest, the weights rise throughout.
    EXPECT_EQ(640, fadeWeight(1, 4)); // 4096 (3 / 16 - 2 / 64)
    EXPECT_EQ(4096 - 640, fadeWeight(3, 4));
    for (int step = 0; step < 17; step++) {
        const int rise = fadeWeight(step + 1, 17) - fadeWeight(step, 17);
        EXPECT_GT(rise, 0);
        EXPECT_LE(fadeWeight(1, 17), rise);
    }
    const LoopPlan small = planLoop(1), usual = planLoop(24), long_ = planLoop(600);
    EXPECT_EQ(0, small.fade);
    EXPECT_EQ(6, usual.fade);
    EXPECT_EQ((int)loopMostFade, long_.fade);
    EXPECT_EQ(loopWarmUpFrames + 24 + 6, loopRenderedFrames(usual));
}

// The loop's measure: the mean absolute difference (over every byte of the frame) from the last
// frame to the first is no larger than the largest between two neighbouring frames, and not far
// above their mean. The plain animation, whose first frame is the fire just starting, fails it.
// The same for zelfire video on a clip of the picture (24 frames at 40 a second, stored
// losslessly by the ffmpeg program).
TEST_F(ZelfireTest, ALoopsLastFrameLeadsIntoItsFirst) {
    const std::string picture = file("bar.png");
    savePicture(picture, barPicture(96, 60));
    const bool haveFfmpeg = system("ffmpeg -version >/dev/null 2>&1") == 0;
    if (haveFfmpeg) {
        ASSERT_EQ(0, system(("ffmpeg -v error -y -framerate 40 -loop 1 -i '" + picture + "' -frames:v 24 -c:v png '" +
                             file("still.mkv") + "' >/dev/null 2>&1")
                                .c_str()));
    }
    for (bool video : {false, true}) {
        if (video && !haveFfmpeg) continue; // the ffmpeg program makes the clip
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(video ? "video" : "animate") + (loop ? " --loop" : " plain"));
            const std::string stem = file(loop ? "looped" : "plain");
            std::vector<std::string> args = {"animate", picture, stem + ".png", "--frames", "24", "--quiet"};
            if (video) args = {"video", file("still.mkv"), stem + ".png", "--quiet"};
            if (loop) args.push_back("--loop");
            Outcome o = zelfire(args);
            ASSERT_EQ(exitOk, o.status) << o.err;
            EXPECT_FALSE(exists(animationFrameName(stem, 24)));
            const LoopSteps s = loopSteps(loadFrames(stem, 24));
            ASSERT_GT(s.largest, 0.0);
            if (loop) {
                EXPECT_LE(s.wrap, s.largest);
                EXPECT_LE(s.wrap, 1.5 * s.mean);
            } else {
                EXPECT_GT(s.wrap, s.largest);
            }
        }
    }
}

// Alpha 0 far from every flame, and the fire-only frame laid over the picture is the normal frame.
TEST_F(ZelfireTest, TheFireAloneLaidOverThePictureIsTheNormalRender) {
    const std::string picture = file("bar.png");
    const TestImage bar = barPicture(96, 60);
    savePicture(picture, bar);
    const struct {
        const char* name;
        std::vector<std::string> extra;
    } cases[] = {{"defaults", {}}, {"bright source", {"--source", "bright:200"}}, {"looped", {"--loop"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> normal = {"animate", picture, file("normal.png"), "--frames", "10", "--quiet"};
        normal.insert(normal.end(), c.extra.begin(), c.extra.end());
        std::vector<std::string> alone = normal;
        alone[2] = file("alone.png");
        alone.push_back("--fire-only");
        ASSERT_EQ(exitOk, zelfire(normal).status);
        ASSERT_EQ(exitOk, zelfire(alone).status);
        for (int i = 0; i < 10; i++) {
            const TestImage n = load(animationFrameName(file("normal"), i));
            const TestImage a = load(animationFrameName(file("alone"), i));
            ASSERT_EQ(4, a.planes);
            ASSERT_EQ(bar.width, a.width);
            std::vector<uint8_t> back;
            layOver(a, bar.pixels.data(), &back);
            EXPECT_LE(largestDifference(back, n.pixels), 1) << "frame " << i;
            // The bottom rows and the lower corners, below the bar, are far from every flame.
            for (int32_t y = bar.height - 6; y < bar.height; y++)
                for (int32_t x = 0; x < bar.width; x++) ASSERT_EQ(0, a.pixels[((size_t)y * a.width + x) * 4 + 3]) << x << "," << y;
            for (int32_t y = bar.height / 2; y < bar.height; y++)
                for (int32_t x : {0, 1, bar.width - 2, bar.width - 1})
                    ASSERT_EQ(0, a.pixels[((size_t)y * a.width + x) * 4 + 3]) << x << "," << y;
            // And there is fire in it, once it has grown.
            int opaque = 0;
            for (size_t k = 3; k < a.pixels.size(); k += 4) opaque += a.pixels[k] > 128;
            if (i == 9 || !strcmp(c.name, "looped")) {
                EXPECT_GT(opaque, 100) << "frame " << i;
            }
        }
    }
    // A still: PNG, WebP (lossless) and TIFF keep the layer; JPEG cannot hold it.
    ASSERT_EQ(exitOk, zelfire({picture, file("still.png"), "--quiet"}).status);
    const TestImage still = load(file("still.png"));
    for (const char* name : {"alone.png", "alone.webp", "alone.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(exitOk, zelfire({picture, file(name), "--fire-only", "--lossless", "--quiet"}).status);
        const TestImage a = load(file(name));
        ASSERT_EQ(4, a.planes);
        std::vector<uint8_t> back;
        layOver(a, bar.pixels.data(), &back);
        EXPECT_LE(largestDifference(back, still.pixels), 1);
        EXPECT_EQ(0, a.pixels[((size_t)(bar.height - 1) * a.width) * 4 + 3]);
    }
    Outcome o = zelfire({picture, file("alone.jpg"), "--fire-only"});
    EXPECT_EQ(exitUsage, o.status);
    EXPECT_NE(std::string::npos, o.err.find("JPEG holds no transparency")) << o.err;
}

// APNG and lossless WebP animations decode, by readers that are not ours, to the frames' pixels.
TEST_F(ZelfireTest, ApngAndWebpAnimationsDecodeToTheFramesPixels) {
    const std::string picture = file("bar.png");
    savePicture(picture, barPicture(96, 60));
    for (bool fireOnly : {false, true}) {
        SCOPED_TRACE(fireOnly ? "fire only" : "over the picture");
        std::vector<std::string> common = {"--frames", "5", "--quiet", "--lossless", "--fps", "20", "--loop"};
        if (fireOnly) common.push_back("--fire-only");
        for (const char* out : {"frames.png", "anim.apng", "anim.webp"}) {
            std::vector<std::string> args = {"animate", picture, file(out)};
            args.insert(args.end(), common.begin(), common.end());
            ASSERT_EQ(exitOk, zelfire(args).status) << out;
        }
        std::vector<Bytes> expected;
        for (const TestImage& f : loadFrames(file("frames"), 5)) {
            Bytes rgba;
            for (size_t i = 0; i < (size_t)f.width * f.height; i++) {
                for (int c = 0; c < 3; c++) rgba.push_back(f.pixels[i * f.planes + c]);
                rgba.push_back(f.planes == 4 ? f.pixels[i * 4 + 3] : 255);
            }
            expected.push_back(rgba);
        }
        Decoded apng;
        ASSERT_TRUE(decodeMedia(file("anim.apng"), nullptr, &apng));
        EXPECT_EQ("apng", apng.codec);
        EXPECT_EQ(96, apng.width);
        EXPECT_EQ(60, apng.height);
        ASSERT_EQ(5u, apng.frames.size());
        for (int i = 0; i < 5; i++) EXPECT_TRUE(apng.frames[i] == expected[i]) << "APNG frame " << i;

        WebpShown webp;
        ASSERT_TRUE(decodeWebpAnimation(readBytes(file("anim.webp")), &webp));
        EXPECT_EQ(5u, webp.frameCount);
        ASSERT_EQ(5u, webp.frames.size());
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ((i + 1) * 50, webp.ends[i]);
            const Bytes& got = webp.frames[i];
            // Fully transparent pixels may keep any colour: compare what shows.
            int differing = 0;
            for (size_t k = 0; k < got.size(); k += 4)
                if (expected[i][k + 3] != got[k + 3] || (got[k + 3] && memcmp(&got[k], &expected[i][k], 3) != 0))
                    differing++;
            EXPECT_EQ(0, differing) << "WebP frame " << i;
        }
    }
}

// MP4 and WebM decode to the right frames, size and rate; the fire-only WebM keeps its alpha.
TEST_F(ZelfireTest, VideosDecodeWithTheirFramesSizeRateAndAlpha) {
    const std::string picture = file("bar.png");
    savePicture(picture, barPicture(97, 61)); // odd sides: the video loses a column and a row
    ASSERT_EQ(exitOk, zelfire({"animate", picture, file("fire.mp4"), "--frames", "12", "--fps", "24", "--loop", "--quiet"}).status);
    Decoded mp4;
    ASSERT_TRUE(decodeMedia(file("fire.mp4"), nullptr, &mp4));
    EXPECT_EQ("h264", mp4.codec);
    EXPECT_EQ(96, mp4.width);
    EXPECT_EQ(60, mp4.height);
    EXPECT_EQ(24, mp4.rate.num / std::max(1, mp4.rate.den));
    EXPECT_EQ(12u, mp4.frames.size());

    ASSERT_EQ(exitOk, zelfire({"animate", picture, file("fire.webm"), "--frames", "10", "--loop", "--fire-only", "--quiet"}).status);
    Decoded webm;
    ASSERT_TRUE(decodeMedia(file("fire.webm"), "libvpx-vp9", &webm));
    EXPECT_EQ("vp9", webm.codec);
    EXPECT_EQ(96, webm.width);
    EXPECT_EQ(60, webm.height);
    EXPECT_EQ(40, webm.rate.num / std::max(1, webm.rate.den));
    EXPECT_EQ("1", webm.alphaMode);
    EXPECT_TRUE(webm.alphaPlane);
    ASSERT_EQ(10u, webm.frames.size());
    // Transparent far from the fire, opaque in it.
    const Bytes& last = webm.frames.back();
    int clear = 0, solid = 0;
    for (size_t k = 3; k < last.size(); k += 4) clear += last[k] < 8, solid += last[k] > 200;
    EXPECT_GT(clear, 96 * 10);
    EXPECT_GT(solid, 100);
    EXPECT_LT(last[(59 * 96 + 0) * 4 + 3], 8);

    // A sticker: 512 pixels on the longer side, 30 a second, 3 s unless --frames says less, within
    // its size.
    Outcome o = zelfire({"animate", picture, file("sticker.webm"), "--target", "sticker", "--fire-only"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("looped")) << o.out;
    Decoded sticker;
    ASSERT_TRUE(decodeMedia(file("sticker.webm"), "libvpx-vp9", &sticker));
    EXPECT_EQ(512, sticker.width);
    EXPECT_EQ(322, sticker.height); // 61 x 512 / 97, even
    EXPECT_EQ(30, sticker.rate.num / std::max(1, sticker.rate.den));
    EXPECT_EQ((size_t)stickerMostFrames, sticker.frames.size());
    EXPECT_TRUE(sticker.alphaPlane);
    EXPECT_LE((int64_t)readBytes(file("sticker.webm")).size(), stickerMostBytes);
}

// What cannot be written is said plainly, before any rendering where possible, and no partial file
// is left: a missing folder, a folder in the way, a full disk, no frames, formats without alpha.
TEST_F(ZelfireTest, AnimationsThatCannotBeWrittenLeaveNothing) {
    ASSERT_EQ(0, mkdir(file("folder.mp4").c_str(), 0700));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"animate", input, file("none/fire.mp4")}, exitFailed, "the folder does not exist"},
        {{"animate", input, file("none/fire.webm")}, exitFailed, "the folder does not exist"},
        {{"animate", input, file("none/fire.apng")}, exitFailed, "the folder does not exist"},
        {{"animate", input, file("folder.mp4")}, exitFailed, "a folder of that name is in the way"},
        {{"animate", input, file("fire.webm"), "--frames", "0"}, exitUsage, "--frames: '0' is not a number"},
        {{"animate", input, file("fire.gif"), "--fire-only"}, exitUsage, "GIF has no soft transparency"},
        {{"animate", input, file("fire.mp4"), "--fire-only"}, exitUsage, "MP4 (H.264) holds no transparency"},
        {{"animate", input, file("fire.mp4"), "--target", "sticker"}, exitUsage, "a sticker is a WebM video"},
        {{"animate", input, file("fire.webm"), "--target", "sticker", "--frames", "91"}, exitUsage, "at most 3 s"},
        {{"animate", input, file("fire.webm"), "--fps", "0"}, exitUsage, "--fps: '0'"},
    };
    for (const auto& c : cases) {
        Outcome o = zelfire(c.args);
        EXPECT_EQ(c.status, o.status) << c.args[2];
        EXPECT_NE(std::string::npos, o.err.find(c.says)) << o.err;
    }
    EXPECT_EQ((std::vector<std::string>{"folder.mp4", "in.png"}), listing());
    // A disk that fills while the file is written: the file's name and the reason, nothing left.
    const std::string picture = file("bar.png");
    savePicture(picture, barPicture(96, 60));
    for (const char* name : {"fire.mp4", "fire.webm", "fire.apng"}) {
        const std::string out = file(name);
        int status = inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {1500, 1500};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            Outcome o = zelfire({"animate", picture, out, "--frames", "30", "--quiet"});
            fprintf(stderr, "%s", o.err.c_str());
            return o.status == exitFailed && o.err.find("cannot write " + out + ": the disk is full") != std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(0, status) << name;
        EXPECT_FALSE(exists(out));
    }
    EXPECT_EQ((std::vector<std::string>{"bar.png", "folder.mp4", "in.png"}), listing());
}

// A picture thinner than the factor that fits it into the animation (1 x 3000, 30 x 30000, or
// any picture into --size 1x1) animates with a side of one pixel, as a viewer shows it.
TEST_F(ZelfireTest, ThinPicturesAnimateAtLeastOnePixelWide) {
    savePicture(file("tall.png"), barPicture(1, 3000));
    savePicture(file("taller.png"), barPicture(30, 30000));
    const struct {
        std::vector<std::string> args;
        uint32_t width, height;
    } cases[] = {
        {{"animate", file("tall.png"), file("tall.webp")}, 1, 750},
        {{"animate", file("taller.png"), file("taller.webp")}, 1, 789},
        {{"animate", input, file("dot.webp"), "--size", "1x1"}, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "3", "--quiet"});
        Outcome o = zelfire(args);
        ASSERT_EQ(exitOk, o.status) << o.err;
        WebpShown shown;
        ASSERT_TRUE(decodeWebpAnimation(readBytes(args[2]), &shown)) << args[2];
        EXPECT_EQ(c.width, shown.width) << args[2];
        EXPECT_EQ(c.height, shown.height) << args[2];
        EXPECT_GE(shown.frames.size(), 1u) << args[2];
    }
}

// After the first frame an APNG holds only what changed: a picture whose fire burns in a corner
// takes a few times its first frame for thirty frames, not thirty times (their pixels are checked
// by ApngAndWebpAnimationsDecodeToTheFramesPixels).
TEST_F(ZelfireTest, ApngFramesHoldOnlyWhatChanged) {
    TestImage img = barPicture(320, 200);
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 320; x++) {
            uint8_t* p = &img.pixels[((size_t)y * 320 + x) * 3];
            const bool lamp = (x - 60) * (x - 60) + (y - 150) * (y - 150) < 100;
            p[0] = lamp ? 255 : (uint8_t)(40 + (x * 3 + y * 5) % 90);
            p[1] = lamp ? 240 : (uint8_t)(50 + (x * 7 + y) % 60);
            p[2] = lamp ? 200 : (uint8_t)(60 + (x + y * 11) % 70);
        }
    savePicture(file("lamp.png"), img);
    for (int frames : {1, 30}) {
        const std::string out = file(frames == 1 ? "one.apng" : "many.apng");
        ASSERT_EQ(exitOk, zelfire({"animate", file("lamp.png"), out, "--frames", std::to_string(frames), "--source",
                                   "bright:250", "--quiet"})
                              .status);
    }
    const size_t one = readBytes(file("one.apng")).size(), many = readBytes(file("many.apng")).size();
    EXPECT_LT(many, one * 10) << "30 frames take " << many << " bytes, one frame " << one;
}
