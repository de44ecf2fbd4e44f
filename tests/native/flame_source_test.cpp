// Flames from a photo's bright parts or edges (the settings flameSource and flameSourceLevel): the
// module gives what an editor's user gets by hand (the photo on a layer of its own, opaque where
// flames start, set on fire and laid over the photo), in one strip and in strips of either walk,
// with a rectangle or a selection, at the full and the automatic fire scale; edges lie along
// outlines; odd sizes are safe; the preview asks for what the edges need.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "apps/zelfire/photo_source.h"
#include "apps/zelfire/zelfire.h"
#include "engine/render.h"
#include "filterhost/filter_host.h"
#include "host/entry.h"
#include "host/native_seam.h"
#include "tests/native/engine_testing.h"

namespace {

// Dark ground with grain, bright bars and a disc, a mid-grey block: bright parts, and outlines of
// several strengths.
TestImage picture(int32_t W, int32_t H, int32_t planes = 3) {
    TestImage img;
    img.width = W, img.height = H, img.planes = planes;
    img.pixels.resize((size_t)W * H * planes);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            uint8_t* p = &img.pixels[((size_t)y * W + x) * planes];
            const bool bar = (x / 40) % 4 == 1 && y > H / 3 && y < H * 5 / 6;
            const bool disc = (x - W * 3 / 4) * (x - W * 3 / 4) + (y - H / 2) * (y - H / 2) < H * H / 16;
            const bool block = x > W / 10 && x < W / 4 && y > H / 5 && y < H * 2 / 3;
            const uint8_t grain = (uint8_t)((x * 7 + y * 13) % 23);
            p[0] = (uint8_t)(bar || disc ? 250 : block ? 120 : 30 + grain);
            p[1] = (uint8_t)(bar ? 230 : disc ? 180 : block ? 120 : 25 + grain);
            p[2] = (uint8_t)(bar ? 90 : disc ? 60 : block ? 120 : 40 + grain);
            if (planes >= 4) p[3] = (uint8_t)(x < 6 ? 0 : 255);
        }
    return img;
}

struct Walk {
    const char* name;
    int32_t strips; // of equal height (a last strip reaching past the image would see the host's padding)
    bool continueWalk, rect, mask;
};

RunSetup setupOf(const FireSettings& s, const Walk& w, const TestImage& img) {
    RunSetup setup;
    setup.settings = s;
    setup.continueWalk = w.continueWalk;
    setup.useMask = w.mask;
    int32_t height = img.height;
    if (w.rect) {
        setup.useRect = true;
        setup.rect = PIRect{11, 23, (int16_t)(img.height - 7), (int16_t)(img.width - 31)};
        height -= 18;
    }
    setup.rows = w.strips > 1 ? height / w.strips : 0;
    return setup;
}

TestImage withSelection(TestImage img, bool mask) {
    if (!mask) return img;
    img.mask.assign((size_t)img.width * img.height, 0);
    for (int32_t y = 10; y < img.height - 10; y++)
        for (int32_t x = img.width / 5; x < img.width * 4 / 5; x++) img.mask[(size_t)y * img.width + x] = (uint8_t)(x % 3 ? 255 : 128);
    return img;
}

TestImage runModule(const TestImage& img, const RunSetup& setup) {
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = img;
    EXPECT_EQ(0, runFilter(host, setup));
    return host.image;
}

// The filter rectangle of a run, in image coordinates.
EngineRect filterOf(const TestImage& img, const RunSetup& setup) {
    if (!setup.useRect) return EngineRect{0, 0, img.width, img.height};
    return EngineRect{setup.rect.left, setup.rect.top, setup.rect.right, setup.rect.bottom};
}

// Where flames start, as a user would select it: the bright parts pixel by pixel; the edges of the
// filter area (found by the engine's edge finder on that area), each pixel taking its working cell
// (pixels beside the area, which a strip may see, the nearest cell).
std::vector<uint8_t> sourceMask(const TestImage& img, const EngineRect& f, int kind, int level) {
    std::vector<uint8_t> mask((size_t)img.width * img.height, 0);
    const int32_t W = f.right - f.left, H = f.bottom - f.top;
    std::unique_ptr<EngineState> e = std::make_unique<EngineState>();
    const uint8_t* map = nullptr;
    if (kind == flameSourceEdges) {
        EngineImage area = {W, H, img.planes, &img.pixels[((size_t)f.top * img.width + f.left) * img.planes],
                            img.width * img.planes, nullptr, 0, nullptr, 0};
        EXPECT_TRUE(edgesFromArea(e->edges, f, true, area));
        map = edgeMapAt(e->edges, level);
    }
    for (int32_t y = 0; y < img.height; y++)
        for (int32_t x = 0; x < img.width; x++) {
            const uint8_t* p = &img.pixels[((size_t)y * img.width + x) * img.planes];
            uint8_t on;
            if (kind == flameSourceBright) {
                on = std::max(p[0], std::max(p[1], p[2])) >= level ? 255 : 0;
            } else {
                const int32_t cx = cellOfPixel(tilingMap(W, e->edges.W), x - f.left, e->edges.W);
                const int32_t cy = cellOfPixel(tilingMap(H, e->edges.H), y - f.top, e->edges.H);
                on = map[(size_t)cy * e->edges.W + cx];
            }
            mask[(size_t)y * img.width + x] = on;
        }
    releaseFlameEdges(e->edges);
    return mask;
}

// The editor's way: the layer set on fire with no source of its own, laid over the photo.
TestImage byHand(const TestImage& img, RunSetup setup, int kind, int level) {
    const std::vector<uint8_t> mask = sourceMask(img, filterOf(img, setup), kind, level);
    TestImage layer = sourceLayer(img, mask);
    setup.settings.flameSource = setup.settings.flameSourceLevel = 0;
    const TestImage fired = runModule(layer, setup);
    TestImage out = img;
    layOverPhoto(fired.pixels.data(), fired.width * 4, img.pixels.data(), img.width * img.planes, img.planes,
                 img.width, img.height, out.pixels.data(), img.width * img.planes);
    return out;
}

size_t changedPixels(const TestImage& a, const TestImage& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); i += (size_t)a.planes) n += memcmp(&a.pixels[i], &b.pixels[i], 3) != 0;
    return n;
}

// The module's bytes are the hand-made layer's, for both kinds, at both scales, in every walk;
// at the automatic scale the fire is prepared once for the whole area, so strips give the bytes of
// one strip.
TEST(FlameSource, TheModuleGivesWhatTheLayerMethodGivesInEveryWalk) {
    const Walk walks[] = {
        {"one strip", 1, false, false, false},    {"strips", 3, false, false, false},
        {"continue walk", 4, true, false, false}, {"rectangle", 1, false, true, false},
        {"rectangle in strips", 3, true, true, false}, {"selection", 1, false, false, true},
        {"selection in strips", 3, false, false, true},
    };
    const struct {
        int kind, level;
    } kinds[] = {{flameSourceBright, 200}, {flameSourceEdges, 40}};
    for (int planes : {3, 4}) {
        for (uint8_t scale : {(uint8_t)100, (uint8_t)0}) {
            const TestImage base = picture(scale == 0 ? 900 : 320, scale == 0 ? 240 : 120, planes);
            for (const auto& k : kinds) {
                FireSettings s = settingsFrom("iterations=12 sparks=1 density=60");
                s.fireScale = scale;
                s.flameSource = (uint8_t)k.kind;
                s.flameSourceLevel = (uint8_t)k.level;
                std::vector<uint8_t> oneStrip;
                for (const Walk& w : walks) {
                    if (planes == 4 && (w.rect || w.strips > 1)) continue; // the plane count once is enough
                    SCOPED_TRACE(testing::Message() << "planes " << planes << ", scale " << (int)scale << ", kind "
                                                    << k.kind << ", " << w.name);
                    const TestImage img = withSelection(base, w.mask);
                    const RunSetup setup = setupOf(s, w, img);
                    const TestImage got = runModule(img, setup);
                    const TestImage want = byHand(img, setup, k.kind, k.level);
                    EXPECT_GT(changedPixels(img, got), (size_t)img.width * img.height / 100) << "the photo burns";
                    EXPECT_TRUE(got.pixels == want.pixels) << changedPixels(got, want) << " pixels differ";
                    if (scale == 0 && !w.rect && !w.mask) {
                        if (oneStrip.empty()) oneStrip = got.pixels;
                        EXPECT_TRUE(oneStrip == got.pixels) << "strips differ from one strip";
                    }
                }
            }
        }
    }
}

// The whole picture as the source (kind 0, or any kind this version does not know) is the fire as
// it always was, and so is a burn with any source.
TEST(FlameSource, TheWholePictureIsTheFireAsBefore) {
    const TestImage img = picture(200, 80);
    FireSettings s = settingsFrom("iterations=12 sparks=1");
    const Walk one = {"one strip", 1, false, false, false};
    const TestImage before = runModule(img, setupOf(s, one, img));
    for (uint8_t kind : {(uint8_t)0, (uint8_t)3, (uint8_t)255}) {
        s.flameSource = kind;
        s.flameSourceLevel = 40;
        EXPECT_TRUE(runModule(img, setupOf(s, one, img)).pixels == before.pixels) << (int)kind;
    }
    // A burn-away transition starts its flames on its front, whatever the source.
    FireSettings burn = settingsFrom("iterations=12 burn=1 burnShape=1 phase=500");
    const TestImage burnt = runModule(img, setupOf(burn, one, img));
    burn.flameSource = flameSourceEdges;
    burn.flameSourceLevel = 40;
    EXPECT_TRUE(runModule(img, setupOf(burn, one, img)).pixels == burnt.pixels);
}

// Edges of a flat grey picture with one dark square lie along the square's sides, each side
// marked; a flat picture has none, and nothing burns on it.
TEST(FlameSource, EdgesLieAlongOutlines) {
    const int32_t W = 200, H = 150, x0 = 60, x1 = 120, y0 = 50, y1 = 110;
    TestImage grey;
    grey.width = W, grey.height = H, grey.planes = 3;
    grey.pixels.assign((size_t)W * H * 3, 150);
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) memset(&grey.pixels[((size_t)y * W + x) * 3], 30, 3);
    const std::vector<uint8_t> mask = sourceMask(grey, EngineRect{0, 0, W, H}, flameSourceEdges, 40);
    auto distanceToOutline = [&](int32_t x, int32_t y) {
        const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        const int32_t dx = x < x0 ? x0 - x : (x >= x1 ? x - x1 + 1 : 0), dy = y < y0 ? y0 - y : (y >= y1 ? y - y1 + 1 : 0);
        if (!in) return dx > dy ? dx : dy;
        const int32_t a = x - x0 + 1, b = x1 - x, c = y - y0 + 1, d = y1 - y;
        return std::min(std::min(a, b), std::min(c, d));
    };
    int sides[4] = {0, 0, 0, 0};
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            if (!mask[(size_t)y * W + x]) continue;
            EXPECT_LE(distanceToOutline(x, y), 3) << x << "," << y;
            sides[0] += abs(x - x0) <= 2 && y > y0 + 5 && y < y1 - 5;
            sides[1] += abs(x - x1) <= 2 && y > y0 + 5 && y < y1 - 5;
            sides[2] += abs(y - y0) <= 2 && x > x0 + 5 && x < x1 - 5;
            sides[3] += abs(y - y1) <= 2 && x > x0 + 5 && x < x1 - 5;
        }
    for (int s : sides) EXPECT_GT(s, 40);

    // Rendered, the flames rise from the outline only: nothing changes beside or below the square.
    FireSettings s = settingsFrom("amplitude=4 density=100");
    s.flameSource = flameSourceEdges;
    s.flameSourceLevel = 40;
    const Walk one = {"one strip", 1, false, false, false};
    const TestImage out = runModule(grey, setupOf(s, one, grey));
    int changed = 0, outside = 0;
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            const size_t i = ((size_t)y * W + x) * 3;
            if (memcmp(&grey.pixels[i], &out.pixels[i], 3) == 0) continue;
            changed++;
            outside += !(x >= x0 - 28 && x < x1 + 28 && y < y1 + 12);
        }
    EXPECT_GT(changed, 300);
    EXPECT_EQ(0, outside);
    TestImage flat = grey;
    flat.pixels.assign(flat.pixels.size(), 150);
    EXPECT_EQ(0u, changedPixels(flat, runModule(flat, setupOf(s, one, flat))));
}

// The whole area as a host reduces it for the preview: cell (x, y) is the image's pixel (x, y) x
// rate. Counts the requests.
struct SampledSource {
    const TestImage* image;
    std::vector<uint8_t> pixels;
    int requests = 0;
};

bool sampledCopy(void* user, int32_t rate, EngineArea* copy) {
    SampledSource& s = *(SampledSource*)user;
    s.requests++;
    const TestImage& img = *s.image;
    const int32_t w = img.width / rate, h = img.height / rate;
    s.pixels.clear();
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint8_t* p = &img.pixels[((size_t)y * rate * img.width + (size_t)x * rate) * img.planes];
            s.pixels.insert(s.pixels.end(), p, p + img.planes);
        }
    memset(copy, 0, sizeof *copy);
    copy->image = EngineImage{w, h, img.planes, s.pixels.data(), w * img.planes, nullptr, 0, nullptr, 0};
    copy->filter = EngineRect{0, 0, img.width, img.height};
    return true;
}

// The live preview at the automatic scale, the whole picture in view at 4 image pixels a preview
// pixel: `frames` frames of the engine's preview, the last one returned.
std::vector<uint8_t> previewFrames(EngineState& e, const TestImage& img, SampledSource& source, int frames) {
    const EngineRect filter = {0, 0, img.width, img.height};
    const FilterAreaSource areaSource = {&source, true, sampledCopy};
    const int32_t rate = 4, w = img.width / rate, h = img.height / rate;
    std::vector<uint8_t> in((size_t)w * h * 3), out(in.size());
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            memcpy(&in[((size_t)y * w + x) * 3], &img.pixels[((size_t)y * rate * img.width + (size_t)x * rate) * 3], 3);
    e.render.renderMode = renderFirstPreview;
    e.render.previewScale = rate;
    e.render.stepsPerCall = 1;
    for (int i = 0; i < frames; i++) {
        int32_t wantedRate = 0;
        if (previewFireSourceWanted(e, filter, 3, true, &wantedRate)) preparePreviewFireSource(e, filter, 3, areaSource);
        EngineArea a;
        memset(&a, 0, sizeof a);
        a.image = EngineImage{w, h, 3, in.data(), w * 3, out.data(), w * 3, nullptr, 0};
        a.filter = filter;
        EXPECT_EQ(engineDone, renderFireArea(e, a, EngineCallbacks{nullptr, nullptr, nullptr}));
    }
    return out;
}

// The preview shows where flames start: from the edges, away from the square's outline the frame
// is the picture; a new level or kind is laid on the grid at once, without another request to
// the host; and the whole picture as the source shows another fire.
TEST(FlameSource, ThePreviewShowsTheSourceAndFollowsItsChanges) {
    const int32_t W = 1600, H = 1200, x0 = 600, x1 = 1000, y0 = 500, y1 = 900;
    TestImage grey;
    grey.width = W, grey.height = H, grey.planes = 3;
    grey.pixels.assign((size_t)W * H * 3, 150);
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) memset(&grey.pixels[((size_t)y * W + x) * 3], 30, 3);
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EngineState& e = *engine;
    e.settings = settingsFrom("density=100 amplitude=4");
    e.settings.fireScale = 0;
    e.settings.flameSource = flameSourceEdges;
    e.settings.flameSourceLevel = 40;
    SampledSource source;
    source.image = &grey;
    const std::vector<uint8_t> edges = previewFrames(e, grey, source, 40);
    EXPECT_EQ(1, source.requests) << "one copy serves the edges and the fire";
    const int32_t w = W / 4;
    size_t changed = 0, outside = 0;
    for (int32_t y = 0; y < H / 4; y++)
        for (int32_t x = 0; x < w; x++) {
            if (edges[((size_t)y * w + x) * 3] == 150 || edges[((size_t)y * w + x) * 3] == 30) continue;
            changed++;
            // Flames rise from the outline: never beside or below the square.
            outside += !(x >= x0 / 4 - 30 && x < x1 / 4 + 30 && y < y1 / 4 + 8);
        }
    EXPECT_GT(changed, 200u);
    EXPECT_EQ(0u, outside);

    e.settings.flameSourceLevel = 200; // stronger than any edge here: nothing starts
    const std::vector<uint8_t> none = previewFrames(e, grey, source, 60);
    EXPECT_EQ(1, source.requests) << "a new level needs no new copy";
    size_t burning = 0;
    for (size_t i = 0; i < none.size(); i += 3) burning += none[i] != 150 && none[i] != 30;
    EXPECT_LT(burning, changed / 10) << "the flames die down once no edge is strong enough";

    e.settings.flameSource = flameSourceWhole;
    const std::vector<uint8_t> whole = previewFrames(e, grey, source, 40);
    EXPECT_EQ(1, source.requests);
    size_t everywhere = 0;
    for (size_t i = 0; i < whole.size(); i += 3) everywhere += whole[i] != 150 && whole[i] != 30;
    EXPECT_GT(everywhere, 3 * changed) << "the whole picture as the source burns all over";
    releaseScaledFire(e);
    releaseSimulationBuffers(e);
}

// Pictures too small for the edge finder, or thinner than a strip, render without fault at both
// scales, in one strip and in strips (the sanitizer build watches every access).
TEST(FlameSource, OddSizesAreSafe) {
    const struct {
        int32_t w, h;
    } sizes[] = {{1, 1}, {2, 5000}, {5000, 2}, {3, 3}, {1, 900}};
    for (const auto& z : sizes)
        for (int kind : {flameSourceBright, flameSourceEdges})
            for (uint8_t scale : {(uint8_t)100, (uint8_t)0})
                for (int32_t rows : {0, 7}) {
                    SCOPED_TRACE(testing::Message() << z.w << " x " << z.h << ", kind " << kind << ", scale "
                                                    << (int)scale << ", rows " << rows);
                    const TestImage img = picture(z.w, z.h);
                    FireSettings s = settingsFrom("iterations=4 sparks=1 glow=1");
                    s.fireScale = scale;
                    s.flameSource = (uint8_t)kind;
                    s.flameSourceLevel = 10;
                    const Walk w = {"", 1, rows != 0, false, false};
                    RunSetup setup = setupOf(s, w, img);
                    setup.rows = rows;
                    const TestImage out = runModule(img, setup);
                    EXPECT_EQ(img.pixels.size(), out.pixels.size());
                }
}

} // namespace
