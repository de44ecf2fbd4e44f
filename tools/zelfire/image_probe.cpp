// What an image file says about itself, read before any decoder sees it: the format from the
// signature, the size from the header (checked against the pixel cap), and a walk over the whole
// structure so that a file cut short is refused instead of being decoded with zeros for the rest.
// Every offset is checked against the data in 64-bit arithmetic before it is read.
#include <stdio.h>
#include <string.h>
#include "tools/zelfire/image_files.h"

namespace {

uint32_t be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Copies the phrase into detail, cut to its 96 bytes, and returns the result, so a check can end
// in one return.
ProbeResult damaged(ImageProbe* p, const char* what) {
    snprintf(p->detail, sizeof p->detail, "%s", what);
    return probeDamaged;
}

ProbeResult unsupported(ImageProbe* p, const char* what) {
    snprintf(p->detail, sizeof p->detail, "%s", what);
    return probeUnsupported;
}

// The size the header claims, before anything else is looked at.
ProbeResult checkSize(ImageProbe* p) {
    // Example: 12000 x 9000 has both sides in range but 108 million pixels, so it is too large.
    if (p->width < 1 || p->height < 1) return damaged(p, "the header gives an image without pixels");
    if (p->width > maxImageSide || p->height > maxImageSide || p->width * p->height > maxImagePixels)
        return probeTooLarge;
    return probeOk;
}

const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

ProbeResult probePng(const uint8_t* d, uint64_t size, ImageProbe* p) {
    // Signature, then IHDR: length 13, type, 13 bytes, CRC.
    if (size < 33) return probeTruncated;
    // After the 8 signature bytes IHDR's length is at 8 and type at 12; width at 16, height at 20,
    // bit depth at 24 and colour type at 25 all lie within the 33 bytes checked above.
    if (be32(d + 8) != 13 || memcmp(d + 12, "IHDR", 4) != 0) return damaged(p, "the first chunk is not IHDR");
    p->width = be32(d + 16);
    p->height = be32(d + 20);
    uint8_t colourType = d[25];
    // Colour types 4 and 6 carry an alpha channel; a tRNS chunk can add alpha to the others below.
    p->alpha = colourType == 4 || colourType == 6;
    ProbeResult r = checkSize(p);
    if (r != probeOk) return r;
    bool sawData = false;
    // The walk starts again at IHDR and steps 12 bytes plus length per chunk; running out of data
    // before IEND counts as truncated, and anything after IEND is ignored.
    for (uint64_t at = 8;;) {
        if (at + 12 > size) return probeTruncated;
        uint64_t length = be32(d + at);
        if (length > 0x7FFFFFFFu) return damaged(p, "a chunk claims more than 2 GB");
        if (at + 12 + length > size) return probeTruncated;
        const uint8_t* type = d + at + 4;
        if (memcmp(type, "IDAT", 4) == 0) sawData = true;
        // Only a tRNS ahead of the image data counts, as PNG places it there.
        if (memcmp(type, "tRNS", 4) == 0 && !sawData) p->alpha = true;
        if (memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return sawData ? probeOk : damaged(p, "no image data (IDAT)");
}

// Markers that stand alone, without a length: TEM, RST0..RST7, SOI, EOI.
bool standalone(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD9); }
// SOF0 to SOF15, leaving out C4 (DHT), C8 (reserved) and CC (DAC), which share the range.
bool startOfFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

ProbeResult probeJpeg(const uint8_t* d, uint64_t size, ImageProbe* p) {
    bool sawFrame = false, sawScan = false;
    uint64_t at = 2;
    for (;;) {
        // Up to the next marker; stray bytes between segments are skipped as decoders do.
        while (at < size && d[at] != 0xFF) at++;
        while (at < size && d[at] == 0xFF) at++;
        if (at >= size) return probeTruncated;
        uint8_t marker = d[at++];
        // Reaching EOI is what makes a JPEG complete; data that ends first is truncated.
        if (marker == 0xD9) break; // EOI
        if (standalone(marker) || marker == 0x00) continue;
        if (at + 2 > size) return probeTruncated;
        uint64_t length = be16(d + at);
        if (length < 2) return damaged(p, "a segment shorter than its own length field");
        if (at + length > size) return probeTruncated;
        if (startOfFrame(marker)) {
            if (sawFrame) return damaged(p, "two frame headers");
            // Frame header after the length: precision at +2, height at +3, width at +5, component
            // count at +7; length 8 keeps all of them inside the segment.
            if (length < 8) return damaged(p, "a frame header too short");
            p->height = be16(d + at + 3);
            p->width = be16(d + at + 5);
            int components = d[at + 7];
            if (p->height == 0) return unsupported(p, "a JPEG whose height follows the image data (DNL)");
            if (components != 1 && components != 3 && components != 4)
                return unsupported(p, "a JPEG with other than 1, 3 or 4 colour components");
            ProbeResult r = checkSize(p);
            if (r != probeOk) return r;
            sawFrame = true;
        }
        at += length;
        // The scan data is walked from 0xFF to 0xFF: 0xFF00 and RST0..RST7 belong to the data, a
        // repeated 0xFF is fill, and any other byte leaves at on the 0xFF of the next marker for
        // the outer loop.
        if (marker == 0xDA) { // SOS: entropy-coded data up to the next marker other than RSTn
            if (!sawFrame) return damaged(p, "image data before the frame header");
            sawScan = true;
            for (;;) {
                const void* ff = at < size ? memchr(d + at, 0xFF, (size_t)(size - at)) : nullptr;
                if (!ff) return probeTruncated;
                at = (uint64_t)((const uint8_t*)ff - d);
                if (at + 1 >= size) return probeTruncated;
                uint8_t next = d[at + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    at += 2; // a stuffed 0xFF byte or a restart marker
                } else if (next == 0xFF) {
                    at += 1; // fill
                } else {
                    break; // the next segment
                }
            }
        }
    }
    if (!sawScan) return damaged(p, "no image data");
    p->alpha = false;
    return probeOk;
}

// The three masks of a 16- or 32-bit BMP must each be one run of bits and must not overlap.
bool contiguous(uint32_t mask) {
    // Zero counts as contiguous, for an absent mask. Trailing zeros are shifted out and the rest
    // must be all ones: 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0; 0x5 is 101, and 101 & 110 is
    // not 0.
    if (mask == 0) return true;
    while (!(mask & 1)) mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

ProbeResult probeBmp(const uint8_t* d, uint64_t size, ImageProbe* p) {
    if (size < 18) return probeTruncated;
    BmpLayout& b = p->bmp;
    uint32_t infoSize = le32(d + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return unsupported(p, "a BMP header of a kind zelfire does not read");
    if (14 + (uint64_t)infoSize > size) return probeTruncated;
    b.dataOffset = le32(d + 10);
    uint32_t compression = 0, colours = 0;
    // The 12-byte core header has 16-bit width and height, no compression field, 3-byte palette
    // entries and rows always bottom-up.
    if (infoSize == 12) {
        p->width = le16(d + 18);
        p->height = le16(d + 20);
        b.bitCount = le16(d + 24);
        b.paletteEntry = 3;
        b.topDown = false;
    } else {
        // Read as signed, so a width with its top bit set is negative and checkSize calls it
        // damaged.
        p->width = (int32_t)le32(d + 18);
        int32_t height = (int32_t)le32(d + 22);
        // A negative height means top-down; INT32_MIN has no positive 32-bit counterpart and is
        // refused.
        if (height == INT32_MIN) return damaged(p, "the height is out of range");
        b.topDown = height < 0;
        p->height = height < 0 ? -(int64_t)height : height;
        b.bitCount = le16(d + 28);
        compression = le32(d + 30);
        colours = le32(d + 46);
        b.paletteEntry = 4;
    }
    ProbeResult r = checkSize(p);
    if (r != probeOk) return r;

    uint64_t headerEnd = 14 + (uint64_t)infoSize;
    memset(b.masks, 0, sizeof b.masks);
    if (compression == 3 || compression == 6) { // BI_BITFIELDS, BI_ALPHABITFIELDS
        if (b.bitCount != 16 && b.bitCount != 32) return damaged(p, "bit fields with other than 16 or 32 bits");
        int count = compression == 6 ? 4 : 3;
        // Offset 54 is right after a 40-byte info header: there the masks follow the header and
        // move the palette start; larger headers hold the masks inside, four of them from 56 bytes
        // up.
        uint64_t maskAt = 54;
        if (infoSize == 40) headerEnd += 4 * (uint64_t)count; // the masks follow the header
        else count = infoSize >= 56 ? 4 : 3;                  // inside the header
        if (maskAt + 4 * (uint64_t)count > size) return probeTruncated;
        for (int i = 0; i < count; i++) b.masks[i] = le32(d + maskAt + 4 * i);
    } else if (compression == 0) {
        // Without bit fields 16 bits mean 5-5-5 and 32 bits 8-8-8; a header of 56 bytes or more
        // may still give an alpha mask at 66.
        if (b.bitCount == 16) b.masks[0] = 0x7C00, b.masks[1] = 0x03E0, b.masks[2] = 0x001F;
        if (b.bitCount == 32) b.masks[0] = 0xFF0000, b.masks[1] = 0xFF00, b.masks[2] = 0xFF;
        if (b.bitCount == 32 && infoSize >= 56) b.masks[3] = le32(d + 66); // an alpha mask in a V3+ header
    } else if (compression == 1 || compression == 2) {
        return unsupported(p, "a run-length compressed BMP");
    } else {
        return unsupported(p, "a BMP holding a compressed image");
    }
    if (b.bitCount != 1 && b.bitCount != 4 && b.bitCount != 8 && b.bitCount != 16 && b.bitCount != 24 &&
        b.bitCount != 32)
        return damaged(p, "a BMP with an impossible number of bits per pixel");
    if ((b.bitCount == 24 || b.bitCount <= 8) && compression != 0)
        return damaged(p, "bit fields with other than 16 or 32 bits");
    for (int i = 0; i < 4; i++) {
        if (!contiguous(b.masks[i])) return damaged(p, "a colour mask that is not one run of bits");
        for (int j = 0; j < i; j++)
            if (b.masks[i] & b.masks[j]) return damaged(p, "overlapping colour masks");
    }
    if (b.bitCount == 16 && (b.masks[0] | b.masks[1] | b.masks[2] | b.masks[3]) > 0xFFFF)
        return damaged(p, "a colour mask wider than the pixel");
    p->alpha = b.masks[3] != 0;

    b.paletteOffset = (uint32_t)headerEnd;
    b.paletteCount = 0;
    // A colour count of 0 means the full 2^bitCount: a 4-bit image with none given has 16 entries,
    // 64 bytes after a 40-byte header.
    if (b.bitCount <= 8) {
        uint32_t most = 1u << b.bitCount;
        b.paletteCount = colours == 0 ? most : colours;
        if (b.paletteCount > most) return damaged(p, "more palette entries than pixel values");
        if (headerEnd + (uint64_t)b.paletteCount * b.paletteEntry > size) return probeTruncated;
    }
    if (b.dataOffset < headerEnd) return damaged(p, "the pixel data starts inside the header");
    // Width 3 at 24 bits is 72 bits: rowBytes (72 + 31) / 32 * 4 = 12 and lastRow (72 + 7) / 8 =
    // 9, so h rows need dataOffset + 12 * (h - 1) + 9 bytes.
    b.rowBytes = ((uint64_t)p->width * b.bitCount + 31) / 32 * 4;
    // The last row may come without its padding.
    uint64_t lastRow = ((uint64_t)p->width * b.bitCount + 7) / 8;
    if ((uint64_t)b.dataOffset + b.rowBytes * (uint64_t)(p->height - 1) + lastRow > size) return probeTruncated;
    return probeOk;
}

} // namespace

ProbeResult probeImage(const uint8_t* data, size_t size, ImageProbe* probe) {
    memset(probe, 0, sizeof *probe);
    struct Signature {
        ImageFormat format;
        const uint8_t* bytes;
        size_t length;
    };
    static const uint8_t jpegSignature[3] = {0xFF, 0xD8, 0xFF}, bmpSignature[2] = {'B', 'M'};
    static const Signature signatures[] = {
        {imagePng, pngSignature, 8}, {imageJpeg, jpegSignature, 3}, {imageBmp, bmpSignature, 2}};
    for (const Signature& s : signatures) {
        // Only as many bytes as the data has are compared, so a prefix of a signature is
        // truncated, not unknown: a lone 0xFF matches the JPEG signature and returns
        // probeTruncated. Empty data matches nothing.
        size_t n = size < s.length ? size : s.length;
        if (size == 0 || memcmp(data, s.bytes, n) != 0) continue;
        probe->format = s.format;
        if (n < s.length) return probeTruncated; // the start of a signature, and nothing after it
        switch (s.format) {
        case imagePng: return probePng(data, size, probe);
        case imageJpeg: return probeJpeg(data, size, probe);
        default: return probeBmp(data, size, probe);
        }
    }
    return probeNotImage;
}
