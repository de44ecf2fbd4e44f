// Animated GIF output through giflib: a fixed 6 x 7 x 6 colour cube with a little ordered
// dithering, frames streamed to the file one at a time, looping for ever.
#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "tools/zelfire/zelfire.h"

// Six red, seven green and six blue levels give 252 colours, indices 0 to 251 of the single global
// palette.
enum { levelsR = 6, levelsG = 7, levelsB = 6 };
static_assert(levelsR * levelsG * levelsB <= 256, "the cube fits one GIF palette");

// One GIF in progress between gifOpen and gifClose: path lets a failed file be removed, failed is
// sticky, and line is one row of palette indices reused for every row.
struct GifWriter {
    GifFileType* file;
    FILE* stream;
    std::string path;
    int32_t width, height;
    bool failed;
    std::vector<GifPixelType> line;
};

bool gifAvailable() { return true; }

// Level of one channel with a 4 x 4 Bayer threshold, so gradients do not band.
static int quantise(int value, int levels, int threshold) {
    // Example, levels 6: value 128 gives 10240 / 4080 = 2 with threshold 0 but 12280 / 4080 = 3
    // with threshold 8, so a mid value alternates between neighbouring levels across the pattern.
    int v = (value * (levels - 1) * 16 + threshold * 255) / (255 * 16);
    return v > levels - 1 ? levels - 1 : v;
}

static int writeBytes(GifFileType* file, const GifByteType* bytes, int count) {
    return (int)fwrite(bytes, 1, (size_t)count, (FILE*)file->UserData);
}

GifWriter* gifOpen(const char* path, int32_t width, int32_t height) {
    // GIF stores sizes in 16 bits, so sides outside 1..65535 get no writer.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return nullptr;
    GifColorType colors[256];
    memset(colors, 0, sizeof colors);
    for (int r = 0; r < levelsR; r++)
        for (int g = 0; g < levelsG; g++)
            for (int b = 0; b < levelsB; b++) {
                // Index (r * 7 + g) * 6 + b, the same formula gifAddFrame uses; levels spread
                // evenly, e.g. green 3 of 0..6 is 3 * 255 / 6 = 127. Entries 252 to 255 stay black
                // from the memset.
                GifColorType& c = colors[(r * levelsG + g) * levelsB + b];
                c.Red = (GifByteType)(r * 255 / (levelsR - 1));
                c.Green = (GifByteType)(g * 255 / (levelsG - 1));
                c.Blue = (GifByteType)(b * 255 / (levelsB - 1));
            }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    if (!map) return nullptr;
    // Our own stream, so the file gets the usual permissions and every write is checked.
    FILE* stream = fopen(path, "wb");
    int error = 0;
    GifFileType* file = stream ? EGifOpen(stream, writeBytes, &error) : nullptr;
    if (!file) {
        if (stream) fclose(stream), remove(path);
        GifFreeMapObject(map);
        return nullptr;
    }
    GifWriter* gif = new GifWriter{file, stream, path, width, height, false, std::vector<GifPixelType>((size_t)width)};
    EGifSetGifVersion(file, true);
    // A failure from here on still returns a writer: failed makes every later frame be refused and
    // makes gifClose remove the file.
    gif->failed = EGifPutScreenDesc(file, width, height, 8, 0, map) != GIF_OK;
    GifFreeMapObject(map);
    // Loop for ever (the application extension browsers honour).
    const unsigned char loop[3] = {1, 0, 0};
    // The NETSCAPE2.0 data is sub-block 1 followed by a 16-bit repeat count, 0 meaning endless.
    if (!gif->failed)
        gif->failed = EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                      EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") != GIF_OK ||
                      EGifPutExtensionBlock(file, 3, loop) != GIF_OK || EGifPutExtensionTrailer(file) != GIF_OK;
    return gif;
}

bool gifAddFrame(GifWriter* gif, const uint8_t* rgb, int delayCs) {
    if (!gif || gif->failed) return false;
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Delay is in hundredths of a second; each frame covers the whole screen, without interlace or
    // a local map, so the cube palette applies.
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false, delayCs, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif->file, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
        EGifPutImageDesc(gif->file, 0, 0, gif->width, gif->height, false, nullptr) != GIF_OK) {
        gif->failed = true;
        return false;
    }
    for (int32_t y = 0; y < gif->height; y++) {
        // rgb holds width * height pixels of three bytes each, rows packed without padding.
        const uint8_t* p = rgb + (size_t)y * gif->width * 3;
        for (int32_t x = 0; x < gif->width; x++, p += 3) {
            int t = bayer[y & 3][x & 3];
            int r = quantise(p[0], levelsR, t), g = quantise(p[1], levelsG, t), b = quantise(p[2], levelsB, t);
            gif->line[(size_t)x] = (GifPixelType)((r * levelsG + g) * levelsB + b);
        }
        if (EGifPutLine(gif->file, gif->line.data(), gif->width) != GIF_OK) {
            gif->failed = true;
            return false;
        }
    }
    return true;
}

bool gifClose(GifWriter* gif) {
    if (!gif) return false;
    int error = 0;
    // fclose runs before ok is tested, so the stream is closed in every case; any failure removes
    // the file, and the writer is freed either way, so the pointer is dead afterwards.
    bool ok = EGifCloseFile(gif->file, &error) == GIF_OK && !gif->failed;
    ok = fclose(gif->stream) == 0 && ok;
    if (!ok) remove(gif->path.c_str());
    delete gif;
    return ok;
}
