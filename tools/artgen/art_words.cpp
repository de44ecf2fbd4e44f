// Pictures of the fire labels: the control burns every pixel that differs from the key colour, so
// these are glowing letters on a plain black key and nothing else. Also the title strip of the
// colour-ramp editor, which is shown as it is.
#include "tools/artgen/artmath.h"
#include "tools/artgen/painters.h"

namespace art {

static const StrokeStyle kLabelStyle = {9.0, 1.6, 0.6, 0.0};

// "Spark", "Drop", "Glow" (40x15), next to their check boxes on the left.
void paintCheckLabel(Canvas& c, const char* word, int) {
    double baseline = 11.0;
    Mask text = strokeTextMask(c.width, c.height, word, kLabelStyle, 0.5, baseline);
    paintFireLetters(c, text, baseline - 9.0, baseline + 2.0, 0.0);
}

// The option labels of page II (70x16, 16 colours; "Auto scale" under the preview is 78 wide).
// The controls of page II show only the left 60 columns;
// labels left of their radio button end at column 58.
void paintOptionLabel(Canvas& c, const char* word, int align) {
    double baseline = 11.5;
    const double width = strokeTextWidth(word, kLabelStyle);
    double x = align == alignRight ? c.width - 11.5 - width : align == alignHeading ? c.width - 2.0 - width : 2.0;
    Mask text = strokeTextMask(c.width, c.height, word, kLabelStyle, x, baseline);
    paintFireLetters(c, text, baseline - 9.0, baseline + 2.0, 0.0);
}

// "USE FIRE", "USE SND" (40x15): too long for the stroke face at this width, so pixel capitals.
void paintPixelLabel(Canvas& c, const char* word, int) {
    int x = (c.width - pixelTextWidth(word, 1)) / 2, top = (c.height - 7) / 2;
    Mask text = pixelTextMask(c.width, c.height, word, x, top, 1);
    paintFireLetters(c, text, top, top + 7.0, 0.0);
}

// OK (92x64), Cancel (92x35), Reset, Load, Save (93x35, of which the control shows 92): words
// centred on the control's 92 columns, clear of the 8-pixel bevel the control lights around them.
void paintCommandWord(Canvas& c, const char* word, int) {
    bool big = c.height > 40;
    StrokeStyle style = big ? StrokeStyle{28.0, 5.0, 3.0, 0.0} : StrokeStyle{13.0, 2.2, 1.4, 0.0};
    double cx = 46.0, baseline = floor(c.height / 2.0 + style.capHeight / 2.0);
    Mask text = strokeTextMaskCentred(c.width, c.height, word, style, cx, baseline);
    paintFireLetters(c, text, baseline - style.capHeight, baseline, 0.55, Rgb{150, 30, 4});
}

// Title "FIRE" (92x30), which opens the help.
void paintTitleWord(Canvas& c, const char* word, int) {
    StrokeStyle style{18.0, 3.4, 2.2, 0.14};
    double baseline = 24.0;
    Mask text = strokeTextMaskCentred(c.width, c.height, word, style, c.width / 2.0 - 1.0, baseline);
    paintFireLetters(c, text, baseline - style.capHeight, baseline, 0.6, Rgb{170, 36, 4});
}

// The maker's mark (176x30): a flame, "ZEL" and the maker's name.
void paintMakerLogo(Canvas& c, const char*, int) {
    int w = c.width, h = c.height;
    double baseline = 22.0;
    std::vector<double> outer = flameOutline(14.0, 3.0, 11.0, 18.5, 5.6);
    std::vector<double> core = flameOutline(12.6, 10.0, 11.2, 19.5, 3.0);
    Mask flame = polygonMask(w, h, outer.data(), (int)outer.size() / 2);
    Mask flameCore = polygonMask(w, h, core.data(), (int)core.size() / 2);
    paintSolid(c, blurMask(flame, 1, 2), Rgb{170, 36, 4}, 0.6);
    paintShaded(c, flame, [](int, int y) { return fireColour(0.95 - 0.5 * (y - 3.0) / 21.0); });
    paintShaded(c, flameCore, [](int, int y) { return fireColour(1.0 - 0.15 * (y - 10.0) / 12.0); });
    StrokeStyle zel{15.0, 3.0, 1.6, 0.14};
    Mask mark = strokeTextMask(w, h, "ZEL", zel, 22.0, baseline);
    paintFireLetters(c, mark, baseline - 15.0, baseline, 0.6, Rgb{170, 36, 4});
    StrokeStyle name{11.0, 1.7, 1.1, 0.0};
    double x = 22.0 + strokeTextWidth("ZEL", zel) + 8.0;
    Mask maker = strokeTextMask(w, h, "Tessaravel", name, x, baseline);
    paintShaded(c, maker, [&](int, int y) {
        return mixRgb(Rgb{255, 228, 190}, Rgb{214, 140, 90}, clampd((y - (baseline - 11.0)) / 11.0, 0.0, 1.0));
    });
}

// Title strip of the colour-ramp editor (125x20), shown above its sliders.
void paintRampTitle(Canvas& c, const char* word, int) {
    int w = c.width, h = c.height;
    Mask plate = roundRectMask(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 4.0);
    Mask rim = roundRectRim(w, h, 0.5, 0.5, w - 0.5, h - 0.5, 4.0, 1.0);
    paintGradient(c, plate, 0.0, h, Rgb{36, 28, 24}, Rgb{16, 12, 11});
    paintGradient(c, rim, 0.0, h, Rgb{120, 62, 34}, Rgb{52, 24, 14});
    StrokeStyle style{8.0, 1.5, 2.4, 0.0};
    double baseline = 14.0, tw = strokeTextWidth(word, style);
    Mask text = strokeTextMaskCentred(w, h, word, style, w / 2.0, baseline);
    paintFireLetters(c, text, baseline - 8.0, baseline, 0.4, Rgb{150, 30, 4});
    // Ember rules either side of the word.
    double y = baseline - 4.0;
    std::vector<Segment> left = {{7.0, y, w / 2.0 - tw / 2.0 - 6.0, y}};
    std::vector<Segment> right = {{w / 2.0 + tw / 2.0 + 6.0, y, w - 7.0, y}};
    Mask rules = maskUnion(segmentsMask(w, h, left, 0.5), segmentsMask(w, h, right, 0.5));
    paintShaded(c, rules, [&](int x, int) {
        double d = fabs(x + 0.5 - w / 2.0) / (w / 2.0);
        return fireColour(0.75 - 0.45 * d);
    });
}

} // namespace art
