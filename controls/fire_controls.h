// The two animated kinds of "Interface Control": the fire label and the fire slider. The
// window procedure of interface_control.cpp calls these handlers for them; each returns after
// doing its kind's part of the message (the frame does the capture, the hover protocol, the
// leave handling's shared part and the default processing).
#pragma once
#include "controls/toolkit.h"

enum { fireTimerId = 1, fireTimerPeriod = 15, bevelInset = 8 };

// Built-in fire colours (red, green, blue), entry for entry the engine's built-in palette.
const uint8_t (*fireColorTable())[3];

void fireLabelCreate(ControlDesc* d, HWND hwnd);
void fireLabelDestroy(ControlDesc* d, HWND hwnd);
void fireLabelLeave(ControlDesc* d);   // leave handling: state normal, level H/2, bevel back
void fireLabelPaint(ControlDesc* d, HWND hwnd);
void fireLabelTimer(ControlDesc* d, HWND hwnd);
void fireLabelMouseMove(ControlDesc* d, HWND hwnd, int x, int y, WPARAM keys);
void fireLabelPress(ControlDesc* d, HWND hwnd, int x, int y);
void fireLabelRelease(ControlDesc* d, HWND hwnd, int x, int y);

void fireSliderCreate(ControlDesc* d, HWND hwnd);
void fireSliderDestroy(ControlDesc* d, HWND hwnd);
void fireSliderLeave(ControlDesc* d);
void fireSliderPaint(ControlDesc* d, HWND hwnd);
void fireSliderTimer(ControlDesc* d, HWND hwnd);
void fireSliderMouseMove(ControlDesc* d, HWND hwnd, int x, int y, WPARAM keys);
void fireSliderPress(ControlDesc* d, HWND hwnd, int x, int y);
void fireSliderRelease(ControlDesc* d, HWND hwnd, int x, int y);
