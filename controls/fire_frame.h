// The flame machinery shared by the fire label and the fire slider, as computations on byte
// buffers that need no window: buffer sizes, heat diffusion and sparks, colouring and blending,
// the label's edge zoom and lit bevel, the slider's value arithmetic, caption, value text and
// the magnifying lens (fire_frame.cpp, fire_bevel.cpp, fire_lens.cpp). The window side
// (fire_paint.cpp, fire_label.cpp, fire_slider.cpp) only moves pixels between these buffers and
// device contexts.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "controls/toolkit.h"

// Largest buffer, in pixels, the animated kinds allocate; a larger control stays a still picture.
// It keeps every byte offset inside int32 (3 bytes a pixel) on both Windows builds.
enum { fireMaxPixels = 1 << 24 };

// Bytes of a packed buffer of w x rows pixels of bytesPerPixel each; 0 when a side is not
// positive or the buffer would exceed fireMaxPixels (no buffer is made then).
size_t fireBufferBytes(int32_t w, int32_t rows, int32_t bytesPerPixel);

// A picture of blue, green, red pixels (3 bytes, or 4 with an unused fourth): row r starts at
// base + r x stride, so a negative stride walks a bottom-up buffer from the top. Row and column
// indices outside the view are never used.
struct PixelView {
    uint8_t* base;
    int32_t width, height;
    ptrdiff_t stride;
    int32_t pixelBytes;
};
inline uint8_t* viewPixel(const PixelView& v, int32_t x, int32_t y) {
    return v.base + (ptrdiff_t)y * v.stride + (ptrdiff_t)x * v.pixelBytes;
}
inline bool viewContains(const PixelView& v, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < v.width && y < v.height;
}
// The packed bottom-up buffer (row 0 at the bottom) seen with row 0 at the top.
PixelView pictureOfBuffer(uint8_t* buffer, int32_t w, int32_t h);
// The packed buffer with its own row order.
PixelView viewOfBuffer(uint8_t* buffer, int32_t w, int32_t h);

// Heat, W x H bytes, row 0 at the bottom. Rows H-2 down to 1 are averaged into the row above
// with the neighbours of the linear buffer (so a row's ends see the adjacent rows); then the
// cell cools by 12, or by 3 when labelDecay is set and it is 4..12.
void fireDiffuse(uint8_t* heat, int32_t w, int32_t h, bool labelDecay);

// Label sparks for one frame: draws the cell size and then, cell by cell, whether and how big a
// spark is. d is the pressed offset (5) or 0. mask has w x (h + 1) bytes; rows beyond it count
// as empty.
void fireLabelSparks(uint8_t* heat, const uint8_t* mask, int32_t w, int32_t h, int32_t d);

// Mask of a label: 255 where the picture (top row first) differs from its top-left pixel,
// stored with row 0 at the bottom like the heat.
void fireLabelMask(const uint8_t* background, int32_t w, int32_t h, uint8_t* mask);

// Weight of the flame colour over the picture for heat v: v/255 while dying down (level < H),
// else 0.5 + v x 0.002617801.
float fireLabelWeight(int32_t v, int32_t level, int32_t h);
// One channel of the blend, stored as its low 8 bits.
uint8_t fireBlendChannel(float w, uint8_t background, uint8_t flame);
// A labelPlain letter pixel with heat v over the picture's pixel bg (blue, green, red), as a
// colour value 0x00BBGGRR.
uint32_t fireLabelPlainColour(uint8_t v, const uint8_t* bg, int32_t level, int32_t h);

// The 24-bit label frame from its heat (colour table, blend when not pressed, edge zoom for
// labelZoom, bevel faces for labelBevel). rgb and rgbCopy have w x h x 3 bytes at least, heat and
// mask w x h at least, background w x h x 3 top row first. b is the zoom weight the flame step
// chose (0.7 or 1.0); d the pressed offset.
struct LabelFrameInput {
    int32_t w, h;
    int32_t level;
    int32_t d;
    float b;
    bool zoom;
    const BevelGeometry* bevel; // null when the label has none
};
void fireLabelColour24(const LabelFrameInput& in, const uint8_t* heat, const uint8_t* mask, const uint8_t* background,
                       uint8_t* rgb, uint8_t* rgbCopy);
void fireLabelEdgeZoom(uint8_t* rgb, const uint8_t* rgbCopy, int32_t w, int32_t h, float b);

// Bevel of a labelBevel label: the four faces in buffer coordinates, a shift by a (-8 on press,
// +8 back) and the lit faces drawn from rgbCopy into rgb.
void bevelBuild(BevelGeometry* bevel, int32_t w, int32_t h);
void bevelShift(BevelGeometry* bevel, int32_t a);
void bevelLight(uint8_t* rgb, const uint8_t* rgbCopy, int32_t w, int32_t h, const BevelGeometry& bevel);

// Fire slider value arithmetic.
struct SliderTrack {
    int32_t w, h;
    int32_t valueLow, valueHigh;
    float scale; // travel / range, 1.0 when the travel is 0
};
SliderTrack sliderTrack(int32_t w, int32_t h, int32_t valueLow, int32_t valueHigh);
int32_t sliderValueFromX(const SliderTrack& t, int32_t x);
// Position of a value on the strip; kept within a band where a lens around it is harmless.
int32_t sliderPosition(const SliderTrack& t, int32_t value);

// Slider sparks: the cell size e is drawn by the caller (it is drawn every frame, sparks or
// not); start is the spark cell's left column. raised writes each spark H/4 rows higher too.
int32_t sliderSparkStart(int32_t pos, int32_t e, int32_t w);
void fireSliderSparks(uint8_t* heat, int32_t w, int32_t h, int32_t start, int32_t e, bool raised);
// rgb (w x h, row 0 at the bottom) from the heat, lightened by the backdrop (top row first).
void fireSliderLighten(const uint8_t* heat, const uint8_t* background, uint8_t* rgb, int32_t w, int32_t h);

// The caption (8 rows of 80 intensities) at the bottom centre of a picture seen top row first:
// red and green take the intensity, blue becomes 0 unless keepBlue.
void captionOverlay(const PixelView& picture, const uint8_t caption[640], bool keepBlue);

// The rendered value text: 32-bit pixels (blue, green, red, unused), top row first. Its
// non-black pixels in the first `columns` columns and `rows` rows become pure red at (W/2 + x, y).
struct TextImage {
    const uint8_t* pixels;
    int32_t width, height;
    ptrdiff_t stride;
    int32_t columns, rows; // the part that is read
};
void valueTextOverlay(const PixelView& picture, const TextImage& text);

// The magnifying glass of radius r around (cx, cy), reading src and writing dst (the same view
// for the still picture: a read may then see a pixel this pass already wrote).
void fireLens(const PixelView& src, const PixelView& dst, int32_t cx, int32_t cy, int32_t r);

// One frame's buffer work of each kind, in the order the frame is built. The label: heat
// (diffusion and sparks while controlFlames is on) and, for labelZoom and labelBevel, the
// colour frame in rgb. The slider: heat, then rgb with backdrop, caption, lens and the value
// text (text may be null). Both return false and touch nothing when the control has no
// buffers; it is then shown as a still picture.
bool fireLabelReady(const FireAnim& a);
bool fireSliderReady(const FireAnim& a);
int32_t fireLabelPressOffset(const FireAnim& a); // 5 while pressed (level > H + 9), else 0
bool fireLabelStep(ControlDesc* d);
bool fireSliderStep(ControlDesc* d, const TextImage* text);
