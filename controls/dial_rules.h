// What the pointer does to a direction dial's descriptor, decided without drawing; the window
// procedure of "RotationRect" applies these and repaints, the tests replay them.
#pragma once
#include "controls/toolkit.h"

// Heading, tilt and bead from a pointer inside the dial; false (and nothing changed) outside.
bool dialPointerGeometry(RotationDesc* d, int x, int y);
// A press inside the dial starts a drag; outside it does nothing.
void dialPress(RotationDesc* d, int x, int y);
// A mouse move: overShape from the shaped hit test, leftAlone when the left button alone is held.
void dialMove(RotationDesc* d, int x, int y, bool overShape, bool leftAlone);
// A release over the dial (the notification is the window procedure's).
void dialRelease(RotationDesc* d);
