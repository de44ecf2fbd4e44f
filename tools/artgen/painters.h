// The painting function of every kind of picture in the skin. Each paints onto a transparent
// canvas of the picture's size; what stays uncovered becomes the key colour.
#pragma once
#include "tools/artgen/skin.h"

namespace art {

// `word` is the text a picture shows (or null), `variant` its state or layout.
typedef void (*Painter)(Canvas& c, const char* word, int variant);

// Controls drawn from bitmaps (art_controls.cpp).
void paintTab(Canvas& c, const char* word, int state);
void paintCheckBox(Canvas& c, const char* word, int state);
void paintSliderTrack(Canvas& c, const char* word, int highlighted);
void paintSliderThumb(Canvas& c, const char* word, int state);
void paintSwatchFrame(Canvas& c, const char* word, int state);
void paintDirectionButton(Canvas& c, const char* word, int state);
void paintZoomButton(Canvas& c, const char* symbol, int state);
void paintWebButton(Canvas& c, const char* word, int state);
void paintDialFace(Canvas& c, const char* word, int hover);
void paintDialBead(Canvas& c, const char* word, int state);
void paintFireSliderBackdrop(Canvas& c, const char* word, int state);
void paintSliderCaption(Canvas& c, const char* word, int state);

// Words that burn (art_words.cpp).
// alignRight ends the word where the labels beside radio buttons end; alignHeading at the control's
// right edge, over a column of such labels and their buttons.
enum LabelAlign { alignLeft = 0, alignRight = 1, alignHeading = 2 };
void paintCheckLabel(Canvas& c, const char* word, int state);
void paintOptionLabel(Canvas& c, const char* word, int align);
void paintPixelLabel(Canvas& c, const char* word, int state);
void paintCommandWord(Canvas& c, const char* word, int state);
void paintTitleWord(Canvas& c, const char* word, int state);
void paintMakerLogo(Canvas& c, const char* word, int state);
void paintRampTitle(Canvas& c, const char* word, int state);

// Pictures (art_pictures.cpp).
void paintAboutArtwork(Canvas& c, const char* word, int state);
void paintFireLoad(Canvas& c, const char* word, int state);
void paintMakerEmblem(Canvas& c, const char* word, int state);

} // namespace art
