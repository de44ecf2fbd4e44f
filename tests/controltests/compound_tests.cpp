// Tests of the containers, the preview window, the colour-ramp editor and the direction dial,
// driven through their window procedures.
#include "controls/dial_rules.h"
#include "engine/engine.h"
#include "tests/controltests/harness.h"

#include <math.h>
#include <string.h>

// Magenta is the key colour of the button, track and swatch images built here; pixels in it lie
// outside a control's shape, so a pointer over them is off the shape.
static const COLORREF keyColour = RGB(255, 0, 255);

// Paints the whole test window at once and then drains the queue, so later screenPixel reads see
// what the controls drew. Tests call it after creating windows and before their first pixel check.
static void showAll() {
    paintNow(testWindow());
    pumpMessages();
}

// Zeroes the descriptor first so the bitmap, extra style and handle start empty and callers set
// only what they need. Position and size narrow to 16 bits, so values outside -32768..32767 would
// wrap.
static void describeContainer(ContainerDesc* c, int x, int y, int w, int h, int32_t mode) {
    memset(c, 0, sizeof *c);
    c->x = (int16_t)x;
    c->y = (int16_t)y;
    c->width = (int16_t)w;
    c->height = (int16_t)h;
    c->id = -1;
    c->mode = mode;
}

// Builds a push button whose three images differ only in grey level, so a pixel read tells which
// image is showing. Each image has the button's size, with its shape starting at (2, 2) and the
// rest in the key colour.
static void describeButton(ControlDesc* d, int x, int y, int w, int h, int32_t id) {
    memset(d, 0, sizeof *d);
    d->kind = kindButton;
    d->style = 1;
    d->state = stateNormal;
    d->x = (int16_t)x;
    d->y = (int16_t)y;
    d->width = (int16_t)w;
    d->height = (int16_t)h;
    d->id = id;
    // The shape starts at (2, 2), so the two top rows and left columns stay in the key colour; a
    // pointer at (1, 1) would be off the shape.
    d->bmpNormal = makeShapeBitmap(w, h, keyColour, RGB(90, 90, 90), 2, 2, w, h);
    d->bmpHover = makeShapeBitmap(w, h, keyColour, RGB(160, 160, 160), 2, 2, w, h);
    d->bmpPressed = makeShapeBitmap(w, h, keyColour, RGB(220, 220, 220), 2, 2, w, h);
}

// ---------------------------------------------------------------------------------------------
// Containers

static ContainerDesc backdrop, page, picture, strip;
static ControlDesc pageButton, outsideButton;

// Nests a button two containers deep (backdrop, then page) and puts a second button straight on
// the test window. The second button gives the hover protocol a target outside the containers once
// the pointer has crossed the page.
CONTROL_TEST(containersPassNotificationsUp) {
    describeContainer(&backdrop, 0, 0, 300, 200, containerPlain);
    backdrop.extraStyle = WS_BORDER;
    describeContainer(&page, 10, 10, 200, 150, containerPlain);
    createContainer(&backdrop, testWindow(), testInstance());
    createContainer(&page, backdrop.hwnd, testInstance());
    check(!IsWindowVisible(backdrop.hwnd), "a plain container is not visible at creation");
    check((GetWindowLongA(backdrop.hwnd, GWL_STYLE) & WS_BORDER) != 0, "the extra style is added");
    // Plain containers start hidden, so both are shown before the buttons are added; the pixel and
    // hover checks below need them on screen.
    ShowWindow(backdrop.hwnd, SW_SHOW);
    ShowWindow(page.hwnd, SW_SHOW);
    describeButton(&pageButton, 20, 20, 30, 30, 777);
    createControl(&pageButton, page.hwnd, testInstance());
    describeButton(&outsideButton, 400, 300, 30, 30, 778);
    createControl(&outsideButton, testWindow(), testInstance());
    showAll();
    // Point (250, 150) is inside the 300 x 200 backdrop but outside the page, which covers 10..210
    // by 10..160, so it reads the backdrop's own background.
    check(screenPixel(backdrop.hwnd, 250, 150) == RGB(0, 0, 0), "a plain container shows the black class background");

    // The move comes first because a press on a button that is not hovered leaves it normal (see
    // the click rule table), and the release would then only notify without the click sequence.
    mouseMove(pageButton.hwnd, 10, 10);
    mouseDown(pageButton.hwnd, 10, 10);
    mouseUp(pageButton.hwnd, 10, 10);
    pumpMessages();
    check(countNotices(WM_COMMAND, 777) == 1 && noticeCount() == 1 && !notice(0).sent,
          "a notification from two containers deep reaches the top window, posted");

    clearNotices();
    // The key press goes straight to the button. The check expects it at the test window as a sent
    // WM_KEYDOWN, with the key code in the notice's id field.
    SendMessageA(pageButton.hwnd, WM_KEYDOWN, 0x70, 7);
    check(noticeCount() == 1 && notice(0).message == WM_KEYDOWN && notice(0).id == 0x70 && notice(0).sent,
          "key presses are sent up through the containers");

    clearNotices();
    // Moving onto the page after the button was hovered runs the button's leave handling. The
    // container itself must not become the hover window.
    mouseMove(page.hwnd, 100, 100);
    check(toolkit.hoverWindow == nullptr && pageButton.state == stateNormal,
          "a container stores no hover window and the control it took over from drops its hover look");
    mouseMove(outsideButton.hwnd, 10, 10);
    check(outsideButton.state == stateHover && toolkit.leavePending == 0, "after a container nothing is left pending");
    check(noticeCount() == 0, "hovering through containers notifies nothing");

    clearNotices();
    // The timer message goes to the inner container, not to the button. pumpMessages delivers it,
    // and it must still reach the top window as a posted message.
    PostMessageA(page.hwnd, WM_TIMER, 42, 0);
    pumpMessages();
    check(countNotices(WM_TIMER, 42) == 1 && !notice(0).sent, "timer messages are posted up through the containers");
}

CONTROL_TEST(containerPictureAndRampBands) {
    describeContainer(&picture, 10, 10, 60, 40, containerBitmap);
    // The shape covers (5, 5) to (40, 30) of a 40 x 30 bitmap. So (0, 0) reads the background
    // colour, (20, 20) reads the shape colour, and (50, 35) lies outside the bitmap in the 60 x 40
    // container.
    picture.bitmap = makeShapeBitmap(40, 30, RGB(10, 20, 30), RGB(200, 100, 50), 5, 5, 40, 30);
    createContainer(&picture, testWindow(), testInstance());
    // Gives each entry a different blue, green and red, stored in B, G, R order with byte 3 zero.
    // The expected pixel is rebuilt below as RGB(entry[2], entry[1], entry[0]).
    for (int i = 0; i < 256; i++) {
        rampTable[i][0] = (uint8_t)i;         // blue
        rampTable[i][1] = (uint8_t)(255 - i); // green
        rampTable[i][2] = (uint8_t)(i / 2);   // red
        rampTable[i][3] = 0;
    }
    // The strip is 25 wide, so the pixel checks read its middle column at x 12.
    describeContainer(&strip, 100, 10, 25, 100, containerRamp);
    createContainer(&strip, testWindow(), testInstance());
    showAll();
    check(IsWindowVisible(picture.hwnd) && IsWindowVisible(strip.hwnd), "picture and ramp containers are visible at creation");
    check(screenPixel(picture.hwnd, 0, 0) == RGB(10, 20, 30) && screenPixel(picture.hwnd, 20, 20) == RGB(200, 100, 50),
          "a picture container shows its bitmap from the top-left corner");
    check(screenPixel(picture.hwnd, 50, 35) == RGB(0, 0, 0), "beyond a smaller bitmap the black background shows");

    // Band i covers rows trunc(a i) to trunc(a + a i), a = 100 / 256; a row shows the last band
    // that covers it.
    static const int rows[] = {0, 1, 2, 37, 50, 98, 99};
    // a = 0.390625, so 256 bands share 100 rows and most rows are covered by two or three bands.
    float a = 100.0f * (1.0f / 256.0f);
    // Worked for row 0: band 0 ends at trunc(0.39) = 0 and band 1 at trunc(0.78) = 0, so both are
    // empty. Band 2 covers 0..trunc(1.17) = 1, and band 3 starts at row 1, so row 0 shows entry 2.
    // Row 99 is covered last by band 255, which spans trunc(99.6) = 99 to trunc(100.0) = 100.
    for (int y : rows) {
        int entry = -1;
        for (int i = 0; i < 256; i++)
            if ((int)(a * (float)i) <= y && y < (int)(a + a * (float)i)) entry = i;
        COLORREF want = RGB(rampTable[entry][2], rampTable[entry][1], rampTable[entry][0]);
        checkf(screenPixel(strip.hwnd, 12, y) == want, "ramp strip row %d shows entry %d", y, entry);
    }
}

// ---------------------------------------------------------------------------------------------
// Preview window

static PreviewDesc preview;
static ControlDesc previewNeighbour;
// Filled inside the notification callback and compared after the release, so the test sees the
// state at the moment the parent was told.
static int32_t seenOffsetX, seenOffsetY, seenDragX;

// Installed as onTestCommand, so it runs when a notification arrives. It copies the shared source
// offset and the drag offset at that moment, which shows whether dragX was still set when the
// parent heard.
static void readOffsetsAtNotification(WPARAM, LPARAM) {
    seenOffsetX = *toolkit.sourceOffsetX;
    seenOffsetY = *toolkit.sourceOffsetY;
    seenDragX = toolkit.dragX;
}

CONTROL_TEST(previewDragging) {
    memset(&preview, 0, sizeof preview);
    preview.x = 300;
    preview.y = 100;
    preview.width = 100;
    preview.height = 80;
    preview.id = 5;
    preview.visible = 1;
    // The shape starts at x 50, so source columns below 50 are green and the rest red. That lets a
    // pixel read tell which source column shows after the picture is shifted.
    preview.bitmap = makeShapeBitmap(100, 80, RGB(0, 120, 0), RGB(120, 0, 0), 50, 0, 100, 80);
    createPreview(&preview, testWindow(), testInstance());
    describeButton(&previewNeighbour, 420, 100, 30, 30, 601);
    createControl(&previewNeighbour, testWindow(), testInstance());
    showAll();
    check(IsWindowVisible(preview.hwnd) && screenPixel(preview.hwnd, 10, 10) == RGB(0, 120, 0),
          "the preview shows its picture");
    onTestCommand = readOffsetsAtNotification;

    *toolkit.sourceOffsetX = 7;
    *toolkit.sourceOffsetY = 3;
    // The pointer is pressed at (20, 20) and moved by (5, 2), then to a total of (10, 5). dragX
    // and dragY hold the displacement from the press, not from the last step.
    mouseMove(preview.hwnd, 20, 20);
    mouseDown(preview.hwnd, 20, 20);
    mouseMove(preview.hwnd, 25, 22, MK_LBUTTON);
    mouseMove(preview.hwnd, 30, 25, MK_LBUTTON);
    check(toolkit.dragX == 10 && toolkit.dragY == 5 && noticeCount() == 0, "the drag follows the pointer without notifying");
    // With the picture shifted by (10, 5): (5, 2) lies above and left of it, so it shows black;
    // (15, 10) reads source (5, 5), which is green; (65, 10) reads source (55, 5), which is red.
    check(screenPixel(preview.hwnd, 5, 2) == RGB(0, 0, 0) && screenPixel(preview.hwnd, 15, 10) == RGB(0, 120, 0) &&
              screenPixel(preview.hwnd, 65, 10) == RGB(120, 0, 0),
          "the picture is drawn at the drag offset over black, at once");
    mouseUp(preview.hwnd, 30, 25);
    pumpMessages();
    // Worked: the offset (7, 3) minus the drag (10, 5) gives (-3, -2), so the source offset moves
    // opposite to the drag.
    check(*toolkit.sourceOffsetX == -3 && *toolkit.sourceOffsetY == -2,
          "dragging 10 right and 5 down moves sourceOffset by (-10, -5)");
    check(noticeCount() == 1 && notice(0).id == 5 && notice(0).sent, "exactly one notification, sent on release");
    check(seenOffsetX == -3 && seenOffsetY == -2 && seenDragX == 10,
          "the parent sees the new offset while the drag offset is still set");
    check(toolkit.dragX == 0 && toolkit.dragY == 0 && GetCapture() == nullptr, "the release ends the drag");

    clearNotices();
    // Press and release at the same point make a drag of (0, 0); the release still notifies.
    mouseDown(preview.hwnd, 40, 40);
    mouseUp(preview.hwnd, 40, 40);
    pumpMessages();
    check(noticeCount() == 1 && *toolkit.sourceOffsetX == -3 && *toolkit.sourceOffsetY == -2,
          "a click without moving notifies with an unchanged offset");

    clearNotices();
    mouseDown(preview.hwnd, 40, 40);
    // The move carries MK_SHIFT with the left button; the check expects neither a drag nor an
    // offset change.
    mouseMove(preview.hwnd, 60, 70, MK_LBUTTON | MK_SHIFT);
    mouseUp(preview.hwnd, 60, 70);
    pumpMessages();
    check(noticeCount() == 1 && *toolkit.sourceOffsetX == -3 && *toolkit.sourceOffsetY == -2,
          "dragging with Shift held moves nothing");

    // Leaving for another toolkit window in the middle of a drag commits it.
    clearNotices();
    // Worked: a drag of (4, 1) from (-3, -2) gives (-7, -3). Moving onto the neighbour button with
    // the button still held runs the preview's leave handling, which must commit that drag.
    mouseDown(preview.hwnd, 40, 40);
    mouseMove(preview.hwnd, 44, 41, MK_LBUTTON);
    mouseMove(previewNeighbour.hwnd, 10, 10, MK_LBUTTON);
    pumpMessages();
    check(*toolkit.sourceOffsetX == -7 && *toolkit.sourceOffsetY == -3 && countNotices(WM_COMMAND, 5) == 1 &&
              toolkit.dragX == 0,
          "the leave handling of a dragged preview commits the drag");
    // Drops any capture the interrupted drag still holds. The lines after it zero the shared
    // offsets so later tests start from (0, 0).
    ReleaseCapture();
    *toolkit.sourceOffsetX = 0;
    *toolkit.sourceOffsetY = 0;
}

// ---------------------------------------------------------------------------------------------
// Colour-ramp editor

static PaletteEditorDesc editor;

// The stops keep descending values. Each stop's range runs from the next stop's value up to the
// previous stop's, with stop 1 capped at 255 and stop 4 floored at 0. For example, 200, 150, 100,
// 50 give ranges 150..255, 100..200, 50..150 and 0..100.
static bool limitsFollowValues(const PaletteEditorDesc& e) {
    return e.sliderStop1.lowLimit == e.sliderStop2.value && e.sliderStop1.highLimit == 255 &&
           e.sliderStop2.lowLimit == e.sliderStop3.value && e.sliderStop2.highLimit == e.sliderStop1.value &&
           e.sliderStop3.lowLimit == e.sliderStop4.value && e.sliderStop3.highLimit == e.sliderStop2.value &&
           e.sliderStop4.lowLimit == 0 && e.sliderStop4.highLimit == e.sliderStop3.value;
}

// The editor's ramp is what the ramp builder makes of the stops in the descriptors.
static bool rampMatchesStops(const PaletteEditorDesc& e) {
    // Builds a second ramp into a zeroed table and compares all 1024 bytes with the editor's
    // table. The zeroing makes entries the builder leaves unwritten, such as the last one, compare
    // equal.
    uint8_t expected[256][4];
    memset(expected, 0, sizeof expected);
    // Slider values go to the builder as 255 - value, so stop 1 at 200 is passed as 55.
    buildGradientRamp(expected, e.swatchStop1.color, e.swatchStop2.color, e.swatchStop3.color, e.swatchStop4.color,
                      255 - e.sliderStop1.value, 255 - e.sliderStop2.value, 255 - e.sliderStop3.value,
                      255 - e.sliderStop4.value);
    return memcmp(expected, rampTable, sizeof expected) == 0;
}

// Sets a stop's value and colour together before creation; the limits are set separately by the
// caller.
static void setStop(ControlDesc* slider, ControlDesc* swatch, int32_t value, COLORREF colour) {
    slider->value = value;
    swatch->color = colour;
}

// Drags a stop slider from a press at pressY to dragY and releases it there.
static void dragStop(ControlDesc* slider, int pressY, int dragY) {
    // Hovers first because a slider only takes a press while hovered. x 12 is the middle of the
    // 25-wide slider.
    mouseMove(slider->hwnd, 12, pressY);
    mouseDown(slider->hwnd, 12, pressY);
    // For these 25 x 100 sliders with a 15-pixel thumb, a drag sets the value to trunc(255 - (y -
    // 7) x 3), clamped to the stop's lowLimit..highLimit.
    mouseMove(slider->hwnd, 12, dragY, MK_LBUTTON);
    mouseUp(slider->hwnd, 12, dragY);
    pumpMessages();
}

// Lays out a 125 x 140 editor: a 20-row title, then a 100-row band of four stop sliders around the
// ramp strip, then a 20-row band of swatches around the check box.
CONTROL_TEST(rampEditor) {
    memset(&editor, 0, sizeof editor);
    editor.x = 10;
    editor.y = 200;
    editor.width = 125;
    editor.height = 140;
    editor.id = 150;
    editor.mode = 4;
    editor.bmpTrack = makeShapeBitmap(25, 100, keyColour, RGB(60, 60, 60), 1, 1, 25, 100);
    editor.bmpTrackHover = makeShapeBitmap(25, 100, keyColour, RGB(80, 80, 80), 1, 1, 25, 100);
    editor.bmpThumbA = makeShapeBitmap(20, 20, RGB(0, 0, 0), RGB(230, 230, 230), 1, 1, 20, 20);
    editor.bmpThumbB = makeShapeBitmap(20, 20, RGB(0, 0, 0), RGB(200, 200, 230), 1, 1, 20, 20);
    editor.bmpSwatch = makeShapeBitmap(25, 20, keyColour, RGB(100, 100, 0), 1, 1, 25, 20);
    editor.bmpSwatchHover = makeShapeBitmap(25, 20, keyColour, RGB(150, 150, 0), 1, 1, 25, 20);
    editor.bmpSwatchPressed = makeShapeBitmap(25, 20, keyColour, RGB(200, 200, 0), 1, 1, 25, 20);
    editor.bmpTitle = makeSolidBitmap(125, 20, RGB(30, 60, 90));
    setStop(&editor.sliderStop1, &editor.swatchStop1, 200, RGB(255, 0, 0));
    setStop(&editor.sliderStop2, &editor.swatchStop2, 150, RGB(0, 255, 0));
    setStop(&editor.sliderStop3, &editor.swatchStop3, 100, RGB(0, 0, 255));
    setStop(&editor.sliderStop4, &editor.swatchStop4, 50, RGB(255, 255, 255));
    // These limits match the initial values (200, 150, 100, 50), as checked after creation.
    editor.sliderStop1.lowLimit = 150;
    editor.sliderStop2.lowLimit = 100;
    editor.sliderStop2.highLimit = 200;
    editor.sliderStop3.lowLimit = 50;
    editor.sliderStop3.highLimit = 150;
    editor.sliderStop4.highLimit = 100;
    // The check box starts checked; creation must keep this state.
    editor.gradientToggle.state = statePressed;
    // Zeroing the table first means the creation check proves the editor built the ramp itself.
    memset(rampTable, 0, sizeof rampTable);
    createPaletteEditor(&editor, testWindow(), testInstance());
    showAll();

    // Layout.
    struct Placed {
        HWND hwnd;
        int x, y, w, h, id;
    };
    const Placed placed[] = {
        {editor.sliderStop1.hwnd, 0, 20, 25, 100, 2},  {editor.sliderStop2.hwnd, 25, 20, 25, 100, 3},
        {editor.sliderStop3.hwnd, 75, 20, 25, 100, 4}, {editor.sliderStop4.hwnd, 100, 20, 25, 100, 5},
        {editor.swatchStop1.hwnd, 0, 120, 25, 20, 9},  {editor.swatchStop2.hwnd, 25, 120, 25, 20, 8},
        {editor.swatchStop3.hwnd, 75, 120, 25, 20, 7}, {editor.swatchStop4.hwnd, 100, 120, 25, 20, 6},
        {editor.rampStrip.hwnd, 50, 20, 25, 100, -1},  {editor.title.hwnd, 0, 0, 125, 20, -1},
        {editor.gradientToggle.hwnd, 50, 120, 25, 20, 10},
    };
    // Maps each child's screen rectangle into the editor's client coordinates and compares
    // position, size, parent and identifier. The identifier is narrowed to 16 bits so that -1
    // matches whether it comes back sign-extended or as its low 16 bits.
    bool laidOut = true;
    for (const Placed& p : placed) {
        RECT r;
        GetWindowRect(p.hwnd, &r);
        MapWindowPoints(HWND_DESKTOP, editor.hwnd, (POINT*)&r, 2);
        laidOut = laidOut && GetParent(p.hwnd) == editor.hwnd && r.left == p.x && r.top == p.y &&
                  r.right - r.left == p.w && r.bottom - r.top == p.h && (int)(int16_t)GetDlgCtrlID(p.hwnd) == p.id;
    }
    check(laidOut, "the eleven children sit where the layout puts them, with their identifiers");
    HWND order[11];
    int n = 0;
    // Walks the children from GW_CHILD along GW_HWNDNEXT, at most 11, and compares them with the
    // expected sequence. Stop 4 comes second, and the swatches run 1 to 4 although their
    // identifiers run 9 down to 6.
    for (HWND c = GetWindow(editor.hwnd, GW_CHILD); c && n < 11; c = GetWindow(c, GW_HWNDNEXT)) order[n++] = c;
    const HWND wanted[11] = {editor.sliderStop1.hwnd, editor.sliderStop4.hwnd, editor.sliderStop2.hwnd,
                             editor.sliderStop3.hwnd, editor.swatchStop1.hwnd, editor.swatchStop2.hwnd,
                             editor.swatchStop3.hwnd, editor.swatchStop4.hwnd, editor.rampStrip.hwnd,
                             editor.title.hwnd,       editor.gradientToggle.hwnd};
    check(n == 11 && memcmp(order, wanted, sizeof wanted) == 0, "the children are created in the editor's order");
    check(editor.sliderStop1.style == (sliderThumb | sliderVertical) && editor.sliderStop1.thumbSize == 15 &&
              editor.sliderStop3.bmpPressed == editor.bmpThumbB && editor.gradientToggle.state == statePressed &&
              editor.gradientToggle.kind == kindToggle && editor.gradientToggle.style == 0,
          "the children's descriptors are filled; the check box keeps the caller's state");
    // Stop 1 is red, so entry 0 has red (byte 2) at 255 and green (byte 1) at 0.
    check(rampTable[0][2] == 255 && rampTable[0][1] == 0 && rampMatchesStops(editor), "the ramp is built at creation from the stops");
    check(limitsFollowValues(editor), "the caller's limits are consistent to start with");

    // Stop 2 dragged above stop 1 stops at stop 1's value.
    dragStop(&editor.sliderStop2, 60, -5);
    check(editor.sliderStop2.value == 200, "dragging stop 2 above stop 1 stops at stop 1's value");
    check(limitsFollowValues(editor), "stop 1's lowLimit and stop 3's highLimit follow stop 2");
    check(rampMatchesStops(editor), "the ramp is rebuilt from the new stops");
    bool allEditor = noticeCount() == 2;
    for (int i = 0; i < noticeCount(); i++) allEditor = allEditor && notice(i).id == 150 && notice(i).lParam == 0;
    check(allEditor, "every notification carries the editor's identifier (one per move, one per release)");
    check(screenPixel(editor.rampStrip.hwnd, 12, 0) == RGB(255, 0, 0), "the strip's top row shows stop 1's colour");
    // Row 99 shows entry 255, the last band, which stays 0 and so shows black.
    check(screenPixel(editor.rampStrip.hwnd, 12, 99) == RGB(0, 0, 0), "its bottom row shows the unwritten last entry");
    check(rampTable[255][0] == 0 && rampTable[255][1] == 0 && rampTable[255][2] == 0 && rampTable[255][3] == 0,
          "the ramp's last entry stays 0");

    clearNotices();
    // Worked: y 99 asks for 255 - 92 x 3 = -21. Stop 1's lowLimit is stop 2's value, now 200, so
    // stop 1 cannot go below 200.
    dragStop(&editor.sliderStop1, 30, 99);
    check(editor.sliderStop1.value == 200 && editor.sliderStop2.value == 200, "dragging stop 1 down pushes nothing");

    // Stops 3 and 4: limits follow every change.
    dragStop(&editor.sliderStop3, 60, 20); // wants 216, held at v2 = 200
    check(editor.sliderStop3.value == 200 && limitsFollowValues(editor), "stop 3 is held below stop 2; limits follow");
    dragStop(&editor.sliderStop4, 60, 99); // wants -21, held at 0
    check(editor.sliderStop4.value == 0 && limitsFollowValues(editor), "stop 4 is held at 0; stop 3's lowLimit follows");
    // Worked: y 90 gives 255 - 83 x 3 = 6, inside stop 3's range 0..200 (stop 4 at 0, stop 2 at
    // 200).
    dragStop(&editor.sliderStop3, 60, 90); // 6
    check(editor.sliderStop3.value == 6 && limitsFollowValues(editor), "stop 3 moved down; its neighbours' limits follow");
    check(rampMatchesStops(editor) && rampTable[255][0] == 0 && rampTable[255][2] == 0,
          "the ramp follows every stop; the last entry still stays 0");

    // The check box only passes its notification on.
    clearNotices();
    uint8_t before[256][4];
    memcpy(before, rampTable, sizeof before);
    // Changed behind the editor's back. If the toggle's notification made the editor recompute
    // limits, stop 2's highLimit would become 255 and the check would fail. The value is restored
    // after the checks.
    editor.sliderStop1.value = 255; // a change the editor must not notice on the check box's message
    mouseMove(editor.gradientToggle.hwnd, 12, 10);
    mouseDown(editor.gradientToggle.hwnd, 12, 10);
    mouseUp(editor.gradientToggle.hwnd, 12, 10);
    pumpMessages();
    // The toggle started checked, so one click leaves it unchecked and hovered.
    check(editor.gradientToggle.state == stateHover && noticeCount() == 1 && notice(0).id == 150,
          "the check box unchecks and the editor passes the notification on");
    check(memcmp(before, rampTable, sizeof before) == 0 && editor.sliderStop2.highLimit == 200,
          "the check box's notification changes neither ramp nor limits");
    editor.sliderStop1.value = 200;

    // A cancelled colour chooser still rebuilds the ramp (unchanged) and notifies.
    clearNotices();
    // The colour is changed directly. The chooser is cancelled below, so this colour stays and the
    // rebuild uses it.
    editor.swatchStop4.color = RGB(0, 0, 200); // takes effect at the rebuild
    mouseMove(editor.swatchStop4.hwnd, 12, 10);
    mouseDown(editor.swatchStop4.hwnd, 12, 10);
    // The release opens the colour chooser, so a watcher that cancels dialogs is started before
    // it. Its count shows that the chooser did open.
    HANDLE watcher = startDialogCanceller();
    mouseUp(editor.swatchStop4.hwnd, 12, 10);
    long cancels = stopDialogCanceller(watcher);
    pumpMessages();
    check(cancels >= 1 && noticeCount() == 1 && notice(0).id == 150 && editor.swatchStop4.color == RGB(0, 0, 200),
          "a cancelled swatch chooser keeps the colour and the editor notifies");
    check(rampMatchesStops(editor), "and the ramp is rebuilt from the stops");
}

// ---------------------------------------------------------------------------------------------
// Direction dial

static RotationDesc dial;

// The tolerance is 0.01 degrees, enough for float rounding in the angle arithmetic.
static bool closeTo(float a, float b) { return fabsf(a - b) < 0.01f; }

struct HeadingRow {
    int x, y;
    float heading;
};
// Dial 60 x 60: centre (30, 30), reach 21.
static const HeadingRow headings[] = {
    {45, 30, 0.0f}, {15, 30, 180.0f}, {30, 15, 90.0f}, {30, 45, 270.0f}, {40, 20, 45.0f}, {20, 40, 225.0f},
};

// Each row uses a fresh zeroed 60 x 60 descriptor. Worked for (40, 20): 10 right and 10 up from
// (30, 30) reads 45. Up reads 90 and down 270 because screen y grows downward while headings count
// counterclockwise.
CONTROL_TEST(dialGeometryTable) {
    for (const HeadingRow& r : headings) {
        RotationDesc d;
        memset(&d, 0, sizeof d);
        d.width = 60;
        d.height = 60;
        bool inside = dialPointerGeometry(&d, r.x, r.y);
        checkf(inside && closeTo(d.heading, r.heading) && d.beadX == r.x && d.beadY == r.y,
               "pointer (%d, %d) reads heading %.0f (got %.3f)", r.x, r.y, r.heading, d.heading);
    }
    RotationDesc d;
    memset(&d, 0, sizeof d);
    d.width = 60;
    d.height = 60;
    d.heading = 12.0f;
    // (55, 5) is 25 right and 25 up, about 35.4 from the centre and beyond the reach of 21. The
    // call returns false and leaves heading at 12.
    check(!dialPointerGeometry(&d, 55, 5) && d.heading == 12.0f, "a pointer beyond the reach changes nothing");
    // The tilt reads arccos(distance / 28). The centre, at distance 0, gives 90; (51, 30), at
    // distance 21, gives arccos(0.75), about 41.4.
    check(dialPointerGeometry(&d, 30, 30) && closeTo(d.tilt, 90.0f), "the centre reads tilt 90");
    check(dialPointerGeometry(&d, 51, 30) && closeTo(d.tilt, (float)(acos(21.0 / 28.0) * 57.29579143313326)),
          "the rim of the reach reads arccos(21 / 28)");
    // Shrinking the same descriptor to 10 x 10 makes even its centre point (5, 5) fall outside.
    d.width = 10;
    d.height = 10;
    check(!dialPointerGeometry(&d, 5, 5), "a dial smaller than its margins has no inside");
}

CONTROL_TEST(dialInWindow) {
    memset(&dial, 0, sizeof dial);
    dial.kind = 3;
    dial.state = stateNormal;
    dial.x = 450;
    dial.y = 10;
    dial.width = 60;
    dial.height = 60;
    dial.id = 145;
    dial.bmpNormal = makeShapeBitmap(60, 60, keyColour, RGB(128, 128, 128), 3, 3, 57, 57);
    dial.bmpHover = makeShapeBitmap(60, 60, keyColour, RGB(140, 140, 140), 3, 3, 57, 57);
    // A dim blue bead (fades into the face) with one bright pixel (covers it).
    dial.bmpBead = makeShapeBitmap(17, 17, RGB(0, 0, 100), RGB(250, 250, 250), 8, 8, 9, 9);
    // Nonzero angle and turns are set before creation to show that creation clears them.
    dial.angle = 5;
    dial.turns = 3;
    createRotation(&dial, testWindow(), testInstance());
    check(dial.angle == 0 && dial.turns == 0 && dial.tilt == 0 && dial.beadX == 30 && dial.beadY == 30,
          "creation clears angle, tilt and turns and centres the bead");
    showAll();
    check(screenPixel(dial.hwnd, 29, 29) == RGB(250, 250, 250), "bright bead pixels cover the face");
    check(screenPixel(dial.hwnd, 23, 23) == RGB(77, 77, 117), "dim bead pixels are blended by their brightness");

    // Clears the preview's callback so the dial's notifications do not run it.
    onTestCommand = nullptr;
    mouseMove(dial.hwnd, 45, 30);
    check(dial.state == stateHover && toolkit.hoverWindow == dial.hwnd, "the dial hovers over its face");
    mouseDown(dial.hwnd, 45, 30);
    check(dial.state == statePressed && closeTo(dial.heading, 0.0f) && closeTo(dial.angle, 0.0f) && GetCapture() == nullptr,
          "a press right of the centre reads heading 0 and does not capture");
    mouseUp(dial.hwnd, 45, 30);
    mouseDown(dial.hwnd, 15, 30);
    check(closeTo(dial.heading, 180.0f), "level with the centre on the left reads 180");
    mouseUp(dial.hwnd, 15, 30);
    pumpMessages();
    check(countNotices(WM_COMMAND, 145) == 2 && notice(0).sent, "every release sends a notification");

    // Clockwise across the rightmost direction and back.
    clearNotices();
    // Worked: (50, 28) is 20 right and 2 up, so the heading is atan(2 / 20), about 5.7, at
    // distance about 20.1, just inside the reach. (50, 32) mirrors it to about 354.3.
    mouseDown(dial.hwnd, 50, 28); // heading ~5.7
    float above = dial.heading;
    mouseMove(dial.hwnd, 50, 32, MK_LBUTTON); // ~354.3
    // The angle is turns x 360 + heading, so -1 x 360 + 354.3 = -5.7, which is continuous with
    // +5.7.
    check(dial.turns == -1 && closeTo(dial.angle, dial.heading - 360.0f) && dial.heading > 300.0f,
          "crossing 0 clockwise counts one turn down; the angle stays continuous");
    mouseMove(dial.hwnd, 50, 28, MK_LBUTTON);
    check(dial.turns == 0 && closeTo(dial.angle, above), "crossing back counts the turn up again");
    mouseMove(dial.hwnd, 50, 32, MK_LBUTTON);
    // Out of reach the heading snaps back to about 5.7. Coming from 354.3, that crosses 0
    // counterclockwise, so turns returns from -1 to 0.
    mouseMove(dial.hwnd, 55, 5, MK_LBUTTON); // beyond the reach
    check(dial.state == stateHover && closeTo(dial.heading, above) && dial.beadX == 50 && dial.beadY == 32,
          "dragging out of the dial snaps back to the press heading and leaves the bead");
    check(dial.turns == 0, "that snap can count a turn too");
    mouseUp(dial.hwnd, 55, 5);
    pumpMessages();
    check(noticeCount() == 1 && closeTo(dial.angle, above), "the release reports turns x 360 + heading");

    // Turns is preset so the test can show that setRotation leaves it alone.
    dial.turns = -2;
    setRotation(&dial, 400.0f, 30.0f);
    check(closeTo(dial.heading, 40.0f) && dial.turns == -2 && dial.angle == 400.0f && dial.tilt == 30.0f,
          "setRotation(400) gives heading 40 and keeps the turns");
    // r = cos(30 deg) x 26 = 22.5; the bead sits at (30 - r sin(-50 deg), 30 - r cos(-50 deg)).
    check(dial.beadX == 47 && dial.beadY == 15, "setRotation places the bead");
    // Worked for the check above: sin(-50 deg) is about -0.766, so x = 30 + 17.2 = 47; cos(-50
    // deg) is about 0.643, so y = 30 - 14.5 = 15. Here tilt 90 gives r = cos 90 x 26 = 0, which
    // puts the bead at the centre whatever the heading.
    setRotation(&dial, -30.0f, 90.0f);
    check(closeTo(dial.heading, -30.0f) && dial.beadX == 30 && dial.beadY == 30, "a negative angle keeps its sign; tilt 90 centres");
}
