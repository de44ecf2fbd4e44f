// TIFF written by our own code in every build, so that each writes the same bytes: 8-bit grey, RGB
// or RGBA (alpha unassociated) in strips, LZW-compressed after the horizontal predictor (what image
// editors call "LZW"), then one directory with the image's tags, the photo's descriptive EXIF tags
// and its EXIF and GPS directories, its colour profile (tag 34675) and XMP (tag 700).
#include <string.h>
#include <vector>
#include "apps/zelfire/image_files.h"

namespace {

// LZW as TIFF has it: codes of 9 to 12 bits, most significant bit first, 256 clears the table,
// 257 ends the strip, and the width grows one code early (the readers expect that).
enum { lzwClear = 256, lzwEnd = 257, lzwFirst = 258, lzwLast = 4094, lzwHashSize = 8192 };

struct LzwEncoder {
    std::vector<uint8_t>* out;
    uint32_t bits, count; // bits waiting, and how many
    int width;            // code width
    uint32_t next;        // the next free code
    uint32_t generation;
    uint32_t keys[lzwHashSize];   // (prefix << 8 | byte) + 1
    uint16_t codes[lzwHashSize];
    uint32_t stamps[lzwHashSize]; // the table's generation: older entries are empty
};

void putCode(LzwEncoder& e, uint32_t code) {
    e.bits = e.bits << e.width | code;
    e.count += (uint32_t)e.width;
    while (e.count >= 8) {
        e.count -= 8;
        e.out->push_back((uint8_t)(e.bits >> e.count));
    }
}

void resetTable(LzwEncoder& e) {
    e.generation++;
    e.next = lzwFirst;
    e.width = 9;
}

// After a code has been added: a full table starts again, a full width grows.
void grow(LzwEncoder& e) {
    if (e.next == lzwLast) {
        putCode(e, lzwClear);
        resetTable(e);
    } else if (e.next > (1u << e.width) - 1) {
        e.width++;
    }
}

void lzwStrip(LzwEncoder& e, const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    e.out = out;
    e.bits = e.count = 0;
    resetTable(e);
    e.width = 9;
    putCode(e, lzwClear);
    if (size > 0) {
        uint32_t prefix = data[0];
        for (size_t i = 1; i < size; i++) {
            const uint32_t key = (prefix << 8 | data[i]) + 1;
            uint32_t h = (key * 2654435761u) >> 19; // 13 bits
            bool found = false;
            while (e.stamps[h] == e.generation) {
                if (e.keys[h] == key) {
                    prefix = e.codes[h];
                    found = true;
                    break;
                }
                h = (h + 1) & (lzwHashSize - 1);
            }
            if (found) continue;
            putCode(e, prefix);
            e.stamps[h] = e.generation;
            e.keys[h] = key;
            e.codes[h] = (uint16_t)e.next++;
            grow(e);
            prefix = data[i];
        }
        putCode(e, prefix);
        e.next++;
        grow(e);
    }
    putCode(e, lzwEnd);
    if (e.count > 0) out->push_back((uint8_t)(e.bits << (8 - e.count)));
}

void put16(std::vector<uint8_t>& o, size_t at, uint32_t v) { o[at] = (uint8_t)v, o[at + 1] = (uint8_t)(v >> 8); }
void put32(std::vector<uint8_t>& o, size_t at, uint32_t v) { put16(o, at, v & 0xFFFF), put16(o, at + 2, v >> 16); }

TiffEntry entryOf(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) {
    const uint32_t count = (uint32_t)(type == tiffRational ? values.size() / 2 : values.size());
    TiffEntry e = {tag, type, count, {}, {}, false};
    for (uint32_t v : values) {
        e.value.push_back((uint8_t)v), e.value.push_back((uint8_t)(v >> 8));
        if (type == tiffLong || type == tiffRational) e.value.push_back((uint8_t)(v >> 16)), e.value.push_back((uint8_t)(v >> 24));
    }
    return e;
}

TiffEntry bytesOf(uint16_t tag, uint16_t type, const std::vector<uint8_t>& bytes) {
    TiffEntry e = {tag, type, (uint32_t)bytes.size(), bytes, {}, false};
    return e;
}

bool hasTag(const std::vector<TiffEntry>& entries, uint16_t tag) {
    for (const TiffEntry& e : entries)
        if (e.tag == tag) return true;
    return false;
}

} // namespace

bool encodeTiff(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize) {
    const uint32_t planes = (uint32_t)image.planes;
    if (planes != 1 && planes != 3 && planes != 4) {
        snprintf(why, whySize, "TIFF is written from 1, 3 or 4 planes");
        return false;
    }
    const size_t rowBytes = (size_t)image.width * planes;
    // Strips of about 64 KiB before compression.
    const uint32_t rowsPerStrip = rowBytes >= 65536 ? 1u : (uint32_t)(65536 / rowBytes);
    const uint32_t strips = ((uint32_t)image.height + rowsPerStrip - 1) / rowsPerStrip;

    std::vector<uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
    std::vector<uint32_t> offsets, counts;
    std::vector<uint8_t> raw;
    std::vector<LzwEncoder> encoder(1); // 56 KiB of tables: on the heap
    memset(&encoder[0], 0, sizeof encoder[0]);
    for (uint32_t s = 0; s < strips; s++) {
        const uint32_t first = s * rowsPerStrip;
        const uint32_t rows = (uint32_t)image.height - first < rowsPerStrip ? (uint32_t)image.height - first : rowsPerStrip;
        raw.resize(rowBytes * rows);
        for (uint32_t r = 0; r < rows; r++) {
            uint8_t* row = &raw[r * rowBytes];
            memcpy(row, image.pixels + (size_t)(first + r) * (size_t)image.rowBytes, rowBytes);
            for (size_t i = rowBytes - 1; i >= planes; i--) row[i] = (uint8_t)(row[i] - row[i - planes]); // predictor 2
        }
        if (file.size() & 1) file.push_back(0);
        offsets.push_back((uint32_t)file.size());
        lzwStrip(encoder[0], raw.data(), raw.size(), &file);
        counts.push_back((uint32_t)(file.size() - offsets.back()));
        if (file.size() > 0xF0000000u) {
            snprintf(why, whySize, "the image is too large for a TIFF file");
            return false;
        }
    }

    std::vector<TiffEntry> entries;
    if (image.meta && !image.meta->exif.empty())
        readTiffDirectory(image.meta->exif.data(), image.meta->exif.size(), 8, isDescriptiveTag, &entries);
    entries.push_back(entryOf(256, tiffLong, {(uint32_t)image.width}));
    entries.push_back(entryOf(257, tiffLong, {(uint32_t)image.height}));
    entries.push_back(entryOf(258, tiffShort, std::vector<uint32_t>(planes, 8)));
    entries.push_back(entryOf(259, tiffShort, {5}));
    entries.push_back(entryOf(262, tiffShort, {planes == 1 ? 1u : 2u}));
    entries.push_back(entryOf(273, tiffLong, offsets));
    entries.push_back(entryOf(277, tiffShort, {planes}));
    entries.push_back(entryOf(278, tiffLong, {rowsPerStrip}));
    entries.push_back(entryOf(279, tiffLong, counts));
    entries.push_back(entryOf(284, tiffShort, {1}));
    entries.push_back(entryOf(317, tiffShort, {2}));
    if (planes == 4) entries.push_back(entryOf(338, tiffShort, {2}));
    if (!hasTag(entries, 282)) entries.push_back(entryOf(282, tiffRational, {72, 1}));
    if (!hasTag(entries, 283)) entries.push_back(entryOf(283, tiffRational, {72, 1}));
    if (!hasTag(entries, 296)) entries.push_back(entryOf(296, tiffShort, {2}));
    if (image.meta && !image.meta->icc.empty()) entries.push_back(bytesOf(34675, tiffUndefined, image.meta->icc));
    if (image.meta && !image.meta->xmp.empty()) entries.push_back(bytesOf(700, tiffByte, image.meta->xmp));
    const uint32_t directory = writeTiffDirectory(entries, &file);
    put32(file, 4, directory);
    replacingWrite(out, file.data(), file.size()); // a failed write is recorded in `out`
    return true;
}
