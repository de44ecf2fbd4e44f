// Image files of zelfire: what a file's header says (checked before any pixel is decoded), and
// the codecs behind it. PNG and JPEG go through Debian's libspng and libjpeg-turbo natively and
// through the Windows Imaging Component in the Windows programs (codec_native.cpp, codec_wic.cpp);
// BMP has a careful reader and writer of our own (bmp_codec.cpp), the same in every build.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include "presets/file_replace.h"

// Every image zelfire reads: each side 1 to 32767 (the host interface counts in 16 bits) and at
// most 100 million pixels in all.
enum { maxImageSide = 32767 };
const int64_t maxImagePixels = 100000000;
// A file larger than this is refused before it is read (a 100-megapixel BMP is 400 MB).
const int64_t maxImageFileBytes = (int64_t)1 << 30;

enum ImageFormat { imageUnknown = 0, imagePng, imageJpeg, imageBmp };

enum ProbeResult {
    probeOk = 0,
    probeNotImage,   // no signature zelfire knows
    probeTruncated,  // the data ends before the header or the image data it announces
    probeTooLarge,   // a side beyond 32767 or more than maxImagePixels in all
    probeDamaged,    // the structure contradicts itself
    probeUnsupported // a valid file of a kind zelfire does not read (detail says which)
};

// How a BMP stores its pixels, as far as the reader needs it.
struct BmpLayout {
    uint32_t dataOffset;
    uint32_t bitCount;     // 1, 4, 8, 16, 24 or 32
    uint32_t masks[4];     // red, green, blue, alpha for 16 and 32 bits
    uint32_t paletteOffset;
    uint32_t paletteCount; // entries, at most 256
    uint32_t paletteEntry; // 3 bytes (the old core header) or 4
    uint64_t rowBytes;     // stored row, padded to 4 bytes
    bool topDown;          // a negative height: first row at the top
};

struct ImageProbe {
    ImageFormat format;
    int64_t width, height; // as the header gives them (a top-down BMP's height made positive)
    bool alpha;            // decoded with 4 planes (PNG with an alpha channel or tRNS, BMP with an alpha mask)
    BmpLayout bmp;
    char detail[96];       // what is damaged or unsupported
};

// Reads the header and walks the file's structure (PNG chunks up to IEND, JPEG segments up to
// EOI, the BMP pixel rows) without decoding anything.
ProbeResult probeImage(const uint8_t* data, size_t size, ImageProbe* probe);

// The whole reading of a file held in memory: probeImage, then the decoder of its format, into
// `planes` planes (0: 3, or 4 when the image has alpha). On failure `why` holds one plain phrase
// ("truncated: ...", "too large: ...", "not an image (...)", "damaged: ...").
struct TestImage;
bool decodeImageBytes(const uint8_t* data, size_t size, int planes, TestImage* image, char* why, size_t whySize);

// Decoders: width x height x planes bytes into `pixels` (planes 3, or 4 for an image with alpha),
// top row first. `why` gets the decoder's reason on failure. Called only after probeImage said ok.
bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize);
bool decodeJpeg(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize);
bool decodeBmp(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize);

// Encoders: `planes` 1 (grey), 3 or 4 (JPEG has no alpha and drops it); rows `rowBytes` apart.
// The bytes go to `out` through replacingWrite, so a failed write is recorded there with its
// reason; false with the encoder's own reason in `why` when the encoder fails.
struct ImageToWrite {
    const uint8_t* pixels;
    int32_t width, height, planes, rowBytes;
};
bool encodePng(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize);
bool encodeJpeg(ReplacingFile* out, const ImageToWrite& image, int quality, char* why, size_t whySize);
bool encodeBmp(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize);

// The JPEG quality zelfire writes.
enum { jpegQuality = 92 };
