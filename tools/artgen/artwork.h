// The skin's bitmaps as the dialogs load them: one picture per resource id, made by our own code
// from the drawing data in tools/artgen, so resources/bitmaps is reproducible byte for byte.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct ArtworkFile {
    int id;
    int width, height, bitsPerPixel;
    uint8_t keyRed, keyGreen, keyBlue; // the colour of the top-left pixel
    std::vector<uint8_t> bytes;        // the complete .bmp file
};

// Every bitmap resource, in id order.
std::vector<ArtworkFile> generateArtwork();
// "101.bmp" and so on, in resources/bitmaps.
std::string artworkFileName(int id);
// The text of resources/bitmaps.rc: one BITMAP line per id.
std::string artworkResourceScript();
