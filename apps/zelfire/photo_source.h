// Flames from a part of a photo that a grey image shows (white where flames start): what an
// editor's user does by hand for a part chosen by hand. The photo goes to the filter as a layer
// whose transparency is the source (the filter's four-plane path: flames start only where the
// layer is opaque, and spread over the transparent rest), and the result is laid over the
// untouched photo. The photo's bright parts and edges are found by the engine itself
// (--source bright:L and edges:L are the settings flameSource and flameSourceLevel).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>
#include "filterhost/filter_host.h"

enum PhotoSourceKind { photoSourceNone, photoSourceFile, photoSourceBright, photoSourceEdges, photoSourceWhole };
struct PhotoSource {
    PhotoSourceKind kind = photoSourceNone;
    int32_t level = 0;          // bright: and edges: thresholds, 0..255
    const char* file = nullptr; // the grey image
};

// FILE, bright:LEVEL, edges:LEVEL or whole. False with `error` set for a malformed level.
bool parsePhotoSource(const char* text, PhotoSource* source, char* error, size_t errorSize);

// Whether an RGB pixel of a source is grey (its channels agree within what JPEG's and video's
// colour rounding leaves), and whether it says "flames start here" (128 and above).
bool sourcePixelGrey(const uint8_t* rgb);
bool sourcePixelSet(const uint8_t* rgb);

// The source of `photo`, one byte a pixel: 255 where flames may start, 0 elsewhere. A source file
// must be grey and of the photo's size.
bool makeSourceMask(const PhotoSource& source, const TestImage& photo, std::vector<uint8_t>* mask, char* error,
                    size_t errorSize);

// The layer the filter works on: the photo's colours, opaque where the mask is set (and the
// photo itself is not transparent), transparent elsewhere.
TestImage sourceLayer(const TestImage& photo, const std::vector<uint8_t>& mask);

// The filtered layer laid over the photo ("over", by the layer's transparency), into `out` with
// the photo's planes. Rows of width x planes bytes each.
void layOverPhoto(const uint8_t* layer, int32_t layerRowBytes, const uint8_t* photo, int32_t photoRowBytes,
                  int32_t photoPlanes, int32_t width, int32_t height, uint8_t* out, int32_t outRowBytes);
