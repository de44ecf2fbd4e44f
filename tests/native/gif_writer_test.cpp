// The animated GIF writer, read back with giflib: frames rebuild the animation, later frames keep
// only the rectangle that changed with the rest transparent, and colours are not dithered.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;

struct Frame {
    int left, top, width, height, transparent;
    std::vector<uint8_t> canvas; // the whole picture after this frame, RGB
};

// Decodes with giflib and lays each frame over the previous picture, as a viewer does.
std::vector<Frame> readGif(const std::string& path, int* width, int* height) {
    std::vector<Frame> frames;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return frames;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return frames;
    }
    *width = gif->SWidth, *height = gif->SHeight;
    std::vector<uint8_t> canvas((size_t)gif->SWidth * gif->SHeight * 3, 0);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
                uint8_t* p = &canvas[((size_t)(d.Top + y) * gif->SWidth + d.Left + x) * 3];
                p[0] = map->Colors[index].Red, p[1] = map->Colors[index].Green, p[2] = map->Colors[index].Blue;
            }
        frames.push_back(Frame{d.Left, d.Top, d.Width, d.Height, control.TransparentColor, canvas});
    }
    DGifCloseFile(gif, &error);
    return frames;
}

void fill(std::vector<uint8_t>& rgb, int w, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            uint8_t* p = &rgb[((size_t)y * w + x) * 3];
            p[0] = r, p[1] = g, p[2] = b;
        }
}

TEST_F(ZelfireTest, GifFramesKeepOnlyWhatChanged) {
    const int w = 30, h = 20;
    std::vector<uint8_t> a((size_t)w * h * 3);
    fill(a, w, 0, 0, w, h, 10, 20, 30);
    fill(a, w, 2, 3, 9, 7, 250, 200, 40);
    std::vector<uint8_t> b = a;
    fill(b, w, 12, 5, 15, 9, 255, 90, 0); // a small change
    std::vector<uint8_t> d = b;
    // Many colours at the bottom, a flat colour off any fixed cube in the middle.
    for (int y = 14; y < h; y++)
        for (int x = 0; x < w; x++) fill(d, w, x, y, x + 1, y + 1, (uint8_t)(x * 8), (uint8_t)(y * 12), (uint8_t)(x * y));
    fill(d, w, 16, 8, 28, 13, 100, 150, 200);
    const std::vector<uint8_t>* sources[] = {&a, &b, &b, &d};

    std::string path = file("anim.gif");
    char error[600] = "";
    GifWriter* gif = gifOpen(path.c_str(), w, h, error, sizeof error);
    ASSERT_NE(nullptr, gif) << error;
    for (const std::vector<uint8_t>* s : sources) ASSERT_TRUE(gifAddFrame(gif, s->data(), 3));
    ASSERT_TRUE(gifClose(gif, error, sizeof error)) << error;

    int width = 0, height = 0;
    std::vector<Frame> frames = readGif(path, &width, &height);
    ASSERT_EQ(4u, frames.size());
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // Few colours: exact. The second frame is the changed square with nothing transparent to show,
    // the third (no change) one transparent pixel.
    EXPECT_EQ(a, frames[0].canvas);
    EXPECT_EQ(b, frames[1].canvas);
    EXPECT_EQ(b, frames[2].canvas);
    EXPECT_EQ(12, frames[1].left);
    EXPECT_EQ(5, frames[1].top);
    EXPECT_EQ(3, frames[1].width);
    EXPECT_EQ(4, frames[1].height);
    EXPECT_EQ(1, frames[2].width * frames[2].height);
    EXPECT_NE(NO_TRANSPARENT_COLOR, frames[2].transparent);
    // Many colours: close, and the flat patch stays one colour (no dither pattern).
    const std::vector<uint8_t>& shown = frames[3].canvas;
    const uint8_t* patch = &shown[((size_t)8 * w + 16) * 3];
    long error4 = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &shown[((size_t)y * w + x) * 3];
            const uint8_t* q = &d[((size_t)y * w + x) * 3];
            for (int c = 0; c < 3; c++) error4 += abs(p[c] - q[c]);
            if (x >= 16 && x < 28 && y >= 8 && y < 13) {
                EXPECT_EQ(0, memcmp(p, patch, 3)) << x << "," << y;
            }
        }
    EXPECT_LE(abs(patch[0] - 100) + abs(patch[1] - 150) + abs(patch[2] - 200), 12);
    EXPECT_LT(error4, (long)w * h * 3 * 2); // under 2 levels a channel on average
}

TEST_F(ZelfireTest, GifOfTheSampleAnimationIsSmall) {
    Outcome o = zelfire({"animate", input, file("a.gif"), "--frames", "12", "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    int width = 0, height = 0;
    std::vector<Frame> frames = readGif(file("a.gif"), &width, &height);
    ASSERT_EQ(12u, frames.size());
    EXPECT_EQ(40, width);
    EXPECT_EQ(24, height);
    // The dark ground never changes: every later frame stores less than the whole picture.
    for (size_t i = 1; i < frames.size(); i++) EXPECT_LT(frames[i].width * frames[i].height, 40 * 24) << i;
    o = zelfire({"animate", input, file("a.png"), "--frames", "12", "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    for (int i = 0; i < 12; i++) { // every frame within a few levels of the PNG frame
        char name[32];
        snprintf(name, sizeof name, "a-%04d.png", i + 1);
        TestImage png = load(file(name));
        long sum = 0;
        for (size_t k = 0; k < png.pixels.size(); k++) sum += abs(png.pixels[k] - frames[(size_t)i].canvas[k]);
        EXPECT_LT(sum, (long)png.pixels.size() * 3) << name;
    }
}

} // namespace
