// Tests of "Interface Control"'s bitmap kinds: the rule tables replayed through the decision
// functions, then real windows driven by mouse messages, with the shaped hit test reading the
// screen pixels of the painted controls.
#include "controls/control_rules.h"
#include "tests/controltests/harness.h"

#include <string.h>

// Key colour for every image made by fillImages; pixels in it lie off the shape, so the hit test
// treats them as outside the control.
static const COLORREF keyColour = RGB(255, 0, 255);
// The three images get distinct colours so a single pixel read tells whether the normal, hover or
// pressed image is painted.
static const COLORREF normalColour = RGB(200, 40, 40);
static const COLORREF hoverColour = RGB(40, 200, 40);
static const COLORREF pressedColour = RGB(40, 40, 200);

// The images' shapes leave the two top rows and left columns in the key colour.
static void fillImages(ControlDesc* d) {
    // Each image is the control's own size, with the shape starting at (2, 2).
    d->bmpNormal = makeShapeBitmap(d->width, d->height, keyColour, normalColour, 2, 2, d->width, d->height);
    d->bmpHover = makeShapeBitmap(d->width, d->height, keyColour, hoverColour, 2, 2, d->width, d->height);
    d->bmpPressed = makeShapeBitmap(d->width, d->height, keyColour, pressedColour, 2, 2, d->width, d->height);
}

// Zeroes the descriptor, then gives it all three images sized to the control. Tests replace single
// images or fields afterwards. Coordinates narrow to 16 bits.
static void describe(ControlDesc* d, uint8_t kind, uint8_t style, uint8_t state, int x, int y, int w, int h, int32_t id) {
    memset(d, 0, sizeof *d);
    d->kind = kind;
    d->style = style;
    d->state = state;
    d->x = (int16_t)x;
    d->y = (int16_t)y;
    d->width = (int16_t)w;
    d->height = (int16_t)h;
    d->id = id;
    fillImages(d);
}

// Paints the test window now and drains the queue so the screen pixels are current before any
// check.
static void showAll() {
    paintNow(testWindow());
    pumpMessages();
}

// Used only in failure messages; any state outside the four named ones prints "?".
static const char* stateName(int s) {
    switch (s) {
    case stateNormal: return "normal";
    case stateHover: return "hover";
    case stateInactive: return "inactive";
    case statePressed: return "pressed";
    default: return "?";
    }
}

// ---------------------------------------------------------------------------------------------
// Rule tables through the decision functions.

struct ClickRow {
    // Each row holds the descriptor's kind, style and state before an event; whether the pointer
    // is on the shape; and the expected state, notification and colour chooser.
    uint8_t kind, style, state, event;
    bool over;
    uint8_t expectState;
    bool expectNotify, expectChooser;
};

// For example, a pressed button moved off its shape drops to normal, while a pressed toggle stays
// pressed. An inactive button ignores moves and presses, but a release still notifies and hovers
// it. A swatch hovers even off its shape, and only a release while pressed opens its chooser.
// Kinds 0 and 9 never notify.
static const ClickRow clickRows[] = {
    {kindButton, 1, stateNormal, pointerMove, true, stateHover, false, false},
    {kindButton, 1, stateHover, pointerMove, false, stateNormal, false, false},
    {kindButton, 1, statePressed, pointerMove, false, stateNormal, false, false},
    {kindButton, 1, statePressed, pointerMove, true, statePressed, false, false},
    {kindButton, 1, stateInactive, pointerMove, true, stateInactive, false, false},
    {kindButton, 1, stateInactive, pointerMove, false, stateInactive, false, false},
    {kindButton, 1, stateHover, pointerPress, true, statePressed, false, false},
    {kindButton, 1, statePressed, pointerPress, true, statePressed, false, false},
    {kindButton, 0, statePressed, pointerPress, true, stateHover, false, false},
    {kindButton, 1, stateNormal, pointerPress, true, stateNormal, false, false},
    {kindButton, 1, stateInactive, pointerPress, true, stateInactive, false, false},
    {kindButton, 1, statePressed, pointerRelease, false, stateHover, true, false},
    {kindButton, 1, stateNormal, pointerRelease, true, stateHover, true, false},
    {kindButton, 1, stateInactive, pointerRelease, true, stateHover, true, false},
    {kindToggle, 0, stateNormal, pointerMove, true, stateHover, false, false},
    {kindToggle, 0, stateHover, pointerMove, false, stateNormal, false, false},
    {kindToggle, 0, statePressed, pointerMove, false, statePressed, false, false},
    {kindToggle, 1, statePressed, pointerMove, true, statePressed, false, false},
    {kindToggle, 1, stateHover, pointerPress, true, statePressed, true, false},
    {kindToggle, 1, statePressed, pointerPress, true, statePressed, false, false},
    {kindToggle, 0, statePressed, pointerPress, true, stateHover, true, false},
    {kindToggle, 0, stateNormal, pointerPress, true, stateNormal, false, false},
    {kindToggle, 0, statePressed, pointerRelease, true, statePressed, false, false},
    {kindToggle, 0, stateHover, pointerRelease, true, stateHover, false, false},
    {kindSwatch, 0, stateNormal, pointerMove, false, stateHover, false, false},
    {kindSwatch, 0, stateHover, pointerMove, false, stateHover, false, false},
    {kindSwatch, 0, stateHover, pointerPress, true, statePressed, false, false},
    {kindSwatch, 0, statePressed, pointerRelease, true, stateHover, true, true},
    {kindSwatch, 0, stateHover, pointerRelease, true, stateHover, true, false},
    {kindSwatch, 0, stateInactive, pointerRelease, true, stateHover, true, false},
    {kindSlider, 0, stateHover, pointerMove, false, stateNormal, false, false},
    {kindSlider, 0, statePressed, pointerMove, false, stateNormal, true, false},
    {kindSlider, 0, stateNormal, pointerMove, true, stateHover, false, false},
    {kindSlider, 0, stateInactive, pointerMove, true, stateInactive, false, false},
    {kindSlider, 0, stateNormal, pointerPress, true, stateNormal, false, false},
    {kindSlider, 0, stateInactive, pointerRelease, true, stateHover, true, false},
    {kindSlider, 0, statePressed, pointerRelease, false, stateHover, true, false},
    {0, 0, stateHover, pointerRelease, true, stateHover, false, false},
    {9, 0, stateNormal, pointerMove, true, stateNormal, false, false},
};

// Any event other than a move or a press is named "release".
static const char* eventName(int e) { return e == pointerMove ? "move" : e == pointerPress ? "press" : "release"; }

// Each row runs on a fresh 100 x 20 descriptor that also carries a slider's thumb and range, so
// the slider rows have geometry. The check also demands a repaint whenever the state changes.
CONTROL_TEST(clickRulesTable) {
    for (const ClickRow& r : clickRows) {
        ControlDesc d;
        memset(&d, 0, sizeof d);
        d.kind = r.kind;
        d.style = r.style;
        d.state = r.state;
        d.width = 100;
        d.height = 20;
        d.thumbSize = 10;
        d.valueHigh = 10;
        d.value = 5;
        // The event is at (50, 10), the middle of the control; the last field false means the left
        // button is not held alone.
        PointerEvent e = {r.event, 50, 10, r.over, false};
        ControlOutcome o = decidePointer(d, e);
        checkf(o.state == r.expectState && o.notify == r.expectNotify && o.openChooser == r.expectChooser &&
                   (o.state == r.state || o.repaint),
               "kind %d style %d %s, %s %s: %s%s%s (got %s%s)", r.kind, r.style, stateName(r.state), eventName(r.event),
               r.over ? "on shape" : "off shape", stateName(r.expectState), r.expectNotify ? ", notify" : "",
               r.expectChooser ? ", chooser" : "", stateName(o.state), o.notify ? ", notify" : "");
    }
}

struct LeaveRow {
    uint8_t kind, state;
    uint8_t expectState;
    bool expectNotify;
};
// On leave, a pressed slider drops to normal and notifies, a pressed toggle stays checked, a
// pressed button drops to normal, and an inactive button stays inactive.
static const LeaveRow leaveRows[] = {
    {kindSlider, statePressed, stateNormal, true}, {kindSlider, stateHover, stateNormal, false},
    {kindToggle, statePressed, statePressed, false}, {kindToggle, stateHover, stateNormal, false},
    {kindButton, statePressed, stateNormal, false}, {kindButton, stateInactive, stateInactive, false},
    {kindSwatch, stateHover, stateNormal, false},
};

CONTROL_TEST(leaveRulesTable) {
    for (const LeaveRow& r : leaveRows) {
        ControlDesc d;
        memset(&d, 0, sizeof d);
        d.kind = r.kind;
        d.state = r.state;
        ControlOutcome o = decideLeave(d);
        checkf(o.state == r.expectState && o.notify == r.expectNotify, "leave: kind %d %s -> %s%s", r.kind,
               stateName(r.state), stateName(r.expectState), r.expectNotify ? ", notify" : "");
    }
}

// Horizontal slider 100 x 20, range 0..10: travel 54, scale 5.4; the left step zone is x < 23,
// the right one x > 77, the thumb spans start..start+20 with start = trunc(value x 5.4 + 3).
struct SliderPressRow {
    int32_t value;
    int x;
    int32_t expectValue;
    uint8_t expectState;
};
// Worked at value 5: x 45 and x 60 land on the thumb and keep 5 pressed. x 39 jumps to trunc((39 -
// 23) / 5.4) = 2, and x 61 to trunc(38 / 5.4) = 7. Presses at x 5 and x 95 step by one, stopping
// at 0 and 10.
static const SliderPressRow horizontalPresses[] = {
    {2, 5, 1, stateHover},  {1, 5, 0, stateHover},    {0, 5, 0, stateHover},     {9, 95, 10, stateHover},
    {10, 95, 10, stateHover}, {0, 60, 6, stateHover}, {5, 45, 5, statePressed}, {5, 60, 5, statePressed},
    {5, 39, 2, stateHover},   {5, 61, 7, stateHover},
};

// Starts hovered because a slider takes a press only in that state.
static ControlDesc horizontalSliderDesc() {
    ControlDesc d;
    memset(&d, 0, sizeof d);
    d.kind = kindSlider;
    d.style = sliderThumb;
    d.state = stateHover;
    d.width = 100;
    d.height = 20;
    d.thumbSize = 10;
    d.valueLow = 0;
    d.valueHigh = 10;
    return d;
}

CONTROL_TEST(horizontalSliderPressTable) {
    for (const SliderPressRow& r : horizontalPresses) {
        ControlDesc d = horizontalSliderDesc();
        d.value = r.value;
        PointerEvent e = {pointerPress, r.x, 10, true, false};
        ControlOutcome o = decideSlider(d, e);
        checkf(o.value == r.expectValue && o.state == r.expectState && !o.notify,
               "horizontal press at x %d with value %d gives %d, %s (got %d, %s)", r.x, r.value, r.expectValue,
               stateName(r.expectState), o.value, stateName(o.state));
    }
    // Presses only count in stateHover.
    ControlDesc d = horizontalSliderDesc();
    d.state = stateNormal;
    d.value = 4;
    // Hovered, this press at x 5 would step the value from 4 to 3.
    PointerEvent e = {pointerPress, 5, 10, true, false};
    check(decideSlider(d, e).value == 4, "a horizontal slider not hovered ignores a press");
}

struct DragRow {
    int x;
    int32_t expectValue;
};
// Pointer positions beyond the ends clamp to the track: x in [23, 77].
static const DragRow horizontalDrags[] = {{-50, 0}, {23, 0}, {60, 6}, {77, 10}, {500, 10}, {-32768, 0}, {32767, 10}};

// Worked: x 60 gives trunc((60 - 23) / 5.4) = trunc(6.85) = 6, and x 77 gives 54 / 5.4 = 10. The
// rows also use -32768 and 32767, the extreme 16-bit coordinates.
CONTROL_TEST(horizontalSliderDragTable) {
    for (const DragRow& r : horizontalDrags) {
        ControlDesc d = horizontalSliderDesc();
        d.state = statePressed;
        d.value = 3;
        // The last field true means only the left button is held, which is what keeps a drag
        // going.
        PointerEvent e = {pointerMove, r.x, 10, true, true};
        ControlOutcome o = decideSlider(d, e);
        checkf(o.value == r.expectValue && o.state == statePressed && !o.notify,
               "horizontal drag to x %d gives %d without notifying (got %d)", r.x, r.expectValue, o.value);
    }
    ControlDesc d = horizontalSliderDesc();
    d.state = stateHover;
    d.value = 3;
    PointerEvent e = {pointerMove, 60, 10, true, true};
    check(decideSlider(d, e).state == statePressed, "moving onto a slider with the left button alone held drags it");
    e.leftAlone = false;
    check(decideSlider(d, e).value == 3, "moving over a hovered slider without the button leaves its value");
}

// Vertical slider 25 x 100, thumb 15, range 0..255, limits 50..200: value = trunc(255 - (y - 7) x 3).
static const DragRow verticalDrags[] = {{50, 126}, {40, 156}, {20, 200}, {0, 200}, {-100, 200}, {90, 50}, {500, 50}};

// Worked: y 50 gives 255 - 43 x 3 = 126. y 20 asks for 216, clamped to highLimit 200. y 90 asks
// for 6, clamped to lowLimit 50. The factor 3 is 255 / (100 - 15). Unlike the horizontal drags,
// every vertical drag must notify.
CONTROL_TEST(verticalSliderTable) {
    for (const DragRow& r : verticalDrags) {
        ControlDesc d;
        memset(&d, 0, sizeof d);
        d.kind = kindSlider;
        d.style = sliderThumb | sliderVertical;
        d.state = statePressed;
        d.width = 25;
        d.height = 100;
        d.thumbSize = 15;
        d.valueHigh = 255;
        d.lowLimit = 50;
        d.highLimit = 200;
        d.value = 100;
        // The row field named x is used here as the y coordinate.
        PointerEvent e = {pointerMove, 12, r.x, true, true};
        ControlOutcome o = decideSlider(d, e);
        checkf(o.value == r.expectValue && o.notify, "vertical drag to y %d gives %d and notifies (got %d)", r.x,
               r.expectValue, o.value);
    }
}

CONTROL_TEST(sliderGeometryEdges) {
    // No travel and no range: the scale becomes 1.0 and the press lands on the thumb (start 3).
    ControlDesc d = horizontalSliderDesc();
    d.width = 46;
    // With valueLow equal to valueHigh the range is zero, so only value 7 fits.
    d.valueHigh = d.valueLow = 7;
    d.value = 7;
    PointerEvent e = {pointerPress, 30, 5, true, false};
    ControlOutcome o = decideSlider(d, e);
    check(o.state == statePressed && o.value == 7, "a horizontal slider without travel or range takes a press on its thumb");
    // A thumb as tall as the track: one value per pixel, still inside the range.
    d.style = sliderVertical;
    d.height = 15;
    d.thumbSize = 15;
    // Opening the limits to the full int32 range leaves only the 7..7 range to hold the value.
    d.lowLimit = INT32_MIN;
    d.highLimit = INT32_MAX;
    e.y = 3;
    o = decideSlider(d, e);
    check(o.value == 7 && o.state == statePressed, "a vertical slider whose thumb fills it stays inside its range");
    // The widest values a descriptor can hold.
    d.valueLow = INT32_MIN;
    d.valueHigh = INT32_MAX;
    d.value = INT32_MIN;
    d.height = 100;
    check(sliderThumbOrigin(d).y == 85, "the lowest value of the widest range puts a vertical thumb at the bottom of its travel");
    d = horizontalSliderDesc();
    d.valueLow = INT32_MIN;
    d.valueHigh = INT32_MAX;
    d.value = INT32_MAX;
    POINT p = sliderThumbOrigin(d);
    check(p.x >= 13 && p.x <= 13 + 54, "the highest value of the widest range stays on the horizontal track");
}

// ---------------------------------------------------------------------------------------------
// Real windows.

static ControlDesc hoverA, hoverB;

// Two buttons side by side show the order of the hover protocol: the control being left repaints
// before the one being entered.
CONTROL_TEST(hoverProtocolRepaintsTheLeftControlFirst) {
    describe(&hoverA, kindButton, 1, stateNormal, 10, 10, 30, 30, 201);
    describe(&hoverB, kindButton, 1, stateNormal, 50, 10, 30, 30, 202);
    createControl(&hoverA, testWindow(), testInstance());
    createControl(&hoverB, testWindow(), testInstance());
    showAll();
    check(screenPixel(hoverA.hwnd, 15, 15) == normalColour, "a button paints its normal image");
    check(screenPixel(hoverA.hwnd, 0, 0) == keyColour, "the key colour shows at the top-left corner");

    // (1, 1) is in the key-coloured border, so this move stays off the shape.
    mouseMove(hoverA.hwnd, 1, 1);
    check(hoverA.state == stateNormal, "a move over the key colour does not hover a button");
    mouseMove(hoverA.hwnd, 15, 15);
    check(hoverA.state == stateHover && toolkit.hoverWindow == hoverA.hwnd, "a move over the shape hovers the button");
    pumpMessages();
    check(screenPixel(hoverA.hwnd, 15, 15) == hoverColour, "the hovered button shows its hover image");

    mouseMove(hoverB.hwnd, 15, 15);
    // The first button has repainted at once; the second has only been invalidated.
    check(hoverA.state == stateNormal, "moving onto another control returns the first to normal");
    check(screenPixel(hoverA.hwnd, 15, 15) == normalColour, "the first control is repainted in its normal look at once");
    check(screenPixel(hoverB.hwnd, 15, 15) == normalColour, "before the second shows its hover look");
    check(toolkit.leavePending == 0, "the repaint consumed the leave flag");
    check(toolkit.hoverWindow == hoverB.hwnd && hoverB.state == stateHover, "the second control is the hover window");
    pumpMessages();
    check(screenPixel(hoverB.hwnd, 15, 15) == hoverColour, "then the second shows its hover look");

    // The test window is not a toolkit control, so moving there runs no leave handling.
    mouseMove(testWindow(), 300, 300);
    pumpMessages();
    check(hoverB.state == stateHover, "leaving for a window outside the toolkit keeps the hover look");
    check(noticeCount() == 0, "hovering sends nothing");
}

static ControlDesc radio, checkBox, sideButton;

CONTROL_TEST(togglesRadioAndCheckBox) {
    // The radio button starts checked (pressed); the check box and side button start normal.
    describe(&radio, kindToggle, toggleRadio, statePressed, 10, 50, 20, 20, 301);
    describe(&checkBox, kindToggle, 0, stateNormal, 40, 50, 20, 20, 302);
    describe(&sideButton, kindButton, 1, stateNormal, 70, 50, 20, 20, 303);
    createControl(&radio, testWindow(), testInstance());
    createControl(&checkBox, testWindow(), testInstance());
    createControl(&sideButton, testWindow(), testInstance());
    showAll();

    mouseMove(radio.hwnd, 10, 10);
    mouseDown(radio.hwnd, 10, 10);
    mouseUp(radio.hwnd, 10, 10);
    pumpMessages();
    check(radio.state == statePressed && noticeCount() == 0, "a radio button pressed while checked does nothing and posts nothing");
    mouseMove(radio.hwnd, 0, 0);
    check(radio.state == statePressed, "a checked radio button stays checked off its shape");
    mouseMove(sideButton.hwnd, 10, 10);
    pumpMessages();
    check(radio.state == statePressed, "a checked toggle keeps its state through the leave handling");

    // The check box is hovered before its first press. Press 1 checks it (pressed), press 2
    // unchecks it to hover, and press 3 checks it again. Each press notifies, as in the toggle
    // rows of the click table.
    static const uint8_t expected[] = {statePressed, stateHover, statePressed};
    mouseMove(checkBox.hwnd, 10, 10);
    for (int i = 0; i < 3; i++) {
        mouseDown(checkBox.hwnd, 10, 10);
        mouseUp(checkBox.hwnd, 10, 10);
        pumpMessages();
        checkf(checkBox.state == expected[i] && countNotices(WM_COMMAND, 302) == i + 1,
               "check box press %d: %s and %d notifications", i + 1, stateName(expected[i]), i + 1);
    }
    const Notice& n = notice(noticeCount() - 1);
    check(n.message == WM_COMMAND && n.code == 0 && n.lParam == 0 && !n.sent,
          "a toggle's notification is a posted WM_COMMAND with a zero high word and no second parameter");

    clearNotices();
    // Unchecked directly; the next press checks the radio button and posts at once, with no
    // release needed.
    radio.state = stateNormal;
    mouseMove(radio.hwnd, 10, 10);
    mouseDown(radio.hwnd, 10, 10);
    pumpMessages();
    check(radio.state == statePressed && countNotices(WM_COMMAND, 301) == 1, "an unchecked radio button is checked by a press and posts");
    resetControl(&radio, statePressed);
    check(radio.state == statePressed, "resetControl keeps the state it is told to keep");
    resetControl(&radio, stateNormal);
    check(radio.state == stateNormal && screenPixel(radio.hwnd, 10, 10) == normalColour,
          "resetControl returns the control to normal and repaints it at once");
}

static ControlDesc pushButton;

CONTROL_TEST(buttonReleasedOffItsShape) {
    describe(&pushButton, kindButton, 1, stateNormal, 10, 90, 30, 30, 148);
    createControl(&pushButton, testWindow(), testInstance());
    showAll();
    mouseMove(pushButton.hwnd, 15, 15);
    mouseDown(pushButton.hwnd, 15, 15);
    check(pushButton.state == statePressed && GetCapture() == pushButton.hwnd, "a press captures the mouse and presses the button");
    mouseMove(pushButton.hwnd, 1, 1, MK_LBUTTON);
    check(pushButton.state == stateNormal, "dragging off the shape lets the button go");
    mouseUp(pushButton.hwnd, 1, 1);
    pumpMessages();
    check(GetCapture() == nullptr, "the release releases the capture");
    check(pushButton.state == stateHover && countNotices(WM_COMMAND, 148) == 1,
          "a button released off its shape still posts and ends in hover");

    clearNotices();
    mouseMove(pushButton.hwnd, 15, 15);
    mouseDown(pushButton.hwnd, 15, 15);
    // (-40, 200) lies outside the window, but the button holds the capture, so the move still
    // reaches it.
    mouseMove(pushButton.hwnd, -40, 200, MK_LBUTTON);
    check(pushButton.state == statePressed, "outside the window while captured counts as over the shape");
    mouseUp(pushButton.hwnd, -40, 200);
    pumpMessages();
    check(pushButton.state == stateHover && countNotices(WM_COMMAND, 148) == 1, "a release outside the window posts once");

    clearNotices();
    // Set directly, so nothing repaints by itself; paintNow shows the inactive look before the
    // pixel read.
    pushButton.state = stateInactive;
    paintNow(pushButton.hwnd);
    check(screenPixel(pushButton.hwnd, 15, 15) == pressedColour, "an inactive button shows its pressed image");
    mouseMove(pushButton.hwnd, 15, 15);
    mouseDown(pushButton.hwnd, 15, 15);
    check(pushButton.state == stateInactive, "an inactive button ignores hovering and presses");
    mouseUp(pushButton.hwnd, 15, 15);
    pumpMessages();
    check(pushButton.state == stateHover && countNotices(WM_COMMAND, 148) == 1, "an inactive button clicked posts its notification");
    check(screenPixel(pushButton.hwnd, 15, 15) == hoverColour, "and shows its hover image");

    clearNotices();
    // The lParam must reach the parent unchanged along with the key code.
    SendMessageA(pushButton.hwnd, WM_KEYDOWN, 0x70, 0x003B0001);
    check(noticeCount() == 1 && notice(0).message == WM_KEYDOWN && notice(0).id == 0x70 && notice(0).lParam == 0x003B0001 &&
              notice(0).sent,
          "a key press is sent on to the parent with its parameters");
}

static ControlDesc hSlider, vSlider, neighbour;

CONTROL_TEST(slidersInWindows) {
    describe(&hSlider, kindSlider, sliderThumb, stateNormal, 10, 130, 100, 20, 401);
    hSlider.thumbSize = 10;
    hSlider.valueHigh = 10;
    hSlider.value = 2;
    // The thumb image is 10 x 10 in key colour RGB(1, 2, 3), with its shape starting at column 2.
    hSlider.bmpPressed = makeShapeBitmap(10, 10, RGB(1, 2, 3), RGB(250, 250, 0), 2, 0, 10, 10);
    describe(&vSlider, kindSlider, sliderThumb | sliderVertical, stateNormal, 130, 50, 25, 100, 402);
    vSlider.thumbSize = 15;
    vSlider.valueHigh = 255;
    vSlider.lowLimit = 50;
    vSlider.highLimit = 200;
    vSlider.value = 100;
    // The vertical thumb image is all shape, so no pixel of it is skipped.
    vSlider.bmpPressed = makeShapeBitmap(20, 20, RGB(1, 2, 3), RGB(250, 250, 0), 0, 0, 20, 20);
    describe(&neighbour, kindButton, 1, stateNormal, 170, 50, 20, 20, 403);
    createControl(&hSlider, testWindow(), testInstance());
    createControl(&vSlider, testWindow(), testInstance());
    createControl(&neighbour, testWindow(), testInstance());
    showAll();

    // Thumb of the horizontal slider at trunc(2 x 5.4 + 13) = 23, top (20 - 10) / 2 = 5; its first
    // two columns carry the thumb's key colour and show the track.
    check(screenPixel(hSlider.hwnd, 27, 10) == RGB(250, 250, 0), "the thumb is drawn at its value's place");
    check(screenPixel(hSlider.hwnd, 23, 10) == normalColour, "the thumb's key-coloured pixels are skipped");

    // Each pass hovers before pressing, since a slider takes a press only in the hover state.
    // Value 2 steps to 1, then to 0, and then stays at valueLow.
    static const int32_t expected[] = {1, 0, 0};
    for (int i = 0; i < 3; i++) {
        mouseMove(hSlider.hwnd, 5, 10);
        mouseDown(hSlider.hwnd, 5, 10);
        mouseUp(hSlider.hwnd, 5, 10);
        pumpMessages();
        checkf(hSlider.value == expected[i] && countNotices(WM_COMMAND, 401) == i + 1,
               "press %d left of the track steps down to %d, stops at valueLow and posts on release", i + 1, expected[i]);
    }
    clearNotices();
    mouseMove(hSlider.hwnd, 15, 10);
    mouseDown(hSlider.hwnd, 15, 10); // the thumb sits at 13..23 (value 0)
    check(hSlider.state == statePressed, "a press on the thumb starts a drag");
    // A horizontal drag moves the value but posts nothing until release.
    mouseMove(hSlider.hwnd, 600, 10, MK_LBUTTON);
    pumpMessages();
    check(hSlider.value == 10 && noticeCount() == 0, "dragging beyond the right end pins the value at valueHigh, silently");
    mouseMove(hSlider.hwnd, -600, 10, MK_LBUTTON);
    check(hSlider.value == 0, "dragging beyond the left end pins it at valueLow");
    mouseUp(hSlider.hwnd, -600, 10);
    pumpMessages();
    check(hSlider.state == stateHover && countNotices(WM_COMMAND, 401) == 1, "the release posts once and hovers");

    clearNotices();
    // Worked: y 50 gives 255 - 43 x 3 = 126 at the press itself, but this slider notifies only on
    // moves and on release.
    mouseMove(vSlider.hwnd, 12, 50);
    mouseDown(vSlider.hwnd, 12, 50);
    check(vSlider.state == statePressed && vSlider.value == 126, "a press on a vertical slider takes the value there");
    mouseMove(vSlider.hwnd, 12, -100, MK_LBUTTON);
    check(vSlider.value == 200, "dragging a vertical slider up stops at highLimit");
    mouseMove(vSlider.hwnd, 12, 500, MK_LBUTTON);
    check(vSlider.value == 50, "dragging it down stops at lowLimit");
    pumpMessages();
    check(countNotices(WM_COMMAND, 402) == 2, "a dragged vertical slider posts at every move, not at the press");
    mouseUp(vSlider.hwnd, 12, 500);
    pumpMessages();
    check(countNotices(WM_COMMAND, 402) == 3 && vSlider.state == stateHover, "and at the release");

    // A dragged slider left through the hover protocol notifies and lets go.
    clearNotices();
    // The press at y 40 sets 156 and presses the slider. Moving onto the neighbour then runs its
    // leave handling, which for a pressed slider means normal state and one notification.
    mouseDown(vSlider.hwnd, 12, 40);
    mouseMove(neighbour.hwnd, 10, 10);
    pumpMessages();
    check(vSlider.state == stateNormal && countNotices(WM_COMMAND, 402) == 1,
          "a dragged slider left for another control posts and returns to normal");
    // The leave handling does not end the capture taken at the press, so it is released here
    // before the next drag.
    ReleaseCapture();
    mouseMove(vSlider.hwnd, 12, 40);
    mouseDown(vSlider.hwnd, 12, 40);
    clearNotices();
    // (0, 0) is key-coloured, so this is a move off the shape while pressed, which the click rules
    // turn into normal plus a notification.
    mouseMove(vSlider.hwnd, 0, 0, MK_LBUTTON);
    pumpMessages();
    check(vSlider.state == stateNormal && countNotices(WM_COMMAND, 402) == 1, "dragged onto its key colour it posts and lets go");
    ReleaseCapture();
}

static ControlDesc swatch;
CONTROL_TEST(swatchPaintsAndCancelsItsChooser) {
    // The swatch is 25 x 20, so its colour fill spans x 4..20 and y 4..15.
    describe(&swatch, kindSwatch, 0, stateNormal, 10, 170, 25, 20, 116);
    swatch.color = RGB(12, 34, 56);
    createControl(&swatch, testWindow(), testInstance());
    showAll();
    check(screenPixel(swatch.hwnd, 12, 10) == RGB(12, 34, 56), "a swatch fills its inside with its colour");
    check(screenPixel(swatch.hwnd, 3, 10) == normalColour && screenPixel(swatch.hwnd, 20, 15) == RGB(12, 34, 56) &&
              screenPixel(swatch.hwnd, 21, 10) == normalColour && screenPixel(swatch.hwnd, 12, 16) == normalColour,
          "the fill spans (4, 4) to (width - 4, height - 4), right and bottom excluded");

    // (1, 1) is key-coloured, yet a swatch becomes hovered anywhere.
    mouseMove(swatch.hwnd, 1, 1);
    check(swatch.state == stateHover, "a swatch counts every position as over its shape");
    mouseDown(swatch.hwnd, 12, 10);
    HANDLE watcher = startDialogCanceller();
    mouseUp(swatch.hwnd, 12, 10);
    long cancels = stopDialogCanceller(watcher);
    pumpMessages();
    check(cancels >= 1, "the release of a pressed swatch opens the colour chooser");
    check(swatch.color == RGB(12, 34, 56) && swatch.state == stateHover && countNotices(WM_COMMAND, 116) == 1,
          "a cancelled chooser keeps the colour; the swatch hovers and posts");

    clearNotices();
    // The swatch is hovered after the cancelled chooser, so this release notifies without pressing
    // or opening the chooser.
    mouseUp(swatch.hwnd, 12, 10); // released while hovered: no chooser
    pumpMessages();
    check(countNotices(WM_COMMAND, 116) == 1, "a release without a press posts without opening the chooser");
}

static ControlDesc tiny[4];

CONTROL_TEST(imagesSmallerThanTheControl) {
    // Images smaller than the control, a thumb far larger than its image, a kind without rules:
    // everything paints what exists and nothing more.
    describe(&tiny[0], kindButton, 1, stateNormal, 200, 130, 40, 40, 501);
    // A 3 x 2 normal image in a 40 x 40 button.
    tiny[0].bmpNormal = makeSolidBitmap(3, 2, RGB(9, 9, 9));
    describe(&tiny[1], kindSlider, sliderThumb, statePressed, 250, 130, 60, 30, 502);
    // A thumb of 32767 is far larger than the 60 x 30 slider, and the value -7 lies below its
    // range of 0..3.
    tiny[1].thumbSize = 32767;
    tiny[1].valueHigh = 3;
    tiny[1].value = -7;
    tiny[1].bmpHover = makeSolidBitmap(5, 5, RGB(7, 7, 7));
    tiny[1].bmpPressed = makeShapeBitmap(4, 4, RGB(0, 0, 0), RGB(255, 255, 255), 1, 1, 4, 4);
    describe(&tiny[2], kindSwatch, 0, stateNormal, 320, 130, 6, 6, 503);
    // The swatch gets no normal image, and at 6 x 6 its 4-pixel inset leaves no room for a fill.
    tiny[2].bmpNormal = nullptr;
    // Kind 9 has no rules in the click table.
    describe(&tiny[3], 9, 0, stateNormal, 340, 130, 20, 20, 504);
    for (ControlDesc& d : tiny) createControl(&d, testWindow(), testInstance());
    showAll();
    check(screenPixel(tiny[0].hwnd, 1, 1) == RGB(9, 9, 9), "a small image is drawn where it exists");
    HANDLE watcher = startDialogCanceller(); // the swatch's release opens its chooser
    for (ControlDesc& d : tiny) {
        // The move carries MK_LBUTTON, so the pressed slider sees a drag with the left button
        // held; each control then gets a press and a release at (3, 3).
        mouseMove(d.hwnd, 3, 3, MK_LBUTTON);
        mouseDown(d.hwnd, 3, 3);
        mouseUp(d.hwnd, 3, 3);
    }
    stopDialogCanceller(watcher);
    pumpMessages();
    showAll();
    check(countNotices(WM_COMMAND, 504) == 0, "a control of another kind sends nothing");
    // Passing here means the window survived painting and the mouse sequence with these
    // descriptors.
    check(IsWindow(tiny[1].hwnd) != FALSE, "odd descriptors paint and handle the mouse without harm");
}

CONTROL_TEST(registrationTwiceAndRecreation) {
    // The classes are already registered by the harness; registering them again must still report
    // 1.
    registerToolkitClasses(testInstance());
    check(registerInterfaceControl(testInstance()) == 1 && registerPaletteEditor(testInstance()) == 1,
          "registering the classes again returns 1");
    describe(&pushButton, kindButton, 1, stateNormal, 10, 90, 30, 30, 148);
    HWND first = createControl(&pushButton, testWindow(), testInstance());
    pushButton.state = stateHover;
    // Only the window goes away; the descriptor keeps its values and can create the control again.
    DestroyWindow(first);
    check(pushButton.state == stateHover && pushButton.id == 148, "destroying the window leaves the descriptor's values");
    HWND second = createControl(&pushButton, testWindow(), testInstance());
    check(second != nullptr && pushButton.hwnd == second && pushButton.parent == testWindow(),
          "the same descriptor creates the control again");
    // The window's user data points back at the descriptor it was created from.
    check((ControlDesc*)GetWindowLongPtrA(second, GWLP_USERDATA) == &pushButton, "the descriptor is attached to the window");
    char cls[64] = {0};
    GetClassNameA(second, cls, sizeof cls);
    check(lstrcmpA(cls, "Interface Control") == 0 && GetDlgCtrlID(second) == 148, "class name and child identifier");
}
