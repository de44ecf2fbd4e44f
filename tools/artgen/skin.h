// The skin's palette and the painting helpers shared by the artwork units: dark charcoal plates,
// ember edges and letters that glow from white-hot at the top to deep red at the bottom.
#pragma once
#include "tools/artgen/canvas.h"
#include "tools/artgen/fonts.h"

namespace art {

const Rgb8 kKeyBlack = {0, 0, 0};

// Control states as the image tables name them.
enum ArtState { artNormal = 0, artHover = 1, artPressed = 2 };

// Heat 0..1 to colour: black, deep red, orange, yellow, white.
Rgb fireColour(double heat);
// Letters lit from above: t = 0 at the top of the letters, 1 at the baseline.
Rgb letterColour(double t);

// A plate: vertical gradient from top to bottom colour inside the mask.
void paintGradient(Canvas& c, const Mask& m, double y0, double y1, Rgb top, Rgb bottom, double opacity = 1.0);
// Rim of a rounded rectangle `width` pixels wide, drawn inside its outline.
Mask roundRectRim(int w, int h, double x0, double y0, double x1, double y1, double radius, double width);
// Outline of a flame (x, y pairs for polygonMask): a round foot of radius r at (cx, cy) and a tip
// at (tipX, tipY), the right side fuller than the left.
std::vector<double> flameOutline(double tipX, double tipY, double cx, double cy, double r);
// Glowing letters: a soft halo of `glowColour`, then the letters in letterColour between the
// rows top and bottom.
void paintFireLetters(Canvas& c, const Mask& letters, double top, double bottom, double glow,
                      Rgb glowColour = Rgb{255, 96, 16});
// Letters in one colour with an optional halo of the same hue.
void paintGlowLetters(Canvas& c, const Mask& letters, Rgb colour, double glow);

} // namespace art
