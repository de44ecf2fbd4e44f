// The table of the skin's bitmaps: id, size, depth, key colour, what is drawn and with which word
// or state; and the resource script that embeds them.
#include "tools/artgen/artwork.h"
#include <stdio.h>
#include "tools/artgen/bmpfile.h"
#include "tools/artgen/painters.h"

using namespace art;

namespace {

struct ArtEntry {
    int id;
    int width, height, bits;
    Painter paint;
    const char* word;
    int variant;
};

const Rgb8 kNavy = {0, 0, 128};

const ArtEntry kArtwork[] = {
    {101, 92, 64, 8, paintCommandWord, "OK", 0},
    {102, 92, 35, 24, paintCommandWord, "Cancel", 0},
    {103, 84, 30, 8, paintTab, "PAGE I", artNormal},
    {104, 84, 30, 8, paintTab, "PAGE I", artHover},
    {105, 84, 30, 8, paintTab, "PAGE I", artPressed},
    {106, 84, 30, 8, paintTab, "PAGE II", artNormal},
    {107, 84, 30, 8, paintTab, "PAGE II", artHover},
    {108, 84, 30, 8, paintTab, "PAGE II", artPressed},
    {109, 160, 30, 8, paintFireSliderBackdrop, nullptr, 0},
    {110, 80, 8, 8, paintSliderCaption, "OXYGEN", 0},
    {111, 80, 8, 8, paintSliderCaption, "TURBULENCE", 0},
    {112, 80, 8, 8, paintSliderCaption, "SPECKLE", 0},
    {113, 80, 8, 8, paintSliderCaption, "SPARK DENSITY", 0},
    {114, 80, 8, 8, paintSliderCaption, "AMPLIUDE", 0},
    {115, 80, 8, 8, paintSliderCaption, "DENSITY", 0},
    {116, 80, 8, 8, paintSliderCaption, "ALPHA", 0},
    {117, 80, 8, 8, paintSliderCaption, "DROP SIZE", 0},
    {118, 80, 8, 8, paintSliderCaption, "SPARK HEIGHT", 0},
    {119, 80, 8, 8, paintSliderCaption, "SPARK CHAOS", 0},
    {120, 80, 8, 8, paintSliderCaption, "GLOW SIZE", 0},
    {121, 80, 8, 8, paintSliderCaption, "GLOW VOLUME", 0},
    {122, 80, 8, 8, paintSliderCaption, "DROP DENSITY", 0},
    {123, 10, 10, 8, paintCheckBox, nullptr, artNormal},
    {124, 10, 10, 8, paintCheckBox, nullptr, artHover},
    {125, 10, 10, 8, paintCheckBox, nullptr, artPressed},
    {129, 40, 15, 8, paintCheckLabel, "Spark", 0},
    {130, 40, 15, 8, paintCheckLabel, "Drop", 0},
    {131, 40, 15, 8, paintCheckLabel, "Glow", 0},
    {132, 25, 100, 8, paintSliderTrack, nullptr, 0},
    {133, 25, 100, 8, paintSliderTrack, nullptr, 1},
    {134, 20, 20, 8, paintSliderThumb, nullptr, 0},
    {136, 25, 20, 8, paintSwatchFrame, nullptr, artNormal},
    {137, 25, 20, 8, paintSwatchFrame, nullptr, artHover},
    {138, 25, 20, 8, paintSwatchFrame, nullptr, artPressed},
    {139, 125, 20, 24, paintRampTitle, "GRADIENT", 0},
    {140, 77, 31, 8, paintTab, "Mask", artNormal},
    {141, 77, 31, 8, paintTab, "Mask", artPressed},
    {142, 77, 31, 8, paintTab, "Mask", artHover},
    {143, 77, 31, 8, paintTab, "Transition", artHover},
    {144, 77, 31, 8, paintTab, "Transition", artNormal},
    {145, 77, 31, 8, paintTab, "Transition", artPressed},
    {146, 70, 16, 4, paintOptionLabel, "In", alignLeft},
    {147, 70, 16, 4, paintOptionLabel, "Out", alignLeft},
    {148, 70, 16, 4, paintOptionLabel, "Both", alignLeft},
    {149, 70, 16, 4, paintOptionLabel, "Contour", alignLeft},
    {150, 70, 16, 4, paintOptionLabel, "Invert", alignLeft},
    {151, 70, 16, 4, paintOptionLabel, "Blend", alignRight},
    {152, 70, 16, 4, paintOptionLabel, "Page", alignRight},
    {153, 70, 16, 4, paintOptionLabel, "Hole", alignRight},
    {154, 70, 16, 4, paintOptionLabel, "Gate", alignRight},
    {155, 70, 16, 4, paintOptionLabel, "Animate", alignRight},
    {156, 80, 8, 8, paintSliderCaption, "PHASE", 0},
    {157, 80, 8, 8, paintSliderCaption, "ITERATION", 0},
    {158, 80, 8, 8, paintSliderCaption, "LAYERS", 0},
    {159, 93, 35, 24, paintCommandWord, "Reset", 0},
    {160, 93, 35, 24, paintCommandWord, "Load", 0},
    {161, 93, 35, 24, paintCommandWord, "Save", 0},
    {162, 60, 60, 8, paintDialFace, nullptr, 0},
    {163, 60, 60, 8, paintDialFace, nullptr, 1},
    {164, 17, 17, 24, paintDialBead, nullptr, 0},
    {165, 20, 20, 8, paintDirectionButton, nullptr, artHover},
    {166, 20, 20, 8, paintDirectionButton, nullptr, artNormal},
    {167, 20, 20, 8, paintDirectionButton, nullptr, artPressed},
    {168, 176, 30, 24, paintMakerLogo, nullptr, 0},
    {169, 92, 30, 24, paintTitleWord, "FIRE", 0},
    {170, 30, 30, 8, paintZoomButton, "+", artNormal},
    {171, 30, 30, 8, paintZoomButton, "+", artHover},
    {172, 30, 30, 8, paintZoomButton, "+", artPressed},
    {173, 30, 30, 8, paintZoomButton, "-", artPressed},
    {174, 30, 30, 8, paintZoomButton, "-", artNormal},
    {175, 30, 30, 8, paintZoomButton, "-", artHover},
    {178, 400, 320, 8, paintAboutArtwork, nullptr, 0},
    {179, 64, 35, 8, paintWebButton, "Close", artHover},
    {180, 64, 35, 8, paintWebButton, "Close", artNormal},
    {181, 64, 35, 8, paintWebButton, "Close", artPressed},
    {182, 64, 35, 8, paintWebButton, "WWW", artHover},
    {183, 64, 35, 8, paintWebButton, "WWW", artNormal},
    {184, 64, 35, 8, paintWebButton, "WWW", artPressed},
    {185, 40, 15, 8, paintPixelLabel, "USE FIRE", 0},
    {186, 40, 15, 8, paintPixelLabel, "USE SND", 0},
    {188, 120, 130, 8, paintFireLoad, nullptr, 0},
    {189, 64, 64, 8, paintMakerEmblem, nullptr, 0},
    {190, 78, 16, 4, paintOptionLabel, "Auto scale", alignLeft},
    {191, 90, 16, 4, paintOptionLabel, "Flames from", alignHeading},
    {192, 70, 16, 4, paintOptionLabel, "Picture", alignRight},
    {193, 70, 16, 4, paintOptionLabel, "Bright", alignRight},
    {194, 70, 16, 4, paintOptionLabel, "Edges", alignRight},
    {195, 80, 8, 8, paintSliderCaption, "SOURCE LEVEL", 0},
};

// Fire labels keep their faintest halo pixels as key: only what is clearly drawn burns.
bool isFireLabel(Painter p) {
    return p == paintCheckLabel || p == paintOptionLabel || p == paintPixelLabel || p == paintCommandWord ||
           p == paintTitleWord || p == paintMakerLogo;
}

} // namespace

std::vector<ArtworkFile> generateArtwork() {
    std::vector<ArtworkFile> out;
    for (const ArtEntry& e : kArtwork) {
        Rgb8 key = e.id == 188 ? kNavy : kKeyBlack;
        Canvas c = makeCanvas(e.width, e.height);
        e.paint(c, e.word, e.variant);
        RgbImage img = flattenCanvas(c, key, isFireLabel(e.paint) ? 0.12 : 0.02);
        ArtworkFile f;
        f.id = e.id;
        f.width = e.width;
        f.height = e.height;
        f.bitsPerPixel = e.bits;
        f.keyRed = key.r;
        f.keyGreen = key.g;
        f.keyBlue = key.b;
        f.bytes = encodeBmp(img, e.bits, key);
        out.push_back(f);
    }
    return out;
}

std::string artworkFileName(int id) {
    char name[32];
    snprintf(name, sizeof name, "%d.bmp", id);
    return name;
}

std::string artworkResourceScript() {
    std::string s =
        "// Bitmaps of the dialogs' skin, written by tools/artgen (do not edit: run artgen).\n"
        "// Russian (1049), as the dialogs that load them.\n"
        "\n"
        "LANGUAGE 0x19, 0x01 // LANG_RUSSIAN, SUBLANG_DEFAULT\n"
        "\n";
    for (const ArtEntry& e : kArtwork) {
        char line[96];
        snprintf(line, sizeof line, "%d BITMAP \"resources/bitmaps/%s\"\n", e.id, artworkFileName(e.id).c_str());
        s += line;
    }
    return s;
}
