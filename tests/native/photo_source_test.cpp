// Flames from a part of a photo a grey image shows (zelfire --source FILE): they start only where
// the source says, the rest of the picture stays the photo, and unusable sources are refused.
// (Bright parts and edges are the engine's: flame_source_test.cpp.)
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "apps/zelfire/photo_source.h"
#include "apps/zelfire/zelfire.h"
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;

// A photo with no black in it: without a source, flames would start anywhere.
TestImage texturedPhoto(int32_t W, int32_t H) {
    TestImage img;
    img.width = W, img.height = H, img.planes = 3;
    img.pixels.resize((size_t)W * H * 3);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            uint8_t* p = &img.pixels[((size_t)y * W + x) * 3];
            p[0] = (uint8_t)(60 + (x * 3 + y) % 50);
            p[1] = (uint8_t)(70 + (x + y * 5) % 40);
            p[2] = (uint8_t)(90 + (x * 7) % 30);
        }
    return img;
}

void save(const std::string& path, const TestImage& img) {
    char error[600];
    ASSERT_TRUE(saveImageFile(path.c_str(), img.pixels.data(), img.width, img.height, img.planes,
                              img.width * img.planes, error, sizeof error))
        << error;
}

// Pixels that differ from the photo, and how many of them lie outside `inside`.
template <typename Inside>
void countChanges(const TestImage& photo, const TestImage& out, Inside inside, int* changed, int* outside) {
    *changed = *outside = 0;
    for (int32_t y = 0; y < photo.height; y++)
        for (int32_t x = 0; x < photo.width; x++) {
            const size_t i = ((size_t)y * photo.width + x) * 3;
            if (memcmp(&photo.pixels[i], &out.pixels[i], 3) == 0) continue;
            (*changed)++;
            if (!inside(x, y)) (*outside)++;
        }
}

const char* const nearFlames[] = {"--set", "amplitude=4", "--set", "speckle=12", "--set", "density=100",
                                  "--set", "iterations=30"};

TEST_F(ZelfireTest, FlamesStartOnlyInsideTheSourceAndTheRestIsThePhoto) {
    const int32_t W = 240, H = 160, cx = 70, cy = 120, r = 14;
    const TestImage photo = texturedPhoto(W, H);
    save(file("photo.png"), photo);
    TestImage disc;
    disc.width = W, disc.height = H, disc.planes = 3;
    disc.pixels.assign((size_t)W * H * 3, 0);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) memset(&disc.pixels[((size_t)y * W + x) * 3], 255, 3);
    save(file("disc.png"), disc);

    // Flames rise from the disc: above it and a little around it, never beside or below it.
    auto nearTheDisc = [&](int32_t x, int32_t y) { return abs(x - cx) <= r + 24 && y <= cy + r + 12; };
    for (bool withSource : {true, false}) {
        std::vector<std::string> args = {file("photo.png"), file("out.png"), "--quiet"};
        args.insert(args.end(), std::begin(nearFlames), std::end(nearFlames));
        if (withSource) args.insert(args.end(), {"--source", file("disc.png")});
        ASSERT_EQ(exitOk, zelfire(args).status);
        const TestImage out = load(file("out.png"));
        ASSERT_EQ(3, out.planes);
        int changed, outside;
        countChanges(photo, out, nearTheDisc, &changed, &outside);
        if (withSource) {
            EXPECT_GT(changed, 300) << "the disc burns";
            EXPECT_EQ(0, outside) << "pixels away from the disc and its flames are the photo's";
        } else {
            EXPECT_GT(outside, 1000) << "without a source the whole photo is the shape";
        }
    }
    // The same for the preview animation: its frames are laid over the photo too.
    std::vector<std::string> args = {"animate", file("photo.png"), file("frame.png"), "--frames", "12", "--size",
                                     "240x160", "--quiet", "--source", file("disc.png")};
    args.insert(args.end(), std::begin(nearFlames), std::end(nearFlames));
    ASSERT_EQ(exitOk, zelfire(args).status);
    const TestImage frame = load(file("frame-0012.png"));
    ASSERT_EQ(3, frame.planes);
    int changed, outside;
    countChanges(photo, frame, nearTheDisc, &changed, &outside);
    EXPECT_GT(changed, 100);
    EXPECT_EQ(0, outside);
}

TEST_F(ZelfireTest, UnusableSourcesAreRefusedAndNothingIsWritten) {
    save(file("photo.png"), texturedPhoto(40, 24));
    save(file("small.png"), texturedPhoto(20, 24));
    TestImage colour = texturedPhoto(40, 24);
    save(file("colour.png"), colour);
    TestImage grey = colour;
    for (size_t i = 0; i < grey.pixels.size(); i += 3) grey.pixels[i + 1] = grey.pixels[i + 2] = grey.pixels[i];
    save(file("grey.png"), grey);
    const struct {
        std::string source;
        int status;
        const char* message;
    } cases[] = {
        {file("small.png"), exitFailed, "the source is 20 x 24 pixels, the image 40 x 24"},
        {file("colour.png"), exitFailed, "must be a grey image"},
        {file("missing.png"), exitFailed, "missing.png"},
        {"edges:300", exitUsage, "a number from 0 to 255"},
        {"bright:", exitUsage, "a number from 0 to 255"},
        {"bright:-1", exitUsage, "a number from 0 to 255"},
    };
    for (const auto& c : cases) {
        Outcome o = zelfire({file("photo.png"), file("out.png"), "--source", c.source});
        EXPECT_EQ(c.status, o.status) << c.source;
        EXPECT_NE(std::string::npos, o.err.find(c.message)) << o.err;
        EXPECT_FALSE(exists(file("out.png"))) << c.source;
    }
    EXPECT_EQ(exitOk, zelfire({file("photo.png"), file("out.png"), "--source", file("grey.png"), "--quiet"}).status);
}

// A source at a level the photo never reaches burns nothing: zelfire says so, with the strongest
// edge or brightness found, which a lower level reaches; a level that finds plenty says nothing.
TEST_F(ZelfireTest, ASourceThatStartsNothingIsNamedWithWhatWould) {
    save(file("photo.png"), texturedPhoto(120, 80));
    const struct {
        const char* source;
        const char* says; // null: nothing said
    } cases[] = {
        {"edges:200", "note: --source edges:200 starts flames nowhere in"},
        {"bright:250", "note: --source bright:250 starts flames nowhere in"},
        {"bright:100", nullptr},
    };
    for (const auto& c : cases) {
        Outcome o = zelfire({file("photo.png"), file("out.png"), "--source", c.source, "--set", "iterations=2"});
        EXPECT_EQ(exitOk, o.status) << o.err;
        if (c.says) {
            EXPECT_NE(std::string::npos, o.err.find(c.says)) << o.err;
            EXPECT_NE(std::string::npos, o.err.find("or lower starts some")) << o.err;
        } else {
            EXPECT_EQ(std::string::npos, o.err.find("note: --source")) << o.err;
        }
    }
    // The brightest channel of this photo reaches 119 (its blue): bright:119 starts some.
    Outcome o = zelfire({file("photo.png"), file("out.png"), "--source", "bright:250", "--set", "iterations=2"});
    EXPECT_NE(std::string::npos, o.err.find("its strongest brightness is 119; bright:119 or lower starts some")) << o.err;
}

} // namespace
