// zelfire video: clips made here by the ffmpeg program (a bright square crossing a dark frame, with
// a tone), set on fire and read back by ffprobe and as PNG frames.
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/native/zelfire_testing.h"

using namespace zelfiretest;

namespace {

bool haveFfmpeg() { return system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

bool run(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

// One field of the streams `streams` selects (ffprobe's -select_streams; null: any), one line each.
std::string probe(const std::string& path, const char* streams, const char* entries) {
    const std::string command = "ffprobe -v error " + (streams ? "-select_streams " + std::string(streams) + " " : std::string()) +
                                "-show_entries " + entries + " -of compact=p=0:nk=1 '" + path + "'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// A white 16 x 16 square moving right by 60 pixels a second over black, 160 x 90, 30 frames a
// second, 2 s, with a sine tone: at frame n its left side is at 10 + 2 n.
const int squareY = 60, squareSide = 16;
int squareLeft(int frame) { return 10 + 2 * frame; }

// The fire's share of a frame's pixels in columns [x0, x1) of rows [y0, y1) of black picture:
// the pixels that are not dark.
double fireIn(const TestImage& img, int x0, int x1, int y0, int y1) {
    int hot = 0, all = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            if (x < 0 || x >= img.width || y < 0 || y >= img.height) continue;
            const uint8_t* p = &img.pixels[((size_t)y * img.width + x) * img.planes];
            all++;
            hot += p[0] > 60 || p[1] > 60 || p[2] > 60;
        }
    return all ? (double)hot / all : 0.0;
}

struct VideoTest : ZelfireTest {
    void SetUp() override {
        ZelfireTest::SetUp();
        if (!haveFfmpeg()) GTEST_SKIP() << "the ffmpeg program makes the clips";
    }
    std::string squareClip() {
        const std::string clip = file("square.mp4");
        EXPECT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=c=black:s=160x90:r=30:d=2 -f lavfi -i "
                        "color=c=white:s=16x16:r=30:d=2 -f lavfi -i sine=f=440:d=2 -filter_complex "
                        "\"[0][1]overlay=x=10+n*2:y=60,format=yuv420p[v]\" -map \"[v]\" -map 2 -c:v libx264 -crf 10 -c:a aac '" +
                        clip + "'"));
        return clip;
    }
    // In frame n of frames-NNNN.png the rows just above the square burn, and above its place a
    // second earlier (30 frames, 60 pixels to the left) the fire has risen away.
    void expectFireAboveTheSquare(int n) {
        char name[40];
        snprintf(name, sizeof name, "frames-%04d.png", n + 1);
        const TestImage frame = load(file(name));
        const int now = squareLeft(n), before = squareLeft(n - 30);
        const double here = fireIn(frame, now, now + squareSide, squareY - 3, squareY);
        const double there = fireIn(frame, before, before + squareSide, squareY - 3, squareY);
        printf("frame %d: fire above the square %.2f, above where it was %.2f\n", n, here, there);
        EXPECT_GT(here, 0.3) << "frame " << n;
        EXPECT_LT(there, here / 3) << "frame " << n;
    }
};

TEST_F(VideoTest, FlamesFollowTheSquareAndTheClipKeepsItsTimingAndSound) {
    const std::string clip = squareClip();
    Outcome o = zelfire({"video", clip, file("fire.mp4"), "--source", "bright:128"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("60 frames, 160 x 90")) << o.out;
    EXPECT_NE(std::string::npos, o.out.find("1 sound stream copied")) << o.out;
    const std::string out = file("fire.mp4");
    EXPECT_EQ("h264\n", probe(out, "v:0", "stream=codec_name"));
    EXPECT_EQ("60\n", probe(out, "v:0", "stream=nb_frames"));
    EXPECT_EQ("30/1\n", probe(out, "v:0", "stream=r_frame_rate"));
    EXPECT_EQ("aac\n", probe(out, "a", "stream=codec_name"));
    const double duration = atof(probe(out, nullptr, "format=duration").c_str());
    EXPECT_NEAR(2.0, duration, 0.05);

    // The same fire as PNG frames. The fire starts on the square of frame n: the rows just above it
    // burn; above its place a second earlier (30 frames, 60 pixels to the left) the fire it lit
    // then has risen away (a moving fire leaves its trail above, not at its old base).
    o = zelfire({"video", clip, file("frames.png"), "--source", "bright:128", "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    for (int n : {35, 47, 59}) expectFireAboveTheSquare(n);
}

// A grey clip of the same size says where flames start in each frame: here the square, over a
// dark picture of its own; a grey picture stands for every frame.
TEST_F(VideoTest, ASourceClipSaysWhereFlamesStartInEachFrame) {
    const std::string matte = squareClip();
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=c=0x181820:s=160x90:r=30:d=2 -c:v libx264 -crf 10 -pix_fmt yuv420p '" +
                    file("dark.mp4") + "'"));
    Outcome o = zelfire({"video", file("dark.mp4"), file("frames.png"), "--source", matte, "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    for (int n : {35, 59}) expectFireAboveTheSquare(n);

    ASSERT_TRUE(run("convert -size 160x90 xc:black -fill white -draw 'rectangle 100,40 131,59' '" + file("still.png") + "'"));
    o = zelfire({"video", file("dark.mp4"), file("held.png"), "--source", file("still.png"), "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    const TestImage last = load(file("held-0060.png"));
    EXPECT_GT(fireIn(last, 100, 132, 37, 40), 0.3);
    EXPECT_LT(fireIn(last, 10, 60, 37, 40), 0.05);
}

TEST_F(VideoTest, TheSameFramesAtAnyThreadCountAndForAStillClipTheAnimation) {
    const std::string clip = squareClip();
    ASSERT_EQ(exitOk, zelfire({"video", clip, file("one.png"), "--threads", "1", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({"video", clip, file("two.png"), "--threads", "2", "--quiet"}).status);
    for (int n : {1, 30, 60}) {
        char a[40], b[40];
        snprintf(a, sizeof a, "one-%04d.png", n);
        snprintf(b, sizeof b, "two-%04d.png", n);
        EXPECT_EQ(load(file(a)).pixels, load(file(b)).pixels) << "frame " << n;
    }

    // Twelve frames of the sample picture at the preview's 40 a second, stored losslessly: the
    // fire takes one step a frame, as the animation does.
    ASSERT_TRUE(run("ffmpeg -v error -y -framerate 40 -loop 1 -i '" + input + "' -frames:v 12 -c:v png '" +
                    file("still.mkv") + "'"));
    Outcome o = zelfire({"video", file("still.mkv"), file("clip.png"), "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    ASSERT_EQ(exitOk, zelfire({"animate", input, file("anim.png"), "--frames", "12", "--quiet"}).status);
    for (int n = 1; n <= 12; n++) {
        char a[40], b[40];
        snprintf(a, sizeof a, "clip-%04d.png", n);
        snprintf(b, sizeof b, "anim-%04d.png", n);
        EXPECT_EQ(load(file(b)).pixels, load(file(a)).pixels) << "frame " << n;
    }
}

// An animated WebP (which this FFmpeg does not decode) is read by libwebp: its frames and times.
TEST_F(VideoTest, AnAnimatedWebpIsSetOnFire) {
    ASSERT_EQ(exitOk, zelfire({"animate", input, file("in.webp"), "--frames", "6", "--fps", "20", "--set", "sparks=1", "--quiet"}).status);
    Outcome o = zelfire({"video", file("in.webp"), file("out.mp4"), "--source", "bright:100"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("6 frames, 40 x 24, 0.30 s")) << o.out;
    EXPECT_EQ("6\n", probe(file("out.mp4"), "v:0", "stream=nb_frames"));
    ASSERT_EQ(exitOk, zelfire({"video", file("in.webp"), file("frames.png"), "--quiet"}).status);
    EXPECT_TRUE(exists(file("frames-0006.png")));
    EXPECT_FALSE(exists(file("frames-0007.png")));
    // A still WebP goes through FFmpeg as a clip of one frame (whose conversion of a small picture
    // wrote past a buffer of the exact size).
    ASSERT_EQ(exitOk, zelfire({input, file("still.webp"), "--quiet"}).status);
    o = zelfire({"video", file("still.webp"), file("still.mp4")});
    EXPECT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("1 frames, 40 x 24")) << o.out;
}

TEST_F(VideoTest, BadClipsAndRequestsSayWhyAndWriteNothing) {
    writeBytes(file("junk.mp4"), std::vector<uint8_t>(4000, 0x5a));
    writeBytes(file("empty.mp4"), {});
    ASSERT_EQ(exitOk, zelfire({"animate", input, file("whole.webp"), "--frames", "4", "--set", "sparks=1", "--quiet"}).status);
    std::vector<uint8_t> cut = readBytes(file("whole.webp"));
    cut.resize(cut.size() / 2);
    writeBytes(file("cut.webp"), cut);
    ASSERT_EQ(0, remove(file("whole.webp").c_str()));
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=d=1 '" + file("sound.m4a") + "'"));
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=s=64x48:d=1 -frames:v 0 -c:v ffv1 '" + file("none.mkv") + "'"));
    // The size changes where the second stream of a joined transport stream begins.
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v mpeg2video '" + file("a.ts") + "'"));
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc=s=48x32:r=25:d=1 -c:v mpeg2video '" + file("b.ts") + "'"));
    std::vector<uint8_t> joined = readBytes(file("a.ts")), second = readBytes(file("b.ts"));
    joined.insert(joined.end(), second.begin(), second.end());
    writeBytes(file("ab.ts"), joined);
    for (int i = 1; i <= 3; i++) { // a sequence of 1 x 1 frames
        char name[40];
        snprintf(name, sizeof name, "dot-%04d.png", i);
        ASSERT_TRUE(run("convert -size 1x1 xc:white '" + file(name) + "'"));
    }
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v libx264 -pix_fmt yuv420p '" +
                    file("colours.mp4") + "'"));
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=c=white:s=32x48:r=25:d=1 -c:v libx264 -pix_fmt yuv420p '" +
                    file("narrow.mp4") + "'"));
    std::vector<std::string> before = listing();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"video", file("junk.mp4"), file("out.mp4")}, exitFailed, "not a video or animation this program reads"},
        {{"video", file("empty.mp4"), file("out.mp4")}, exitFailed, "not a video or animation this program reads"},
        {{"video", file("missing.mp4"), file("out.mp4")}, exitFailed, "No such file"},
        {{"video", file("sound.m4a"), file("out.mp4")}, exitFailed, "holds no video"},
        {{"video", file("none.mkv"), file("out.mp4")}, exitFailed, "holds no frame"},
        {{"video", file("cut.webp"), file("out.mp4")}, exitFailed, "the animated WebP is damaged"},
        {{"video", file("ab.ts"), file("out.mp4")}, exitFailed, "(64 x 48, then 48 x 32)"},
        {{"video", file("dot-%04d.png"), file("out.webm")}, exitFailed, "at least 2 x 2 pixels"},
        {{"video", "concat:" + file("junk.mp4"), file("out.mp4")}, exitFailed, "not a video or animation"},
        {{"video", file("junk.mp4"), file("out.gif")}, exitUsage, "video writes .mp4 (H.264), .webm (VP9) or PNG frames"},
        {{"video", file("junk.mp4"), file("out.mp4"), "--fire-only"}, exitUsage, "MP4 (H.264) holds no transparency"},
        {{"video", file("colours.mp4"), file("out.mp4"), "--source", file("colours.mp4")}, exitFailed, "must be a grey clip"},
        {{"video", file("colours.mp4"), file("out.mp4"), "--source", file("narrow.mp4")}, exitFailed,
         "the source clip is 32 x 48 pixels, the clip 64 x 48"},
        {{"video", file("colours.mp4"), file("out.mp4"), "--source", file("junk.mp4")}, exitFailed, "not a video or animation"},
        {{"video", file("colours.mp4"), file("out.mp4"), "--source", file("none.mkv")}, exitFailed, "holds no frame"},
        {{"video", file("junk.mp4"), file("out.mp4"), "--source", input, "--loop"}, exitUsage, "not from a source clip"},
        {{"video", file("junk.mp4"), file("out.mp4"), "--loop", "--fps", "24"}, exitUsage, "--loop keeps the clip's own timing"},
        {{"video", file("junk.mp4"), file("out.mp4"), "--frames", "9"}, exitUsage, "--frames does not apply to the video command"},
        {{"video", file("junk.mp4")}, exitUsage, "video needs IN and OUT"},
    };
    for (const Case& c : cases) {
        Outcome o = zelfire(c.args);
        EXPECT_EQ(c.status, o.status) << c.args[1];
        EXPECT_NE(std::string::npos, o.err.find(c.says)) << o.err;
    }
    EXPECT_EQ(before, listing());
    // A 1 x 1 clip into PNG frames is set on fire.
    Outcome o = zelfire({"video", file("dot-%04d.png"), file("dotfire.png"), "--quiet"});
    EXPECT_EQ(exitOk, o.status) << o.err;
    EXPECT_EQ(1, load(file("dotfire-0003.png")).width);
}

} // namespace
