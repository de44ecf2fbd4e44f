// The two typefaces of the skin, defined as data: a 5x7 pixel face (capitals and digits, for the
// 8-pixel captions and the smallest labels) and a monoline stroke face (capitals, small letters,
// digits) drawn at any size with round caps.
#pragma once
#include "tools/artgen/canvas.h"

namespace art {

struct StrokeStyle {
    double capHeight; // pixels from the baseline to the top of a capital
    double stroke;    // line width in pixels
    double spacing;   // extra space between letters, in pixels
    double slant;     // horizontal shift per pixel of height (0 upright)
};

// Width of the ink of `text`, in pixels.
double strokeTextWidth(const char* text, const StrokeStyle& style);
// Strokes of `text` with the ink starting at x and the baseline at y (image coordinates).
void strokeTextSegments(const char* text, const StrokeStyle& style, double x, double baseline,
                        std::vector<Segment>& out);
Mask strokeTextMask(int w, int h, const char* text, const StrokeStyle& style, double x, double baseline);
// Centred horizontally on cx.
Mask strokeTextMaskCentred(int w, int h, const char* text, const StrokeStyle& style, double cx, double baseline);

// Pixel face: glyphs 7 rows high, 3 to 5 columns wide, one blank column between glyphs.
int pixelTextWidth(const char* text, int scale);
Mask pixelTextMask(int w, int h, const char* text, int x, int top, int scale);

} // namespace art
