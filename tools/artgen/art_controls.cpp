// Pictures of the controls that are drawn from bitmaps: tabs, check boxes, slider tracks and
// thumb, swatch frames, direction and zoom buttons, the About box buttons, the wind dial and the
// fire slider's backdrop and captions. Every shape leaves the top-left pixel uncovered, so the key
// colour sits there for the shaped hit test.
#include <string.h>
#include "tools/artgen/artmath.h"
#include "tools/artgen/painters.h"

namespace art {

static const Rgb kPlateTop = {40, 32, 28};
static const Rgb kPlateBottom = {18, 14, 12};
static const Rgb kRimDim = {104, 52, 28};
static const Rgb kRimHot = {255, 138, 44};
static const Rgb kRimWhite = {255, 206, 120};

// ---- Tabs: page I / page II (84x30) and Mask / Transition (77x31) ------------------------------
void paintTab(Canvas& c, const char* word, int state) {
    int w = c.width, h = c.height;
    // The bottom edge runs on below the picture so that the tab opens into its page.
    double bottom = h + 10.0, radius = 7.0;
    Mask shape = roundRectMask(w, h, 0.5, 0.5, w - 0.5, bottom, radius);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, bottom, radius, 1.3);
    Mask sheen = maskMinus(roundRectRim(w, h, 1.8, 1.8, w - 1.8, bottom, radius - 1.3, 1.0), rim);
    // Page tabs (84 wide) carry short capitals; Mask and Transition (77 wide) share a smaller
    // size that fits "Transition" between the rounded corners.
    StrokeStyle style = w >= 84 ? StrokeStyle{10.0, 1.6, 1.4, 0.0} : StrokeStyle{9.0, 1.6, 0.5, 0.0};
    double cap = style.capHeight;
    double baseline = floor(h / 2.0 + cap / 2.0);
    Mask text = strokeTextMaskCentred(w, h, word, style, w / 2.0, baseline);
    if (state == artPressed) {
        paintGradient(c, shape, 0.0, h, Rgb{132, 44, 12}, Rgb{52, 14, 5});
        paintSolid(c, sheen, Rgb{255, 170, 80}, 0.35);
        paintSolid(c, maskIntersect(blurMask(rim, 2, 2), shape), kRimHot, 0.45);
        paintSolid(c, rim, kRimWhite);
        paintFireLetters(c, text, baseline - cap, baseline, 0.9, Rgb{120, 20, 0});
    } else if (state == artHover) {
        paintGradient(c, shape, 0.0, h, Rgb{58, 40, 32}, Rgb{26, 18, 15});
        paintSolid(c, sheen, Rgb{255, 150, 70}, 0.18);
        paintSolid(c, maskIntersect(blurMask(rim, 2, 2), shape), kRimHot, 0.35);
        paintSolid(c, rim, kRimHot);
        paintGlowLetters(c, text, Rgb{255, 214, 150}, 0.45);
    } else {
        paintGradient(c, shape, 0.0, h, kPlateTop, kPlateBottom);
        paintSolid(c, sheen, Rgb{120, 96, 84}, 0.2);
        paintSolid(c, rim, kRimDim);
        paintGlowLetters(c, text, Rgb{196, 150, 118}, 0.0);
    }
}

// ---- Check box and small radio button (10x10) -------------------------------------------------
void paintCheckBox(Canvas& c, const char*, int state) {
    int w = c.width, h = c.height;
    Mask shape = roundRectMask(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 2.6);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 2.6, 1.2);
    Mask inner = maskMinus(shape, rim);
    if (state == artPressed) {
        paintShaded(c, inner, [&](int x, int y) {
            double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
            return fireColour(clampd(1.0 - sqrt(dx * dx + dy * dy) / 5.0, 0.0, 1.0) * 0.55 + 0.45);
        });
        paintSolid(c, rim, kRimWhite);
    } else if (state == artHover) {
        paintGradient(c, inner, 1.0, h - 1.0, Rgb{74, 38, 22}, Rgb{40, 20, 12});
        paintSolid(c, rim, kRimHot);
    } else {
        paintGradient(c, inner, 1.0, h - 1.0, Rgb{22, 17, 15}, Rgb{36, 28, 24});
        paintSolid(c, rim, Rgb{138, 70, 36});
    }
}

// ---- Vertical stop slider of the colour-ramp editor: track (25x100) and thumb (15x15 in 20x20) --
void paintSliderTrack(Canvas& c, const char*, int highlighted) {
    int w = c.width, h = c.height;
    Mask plate = roundRectMask(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 4.0);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 4.0, 1.0);
    paintGradient(c, plate, 0.0, h, Rgb{32, 25, 22}, Rgb{20, 15, 13});
    paintSolid(c, rim, highlighted ? Rgb{150, 72, 30} : Rgb{72, 40, 26});
    // The thumb (15 high) travels from top 0 to top h - 15: its centre from 7.5 to h - 7.5.
    double cx = w / 2.0, top = 7.5, bottom = h - 7.5;
    Mask groove = roundRectMask(w, h, cx - 2.5, top - 2.0, cx + 2.5, bottom + 2.0, 2.5);
    Mask core = roundRectMask(w, h, cx - 1.0, top - 0.5, cx + 1.0, bottom + 0.5, 1.0);
    std::vector<Segment> ticks;
    for (int k = 0; k <= 10; ++k) {
        double y = floor(top + (bottom - top) * k / 10.0) + 0.5;
        double len = (k % 5 == 0) ? 4.5 : 2.5;
        ticks.push_back(Segment{cx - 5.0 - len, y, cx - 5.0, y});
        ticks.push_back(Segment{cx + 5.0, y, cx + 5.0 + len, y});
    }
    Mask tickMask = segmentsMask(w, h, ticks, 0.5);
    if (highlighted) {
        paintSolid(c, maskIntersect(blurMask(groove, 2, 2), plate), kRimHot, 0.55);
        paintSolid(c, groove, Rgb{10, 6, 5});
        paintShaded(c, core, [&](int, int y) { return fireColour(0.95 - 0.35 * (y + 0.5) / h); });
        paintSolid(c, tickMask, Rgb{196, 120, 64});
    } else {
        paintSolid(c, groove, Rgb{8, 6, 5});
        paintShaded(c, core, [&](int, int y) { return fireColour(0.52 - 0.2 * (y + 0.5) / h); });
        paintSolid(c, tickMask, Rgb{96, 66, 50});
    }
}

void paintSliderThumb(Canvas& c, const char*, int) {
    const double s = 15.0; // the editor's thumbSize; drawn from the image's top-left corner
    Mask body = roundRectMask(c.width, c.height, 0.5, 0.5, s - 0.5, s - 0.5, 4.0);
    Mask rim = roundRectRim(c.width, c.height, 0.5, 0.5, s - 0.5, s - 0.5, 4.0, 1.0);
    Mask face = maskMinus(body, rim);
    paintGradient(c, face, 1.0, s - 1.0, Rgb{255, 214, 130}, Rgb{196, 76, 18});
    Mask gloss = maskIntersect(roundRectMask(c.width, c.height, 2.0, 1.5, s - 2.0, 6.0, 2.5), face);
    paintSolid(c, gloss, Rgb{255, 246, 214}, 0.35);
    std::vector<Segment> grip = {{4.5, 6.5, 10.5, 6.5}, {4.5, 8.5, 10.5, 8.5}};
    paintSolid(c, segmentsMask(c.width, c.height, grip, 0.5), Rgb{110, 36, 8}, 0.9);
    paintSolid(c, rim, Rgb{96, 30, 8});
}

// ---- Colour swatch frame (25x20): colour fills (4,4)-(21,16); the gradient toggle shows a ramp -
void paintSwatchFrame(Canvas& c, const char*, int state) {
    int w = c.width, h = c.height;
    Mask outer = roundRectMask(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 4.0);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 4.0, 1.0);
    Mask hole = roundRectMask(w, h, 4.0, 4.0, w - 4.0, h - 4.0, 0.0);
    Mask holeEdge = maskMinus(roundRectMask(w, h, 3.0, 3.0, w - 3.0, h - 3.0, 1.0), hole);
    Mask frame = maskMinus(maskMinus(outer, rim), roundRectMask(w, h, 3.0, 3.0, w - 3.0, h - 3.0, 1.0));
    double lit = state == artPressed ? 1.0 : (state == artHover ? 0.78 : 0.5);
    if (state == artPressed) paintGradient(c, frame, 0.0, h, Rgb{30, 20, 16}, Rgb{92, 50, 30});
    else if (state == artHover) paintGradient(c, frame, 0.0, h, Rgb{96, 62, 44}, Rgb{44, 30, 24});
    else paintGradient(c, frame, 0.0, h, Rgb{70, 54, 46}, Rgb{32, 25, 21});
    paintSolid(c, holeEdge, Rgb{6, 4, 4});
    paintShaded(c, hole, [&](int x, int) { return scaleRgb(fireColour(0.18 + 0.8 * (x - 4.0) / (w - 9.0)), lit); });
    paintSolid(c, rim, state == artPressed ? kRimWhite : (state == artHover ? kRimHot : kRimDim));
}

// ---- Direction button (20x20): a round stud that lights up when it is the chosen direction -----
void paintDirectionButton(Canvas& c, const char*, int state) {
    int w = c.width, h = c.height;
    double cx = w / 2.0, cy = h / 2.0, r = 8.6;
    Mask disc = circleMask(w, h, cx, cy, r);
    Mask rim = ringMask(w, h, cx, cy, r, r - 1.3);
    Mask face = maskMinus(disc, rim);
    if (state == artPressed) {
        paintShaded(c, face, [&](int x, int y) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            return fireColour(clampd(1.0 - sqrt(dx * dx + dy * dy) / (r + 1.0), 0.0, 1.0) * 0.75 + 0.25);
        });
        paintSolid(c, rim, kRimWhite);
    } else {
        bool hover = state == artHover;
        paintGradient(c, face, cy - r, cy + r, hover ? Rgb{76, 50, 38} : Rgb{52, 41, 36},
                      hover ? Rgb{30, 20, 16} : Rgb{22, 17, 15});
        Mask dot = circleMask(w, h, cx, cy, 2.4);
        if (hover) paintSolid(c, maskIntersect(blurMask(dot, 1, 2), face), kRimHot, 0.8);
        paintSolid(c, dot, hover ? Rgb{255, 170, 70} : Rgb{150, 66, 24});
        paintSolid(c, rim, hover ? kRimHot : kRimDim);
    }
}

// ---- Zoom buttons (30x30): a magnifier with + or - ----------------------------------------------
void paintZoomButton(Canvas& c, const char* symbol, int state) {
    int w = c.width, h = c.height;
    double o = state == artPressed ? 1.0 : 0.0; // pressed: moved one pixel down and right
    double cx = 12.5 + o, cy = 12.5 + o;
    Mask glass = circleMask(w, h, cx, cy, 7.2);
    Mask ring = ringMask(w, h, cx, cy, 9.8, 7.0);
    std::vector<Segment> handleSeg = {{cx + 7.6, cy + 7.6, cx + 13.6, cy + 13.6}};
    Mask handle = maskMinus(segmentsMask(w, h, handleSeg, 2.6), circleMask(w, h, cx, cy, 9.0));
    std::vector<Segment> sign = {{cx - 3.6, cy, cx + 3.6, cy}};
    if (symbol[0] == '+') sign.push_back(Segment{cx, cy - 3.6, cx, cy + 3.6});
    Mask signMask = segmentsMask(w, h, sign, 1.15);
    Mask metal = maskUnion(ring, handle);
    if (state == artNormal) {
        paintGradient(c, glass, cy - 7.0, cy + 7.0, Rgb{44, 34, 30}, Rgb{20, 15, 13});
        paintGradient(c, metal, 2.0, 28.0, Rgb{196, 150, 118}, Rgb{92, 60, 44});
        paintSolid(c, signMask, Rgb{214, 170, 132});
    } else if (state == artHover) {
        paintSolid(c, blurMask(metal, 2, 2), kRimHot, 0.6);
        paintGradient(c, glass, cy - 7.0, cy + 7.0, Rgb{70, 40, 28}, Rgb{30, 18, 14});
        paintGradient(c, metal, 2.0, 28.0, Rgb{255, 214, 140}, Rgb{230, 100, 26});
        paintGlowLetters(c, signMask, Rgb{255, 236, 180}, 0.5);
    } else {
        paintSolid(c, blurMask(metal, 2, 2), kRimHot, 0.75);
        paintShaded(c, glass, [&](int x, int y) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            return fireColour(0.3 + 0.35 * clampd(1.0 - sqrt(dx * dx + dy * dy) / 7.2, 0.0, 1.0));
        });
        paintGradient(c, metal, 2.0, 28.0, Rgb{255, 246, 200}, Rgb{255, 150, 40});
        paintSolid(c, signMask, Rgb{255, 252, 236});
    }
    // A glint on the glass.
    std::vector<Segment> glint;
    for (int k = 0; k < 6; ++k) {
        double a0 = degToRad(200.0 + k * 10.0), a1 = degToRad(210.0 + k * 10.0);
        glint.push_back(Segment{cx + 5.0 * detCos(a0), cy + 5.0 * detSin(a0), cx + 5.0 * detCos(a1), cy + 5.0 * detSin(a1)});
    }
    paintSolid(c, maskIntersect(segmentsMask(w, h, glint, 0.6), glass), Rgb{255, 240, 220}, state == artPressed ? 0.5 : 0.3);
}

// ---- About box buttons (64x35): Close and WWW -------------------------------------------------
void paintWebButton(Canvas& c, const char* word, int state) {
    int w = c.width, h = c.height;
    double o = state == artPressed ? 1.0 : 0.0;
    Mask plate = roundRectMask(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 6.0);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 6.0, 1.2);
    StrokeStyle style{12.0, 2.0, 1.3, 0.0};
    double baseline = floor(h / 2.0 + 6.0) + o;
    Mask text = strokeTextMaskCentred(w, h, word, style, w / 2.0 + o, baseline);
    if (state == artPressed) paintGradient(c, plate, 0.0, h, Rgb{16, 12, 11}, Rgb{34, 26, 23});
    else paintGradient(c, plate, 0.0, h, kPlateTop, kPlateBottom);
    if (state == artHover) {
        paintSolid(c, rim, Rgb{70, 176, 80});
        paintGlowLetters(c, text, Rgb{120, 255, 128}, 0.6);
    } else if (state == artPressed) {
        paintSolid(c, rim, Rgb{176, 44, 28});
        paintGlowLetters(c, text, Rgb{255, 62, 40}, 0.6);
    } else {
        paintSolid(c, rim, Rgb{64, 56, 50});
        paintGlowLetters(c, text, Rgb{96, 128, 98}, 0.0);
    }
}

// ---- Wind dial face (60x60): degree ticks on an ember disc; the key colour outside the circle ---
void paintDialFace(Canvas& c, const char*, int hover) {
    int w = c.width, h = c.height;
    double cx = w / 2.0, cy = h / 2.0, R = w / 2.0 - 0.5;
    Mask disc = circleMask(w, h, cx, cy, R);
    Mask rim = ringMask(w, h, cx, cy, R, R - 3.0);
    Mask face = maskMinus(disc, rim);
    Rgb centre = hover ? Rgb{150, 70, 30} : Rgb{112, 52, 24};
    Rgb edge = hover ? Rgb{56, 26, 14} : Rgb{40, 20, 13};
    paintShaded(c, face, [&](int x, int y) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        return mixRgb(centre, edge, clampd(sqrt(dx * dx + dy * dy) / (R - 3.0), 0.0, 1.0));
    });
    // Ticks every 15 degrees, longer every 45, longest at the four winds.
    std::vector<Segment> minor, major;
    for (int k = 0; k < 24; ++k) {
        double a = degToRad(k * 15.0), ca = detCos(a), sa = detSin(a);
        double inner = k % 6 == 0 ? R - 10.0 : (k % 3 == 0 ? R - 8.5 : R - 6.0);
        Segment s{cx + inner * ca, cy - inner * sa, cx + (R - 4.0) * ca, cy - (R - 4.0) * sa};
        (k % 3 == 0 ? major : minor).push_back(s);
    }
    paintSolid(c, segmentsMask(w, h, minor, 0.5), Rgb{214, 150, 100}, 0.8);
    paintSolid(c, segmentsMask(w, h, major, 0.75), hover ? Rgb{255, 226, 170} : Rgb{246, 196, 140});
    Mask ringInner = ringMask(w, h, cx, cy, R - 3.0, R - 4.0);
    paintSolid(c, ringInner, Rgb{14, 9, 7}, 0.8);
    paintGradient(c, rim, 0.0, h, hover ? Rgb{255, 180, 90} : Rgb{150, 96, 66}, hover ? Rgb{200, 70, 16} : Rgb{70, 38, 24});
    Mask hub = circleMask(w, h, cx, cy, 2.2);
    paintSolid(c, hub, Rgb{24, 12, 8});
}

// The bead (17x17) on black: bright pixels cover the dial, dark ones fade into it.
void paintDialBead(Canvas& c, const char*, int) {
    static const RampStop stops[] = {
        {0.0, {255, 255, 240}}, {2.0, {255, 232, 150}}, {4.2, {255, 160, 44}}, {6.0, {214, 76, 12}}, {7.4, {110, 28, 4}},
    };
    double cx = c.width / 2.0, cy = c.height / 2.0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = sqrt(dx * dx + dy * dy);
            Rgb col = rampColour(stops, 5, d);
            double a = clampd((8.6 - d) / 1.4, 0.0, 1.0); // the outer ring fades into the black ground
            c.px[(size_t)y * c.width + x] = Px{col.r * a, col.g * a, col.b * a, a};
        }
}

// ---- Fire slider (160x30): backdrop and 80x8 captions ------------------------------------------
// The control draws the value in red at the top centre, a lens at the value's position on the
// middle row, the caption over the bottom eight rows and flames lightening it; the backdrop stays
// dark so that all of these read, with the value track from x = 30 to 130 and step marks in the
// top corners.
void paintFireSliderBackdrop(Canvas& c, const char*, int) {
    int w = c.width, h = c.height;
    Mask plate = roundRectMask(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 5.0);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 5.0, 1.0);
    paintGradient(c, plate, 0.0, h, Rgb{30, 23, 20}, Rgb{11, 8, 7});
    paintGradient(c, rim, 0.0, h, Rgb{120, 62, 34}, Rgb{52, 24, 14});
    double y = h / 2.0 - 0.5, x0 = h, x1 = w - h;
    Mask groove = roundRectMask(w, h, x0 - 3.0, y - 1.5, x1 + 3.0, y + 2.5, 2.0);
    Mask core = roundRectMask(w, h, x0 - 1.0, y - 0.0, x1 + 1.0, y + 1.0, 0.5);
    paintSolid(c, groove, Rgb{5, 4, 4});
    paintShaded(c, core, [&](int x, int) { return fireColour(0.3 + 0.3 * (x - x0) / (x1 - x0)); });
    std::vector<Segment> minor, major;
    for (int k = 0; k <= 10; ++k) {
        double x = x0 + (x1 - x0) * k / 10.0 + 0.5;
        (k % 5 == 0 ? major : minor).push_back(Segment{x, y + 4.0, x, y + (k % 5 == 0 ? 6.5 : 5.0)});
    }
    paintSolid(c, segmentsMask(w, h, minor, 0.5), Rgb{92, 60, 44});
    paintSolid(c, segmentsMask(w, h, major, 0.5), Rgb{150, 96, 62});
    // Step marks: "-" in the top-left corner, "+" in the top-right one.
    std::vector<Segment> minus = {{4.5, 7.5, 10.5, 7.5}};
    std::vector<Segment> plus = {{w - 10.5, 7.5, w - 4.5, 7.5}, {w - 7.5, 4.5, w - 7.5, 10.5}};
    paintSolid(c, segmentsMask(w, h, minus, 0.8), Rgb{170, 100, 60});
    paintSolid(c, segmentsMask(w, h, plus, 0.8), Rgb{170, 100, 60});
}

// Only the red channel counts (the control takes it as intensity over its backdrop), so the words
// are drawn as intensity on black: full at the top row of the letters, a little less below.
void paintSliderCaption(Canvas& c, const char* word, int) {
    int x = (c.width - pixelTextWidth(word, 1)) / 2;
    Mask text = pixelTextMask(c.width, c.height, word, x, 0, 1);
    paintShaded(c, text, [](int, int y) {
        double e = 255.0 - 7.0 * y;
        return Rgb{e, e, 0.0};
    });
}

} // namespace art
