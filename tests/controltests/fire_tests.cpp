// Checks of the fire label and the fire slider: their buffer computations on small fixtures,
// and real windows driven through the window procedure. Frames are stepped by sending WM_TIMER
// directly and paints are forced with UpdateWindow, so no check waits for the clock.
#include <stdio.h>
#include <string.h>
#include "controls/fire_controls.h"
#include "controls/fire_frame.h"
#include "engine/numeric.h"
#include "tests/controltests/harness.h"

// Builds fire labels and sliders from zeroed descriptors, drives them with the harness's mouse
// helpers, timer ticks and forced paints, then reads the descriptors' animation fields and the
// window pixels. Every window test reuses the same static descriptors, so each one calls
// resetHoverState first and destroys its windows before it ends. Tests that turn
// toolkit.controlFlames off set it back to 1 themselves, so later tests start with flames on. The
// buffer tests instead call the lens, bevel, spark, slider and diffusion functions directly on
// small arrays, with the expected bytes worked out beside them.
static const COLORREF keyColour = RGB(0, 0, 255);
// Colour of the shape rectangle in the label pictures, which showsPicture expects inside the
// letters rectangle.
static const COLORREF letterColour = RGB(200, 100, 60);
// Each channel of letterColour halved: 200/2, 100/2, 60/2.
static const COLORREF halfLetter = RGB(100, 50, 30); // letters under cold flames, weight 0.5

// Descriptors live in static storage, as the dialogs keep them: they must outlive their windows.
static ControlDesc label, other, slider;

// memset clears every field, including the animation buffers and timerRunning, so a descriptor
// reused from an earlier test starts with no buffers and no running timer. Sizes are cast to
// int16_t; the largest used here (8000 x 2100) still fits.
static HWND makeLabel(ControlDesc* d, uint8_t style, int x, int y, int w, int h, HBITMAP picture, int id) {
    memset(d, 0, sizeof *d);
    d->kind = kindFireLabel;
    d->state = stateNormal;
    d->style = style;
    d->x = (int16_t)x;
    d->y = (int16_t)y;
    d->width = (int16_t)w;
    d->height = (int16_t)h;
    d->id = id;
    d->bmpNormal = picture;
    return createControl(d, testWindow(), testInstance());
}

// Every slider sits at (10, 300). Its backdrop is RGB(20, 40, 60) with the left half, 0..w/2, in
// RGB(60, 40, 20). Empty sizes still get a 1 x 1 bitmap. The hover bitmap is 80 x 8 with a red
// (180) rectangle from (10, 2) to (30, 6), which the caption check reads back.
static HWND makeSlider(ControlDesc* d, int w, int h, int low, int high, int value, int id) {
    memset(d, 0, sizeof *d);
    d->kind = kindFireSlider;
    d->state = stateNormal;
    d->x = 10;
    d->y = 300;
    d->width = (int16_t)w;
    d->height = (int16_t)h;
    d->id = id;
    d->valueLow = low;
    d->valueHigh = high;
    d->value = value;
    d->bmpNormal = makeShapeBitmap(w > 0 ? w : 1, h > 0 ? h : 1, RGB(20, 40, 60), RGB(60, 40, 20), 0, 0, w / 2, h);
    d->bmpHover = makeShapeBitmap(80, 8, RGB(0, 0, 0), RGB(180, 0, 0), 10, 2, 30, 6);
    return createControl(d, testWindow(), testInstance());
}

// SendMessageA calls the window procedure before returning, so each iteration runs exactly one
// frame.
static void tick(HWND hwnd, int count = 1) {
    for (int i = 0; i < count; i++) SendMessageA(hwnd, WM_TIMER, fireTimerId, 0);
}

// A missing heat buffer counts as not zero, so every "heat stays 0" check also requires the buffer
// to exist.
static bool heatIsZero(const ControlDesc& d) {
    if (!d.anim.heat) return false;
    for (int i = 0; i < d.anim.width * d.anim.height; i++)
        if (d.anim.heat[i] != 0) return false;
    return true;
}

// Pointer onto another control: the hover protocol repaints the label at once, which runs its
// leave handling.
static void leaveOnto(HWND otherWindow) { mouseMove(otherWindow, 1, 1); }

// Window pixels against the picture made by makeShapeBitmap(key, letterColour, rectangle).
static bool showsPicture(HWND hwnd, int w, int h, RECT letters) {
    // Samples every third pixel on both axes: a 60 x 20 label is checked at 20 x 7 = 140 points.
    // The rectangle is half-open on the right and bottom, as makeShapeBitmap is given it.
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            bool in = x >= letters.left && x < letters.right && y >= letters.top && y < letters.bottom;
            if (screenPixel(hwnd, x, y) != (in ? letterColour : keyColour)) return false;
        }
    return true;
}

// ---- Buffer computations ----

CONTROL_TEST(fireColorTableIsTheBuiltInPalette) {
    const uint8_t(*t)[3] = fireColorTable();
    check(t[0][0] == 0 && t[0][1] == 0 && t[0][2] == 0, "colour 0 is black");
    check(t[1][0] == 0x00 && t[1][1] == 0x00 && t[1][2] == 0x18, "colour 1 is dark blue");
    check(t[72][0] == 0xFC && t[72][1] == 0x44 && t[72][2] == 0x00, "colour 72 is orange");
    bool blue = false;
    // ORs in the third channel of every entry from 23 to 187 inclusive.
    for (int i = 23; i <= 187; i++) blue = blue || t[i][2] != 0;
    check(!blue, "no colour from red to yellow carries blue");
    check(t[255][0] == 0xFC && t[255][1] == 0xFC && t[255][2] == 0xFC, "colour 255 is near white");
}

// 9 x 9 picture, every pixel distinct: blue = x, green = y, red = 7.
static void fillGrid(uint8_t* p, int w, int h) {
    // Values are truncated to uint8_t, so pixels stay distinct only for sides up to 256; the
    // fixtures here are at most 9 wide.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            p[(y * w + x) * 3 + 0] = (uint8_t)x;
            p[(y * w + x) * 3 + 1] = (uint8_t)y;
            p[(y * w + x) * 3 + 2] = 7;
        }
}

// True when pixel (x, y) of a w-wide picture holds the grid colour of source pixel (sx, sy), i.e.
// was copied from there.
static bool pixelIs(const uint8_t* p, int w, int x, int y, int sx, int sy) {
    const uint8_t* q = p + (y * w + x) * 3;
    return q[0] == sx && q[1] == sy && q[2] == 7;
}

CONTROL_TEST(lensFoldsTheRimOntoTheCentre) {
    uint8_t src[9 * 9 * 3], dst[9 * 9 * 3];
    fillGrid(src, 9, 9);
    // The destination is also a grid, so any pixel the lens does not write still names its own
    // coordinates; the corner check depends on that.
    fillGrid(dst, 9, 9);
    fireLens(viewOfBuffer(src, 9, 9), viewOfBuffer(dst, 9, 9), 4, 4, 4);
    // Rim ring (s = 0): every pixel takes the centre's colour.
    static const int rim[][2] = {{4, 0}, {4, 8}, {0, 4}, {8, 4}, {5, 8}, {3, 0}};
    for (const auto& r : rim) checkf(pixelIs(dst, 9, r[0], r[1], 4, 4), "lens rim (%d, %d) takes the centre colour", r[0], r[1]);
    // Ring 3: s = (1 - 0.75^4) x 0.899 = 0.6145, so the pixel 3 below the centre shows the one 2 below.
    check(pixelIs(dst, 9, 4, 7, 4, 6), "lens ring 3 magnifies towards the centre");
    // Mirrored: 4 - 3 x 0.6145 = 2.16, so column 1 shows column 2.
    check(pixelIs(dst, 9, 1, 4, 2, 4), "lens ring 3, mirrored");
    check(pixelIs(dst, 9, 4, 4, 4, 4), "lens centre unchanged");
    check(pixelIs(dst, 9, 0, 0, 0, 0) && pixelIs(dst, 9, 8, 8, 8, 8), "lens leaves the corners outside the circle");
    // A freshly filled grid is the reference for the untouched source.
    uint8_t fresh[9 * 9 * 3];
    fillGrid(fresh, 9, 9);
    check(memcmp(src, fresh, sizeof fresh) == 0, "lens leaves its source alone");
}

CONTROL_TEST(lensStaysInsideItsPicture) {
    // The picture sits between guard bytes; centres at and beyond the edges.
    static uint8_t block[64 + 7 * 5 * 3 + 64];
    static const int centres[][2] = {{0, 0}, {6, 4}, {-3, 2}, {9, -2}, {100000, 2}, {-100000, -5}, {3, 2}};
    for (const auto& c : centres) {
        // The guards and picture are refilled for each centre, because the lens runs in place
        // (source and destination are one view) and changes the picture.
        memset(block, 0xA5, sizeof block);
        uint8_t* picture = block + 64;
        fillGrid(picture, 7, 5);
        PixelView v = viewOfBuffer(picture, 7, 5);
        fireLens(v, v, c[0], c[1], 5);
        bool guards = true;
        for (int i = 0; i < 64; i++) guards = guards && block[i] == 0xA5 && block[64 + 7 * 5 * 3 + i] == 0xA5;
        checkf(guards, "lens at (%d, %d) writes only inside the picture", c[0], c[1]);
    }
}

CONTROL_TEST(bevelShiftMovesFacesAndBack) {
    BevelGeometry b;
    bevelBuild(&b, 60, 40);
    check(b.count == 5 && b.faces[1].points[1].x == 60 && b.faces[1].points[1].y == 40, "bevel right face reaches (W, H)");
    check(b.faces[2].points[2].x == 8 && b.faces[2].points[2].y == 32, "bevel top face inset by 8");
    // A shift of -8 moves x by +4 and y by -8, as the checks below show; +8 undoes it exactly.
    bevelShift(&b, -8);
    check(b.faces[0].points[0].x == 4 && b.faces[0].points[0].y == -8, "press moves the faces 4 right and 8 down");
    check(b.faces[0].points[4].x == 0 && b.faces[0].points[4].y == 0, "point 4 does not move");
    bevelShift(&b, 8);
    // Face 3 point 3 at y 32 is the 8-pixel inset from height 40.
    check(b.faces[0].points[0].x == 0 && b.faces[0].points[0].y == 0 && b.faces[3].points[3].y == 32, "release moves them back");
}

CONTROL_TEST(bevelFacesAreLit) {
    // 40 x 30 frame, rgbCopy uniform 10: each face adds its light to the copy; row 0 is never lit.
    static uint8_t copy[40 * 30 * 3], rgb[40 * 30 * 3];
    memset(copy, 10, sizeof copy);
    memset(rgb, 0, sizeof rgb);
    BevelGeometry b;
    bevelBuild(&b, 40, 30);
    bevelLight(rgb, copy, 40, 30, b);
    struct Case {
        int row, col, value;
        const char* what;
    };
    static const Case cases[] = {
        {15, 2, 10 + 216, "left face"},   {15, 37, 10 + 51, "right face"},  {2, 20, 10 + 76, "bottom face"},
        {27, 20, 10 + 102, "top face"},   {0, 20, 0, "row 0"},             {15, 20, 0, "the middle"},
        {15, 39, 0, "the last column"},  {29, 20, 10 + 102, "the top row"}, {8, 20, 10 + 76, "bottom face's inner row"},
    };
    for (const Case& c : cases)
        checkf(rgb[(c.row * 40 + c.col) * 3] == c.value && rgb[(c.row * 40 + c.col) * 3 + 2] == c.value,
               "bevel: %s at row %d, column %d is %d (got %d)", c.what, c.row, c.col, c.value, rgb[(c.row * 40 + c.col) * 3]);
    // With the copy at 250, 250 + 51 on the right face would exceed a byte.
    memset(copy, 250, sizeof copy);
    bevelLight(rgb, copy, 40, 30, b);
    check(rgb[(15 * 40 + 37) * 3] == 255, "bevel light clamps at 255");
}

CONTROL_TEST(sliderSparksAndTheRaisedCopy) {
    static uint8_t heat[20 * 20];
    memset(heat, 0, sizeof heat);
    // The random state is saved and restored around this draw, so fireSliderSparks draws the same
    // number: n is 5..9 and g = n / 2 is 2..4.
    uint32_t saved = *toolkit.random;
    int32_t n = 5 + toolkitRand() % 5; // what the sparks will draw
    *toolkit.random = saved;
    int32_t g = n / 2;
    fireSliderSparks(heat, 20, 20, 3, 10, true);
    check(*toolkit.random != saved, "one random number drawn");
    // For g = 3: 3 x 15.9375 = 47.8125, truncated to 47.
    uint8_t peak = (uint8_t)truncToInt((float)g * 15.9375f);
    checkf(heat[g * 20 + 3 + g] == peak, "spark centre holds g x 15.9375 (g %d)", g);
    // (i, j) = (1, 0): g - (g - |1 - g|) x g, negative for g >= 2, kept as its low 8 bits.
    uint8_t corner = (uint8_t)truncToInt((float)(g - (g - (g - 1)) * g) * 15.9375f);
    check(heat[1 * 20 + 3] == corner, "spark edge value in two's complement");
    // H/4 for a 20-row buffer is 5 rows.
    check(heat[(g + 5) * 20 + 3 + g] == peak && heat[(1 + 5) * 20 + 3] == corner, "raised copy H/4 rows higher");
    bool rowZero = true;
    for (int x = 0; x < 20; x++) rowZero = rowZero && heat[x] == 0;
    // The cell starts at column 3 and spans n columns, so column 3 + n and column 2 of row 10 lie
    // outside it.
    check(rowZero && heat[10 * 20 + 3 + n] == 0 && heat[10 * 20 + 2] == 0, "nothing outside the cell");
}

CONTROL_TEST(sliderArithmetic) {
    // 160 x 30, values 5..55: travel 100, scale 2.
    SliderTrack t = sliderTrack(160, 30, 5, 55);
    static const int cases[][2] = {{80, 30}, {30, 5}, {31, 5}, {-50, 5}, {129, 54}, {130, 55}, {300, 55}};
    for (const auto& c : cases)
        checkf(sliderValueFromX(t, c[0]) == c[1], "value at x %d is %d (got %d)", c[0], c[1], sliderValueFromX(t, c[0]));
    // Position is 30 + (value - 5) x 2: value 30 lands at 80.
    check(sliderPosition(t, 30) == 80 && sliderPosition(t, 5) == 30 && sliderPosition(t, 55) == 130, "value positions");
    // Width 60 leaves 60 - 60 = 0 travel, and 7..7 is an empty range.
    SliderTrack flat = sliderTrack(60, 30, 7, 7); // no travel and no range
    check(flat.scale == 1.0f && sliderValueFromX(flat, 45) == 7, "zero travel and range divide by nothing");
    // Out of int32 range the truncation gives INT32_MIN (as x86 does): both ends land far left.
    check(sliderPosition(t, INT32_MIN) == -100000 && sliderPosition(t, INT32_MAX) == -100000 &&
              sliderPosition(t, 40000) == 80000 + 20,
          "extreme values stay in the band");
    // Start is x - size / 2, clamped to 0..width - size: 80 - 5 = 75, and 157 - 6 = 151 clamps to
    // 148.
    check(sliderSparkStart(3, 12, 160) == 0 && sliderSparkStart(157, 12, 160) == 148 && sliderSparkStart(80, 11, 160) == 75,
          "spark cell clamped to the strip");
    // 5 - 7 = -2 and width - size = -4, so the clamp to 0 is the one that holds.
    check(sliderSparkStart(5, 14, 10) == 0, "a strip narrower than a spark cell starts it at 0");
}

CONTROL_TEST(diffusionUsesLinearNeighbours) {
    // 3 x 4 heat, row 0 first. Row 2 averages into row 3, then row 1 into row 2; the last cell
    // of a row sees the first cell of the next row (written a moment before) as its right
    // neighbour. Worked by hand.
    static const uint8_t start[12] = {40, 0, 80, 16, 100, 4, 0, 0, 0, 200, 0, 0};
    static const uint8_t label[12] = {40, 0, 80, 4, 88, 1, 59, 27, 57, 5, 25, 2};
    // Differs from the label result only at index 5, which is 4 here against 1 for the label.
    static const uint8_t slider[12] = {40, 0, 80, 4, 88, 4, 59, 27, 57, 5, 25, 2}; // no cooling by 3
    uint8_t heat[12];
    memcpy(heat, start, 12);
    fireDiffuse(heat, 3, 4, true);
    check(memcmp(heat, label, 12) == 0, "label diffusion with linear neighbours, cooling by 12 and 3");
    memcpy(heat, start, 12);
    fireDiffuse(heat, 3, 4, false);
    check(memcmp(heat, slider, 12) == 0, "slider diffusion cools by 12 only");
    // Two rows give nothing to average from, so all six cells keep 9.
    uint8_t low[6] = {9, 9, 9, 9, 9, 9};
    fireDiffuse(low, 3, 2, true);
    check(low[0] == 9 && low[3] == 9 && low[5] == 9, "two rows: no diffusion");
}

// ---- Fire label ----

CONTROL_TEST(labelWithoutFlamesStaysCold) {
    // H is 24, so hover sets level 25 (H + 1).
    static const uint8_t styles[] = {labelPlain, labelZoom};
    for (uint8_t style : styles) {
        resetHoverState();
        toolkit.controlFlames = 0;
        HBITMAP pic = makeShapeBitmap(40, 24, keyColour, letterColour, 4, 6, 36, 18);
        HWND hwnd = makeLabel(&label, style, 10, 10, 40, 24, pic, 601);
        UpdateWindow(hwnd);
        mouseMove(hwnd, 5, 5);
        UpdateWindow(hwnd);
        tick(hwnd, 12);
        checkf(heatIsZero(label), "style %d, flames off: heat stays 0", style);
        checkf(label.anim.level == 25 && label.state == stateHover, "style %d: still hovered", style);
        // Rows 8..15 lie outside the edge zoom: letters half dark, the rest black.
        checkf(screenPixel(hwnd, 10, 12) == halfLetter, "style %d: letters half dark", style);
        checkf(screenPixel(hwnd, 2, 12) == RGB(0, 0, 0), "style %d: black around them", style);
        DestroyWindow(hwnd);
        // Restored inside the loop, so the next style starts its setup with flames on.
        toolkit.controlFlames = 1;
    }
}

CONTROL_TEST(labelHoverStartsTheTimer) {
    resetHoverState();
    HBITMAP pic = makeShapeBitmap(60, 20, keyColour, letterColour, 5, 4, 50, 16);
    HWND hwnd = makeLabel(&label, labelBevel, 10, 10, 60, 20, pic, 602);
    UpdateWindow(hwnd);
    // The level is 0 and no timer runs until the pointer arrives.
    check(label.anim.level == 0 && label.timerRunning == 0 && label.anim.mode == 1, "created still");
    mouseMove(hwnd, 5, 5);
    // H + 1 = 21 for a 20-high label.
    check(label.anim.level == 21 && label.state == stateHover, "hover sets level H + 1");
    UpdateWindow(hwnd);
    // Hovering alone does not start the timer; the paint does.
    check(label.timerRunning == 1, "the paint starts the timer");
    tick(hwnd, 3);
    check(label.anim.level == 21 && label.timerRunning == 1, "flames burn steadily while hovered");
    bool sparks = false;
    for (int i = 0; i < 60 * 20; i++) sparks = sparks || label.anim.heat[i] != 0;
    check(sparks, "hovered flames seed heat");
    // KillTimer returns nonzero only if the timer existed. The flag is cleared by hand afterwards
    // so the descriptor matches the stopped timer.
    check(KillTimer(hwnd, fireTimerId) != 0, "timer 1 runs");
    label.timerRunning = 0;
    DestroyWindow(hwnd);
    // Destruction leaves the buffer and DC fields null in the static descriptor.
    check(label.anim.heat == nullptr && label.anim.rgb == nullptr && label.anim.memoryDC == nullptr, "destruction frees");
}

CONTROL_TEST(labelFlamesDieDown) {
    resetHoverState();
    RECT letters = {5, 4, 50, 16};
    HBITMAP pic = makeShapeBitmap(60, 20, keyColour, letterColour, letters.left, letters.top, letters.right, letters.bottom);
    HWND hwnd = makeLabel(&label, labelZoom, 10, 10, 60, 20, pic, 603);
    // A second label to move the pointer onto, so the first one runs its leave handling.
    HWND next = makeLabel(&other, labelPlain, 100, 10, 60, 20, pic, 604);
    UpdateWindow(hwnd);
    UpdateWindow(next);
    mouseMove(hwnd, 5, 5);
    UpdateWindow(hwnd);
    tick(hwnd, 5);
    leaveOnto(next);
    check(label.state == stateNormal && label.anim.level == 10, "leave handling: normal, level H/2");
    int ticks = 0;
    // Capped at 100 ticks, so a timer that never stops still ends the test.
    while (label.timerRunning && ticks < 100) {
        tick(hwnd);
        ticks++;
    }
    checkf(ticks <= 20 / 4, "flames out after %d ticks (H/4 = 5)", ticks);
    check(label.anim.level == 0 && label.state == stateNormal, "level back at 0");
    UpdateWindow(hwnd);
    check(showsPicture(hwnd, 60, 20, letters), "the still picture returns");
    DestroyWindow(hwnd);
    DestroyWindow(next);
}

CONTROL_TEST(labelPressAndBevel) {
    resetHoverState();
    HBITMAP pic = makeShapeBitmap(60, 20, keyColour, letterColour, 5, 4, 50, 16);
    HWND hwnd = makeLabel(&label, labelBevel, 10, 10, 60, 20, pic, 605);
    UpdateWindow(hwnd);
    mouseMove(hwnd, 5, 5);
    UpdateWindow(hwnd);
    clearNotices();
    mouseDown(hwnd, 5, 5);
    // H + 10 = 30 for a 20-high label.
    check(label.anim.level == 30 && label.state == statePressed, "press sets level H + 10");
    // The same offsets that bevelShift(-8) gives in the bevel test.
    check(label.anim.bevel.faces[0].points[0].x == 4 && label.anim.bevel.faces[0].points[0].y == -8, "press shifts the bevel");
    tick(hwnd, 2);
    mouseDown(hwnd, 5, 5);
    // Face 1 point 0 at 60 + 4 = 64 shows the shift was applied once, not twice.
    check(label.anim.bevel.faces[0].points[0].x == 4 && label.anim.bevel.faces[1].points[0].x == 64 &&
              label.anim.bevel.faces[1].points[0].y == -8,
          "a second press does not shift again");
    mouseUp(hwnd, 5, 5);
    check(label.anim.level == 21 && label.state == stateHover, "release: hover, level H + 1");
    check(label.anim.bevel.faces[0].points[0].x == 0 && label.anim.bevel.faces[1].points[0].y == 0, "release moves the bevel back");
    pumpMessages();
    // Notices are posted, so they are counted after pumpMessages. clearNotices ran before the
    // press, so only the release's notice is counted.
    check(countNotices(WM_COMMAND, 605) == 1, "release notifies once");
    DestroyWindow(hwnd);
}

CONTROL_TEST(labelStoppedFromOutside) {
    resetHoverState();
    RECT letters = {3, 3, 30, 12};
    HBITMAP pic = makeShapeBitmap(40, 16, keyColour, letterColour, letters.left, letters.top, letters.right, letters.bottom);
    HWND hwnd = makeLabel(&label, labelPlain, 10, 10, 40, 16, pic, 606);
    UpdateWindow(hwnd);
    mouseMove(hwnd, 5, 5);
    UpdateWindow(hwnd);
    tick(hwnd, 4);
    // Setting the level to 0 from outside stands for a stop requested by other code.
    label.anim.level = 0;
    tick(hwnd);
    check(label.timerRunning == 0 && label.state == stateNormal && label.anim.level == 0, "stops at the next tick");
    UpdateWindow(hwnd);
    check(showsPicture(hwnd, 40, 16, letters), "and shows the still picture");
    DestroyWindow(hwnd);
}

// Rows of 25 pixels are 25 or 75 bytes: the frame bitmaps need padded rows.
CONTROL_TEST(labelOddWidthFrames) {
    static const uint8_t styles[] = {labelPlain, labelZoom, labelBevel};
    for (uint8_t style : styles) {
        resetHoverState();
        RECT letters = {3, 2, 20, 22};
        HBITMAP pic = makeShapeBitmap(25, 24, keyColour, letterColour, letters.left, letters.top, letters.right, letters.bottom);
        HWND hwnd = makeLabel(&label, style, 10, 10, 25, 24, pic, 607);
        UpdateWindow(hwnd);
        mouseMove(hwnd, 5, 5);
        UpdateWindow(hwnd);
        toolkit.controlFlames = 0;
        tick(hwnd, 3);
        if (style != labelBevel) {
            // Cold flames: every pixel of the unzoomed rows is half-dark letter or black.
            bool rowsRight = true;
            // Rows 8..15 lie outside the edge zoom, as in labelWithoutFlamesStaysCold.
            for (int y = 8; y < 16; y++)
                for (int x = 0; x < 25; x++) {
                    bool in = x >= letters.left && x < letters.right && y >= letters.top && y < letters.bottom;
                    rowsRight = rowsRight && screenPixel(hwnd, x, y) == (in ? halfLetter : RGB(0, 0, 0));
                }
            checkf(rowsRight, "style %d, width 25: rows land where they belong", style);
        }
        toolkit.controlFlames = 1;
        // Flames go back on. After the press and release, the level must return to H + 1 = 25.
        tick(hwnd, 20);
        mouseDown(hwnd, 5, 5);
        tick(hwnd, 5);
        mouseUp(hwnd, 5, 5);
        tick(hwnd, 5);
        checkf(label.anim.level == 25, "style %d, width 25: frames run", style);
        DestroyWindow(hwnd);
    }
}

CONTROL_TEST(lowLabelsNeitherDiffuseNorSpark) {
    // With fewer than three rows, as in the diffusion test, there is nothing to diffuse.
    static const int heights[] = {1, 2};
    for (int h : heights) {
        resetHoverState();
        HBITMAP pic = makeShapeBitmap(40, h, keyColour, letterColour, 1, 0, 39, h);
        HWND hwnd = makeLabel(&label, labelZoom, 10, 10, 40, h, pic, 608);
        UpdateWindow(hwnd);
        mouseMove(hwnd, 5, 0);
        UpdateWindow(hwnd);
        tick(hwnd, 3);
        checkf(heatIsZero(label), "height %d: no sparks", h);
        // Heat written by hand must survive both hover and press frames unchanged.
        for (int i = 0; i < 40 * h; i++) label.anim.heat[i] = (uint8_t)(50 + i);
        tick(hwnd, 3);
        mouseDown(hwnd, 5, 0);
        tick(hwnd, 3);
        bool same = true;
        for (int i = 0; i < 40 * h; i++) same = same && label.anim.heat[i] == (uint8_t)(50 + i);
        checkf(same, "height %d: heat neither diffuses nor cools", h);
        mouseUp(hwnd, 5, 0);
        DestroyWindow(hwnd);
    }
}

CONTROL_TEST(labelsWithoutBuffersStayStill) {
    struct Size {
        int w, h;
    };
    // Empty sizes make no buffers; the last is beyond what the label allocates.
    static const Size sizes[] = {{0, 20}, {30, 0}, {0, 0}, {-5, 12}, {8000, 2100}};
    for (const Size& s : sizes) {
        resetHoverState();
        HBITMAP pic = makeShapeBitmap(40, 20, keyColour, letterColour, 4, 4, 30, 16);
        HWND hwnd = makeLabel(&label, labelBevel, 0, 0, s.w, s.h, pic, 609);
        check(label.anim.heat == nullptr && label.anim.rgb == nullptr, "no buffers");
        UpdateWindow(hwnd);
        mouseMove(hwnd, 5, 5);
        UpdateWindow(hwnd);
        tick(hwnd, 3);
        mouseDown(hwnd, 5, 5);
        tick(hwnd, 2);
        mouseUp(hwnd, 5, 5);
        label.anim.level = 0;
        tick(hwnd);
        checkf(label.timerRunning == 0, "%d x %d: level cycle runs without buffers", s.w, s.h);
        UpdateWindow(hwnd);
        // (10, 10) lies inside the letters rectangle (4, 4)-(30, 16).
        if (s.w > 0 && s.h > 0) check(screenPixel(hwnd, 10, 10) == letterColour, "still picture shown");
        DestroyWindow(hwnd);
    }
}

// ---- Fire slider ----

static int valuesAtNotice[64];
static int noticedValues;
// Called for each WM_COMMAND the test window gets. It records slider.value at the moment the
// notice is handled, keeping at most 64 entries.
static void recordValue(WPARAM, LPARAM) {
    if (noticedValues < 64) valuesAtNotice[noticedValues++] = slider.value;
}

CONTROL_TEST(sliderPressFromPointer) {
    resetHoverState();
    HWND hwnd = makeSlider(&slider, 160, 30, 5, 55, 20, 701);
    UpdateWindow(hwnd);
    check(slider.anim.mode == 1 && slider.textRect.right == 25 && slider.textRect.bottom > 0, "created with its text box");
    // caption[3 x 80 + 15] is pixel (15, 3), inside the red rectangle; caption[0] is pixel (0, 0),
    // outside it.
    check(slider.caption[3 * 80 + 15] == 180 && slider.caption[0] == 0, "caption is the red channel of the top-left 80 x 8");
    struct Case {
        int x, y, value;
    };
    // Middle of the strip, clamps at both ends, the bottom corners jump to the ends.
    static const Case cases[] = {{80, 20, 30}, {31, 20, 5}, {-50, 20, 5}, {300, 20, 55},
                                 {129, 20, 54}, {3, 25, 5}, {157, 25, 55}, {100, 14, 40}};
    clearNotices();
    int n = 0;
    for (const Case& c : cases) {
        slider.value = 20;
        mouseDown(hwnd, c.x, c.y);
        checkf(slider.value == c.value && slider.anim.level == 40, "press at (%d, %d) gives %d (got %d)", c.x, c.y, c.value,
               slider.value);
        mouseUp(hwnd, c.x, c.y);
        // Each case produces two notices, one for the press and one for the release.
        n += 2;
    }
    pumpMessages();
    checkf(countNotices(WM_COMMAND, 701) == n, "every press and release notifies (%d)", countNotices(WM_COMMAND, 701));
    // H + 1 = 31 for a 30-high slider.
    check(slider.state == stateHover && slider.anim.mode == 1 && slider.anim.level == 31, "release: hover, mode 1, level H + 1");
    DestroyWindow(hwnd);
}

CONTROL_TEST(sliderCornerSteps) {
    resetHoverState();
    HWND hwnd = makeSlider(&slider, 160, 30, 5, 55, 5, 702);
    UpdateWindow(hwnd);
    struct Case {
        int x, y, before, after;
    };
    // Top-left corner cells (x < 15) step down by one with a floor at 5; top-right ones (x >= 146)
    // step up with a cap at 55.
    static const Case cases[] = {{3, 3, 5, 5}, {3, 3, 6, 5}, {14, 14, 30, 29}, {157, 2, 55, 55}, {146, 14, 54, 55}};
    for (const Case& c : cases) {
        clearNotices();
        slider.value = c.before;
        // Mode is reset to 1 before each press, so the switch to mode 2 is visible.
        slider.anim.mode = 1;
        mouseDown(hwnd, c.x, c.y);
        checkf(slider.value == c.after && slider.anim.mode == 2, "corner (%d, %d): %d -> %d, mode 2", c.x, c.y, c.before,
               c.after);
        mouseUp(hwnd, c.x, c.y);
        pumpMessages();
        checkf(countNotices(WM_COMMAND, 702) == 2, "corner (%d, %d): press and release notify", c.x, c.y);
    }
    clearNotices();
    slider.value = 30;
    mouseDown(hwnd, 15, 3); // x = H/2 is past the corner: the track, clamped to its start
    check(slider.value == 5 && slider.anim.mode == 1, "just right of the corner the pointer sets the value");
    mouseUp(hwnd, 15, 3);
    DestroyWindow(hwnd);
}

CONTROL_TEST(sliderDragging) {
    resetHoverState();
    // Range 0..100 over a travel of 100 gives scale 1: x 40 is value 10, and x 200 clamps to 100.
    HWND hwnd = makeSlider(&slider, 160, 30, 0, 100, 0, 703);
    UpdateWindow(hwnd);
    clearNotices();
    noticedValues = 0;
    onTestCommand = recordValue;
    static const int xs[] = {40, 60, 80, 200};
    static const int expect[] = {10, 30, 50, 100};
    for (int x : xs) {
        mouseMove(hwnd, x, 20, MK_LBUTTON);
        pumpMessages();
    }
    check(slider.state == statePressed && slider.anim.mode == 2 && slider.anim.level == 31, "dragging: pressed, mode 2");
    check(noticedValues == 4, "every move notifies");
    bool order = noticedValues == 4;
    for (int i = 0; i < 4 && order; i++) order = valuesAtNotice[i] == expect[i];
    check(order, "each notice sees the value of its move");
    // Shift or Control held with the button, or no button at all, must not drag.
    static const WPARAM others[] = {MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_CONTROL, 0};
    for (WPARAM keys : others) {
        clearNotices();
        noticedValues = 0;
        // Mode is set to 2 before each move, so falling back to 1 is observable.
        slider.anim.mode = 2;
        mouseMove(hwnd, 70, 20, keys);
        pumpMessages();
        checkf(slider.value == 100 && slider.state == stateHover && slider.anim.mode == 1 && noticedValues == 0,
               "keys %#x: only hovers", (unsigned)keys);
    }
    onTestCommand = nullptr;
    DestroyWindow(hwnd);
}

CONTROL_TEST(sliderFramesAndStill) {
    struct Size {
        int w, h;
    };
    // Sizes include a strip narrower than a spark cell, a 1-row strip, a zero width and odd sides.
    static const Size sizes[] = {{160, 30}, {25, 7}, {10, 30}, {90, 1}, {0, 30}, {161, 31}};
    for (const Size& s : sizes) {
        resetHoverState();
        HWND hwnd = makeSlider(&slider, s.w, s.h, -1000, 1000, -999, 704);
        UpdateWindow(hwnd);
        mouseMove(hwnd, 40, 3);
        UpdateWindow(hwnd);
        tick(hwnd, 10);
        mouseMove(hwnd, 60, 3, MK_LBUTTON);
        tick(hwnd, 10);
        mouseDown(hwnd, 2, 2);
        tick(hwnd, 5);
        mouseUp(hwnd, 2, 2);
        // Dropping the level to 0 must stop the timer at the next tick and bring back the still
        // picture, mode 1.
        slider.anim.level = 0;
        tick(hwnd);
        UpdateWindow(hwnd);
        checkf(slider.timerRunning == 0 && slider.anim.mode == 1, "%d x %d slider: frames and still picture", s.w, s.h);
        DestroyWindow(hwnd);
        check(slider.anim.heat == nullptr && slider.anim.background == nullptr, "destruction frees");
    }
}

CONTROL_TEST(sliderWithoutFlamesShowsTheBackdrop) {
    resetHoverState();
    toolkit.controlFlames = 0;
    HWND hwnd = makeSlider(&slider, 160, 30, 0, 100, 100, 705);
    UpdateWindow(hwnd);
    mouseMove(hwnd, 20, 20);
    UpdateWindow(hwnd);
    tick(hwnd, 6);
    check(heatIsZero(slider), "flames off: heat stays 0");
    // Left of the lens (value 100 sits at x 130), below the text, above the caption.
    check(screenPixel(hwnd, 20, 21) == RGB(60, 40, 20) && screenPixel(hwnd, 100, 21) == RGB(20, 40, 60),
          "flames off: the backdrop shows");
    // The value in pure red right of the centre, nothing of it left of the centre.
    bool red = false, leftOfCentre = false;
    for (int y = 0; y < slider.textRect.bottom && y < 30; y++)
        for (int x = 60; x < 80 + 3 * slider.charWidth + 2; x++) {
            bool pure = screenPixel(hwnd, x, y) == RGB(255, 0, 0);
            red = red || (pure && x >= 80);
            leftOfCentre = leftOfCentre || (pure && x < 80);
        }
    check(red && !leftOfCentre, "value text in red from the centre");
    toolkit.controlFlames = 1;
    DestroyWindow(hwnd);
}
