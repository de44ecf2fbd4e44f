// The little harness of the toolkit's Windows tests: a check that prints one line per result, a
// list of test functions that each source file adds to, a visible parent window that records
// the notifications its children send, synthetic bitmaps and mouse helpers that drive a control
// through its window procedure.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "controls/toolkit.h"

// Prints "ok   <what>" or "FAIL <what>" and counts the result. Returns ok.
bool check(bool ok, const char* what);
// printf-style variant for checks whose text carries values.
bool checkf(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test registration: a file adds its tests with CONTROL_TEST(name) { ... } at namespace scope.
// Tests run in the order of registration within a file; files in link order.
typedef void (*ControlTestFunction)();
int registerControlTest(const char* name, ControlTestFunction function);
#define CONTROL_TEST(name)                                                                   \
    static void name();                                                                      \
    static const int name##Registration __attribute__((unused)) = registerControlTest(#name, name); \
    static void name()

// The visible top-level window every test creates its controls in (client area 640x480 at the
// screen's top-left corner), and the module instance.
HWND testWindow();
HINSTANCE testInstance();

// Messages the test window received from its children, in arrival order: every WM_COMMAND,
// WM_KEYDOWN and WM_TIMER (posted or sent).
struct Notice {
    UINT message;   // WM_COMMAND, WM_KEYDOWN or WM_TIMER
    int id;         // low word of wParam, sign-extended (identifier -1 reads -1)
    int code;       // high word of wParam
    LPARAM lParam;
    bool sent;      // true when it arrived through SendMessage, false when pumpMessages dispatched it
    int order;      // running number across the whole run
};
void clearNotices();
int noticeCount();
const Notice& notice(int index);             // index within the recorded list
int countNotices(UINT message, int id);      // how many of one kind and identifier
// A hook the tests may set: called inside the test window's procedure for each WM_COMMAND,
// before it is recorded (for example to read a descriptor at the moment of notification).
extern void (*onTestCommand)(WPARAM wParam, LPARAM lParam);

// Dispatches every queued message of this thread (posted notifications, paints, timers).
void pumpMessages();
// Pumps for about the given time (timers fire meanwhile).
void pumpFor(int milliseconds);

// Synthetic art: a top-down 24-bit DIB section of w x h filled with the key colour, with the
// rectangle [l, r) x [t, b) in shapeColor. Pixel (0, 0) holds the key colour whenever the shape
// does not cover it. Bitmaps made here are deleted by deleteTestBitmaps() at the end of a test.
HBITMAP makeShapeBitmap(int w, int h, COLORREF key, COLORREF shapeColor, int l, int t, int r, int b);
HBITMAP makeSolidBitmap(int w, int h, COLORREF color);
void deleteTestBitmaps();

// Mouse messages straight to a window procedure; coordinates may lie outside the window.
void mouseMove(HWND hwnd, int x, int y, WPARAM keys = 0);
void mouseDown(HWND hwnd, int x, int y, WPARAM keys = MK_LBUTTON);
void mouseUp(HWND hwnd, int x, int y, WPARAM keys = 0);
// Makes sure the window and its children have painted (real screen pixels for the shaped test).
void paintNow(HWND hwnd);
// The screen colour at a client position of a window.
COLORREF screenPixel(HWND hwnd, int x, int y);
// Modal dialogs (the swatch's colour chooser) must never wait for a person: between start and
// stop a watcher thread presses Cancel on every dialog box this thread shows. stop returns how
// many times it pressed.
HANDLE startDialogCanceller();
long stopDialogCanceller(HANDLE watcher);
// Parks the toolkit's hover state (no hover window, no leave pending) between tests.
void resetHoverState();
