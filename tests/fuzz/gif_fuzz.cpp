// Fuzz target: the animated GIF writer. The input gives the size (up to 48 x 48), the number of
// frames (up to 6) and their pixels; the GIF written must read back with giflib as that many
// frames of that size, each within the writer's tolerance of the frame given.
#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vector>
#include "apps/zelfire/zelfire.h"

static void require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "gif_fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 48, frames = 1 + data[2] % 6;
    const uint8_t mode = data[3]; // how the bytes become pixels: few colours, many, or noise
    data += 4, size -= 4;
    char path[64];
    snprintf(path, sizeof path, "/tmp/gif_fuzz_%d.gif", (int)getpid());
    char error[600];
    GifWriter* gif = gifOpen(path, width, height, error, sizeof error);
    require(gif != nullptr, "the file cannot be opened");
    std::vector<std::vector<uint8_t>> given;
    size_t at = 0;
    for (int f = 0; f < frames; f++) {
        std::vector<uint8_t> rgb((size_t)width * height * 3);
        for (size_t i = 0; i < rgb.size(); i++) {
            uint8_t b = size ? data[at++ % size] : (uint8_t)i;
            rgb[i] = mode % 3 == 0 ? (uint8_t)(b & 0xC0) : mode % 3 == 1 ? b : (uint8_t)(b * 37 + i * 11 + f);
        }
        require(gifAddFrame(gif, rgb.data(), 1 + f % 3), "a frame was not written");
        given.push_back(rgb);
    }
    require(gifClose(gif, error, sizeof error), "the file was not finished");
    int status = 0;
    GifFileType* file = DGifOpenFileName(path, &status);
    require(file != nullptr, "giflib cannot open the file");
    require(DGifSlurp(file) == GIF_OK, "giflib cannot read the file");
    require(file->SWidth == width && file->SHeight == height, "the screen size differs");
    require(file->ImageCount == frames, "the frame count differs");
    // Rebuild what a viewer shows and compare it with each frame given.
    std::vector<uint8_t> shown((size_t)width * height * 3, 0);
    for (int f = 0; f < frames; f++) {
        const SavedImage& im = file->SavedImages[f];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : file->SColorMap;
        require(map != nullptr, "a frame without colours");
        GraphicsControlBlock gcb;
        int transparent = -1;
        if (DGifSavedExtensionToGCB(file, f, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
        const GifImageDesc& d = im.ImageDesc;
        require(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= width && d.Top + d.Height <= height,
                "a frame outside the screen");
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                int index = im.RasterBits[y * d.Width + x];
                if (index == transparent) continue;
                require(index < map->ColorCount, "an index past the palette");
                uint8_t* q = &shown[((size_t)(d.Top + y) * width + d.Left + x) * 3];
                q[0] = map->Colors[index].Red, q[1] = map->Colors[index].Green, q[2] = map->Colors[index].Blue;
            }
        // Few colours are kept exactly; many are quantised, never wildly.
        long error = 0;
        for (size_t i = 0; i < shown.size(); i++) error += abs(shown[i] - given[(size_t)f][i]);
        if (mode % 3 == 0) require(error == 0, "a frame of few colours not kept exactly");
        else require(error <= (long)shown.size() * 64, "a frame far from the one given");
    }
    DGifCloseFile(file, &status);
    unlink(path);
    return 0;
}
