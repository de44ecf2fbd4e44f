// What an image file says about itself, read before any decoder sees it: the format from the
// signature, the size from the header (checked against the pixel cap), and a walk over the whole
// structure so that a file cut short is refused instead of being decoded with zeros for the rest.
// Every offset is checked against the data in 64-bit arithmetic before it is read.
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/image_files.h"

namespace {

// Fixed-width readers for big- and little-endian fields. Every caller checks the bounds before
// reading.
uint32_t be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Copies what into detail, cut to fit, and returns probeDamaged. unsupported does the same for
// probeUnsupported, so any probe can fail in a single statement.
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
    // Runs before any walk over the structure, so a huge claimed size is refused before offsets
    // that depend on it are used. A side of zero or less counts as damage, not as too large.
    if (p->width < 1 || p->height < 1) return damaged(p, "the header gives an image without pixels");
    if (p->width > maxImageSide || p->height > maxImageSide || p->width * p->height > maxImagePixels)
        return probeTooLarge;
    return probeOk;
}

const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

ProbeResult probePng(const uint8_t* d, uint64_t size, ImageProbe* p) {
    // Signature, then IHDR: length 13, type, 13 bytes, CRC.
    if (size < 33) return probeTruncated;
    // 33 bytes = 8 of signature + 4 of length + 4 of type + 13 of IHDR data + 4 of CRC. The colour
    // type at byte 25 is 4 or 6 for the kinds that carry an alpha channel.
    if (be32(d + 8) != 13 || memcmp(d + 12, "IHDR", 4) != 0) return damaged(p, "the first chunk is not IHDR");
    p->width = be32(d + 16);
    p->height = be32(d + 20);
    uint8_t colourType = d[25];
    p->alpha = colourType == 4 || colourType == 6;
    ProbeResult r = checkSize(p);
    if (r != probeOk) return r;
    bool sawData = false;
    // Walks every chunk, IHDR included, until IEND. Each chunk has 12 bytes of length, type and
    // CRC around its data, so IHDR (length 13) moves at from 8 to 33. Running out of data before
    // IEND means the file is truncated.
    for (uint64_t at = 8;;) {
        if (at + 12 > size) return probeTruncated;
        uint64_t length = be32(d + at);
        // Lengths above 2^31 - 1 count as damage, which also keeps at + 12 + length well within 64
        // bits.
        if (length > 0x7FFFFFFFu) return damaged(p, "a chunk claims more than 2 GB");
        if (at + 12 + length > size) return probeTruncated;
        const uint8_t* type = d + at + 4;
        if (memcmp(type, "IDAT", 4) == 0) sawData = true;
        // tRNS marks transparency only when it comes before the image data. After IDAT it does not
        // set alpha.
        if (memcmp(type, "tRNS", 4) == 0 && !sawData) p->alpha = true;
        if (memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    // Reaching IEND without any IDAT chunk counts as damage.
    return sawData ? probeOk : damaged(p, "no image data (IDAT)");
}

// Markers that stand alone, without a length: TEM, RST0..RST7, SOI, EOI.
bool standalone(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD9); }
// C0 to CF are frame headers except C4, C8 and CC, which fall in the same range but are other
// segments.
bool startOfFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

ProbeResult probeJpeg(const uint8_t* d, uint64_t size, ImageProbe* p) {
    bool sawFrame = false, sawScan = false;
    // Starts after the two SOI bytes that probeImage matched. The walk ends only at EOI, so bytes
    // after EOI are not examined, and a file without EOI is truncated.
    uint64_t at = 2;
    for (;;) {
        // Up to the next marker; stray bytes between segments are skipped as decoders do.
        while (at < size && d[at] != 0xFF) at++;
        while (at < size && d[at] == 0xFF) at++;
        if (at >= size) return probeTruncated;
        uint8_t marker = d[at++];
        if (marker == 0xD9) break; // EOI
        // Standalone markers, and a 00 after FF, carry no length and are stepped over.
        if (standalone(marker) || marker == 0x00) continue;
        if (at + 2 > size) return probeTruncated;
        // The length counts its own two bytes, so the segment runs from at to at + length, and a
        // length of 2 means an empty segment.
        uint64_t length = be16(d + at);
        if (length < 2) return damaged(p, "a segment shorter than its own length field");
        if (at + length > size) return probeTruncated;
        if (startOfFrame(marker)) {
            if (sawFrame) return damaged(p, "two frame headers");
            // Length 8 covers the precision, height, width and component count at offsets 2 to 7
            // from at.
            if (length < 8) return damaged(p, "a frame header too short");
            // Valid JPEGs of the processes libjpeg does not decode are named as such.
            if (marker == 0xC3 || marker == 0xCB) return unsupported(p, "a lossless JPEG");
            if (marker == 0xC5 || marker == 0xC6 || marker == 0xC7 || marker == 0xCD || marker == 0xCE || marker == 0xCF)
                return unsupported(p, "a hierarchical JPEG");
            if (d[at + 2] != 8) {
                snprintf(p->detail, sizeof p->detail, "a JPEG of %d bits a sample (zelfire reads 8)", d[at + 2]);
                return probeUnsupported;
            }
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
        // at now points past the segment. For SOS, that is where the entropy-coded data begins.
        at += length;
        if (marker == 0xDA) { // SOS: entropy-coded data up to the next marker other than RSTn
            if (!sawFrame) return damaged(p, "image data before the frame header");
            sawScan = true;
            for (;;) {
                // Finds each FF with memchr. FF 00, FF D0 to D7 and FF FF stay inside the scan;
                // any other FF ends it with at on that FF, which the outer loop then steps over.
                const void* ff = at < size ? memchr(d + at, 0xFF, (size_t)(size - at)) : nullptr;
                if (!ff) return probeTruncated;
                at = (uint64_t)((const uint8_t*)ff - d);
                // An FF as the very last byte cannot show what follows it, so the file counts as
                // truncated.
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
    // A file that reaches EOI with a frame header but no scan has no image data.
    if (!sawScan) return damaged(p, "no image data");
    p->alpha = false;
    return probeOk;
}

// The three masks of a 16- or 32-bit BMP must each be one run of bits and must not overlap.
bool contiguous(uint32_t mask) {
    // Shifts off the trailing zeros; what remains is one run when adding 1 carries through it.
    // 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0, so it passes; 0x0505 gives 0x505 & 0x506, which
    // is nonzero, so it fails. A zero mask passes.
    if (mask == 0) return true;
    while (!(mask & 1)) mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

ProbeResult probeBmp(const uint8_t* d, uint64_t size, ImageProbe* p) {
    // Reads the 14-byte file header and then the info header, whose size (at byte 14) selects the
    // layout. It fills p->bmp with what the decoder needs: masks, palette place and size, row
    // stride and data offset.
    if (size < 18) return probeTruncated;
    BmpLayout& b = p->bmp;
    uint32_t infoSize = le32(d + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return unsupported(p, "a BMP header of a kind zelfire does not read");
    if (14 + (uint64_t)infoSize > size) return probeTruncated;
    b.dataOffset = le32(d + 10);
    uint32_t compression = 0, colours = 0;
    // A 12-byte header has unsigned 16-bit sides, no compression field and 3-byte palette entries.
    // The larger headers have 32-bit sides and 4-byte entries.
    if (infoSize == 12) {
        p->width = le16(d + 18);
        p->height = le16(d + 20);
        b.bitCount = le16(d + 24);
        b.paletteEntry = 3;
        b.topDown = false;
    } else {
        p->width = (int32_t)le32(d + 18);
        int32_t height = (int32_t)le32(d + 22);
        // INT32_MIN has no positive counterpart in 32 bits. Any other negative height means rows
        // are stored top-down, so -100 gives a height of 100 read from the top.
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
    // Masks always start at 54, right after a 40-byte header. With a 40-byte header they follow
    // it, so headerEnd moves past them by 12 or 16 bytes. With a larger header they are part of
    // it, and the count comes from the header size: 4 from 56 bytes up.
    if (compression == 3 || compression == 6) { // BI_BITFIELDS, BI_ALPHABITFIELDS
        if (b.bitCount != 16 && b.bitCount != 32) return damaged(p, "bit fields with other than 16 or 32 bits");
        int count = compression == 6 ? 4 : 3;
        uint64_t maskAt = 54;
        if (infoSize == 40) headerEnd += 4 * (uint64_t)count; // the masks follow the header
        else count = infoSize >= 56 ? 4 : 3;                  // inside the header
        if (maskAt + 4 * (uint64_t)count > size) return probeTruncated;
        for (int i = 0; i < count; i++) b.masks[i] = le32(d + maskAt + 4 * i);
    } else if (compression == 0) {
        // Uncompressed 16-bit pixels are taken as 5-5-5 and 32-bit pixels as 8-8-8. A 32-bit alpha
        // mask is read only from a header of 56 bytes or more, at byte 66 = 54 + 12.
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
    // Any compression other than 0 that reaches this point is bit fields, which need 16 or 32
    // bits.
    if ((b.bitCount == 24 || b.bitCount <= 8) && compression != 0)
        return damaged(p, "bit fields with other than 16 or 32 bits");
    // Each mask must be a single run, and no two masks may share a bit. For 16-bit pixels, no mask
    // may reach beyond the low 16 bits.
    for (int i = 0; i < 4; i++) {
        if (!contiguous(b.masks[i])) return damaged(p, "a colour mask that is not one run of bits");
        for (int j = 0; j < i; j++)
            if (b.masks[i] & b.masks[j]) return damaged(p, "overlapping colour masks");
    }
    if (b.bitCount == 16 && (b.masks[0] | b.masks[1] | b.masks[2] | b.masks[3]) > 0xFFFF)
        return damaged(p, "a colour mask wider than the pixel");
    // Alpha is present only when the fourth mask is set.
    p->alpha = b.masks[3] != 0;

    // The palette follows the header and any masks after it. With 8 bits or fewer, a colour count
    // of 0 means the full 2^bits, 256 for 8 bits, and any count above that is damage.
    b.paletteOffset = (uint32_t)headerEnd;
    b.paletteCount = 0;
    if (b.bitCount <= 8) {
        uint32_t most = 1u << b.bitCount;
        b.paletteCount = colours == 0 ? most : colours;
        if (b.paletteCount > most) return damaged(p, "more palette entries than pixel values");
        if (headerEnd + (uint64_t)b.paletteCount * b.paletteEntry > size) return probeTruncated;
    }
    if (b.dataOffset < headerEnd) return damaged(p, "the pixel data starts inside the header");
    // Rows are padded to a multiple of 4 bytes, and only the last row may stop short. For 3 pixels
    // of 24 bits, rowBytes is (72 + 31) / 32 * 4 = 12 and the last row is 9 bytes, so h rows need
    // dataOffset + 12 * (h - 1) + 9 bytes.
    b.rowBytes = ((uint64_t)p->width * b.bitCount + 31) / 32 * 4;
    // The last row may come without its padding.
    uint64_t lastRow = ((uint64_t)p->width * b.bitCount + 7) / 8;
    if ((uint64_t)b.dataOffset + b.rowBytes * (uint64_t)(p->height - 1) + lastRow > size) return probeTruncated;
    return probeOk;
}

// The largest tile side a TIFF of this image side may declare.
uint64_t mostTileSide(uint64_t side) {
    // Rounds the side up to a multiple of 16 and allows at least 1024. A side of 100 allows 1024;
    // a side of 3000 allows 3008.
    const uint64_t rounded = (side + 15) / 16 * 16;
    return rounded > 1024 ? rounded : 1024;
}

// TIFF: the first directory's entries, each value inside the file; the kinds of TIFF the decoder
// takes; every strip or tile inside the file. Later pages are not read.
struct TiffReader {
    const uint8_t* d;
    uint64_t size;
    // Set from the first byte: 'M' means big-endian, and anything else (the 'I' that probeImage
    // matched) means little-endian.
    bool big;
    uint32_t u16(uint64_t at) const { return big ? be16(d + at) : le16(d + at); }
    uint32_t u32(uint64_t at) const { return big ? be32(d + at) : le32(d + at); }
};

struct TiffField {
    // A count of 0 marks a field the directory did not give, which value() and the checks below
    // rely on.
    uint32_t type, count;
    uint64_t at; // where the values are
};

const char* tiffCompressionName(uint32_t c) {
    // Names the refused compression codes, so the message says what the file holds.
    switch (c) {
    case 2: case 3: case 4: return "a TIFF compressed for fax (CCITT)";
    case 6: case 7: return "a TIFF holding JPEG data";
    case 34712: return "a TIFF holding JPEG 2000 data";
    case 34925: return "a TIFF compressed with LZMA";
    case 50000: return "a TIFF compressed with Zstandard";
    case 50001: return "a TIFF holding WebP data";
    default: return "a TIFF compressed in a way zelfire does not read";
    }
}

ProbeResult probeTiff(const uint8_t* d, uint64_t size, ImageProbe* p) {
    if (size < 8) return probeTruncated;
    TiffReader t = {d, size, d[0] == 'M'};
    TiffLayout& L = p->tiff;
    L.bigEndian = t.big;
    // A 43 where 42 should be marks BigTIFF, whose layout these readers do not follow.
    if (t.u16(2) == 43) return unsupported(p, "a BigTIFF file");
    L.directory = t.u32(4);
    if (L.directory < 8) return damaged(p, "the first directory starts inside the header");
    if ((uint64_t)L.directory + 2 > size) return probeTruncated;
    const uint32_t count = t.u16(L.directory);
    if (count == 0) return damaged(p, "an empty directory");
    // The directory is a 2-byte count, 12 bytes for each entry and a 4-byte next offset, and all
    // of it must lie in the data. For example, 10 entries at offset 8 need 8 + 2 + 120 + 4 = 134
    // bytes.
    if ((uint64_t)L.directory + 2 + 12 * (uint64_t)count + 4 > size) return probeTruncated;
    enum { fWidth, fHeight, fBits, fCompression, fPhotometric, fStripOffsets, fSamples, fRowsPerStrip,
           fStripBytes, fPlanar, fTileWidth, fTileLength, fTileOffsets, fTileBytes, fExtra, fFormat, fOrientation,
           fColourMap, fieldCount };
    // Gives the tag number of each field, in the enum's order.
    static const uint16_t tags[fieldCount] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284,
                                              322, 323, 324, 325, 338, 339, 274, 320};
    TiffField f[fieldCount];
    memset(f, 0, sizeof f);
    // Only the listed tags are kept; any other entry is skipped whatever its type.
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t e = L.directory + 2 + 12 * (uint64_t)i;
        const uint32_t tag = t.u16(e), type = t.u16(e + 2), n = t.u32(e + 4);
        // Bytes per value: 2 for type 3, 4 for type 4, and 1 for types 1 and 7. Any other type
        // gives 0, which counts as damage for a listed tag.
        const uint32_t unit = type == 3 ? 2 : type == 4 ? 4 : (type == 1 || type == 7) ? 1 : 0;
        for (int k = 0; k < fieldCount; k++) {
            if (tags[k] != tag || f[k].count) continue; // the first of duplicates counts, as for libtiff
            if (unit == 0 || n == 0) return damaged(p, "a directory entry of an unexpected type");
            const uint64_t bytes = (uint64_t)n * unit;
            // Values of 4 bytes or fewer sit in the entry itself at e + 8. Longer values sit at
            // the offset stored there, and all their bytes must lie inside the file.
            f[k] = {type, n, bytes <= 4 ? e + 8 : (uint64_t)t.u32(e + 8)};
            if (f[k].at + bytes > size) return probeTruncated;
        }
    }
    // The value `index` of a field, or `fallback` when it is absent.
    auto value = [&](int k, uint32_t index, uint32_t fallback) -> uint32_t {
        const TiffField& v = f[k];
        if (v.count == 0) return fallback;
        // An index past the stored values returns the last value, so a single fBits value answers
        // for every sample.
        if (index >= v.count) index = v.count - 1;
        return v.type == 3 ? t.u16(v.at + 2 * (uint64_t)index) : v.type == 4 ? t.u32(v.at + 4 * (uint64_t)index)
                                                                            : d[v.at + index];
    };
    if (!f[fWidth].count || !f[fHeight].count) return damaged(p, "no image size in the directory");
    p->width = value(fWidth, 0, 0);
    p->height = value(fHeight, 0, 0);
    ProbeResult r = checkSize(p);
    if (r != probeOk) return r;

    L.orientation = value(fOrientation, 0, 0);
    // Absent fields take defaults: compression 1 and sample format 1. Photometric defaults to 99,
    // which is caught below as missing.
    const uint32_t compression = value(fCompression, 0, 1);
    if (compression != 1 && compression != 5 && compression != 8 && compression != 32946 && compression != 32773)
        return unsupported(p, tiffCompressionName(compression));
    if (value(fFormat, 0, 1) == 3) return unsupported(p, "a TIFF of floating-point samples");
    if (value(fFormat, 0, 1) != 1) return unsupported(p, "a TIFF of signed or complex samples");
    L.photometric = value(fPhotometric, 0, 99);
    L.samples = value(fSamples, 0, 1);
    L.bits = value(fBits, 0, 1);
    // Compares only the first min(count, samples) bit sizes, and every one must equal the first.
    for (uint32_t i = 1; i < f[fBits].count && i < L.samples; i++)
        if (value(fBits, i, 0) != L.bits) return unsupported(p, "a TIFF whose samples differ in size");
    switch (L.photometric) {
    case 0: case 1: case 2: case 3: break;
    case 5: return unsupported(p, "a CMYK TIFF");
    case 6: return unsupported(p, "a YCbCr TIFF");
    case 8: case 9: case 10: return unsupported(p, "a Lab TIFF");
    case 32844: case 32845: return unsupported(p, "a LogLuv TIFF");
    case 99: return damaged(p, "no colour interpretation (photometric) in the directory");
    default: return unsupported(p, "a TIFF of a colour interpretation zelfire does not read");
    }
    // Photometric 2 has three colours; the grey and palette kinds have one. Up to 8 extra samples
    // are allowed beyond the colours.
    const uint32_t colours = L.photometric == 2 ? 3 : 1;
    if (L.samples < colours || L.samples > colours + 8) return damaged(p, "a sample count that does not fit the colours");
    // 8 and 16 bits are accepted for every kind except 16-bit palettes. 1, 2 and 4 bits are
    // accepted only for a single-sample grey or palette image.
    const bool small = L.bits == 1 || L.bits == 2 || L.bits == 4;
    if (!(L.bits == 8 || L.bits == 16 || (small && colours == 1 && L.samples == 1)) ||
        (L.photometric == 3 && L.bits == 16))
        return unsupported(p, "a TIFF of a sample size zelfire does not read (it reads 8 and 16 bits, grey also 1, 2 and 4)");
    if (L.photometric == 3) {
        if (L.samples != 1) return unsupported(p, "a palette TIFF with extra samples");
        // A palette of n bits holds 3 << n values, three tables of 2^n entries each: 768 for 8
        // bits.
        if (f[fColourMap].count != 3u << L.bits) return damaged(p, "a palette of the wrong size");
    }
    const uint32_t extra = value(fExtra, 0, 0);
    // Alpha needs a sample beyond the colours and an extra-sample value of 1 or 2. A value of 1
    // means the alpha is already multiplied into the colours.
    p->alpha = L.samples > colours && f[fExtra].count > 0 && (extra == 1 || extra == 2);
    L.associatedAlpha = p->alpha && extra == 1;

    // The pixel data: strips, or tiles.
    const bool planar = value(fPlanar, 0, 1) == 2 && L.samples > 1;
    // Tiles are used whenever tile offsets are present, and the strip fields are then not checked.
    const bool tiled = f[fTileOffsets].count > 0;
    uint64_t pieces;
    int offsets, byteCounts;
    if (tiled) {
        const uint64_t tw = value(fTileWidth, 0, 0), tl = value(fTileLength, 0, 0);
        // Tile sides must be nonzero multiples of 16.
        if (tw == 0 || tl == 0 || tw % 16 || tl % 16) return damaged(p, "tiles of an impossible size");
        // A tile is read whole: one far larger than the image would take memory the image never
        // needs (a 16 x 16 image can declare tiles of 65536 x 65536, 12 GiB each). Writers use
        // tiles of up to 1024 a side, or the image's own size rounded up to 16.
        if (tw > mostTileSide((uint64_t)p->width) || tl > mostTileSide((uint64_t)p->height))
            return damaged(p, "tiles far larger than the image");
        // Tiles across times tiles down, each rounded up: 1000 x 600 in 256 x 256 tiles gives 4 *
        // 3 = 12.
        pieces = ((uint64_t)p->width + tw - 1) / tw * (((uint64_t)p->height + tl - 1) / tl);
        offsets = fTileOffsets, byteCounts = fTileBytes;
    } else {
        // With no rows-per-strip value, the default is capped to the height, so the whole image is
        // one strip. A height of 100 with 16 rows a strip gives 7 strips.
        uint64_t rows = value(fRowsPerStrip, 0, 0xFFFFFFFFu);
        if (rows == 0) return damaged(p, "strips of no rows");
        if (rows > (uint64_t)p->height) rows = (uint64_t)p->height;
        pieces = ((uint64_t)p->height + rows - 1) / rows;
        offsets = fStripOffsets, byteCounts = fStripBytes;
    }
    // With separate planes, each sample repeats the layout, so 12 tiles of RGB become 36.
    if (planar) pieces *= L.samples;
    // Each piece needs its own offset and byte count. Entries beyond pieces are not checked.
    if (f[offsets].count < pieces || f[byteCounts].count < pieces) return damaged(p, "fewer strips than the image needs");
    for (uint64_t i = 0; i < pieces; i++) {
        // Every piece must be non-empty and end inside the data, so a file cut off inside its last
        // strip is refused here.
        const uint64_t at = value(offsets, (uint32_t)i, 0), n = value(byteCounts, (uint32_t)i, 0);
        if (n == 0) return damaged(p, "an empty strip");
        if (at + n > size) return probeTruncated;
    }
    return probeOk;
}

// WebP: the RIFF container's chunks, each inside the file, and the size from VP8X, VP8 or VP8L.
ProbeResult probeWebp(const uint8_t* d, uint64_t size, ImageProbe* p) {
    // 20 bytes cover the RIFF header (12 bytes) and one chunk header (8 bytes).
    if (size < 20) return probeTruncated;
    // The RIFF size counts from byte 8, so end is where the container says it stops, and bytes
    // after it are ignored.
    const uint64_t end = 8 + (uint64_t)le32(d + 4);
    if (end > size) return probeTruncated;
    bool sized = false, sawImage = false;
    // Chunks start at 12, each with an 8-byte type and size followed by its data, padded to an
    // even length. A 9-byte chunk moves at forward by 8 + 9 + 1.
    for (uint64_t at = 12; at < end;) {
        if (at + 8 > end) return probeTruncated;
        const uint8_t* type = d + at;
        const uint64_t n = le32(d + at + 4);
        if (at + 8 + n > end) return probeTruncated;
        const uint8_t* c = d + at + 8;
        // VP8X counts only as the first chunk. Its flags give alpha (0x10) and animation (0x02),
        // and its 24-bit fields hold width and height minus one: bytes 0x7F 0x07 0x00 give 1920.
        if (memcmp(type, "VP8X", 4) == 0 && at == 12) {
            if (n < 10) return damaged(p, "an extended header too short");
            p->alpha = (c[0] & 0x10) != 0;
            p->animated = (c[0] & 0x02) != 0;
            p->width = 1 + ((int64_t)c[4] | (int64_t)c[5] << 8 | (int64_t)c[6] << 16);
            p->height = 1 + ((int64_t)c[7] | (int64_t)c[8] << 8 | (int64_t)c[9] << 16);
            sized = true;
        } else if (memcmp(type, "VP8 ", 4) == 0) {
            if (n < 10) return damaged(p, "a VP8 frame too short");
            if (c[3] != 0x9D || c[4] != 0x01 || c[5] != 0x2A) return damaged(p, "a VP8 frame without its start code");
            // The first size found wins; after VP8X, a VP8 or VP8L frame only marks that image
            // data exists. VP8 keeps 14 bits of each side.
            if (!sized) p->width = le16(c + 6) & 0x3FFF, p->height = le16(c + 8) & 0x3FFF, sized = true;
            sawImage = true;
        } else if (memcmp(type, "VP8L", 4) == 0) {
            if (n < 5) return damaged(p, "a lossless frame too short");
            if (c[0] != 0x2F) return damaged(p, "a lossless frame without its signature");
            const uint32_t bits = le32(c + 1);
            if (!sized) {
                // VP8L packs width - 1 and height - 1 into 14 bits each after the signature byte,
                // with the alpha bit at bit 28.
                p->width = 1 + (bits & 0x3FFF), p->height = 1 + (bits >> 14 & 0x3FFF);
                p->alpha = (bits >> 28 & 1) != 0;
                sized = true;
            }
            sawImage = true;
        } else if (memcmp(type, "ANMF", 4) == 0) {
            // An animation frame counts as image data without giving a size of its own.
            sawImage = true;
        }
        at += 8 + n + (n & 1);
    }
    // The size is checked only after the walk ends, so a truncated chunk is reported before a size
    // problem.
    if (!sized) return damaged(p, "no image header");
    ProbeResult r = checkSize(p);
    if (r != probeOk) return r;
    return sawImage ? probeOk : damaged(p, "no image data");
}

// Signatures of image formats zelfire does not read, so that such a file is named.
struct OtherFormat {
    // Where the signature starts in the file; the brands after "ftyp" are found at offset 4.
    size_t at;
    const char* bytes;
    // The length is given explicitly because several signatures contain zero bytes.
    size_t length;
    const char* name;
};
// These are checked before the readable formats' signatures. A file shorter than an entry's end
// never matches that entry.
const OtherFormat otherFormats[] = {
    {0, "GIF87a", 6, "a GIF image"},
    {0, "GIF89a", 6, "a GIF image"},
    {4, "ftypavif", 8, "an AVIF image"},
    {4, "ftypavis", 8, "an AVIF image"},
    {4, "ftypheic", 8, "a HEIF image"},
    {4, "ftypheix", 8, "a HEIF image"},
    {4, "ftypmif1", 8, "a HEIF image"},
    {4, "ftypmsf1", 8, "a HEIF image"},
    {0, "\0\0\0\x0CjP  \r\n\x87\n", 12, "a JPEG 2000 image"},
    {0, "\xFF\x4F\xFF\x51", 4, "a JPEG 2000 image"},
    {0, "\xFF\x0A", 2, "a JPEG XL image"},
    {0, "\0\0\0\x0CJXL \r\n\x87\n", 12, "a JPEG XL image"},
    {0, "8BPS", 4, "a Photoshop document"},
    {0, "qoif", 4, "a QOI image"},
    {0, "\x76\x2F\x31\x01", 4, "an OpenEXR image"},
    {0, "#?RADIANCE", 10, "a Radiance HDR image"},
    {0, "DDS ", 4, "a DirectDraw surface"},
    {0, "%PDF", 4, "a PDF document"},
    {0, "\0\0\1\0", 4, "a Windows icon"},
};

} // namespace

// Printed in describeProbe's messages as the list of formats that can be read.
const char readableFormats[] = "PNG, JPEG, BMP, TIFF, WebP";

ProbeResult probeImage(const uint8_t* data, size_t size, ImageProbe* probe) {
    // Zeroing the probe means any field a format's probe leaves unset reads as 0 or false. The
    // formats that are not read are tried first, then the readable signatures in order, and the
    // first match goes to that format's probe.
    memset(probe, 0, sizeof *probe);
    struct Signature {
        ImageFormat format;
        const uint8_t* bytes;
        size_t length;
    };
    static const uint8_t jpegSignature[3] = {0xFF, 0xD8, 0xFF}, bmpSignature[2] = {'B', 'M'},
                         tiffLittle[4] = {'I', 'I', 42, 0}, tiffBig[4] = {'M', 'M', 0, 42},
                         bigTiffLittle[4] = {'I', 'I', 43, 0}, bigTiffBig[4] = {'M', 'M', 0, 43},
                         riff[4] = {'R', 'I', 'F', 'F'};
    static const Signature signatures[] = {
        {imagePng, pngSignature, 8},   {imageJpeg, jpegSignature, 3},   {imageBmp, bmpSignature, 2},
        {imageTiff, tiffLittle, 4},    {imageTiff, tiffBig, 4},         {imageTiff, bigTiffLittle, 4},
        {imageTiff, bigTiffBig, 4},    {imageWebp, riff, 4}};
    for (const OtherFormat& o : otherFormats)
        if (size >= o.at + o.length && memcmp(data + o.at, o.bytes, o.length) == 0) {
            snprintf(probe->detail, sizeof probe->detail, "%s", o.name);
            return probeOtherFormat;
        }
    for (const Signature& s : signatures) {
        // Compares only the bytes the file has. A file shorter than a signature that matches its
        // start gets that format and probeTruncated, for example a file holding just the first 5
        // bytes of the PNG signature.
        size_t n = size < s.length ? size : s.length;
        // An empty file matches nothing and ends as probeNotImage.
        if (size == 0 || memcmp(data, s.bytes, n) != 0) continue;
        // RIFF holds other things than WebP (sound, video).
        if (s.format == imageWebp && size >= 12 && memcmp(data + 8, "WEBP", 4) != 0) continue;
        probe->format = s.format;
        // A RIFF file under 12 bytes cannot show whether it is WebP, so it counts as truncated.
        if (n < s.length || (s.format == imageWebp && size < 12)) return probeTruncated;
        switch (s.format) {
        case imagePng: return probePng(data, size, probe);
        case imageJpeg: return probeJpeg(data, size, probe);
        case imageTiff: return probeTiff(data, size, probe);
        case imageWebp: return probeWebp(data, size, probe);
        // BMP is the only format left for the default case.
        default: return probeBmp(data, size, probe);
        }
    }
    return probeNotImage;
}
