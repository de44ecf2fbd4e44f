// The colour profile, EXIF and XMP of a file, read from its own bytes after probeImage has
// checked its structure, and the pieces that carry them into a JPEG or a PNG written without a
// library that takes them. Nothing from the file is trusted: a profile must look like one, EXIF
// is rebuilt from checked directories, XMP must be text; anything else is dropped with a note.
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/metadata.h"

namespace {

// Big- and little-endian readers; the caller must make sure every byte read lies inside the
// buffer.
uint32_t be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Six bytes: the letters and two NULs; it marks an APP1 segment as EXIF on reading and is written
// in front of EXIF on output.
const char exifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
const char xmpNamespace[] = "http://ns.adobe.com/xap/1.0/"; // followed by its NUL in the segment
const char iccPrefix[] = "ICC_PROFILE";                      // followed by its NUL, then sequence and count
const char xmpKeyword[] = "XML:com.adobe.xmp";
enum { iccChunkBytes = 65519 }; // a JPEG segment's 65533 bytes less the 14 of the prefix

// Does nothing when notes is null; each note becomes one line ending in a newline.
void note(std::string* notes, const char* line) {
    if (!notes) return;
    notes->append(line);
    notes->push_back('\n');
}

// Builds "<what> <why>; ..." in 160 bytes; snprintf cuts anything longer.
void dropped(std::string* notes, const char* what, const char* why) {
    char line[160];
    snprintf(line, sizeof line, "%s %s; it is not carried into the output", what, why);
    note(notes, line);
}

// The outputs hold RGB pixels (a grey photo is read as RGB): a profile for other data (CMYK, grey,
// Lab) would tell a viewer to read them as something they are not.
void droppedForColourSpace(std::string* notes, const std::vector<uint8_t>& icc) {
    // Takes the four colour-space bytes at offset 16, turns any non-printable byte into '?' and
    // drops trailing spaces, e.g. "Lab " becomes "Lab"; four spaces leave n at 0 and the text
    // "other". Called only after iccLooksSound has passed, so the profile has at least 132 bytes.
    char space[5];
    for (int i = 0; i < 4; i++) space[i] = icc[16 + i] >= 0x20 && icc[16 + i] < 0x7F ? (char)icc[16 + i] : '?';
    int n = 4;
    while (n > 0 && space[n - 1] == ' ') n--;
    space[n] = '\0';
    char why[80];
    snprintf(why, sizeof why, "is for %s data, not for the RGB pixels zelfire writes", n ? space : "other");
    dropped(notes, "the colour profile", why);
}

// What was found, before the checks.
struct Found {
    // An empty vector with its damaged flag false means the file had no such block.
    std::vector<uint8_t> icc, exif, xmp;
    bool iccDamaged = false, exifDamaged = false, xmpDamaged = false;
    bool iccTooLarge = false, xmpTooLarge = false;
};

// An empty block sets exifDamaged, which also stops any later EXIF from being taken; a block of
// exactly the six prefix bytes ends up empty and is damaged.
void takeExif(Found& f, const uint8_t* p, size_t n) {
    if (!f.exif.empty() || f.exifDamaged) return; // the first one counts
    if (n >= 6 && memcmp(p, exifPrefix, 6) == 0) p += 6, n -= 6; // some writers keep JPEG's prefix
    f.exif.assign(p, p + n);
    if (f.exif.empty()) f.exifDamaged = true;
}

void takeXmp(Found& f, const uint8_t* p, size_t n) {
    if (!f.xmp.empty() || f.xmpDamaged) return;
    f.xmp.assign(p, p + n);
    if (f.xmp.empty()) f.xmpDamaged = true;
}

// A profile over maxIccBytes is not copied; only the flag is set.
void takeIcc(Found& f, const uint8_t* p, size_t n) {
    if (!f.icc.empty() || f.iccDamaged || f.iccTooLarge) return;
    if (n > maxIccBytes) {
        f.iccTooLarge = true;
        return;
    }
    f.icc.assign(p, p + n);
}

// Walks PNG chunks from byte 8: 4 length, 4 type, data, 4 CRC, hence 12 beyond the data. The
// offsets are 64-bit so at + 12 + n cannot wrap for any 32-bit length. The walk stops at the first
// IDAT or IEND, or at a chunk running past the end; CRCs are not checked here.
void readPng(const uint8_t* d, size_t size, Found& f) {
    for (uint64_t at = 8; at + 12 <= size;) {
        const uint64_t n = be32(d + at);
        if (at + 12 + n > size) break;
        const uint8_t* type = d + at + 4;
        const uint8_t* c = d + at + 8;
        if (memcmp(type, "IDAT", 4) == 0 || memcmp(type, "IEND", 4) == 0) break;
        if (memcmp(type, "iCCP", 4) == 0 && f.icc.empty() && !f.iccDamaged) {
            // The profile name ends with a NUL within 80 bytes; the next byte is the compression
            // method and must be 0, and the zlib data starts after it.
            const uint8_t* nul = (const uint8_t*)memchr(c, 0, n < 80 ? (size_t)n : 80);
            std::vector<uint8_t> profile;
            if (!nul || (uint64_t)(nul - c) + 2 > n || nul[1] != 0) {
                f.iccDamaged = true;
            } else {
                // The inflated size is capped at maxIccBytes, so an oversized profile sets
                // iccTooLarge instead of being held in memory.
                switch (inflateBounded(nul + 2, (size_t)(n - (uint64_t)(nul - c) - 2), maxIccBytes, &profile)) {
                case inflateDone: f.icc.swap(profile); break;
                case inflateTooLarge: f.iccTooLarge = true; break;
                case inflateDamaged: f.iccDamaged = true; break;
                }
            }
        } else if (memcmp(type, "eXIf", 4) == 0) {
            takeExif(f, c, (size_t)n);
        } else if (memcmp(type, "iTXt", 4) == 0 && n > sizeof xmpKeyword &&
                   memcmp(c, xmpKeyword, sizeof xmpKeyword) == 0) {
            // keyword NUL, compression flag, method, language NUL, translated keyword NUL, text
            const uint8_t* p = c + sizeof xmpKeyword;
            const uint8_t* end = c + n;
            // The compression flag and the method byte must both be present.
            if (end - p < 2) {
                f.xmpDamaged = true;
            } else {
                const bool compressed = p[0] != 0;
                p += 2;
                // lang is the NUL ending the language tag and translated the NUL ending the
                // translated keyword; the text starts after the second. A missing NUL marks the
                // XMP damaged.
                const uint8_t* lang = p < end ? (const uint8_t*)memchr(p, 0, (size_t)(end - p)) : nullptr;
                const uint8_t* translated = lang ? (const uint8_t*)memchr(lang + 1, 0, (size_t)(end - lang - 1)) : nullptr;
                if (!translated) {
                    f.xmpDamaged = true;
                } else if (compressed) {
                    std::vector<uint8_t> text;
                    // Compressed XMP is inflated with maxXmpBytes as its cap.
                    switch (inflateBounded(translated + 1, (size_t)(end - translated - 1), maxXmpBytes, &text)) {
                    case inflateDone: takeXmp(f, text.data(), text.size()); break;
                    case inflateTooLarge: f.xmpTooLarge = true; break;
                    case inflateDamaged: f.xmpDamaged = true; break;
                    }
                } else {
                    takeXmp(f, translated + 1, (size_t)(end - translated - 1));
                }
            }
        }
        at += 12 + n;
    }
}

void readJpeg(const uint8_t* d, size_t size, Found& f) {
    // The profile comes in numbered chunks that may arrive in any order.
    std::vector<std::vector<uint8_t>> chunks;
    int chunkCount = 0;
    bool chunksBad = false;
    // Starts after the two-byte SOI. Each segment is FF, a marker byte and a big-endian length
    // that counts its own two bytes but not the marker.
    for (uint64_t at = 2; at + 4 <= size;) {
        if (d[at] != 0xFF) break; // metadata comes before the image data, segment after segment
        const uint8_t marker = d[at + 1];
        // Fill bytes: a run of FF is skipped one byte at a time until a real marker follows.
        if (marker == 0xFF) {
            at++;
            continue;
        }
        // Start of scan or end of image: no metadata segment is looked for past these.
        if (marker == 0xDA || marker == 0xD9) break;
        const uint64_t length = be16(d + at + 2);
        if (length < 2 || at + 2 + length > size) break;
        const uint8_t* p = d + at + 4;
        const size_t n = (size_t)length - 2;
        if (marker == 0xE1 && n >= 6 && memcmp(p, exifPrefix, 6) == 0) {
            takeExif(f, p + 6, n - 6);
        } else if (marker == 0xE1 && n > sizeof xmpNamespace && memcmp(p, xmpNamespace, sizeof xmpNamespace) == 0) {
            // sizeof includes the namespace's NUL, so the packet starts right after it.
            takeXmp(f, p + sizeof xmpNamespace, n - sizeof xmpNamespace);
        } else if (marker == 0xE2 && n >= 14 && memcmp(p, iccPrefix, sizeof iccPrefix) == 0) {
            // The header is "ICC_PROFILE", a NUL, then sequence (1-based) and count, so data
            // starts at 14.
            const int sequence = p[12], count = p[13];
            // Sequence must lie in 1..count and every chunk must give the same count. E.g. chunks
            // arriving as 2 of 3, 1 of 3, 3 of 3 land in slots 1, 0 and 2.
            if (count == 0 || sequence == 0 || sequence > count || (chunkCount && count != chunkCount)) {
                chunksBad = true;
            } else {
                chunkCount = count;
                // Every good chunk has the same count, so resizing again keeps the slots already
                // filled.
                chunks.resize((size_t)count);
                if (!chunks[(size_t)sequence - 1].empty()) chunksBad = true; // the same chunk twice
                chunks[(size_t)sequence - 1].assign(p + 14, p + n);
                if (chunks[(size_t)sequence - 1].empty()) chunksBad = true;
            }
        }
        at += 2 + length;
    }
    // No ICC segment at all: nothing to do. Any bad, repeated, empty or missing chunk marks the
    // whole profile damaged.
    if (chunkCount == 0 && !chunksBad) return;
    std::vector<uint8_t> profile;
    for (const std::vector<uint8_t>& c : chunks) {
        if (c.empty()) chunksBad = true; // a chunk is missing
        profile.insert(profile.end(), c.begin(), c.end());
    }
    if (chunksBad) f.iccDamaged = true;
    else takeIcc(f, profile.data(), profile.size());
}

void readWebp(const uint8_t* d, size_t size, Found& f) {
    // The RIFF size at byte 4 counts from byte 8; chunks start at 12, after "WEBP". If the stated
    // end lies past the buffer no chunk is read.
    const uint64_t end = 8 + (uint64_t)le32(d + 4);
    for (uint64_t at = 12; at + 8 <= end && end <= size;) {
        const uint64_t n = le32(d + at + 4);
        if (at + 8 + n > end) break;
        const uint8_t* type = d + at;
        const uint8_t* c = d + at + 8;
        if (memcmp(type, "ICCP", 4) == 0) takeIcc(f, c, (size_t)n);
        else if (memcmp(type, "EXIF", 4) == 0) takeExif(f, c, (size_t)n);
        else if (memcmp(type, "XMP ", 4) == 0) takeXmp(f, c, (size_t)n);
        // Odd-sized chunks carry one pad byte, e.g. n = 5 moves at by 14.
        at += 8 + n + (n & 1);
    }
}

// ICC (34675) and XMP (700) of a TIFF's first directory, as bytes; the EXIF tags are rebuilt from
// the same directory.
void readTiff(const uint8_t* d, size_t size, const ImageProbe& probe, Found& f) {
    const bool big = probe.tiff.bigEndian;
    auto u16 = [&](uint64_t at) { return big ? be16(d + at) : (uint32_t)d[at] | (uint32_t)d[at + 1] << 8; };
    auto u32 = [&](uint64_t at) { return big ? be32(d + at) : le32(d + at); };
    const uint64_t dir = probe.tiff.directory;
    // Each directory entry is 12 bytes: tag, type, element count, then the value itself or its
    // offset.
    const uint32_t count = u16(dir); // probeTiff checked that the directory lies inside the file
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t e = dir + 2 + 12 * (uint64_t)i;
        const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
        if (tag != 34675 && tag != 700) continue;
        const bool bytes = type == tiffByte || type == tiffUndefined;
        // A byte value of 4 bytes or fewer sits in the entry itself; a longer one is at the
        // offset. Only byte types are accepted, so n is a byte count; any other type counts as
        // damaged.
        const uint64_t at = n <= 4 ? e + 8 : (uint64_t)u32(e + 8);
        const bool inside = bytes && at + n <= size;
        if (tag == 34675) {
            if (!inside) f.iccDamaged = true;
            else takeIcc(f, d + at, n);
        } else {
            if (!inside) f.xmpDamaged = true;
            else takeXmp(f, d + at, n);
        }
    }
    std::vector<uint8_t> exif;
    // The EXIF of a TIFF is rebuilt from the whole file, not from a block found in it.
    if (!rebuildExif(d, size, &exif)) f.exifDamaged = true;
    else if (exif.size() > 14) f.exif.swap(exif); // more than a header and an empty directory
}

// Sound means no NUL byte and an x:xmpmeta or rdf:RDF element somewhere in the text.
bool xmpLooksSound(const std::vector<uint8_t>& xmp) {
    if (memchr(xmp.data(), 0, xmp.size())) return false;
    const std::string text(xmp.begin(), xmp.end());
    return text.find("<x:xmpmeta") != std::string::npos || text.find("<rdf:RDF") != std::string::npos;
}

void appendBe32(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back((uint8_t)(v >> 24)), o.push_back((uint8_t)(v >> 16)), o.push_back((uint8_t)(v >> 8)), o.push_back((uint8_t)v);
}

// Writes a PNG chunk: length, type, data, then the CRC over type and data.
void appendChunk(std::vector<uint8_t>& o, const char* type, const std::vector<uint8_t>& data) {
    appendBe32(o, (uint32_t)data.size());
    o.insert(o.end(), type, type + 4);
    o.insert(o.end(), data.begin(), data.end());
    appendBe32(o, pngCrc((const uint8_t*)type, data.data(), data.size()));
}

} // namespace

// The size field at 0 must equal the byte count, "acsp" must stand at 36, and the tag table (count
// at 128, 12-byte entries from 132) must fit, as must each tag's offset plus size. E.g. 3 tags
// need at least 168 bytes. The sums are 64-bit so large fields cannot wrap.
bool iccLooksSound(const std::vector<uint8_t>& icc) {
    const size_t n = icc.size();
    if (n < 132 || be32(&icc[0]) != n || memcmp(&icc[36], "acsp", 4) != 0) return false;
    const uint64_t tags = be32(&icc[128]);
    if (132 + 12 * tags > n) return false;
    for (uint64_t i = 0; i < tags; i++) {
        const uint8_t* t = &icc[132 + 12 * i];
        if ((uint64_t)be32(t + 4) + be32(t + 8) > n) return false;
    }
    return true;
}

// meta is reset first, so a part that is absent or dropped stays empty. Each part goes through the
// same order: too large, damaged, unsuitable, then kept; each drop adds one note.
void readImageMetadata(const uint8_t* data, size_t size, const ImageProbe& probe, ImageMetadata* meta,
                       std::string* notes) {
    Found f;
    switch (probe.format) {
    case imagePng: readPng(data, size, f); break;
    case imageJpeg: readJpeg(data, size, f); break;
    case imageWebp: readWebp(data, size, f); break;
    case imageTiff: readTiff(data, size, probe, f); break;
    default: break;
    }
    *meta = ImageMetadata();
    if (f.iccTooLarge) dropped(notes, "the colour profile", "is larger than zelfire carries (4 MiB)");
    else if (f.iccDamaged || (!f.icc.empty() && !iccLooksSound(f.icc))) dropped(notes, "the colour profile", "is damaged");
    else if (!f.icc.empty() && memcmp(&f.icc[16], "RGB ", 4) != 0) droppedForColourSpace(notes, f.icc);
    else meta->icc.swap(f.icc);

    // Found EXIF is kept only after rebuildExif succeeds, if it is more than 14 bytes and within
    // maxExifBytes.
    if (!f.exif.empty() && !f.exifDamaged) {
        std::vector<uint8_t> rebuilt;
        if (probe.format == imageTiff) rebuilt.swap(f.exif); // rebuilt from the file's directory already
        else if (!rebuildExif(f.exif.data(), f.exif.size(), &rebuilt)) f.exifDamaged = true;
        if (!f.exifDamaged && rebuilt.size() > maxExifBytes) dropped(notes, "the EXIF data", "is larger than a JPEG holds (64 KiB)");
        else if (!f.exifDamaged && rebuilt.size() > 14) meta->exif.swap(rebuilt); // more than an empty directory
    }
    if (f.exifDamaged) dropped(notes, "the EXIF data", "is damaged");

    if (f.xmpTooLarge) dropped(notes, "the XMP packet", "is larger than a JPEG holds (64 KiB)");
    else if (f.xmpDamaged || (!f.xmp.empty() && !xmpLooksSound(f.xmp))) dropped(notes, "the XMP packet", "is damaged");
    else if (f.xmp.size() > maxXmpBytes) dropped(notes, "the XMP packet", "is larger than a JPEG holds (64 KiB)");
    else meta->xmp.swap(f.xmp);
}

// Rewrites any orientation digit 1 to 8 that is followed by a quote or '<' to '1'. The length
// never changes, so nothing else in the packet moves. The bound keeps both the digit and the byte
// after it inside the buffer.
void xmpOrientationNormal(std::vector<uint8_t>* xmp) {
    // tiff:Orientation="6" or <tiff:Orientation>6</tiff:Orientation>: one digit, replaced in place.
    static const char* const forms[] = {"tiff:Orientation=\"", "tiff:Orientation='", "<tiff:Orientation>"};
    std::vector<uint8_t>& x = *xmp;
    for (const char* form : forms) {
        const size_t n = strlen(form);
        for (size_t i = 0; i + n + 1 < x.size(); i++)
            if (memcmp(&x[i], form, n) == 0 && x[i + n] >= '1' && x[i + n] <= '8' &&
                (x[i + n + 1] == '"' || x[i + n + 1] == '\'' || x[i + n + 1] == '<'))
                x[i + n] = '1';
    }
}

// Returns payloads without marker or length, in the order EXIF, XMP, then the ICC chunks.
std::vector<JpegSegment> jpegMetadataSegments(const ImageMetadata& meta) {
    std::vector<JpegSegment> out;
    if (!meta.exif.empty()) {
        JpegSegment s = {0xE1, std::vector<uint8_t>(exifPrefix, exifPrefix + 6)};
        s.payload.insert(s.payload.end(), meta.exif.begin(), meta.exif.end());
        out.push_back(s);
    }
    if (!meta.xmp.empty()) {
        JpegSegment s = {0xE1, std::vector<uint8_t>(xmpNamespace, xmpNamespace + sizeof xmpNamespace)};
        s.payload.insert(s.payload.end(), meta.xmp.begin(), meta.xmp.end());
        out.push_back(s);
    }
    // Rounds up, e.g. a 150,000-byte profile gives 3 chunks of 65,519, 65,519 and 18,962 bytes.
    // The count is one byte, so a profile needing more than 255 chunks writes none.
    const size_t chunks = (meta.icc.size() + iccChunkBytes - 1) / iccChunkBytes;
    for (size_t i = 0; i < chunks && chunks <= 255; i++) {
        JpegSegment s = {0xE2, std::vector<uint8_t>(iccPrefix, iccPrefix + sizeof iccPrefix)};
        s.payload.push_back((uint8_t)(i + 1));
        s.payload.push_back((uint8_t)chunks);
        const size_t from = i * iccChunkBytes, to = from + iccChunkBytes < meta.icc.size() ? from + iccChunkBytes : meta.icc.size();
        s.payload.insert(s.payload.end(), meta.icc.begin() + (ptrdiff_t)from, meta.icc.begin() + (ptrdiff_t)to);
        out.push_back(s);
    }
    return out;
}

// Leaves the data alone unless it starts with SOI. A segment whose length would pass 65535 is
// skipped without a note.
void jpegInsertSegments(std::vector<uint8_t>* jpeg, const std::vector<JpegSegment>& segments) {
    std::vector<uint8_t>& j = *jpeg;
    if (segments.empty() || j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return;
    size_t at = 2;
    // Past an APP0 that comes first: its FF E0 sits at 2 and its length counts itself, so it ends
    // at 4 + length.
    if (j.size() >= 6 && j[2] == 0xFF && j[3] == 0xE0) at = 4 + be16(&j[4]); // after the JFIF segment
    if (at > j.size()) return;
    std::vector<uint8_t> add;
    for (const JpegSegment& s : segments) {
        const size_t length = s.payload.size() + 2;
        if (length > 65535) continue;
        add.insert(add.end(), {0xFF, s.marker, (uint8_t)(length >> 8), (uint8_t)length});
        add.insert(add.end(), s.payload.begin(), s.payload.end());
    }
    j.insert(j.begin() + (ptrdiff_t)at, add.begin(), add.end());
}

void pngInsertMetadata(std::vector<uint8_t>* png, const ImageMetadata& meta) {
    std::vector<uint8_t>& p = *png;
    // 8 signature bytes, then IHDR's length, type and CRC (12) and its 13 data bytes, so 33;
    // everything goes in before any image data.
    const size_t afterHeader = 8 + 12 + 13; // signature and IHDR
    if (p.size() < afterHeader || memcmp(&p[12], "IHDR", 4) != 0) return;
    std::vector<uint8_t> add;
    if (!meta.icc.empty()) {
        // Profile name, its NUL and compression method 0; the chunk is left out if deflating
        // fails.
        std::vector<uint8_t> data = {'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0}, packed;
        if (deflateBytes(meta.icc.data(), meta.icc.size(), 9, &packed)) {
            data.insert(data.end(), packed.begin(), packed.end());
            appendChunk(add, "iCCP", data);
        }
    }
    if (!meta.exif.empty()) appendChunk(add, "eXIf", meta.exif);
    if (!meta.xmp.empty()) {
        std::vector<uint8_t> data(xmpKeyword, xmpKeyword + sizeof xmpKeyword);
        data.insert(data.end(), {0, 0, 0, 0}); // not compressed, method, no language, no translation
        data.insert(data.end(), meta.xmp.begin(), meta.xmp.end());
        appendChunk(add, "iTXt", data);
    }
    p.insert(p.begin() + (ptrdiff_t)afterHeader, add.begin(), add.end());
}

namespace {

struct CrcTable {
    uint32_t entries[256];
};

CrcTable makeCrcTable() {
    CrcTable t;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        // The reflected CRC-32 polynomial used by PNG.
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entries[i] = c;
    }
    return t;
}

} // namespace

uint32_t pngCrc(const uint8_t* type, const uint8_t* data, size_t size) {
    // The table is built once, on the first call.
    static const CrcTable table = makeCrcTable();
    uint32_t c = 0xFFFFFFFFu;
    // The CRC covers the four type bytes and then the data, starting from and finishing with all
    // bits inverted, as PNG requires.
    for (int i = 0; i < 4; i++) c = table.entries[(c ^ type[i]) & 0xFF] ^ (c >> 8);
    for (size_t i = 0; i < size; i++) c = table.entries[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
