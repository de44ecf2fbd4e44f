// The PiPL and AETE resources: the files the resource script embeds are current, and their
// bytes read back as the property list and terminology that hosts expect.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "host/property_resources.h"

namespace {

// Reads the file in 1024-byte chunks. A missing file gives an empty vector, so the comparison
// fails instead of the test crashing.
std::vector<uint8_t> readResourceFile(const char* name) {
    std::string path = std::string(ZEL_SOURCE_DIR) + "/resources/" + name;
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

std::vector<uint8_t> bytesOf(const ResourceBytes& r) { return std::vector<uint8_t>(r.bytes, r.bytes + r.size); }

// The top byte is cast to uint32 before shifting by 24, so a byte of 0x80 or more cannot shift
// into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
// Reverses the four stored bytes. Stored 'M', 'I', 'B', '8' reads back as "8BIM", the way the
// property walk below compares them.
std::string osType(const uint8_t* p) { return std::string{(char)p[3], (char)p[2], (char)p[1], (char)p[0]}; }

TEST(PropertyResources, EmbeddedFilesAreCurrent) {
    // Regenerate with build/native/zel_resgen when these fail after a change of the builder.
    EXPECT_EQ(bytesOf(buildPipl(piplX86)), readResourceFile(piplFileName(piplX86)));
    EXPECT_EQ(bytesOf(buildPipl(piplX64)), readResourceFile(piplFileName(piplX64)));
    EXPECT_EQ(bytesOf(buildAete()), readResourceFile(aeteFileName()));
}

struct PropertyCase {
    const char* key;
    int32_t length;
};

TEST(PropertyResources, PiplListsTenPaddedPropertiesEndingExactlyAtItsSize) {
    const PropertyCase expected[piplPropertyCount] = {{"kind", 4},  {"name", 16}, {"catg", 12}, {"vers", 4},
                                                      {"????", 12}, {"hstm", 20}, {"btni", 40}, {"mode", 4},
                                                      {"enbl", 112}, {"fici", 28}};
    for (PiplTarget target : {piplX86, piplX64}) {
        ResourceBytes r = buildPipl(target);
        ASSERT_FALSE(r.overflow);
        // The header is a 16-bit 1, four zero bytes and the property count at offset 6. Properties
        // start at 10.
        ASSERT_EQ(piplResourceSize, r.size);
        const uint8_t* b = r.bytes;
        EXPECT_EQ(1, le16(b));
        EXPECT_EQ(0u, le32(b + 2));
        ASSERT_EQ(10u, le32(b + 6));
        // Each property has a 16-byte header (vendor, key, four zero bytes, length) followed by
        // its data. For example, kind at 10 with length 4 puts its data at 26 and the next
        // property at 30, whose data starts at 46.
        int32_t at = 10;
        for (const PropertyCase& p : expected) {
            ASSERT_LE(at + 16, r.size);
            EXPECT_EQ("8BIM", osType(b + at));
            std::string key = osType(b + at + 4);
            EXPECT_EQ(std::string(p.key[0] == '?' ? piplEntryKey(target) : p.key), key);
            EXPECT_EQ(0u, le32(b + at + 8));
            int32_t length = (int32_t)le32(b + at + 12);
            EXPECT_EQ(p.length, length) << key;
            EXPECT_EQ(0, length % 4) << key;
            if (key == piplEntryKey(target)) {
                // The entry property's 12 bytes hold the name followed by NUL padding up to a
                // multiple of four.
                EXPECT_EQ(0, memcmp(b + at + 16, "ENTRYPOINT\0\0", 12));
            }
            at += 16 + length;
        }
        // The walk must land exactly on the resource size, so no bytes trail the last property.
        EXPECT_EQ(piplResourceSize, at);
    }
}

// Spot checks written straight from the published byte tables.
TEST(PropertyResources, PiplDataBytes) {
    ResourceBytes r = buildPipl(piplX86);
    struct Expect {
        int32_t offset;
        std::vector<uint8_t> bytes;
    };
    // The offsets follow from the walk above. For example, the entry property's header at 110 puts
    // its key at 114 and its data at 126, and the enbl data begins at 266.
    const Expect cases[] = {
        {0, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 'M', 'I', 'B', '8', 'd', 'n', 'i', 'k'}},
        {26, {'M', 'F', 'B', '8'}},                                                  // kind data
        {46, {13, 'Z', 'E', 'L', ' ', 'F', 'i', 'r', 'e', ' ', '2', '.', '.', '.', 0, 0}}, // name, padded
        {78, {10, 'T', 'e', 's', 's', 'a', 'r', 'a', 'v', 'e', 'l', 0}},               // catg
        {106, {0x00, 0x00, 0x04, 0x00}},                                             // vers 4.0
        {114, {'6', '8', 'x', 'w'}},                                                 // entry key 'wx86'
        {154, {0, 0, 0, 0, '2', 'K', 'd', 's', 'S', 's', 'i', 'd', 0x80, 0x3E, 0, 0, 0, 0, 0, 0}}, // hstm
        {246, {0x5F, 0xC0, 0x00, 0x00}},                                             // mode
        {394, {4, 1, 7, 0, 4, 1, 15, 0, 4, 1, 15, 0, 4, 1, 7, 0, 4, 1, 15, 0, 4, 1, 7, 0, 4, 1, 15, 0}}, // fici
    };
    for (const Expect& e : cases)
        EXPECT_EQ(0, memcmp(r.bytes + e.offset, e.bytes.data(), e.bytes.size())) << "offset " << e.offset;
    const char* enbl = "in (PSHOP_ImageMode, GrayScaleMode, RGBMode,CMYKMode, HSLMode, HSBMode, "
                       "MultichannelMode,DuotoneMode, LABMode)";
    // strlen + 1 includes the terminator, so the string must end exactly there.
    EXPECT_EQ(0, memcmp(r.bytes + 266, enbl, strlen(enbl) + 1));
}

TEST(PropertyResources, X64PiplDiffersOnlyInTheEntryKey) {
    ResourceBytes a = buildPipl(piplX86), b = buildPipl(piplX64);
    ASSERT_EQ(a.size, b.size);
    for (int32_t i = 0; i < a.size; i++)
        if (i < 114 || i >= 118) {
            EXPECT_EQ(a.bytes[i], b.bytes[i]) << i;
        }
    EXPECT_EQ(0, memcmp(b.bytes + 114, "4668", 4));
}

// Reads the terminology back field by field; every length-prefixed string must stay inside.
struct AeteReader {
    const uint8_t* b;
    int32_t size, at;
    bool bad;
    uint16_t u16() {
        if (at + 2 > size) { bad = true; return 0; }
        at += 2;
        return le16(b + at - 2);
    }
    uint8_t u8() {
        if (at + 1 > size) { bad = true; return 0; }
        return b[at++];
    }
    std::string type() {
        if (at + 4 > size) { bad = true; return ""; }
        at += 4;
        return osType(b + at - 4);
    }
    std::string pascal() {
        int n = u8();
        if (at + n > size) { bad = true; return ""; }
        at += n;
        return std::string((const char*)b + at - n, (size_t)n);
    }
};

TEST(PropertyResources, AeteReadsBackAsTheDeclaredTerms) {
    ResourceBytes r = buildAete();
    ASSERT_FALSE(r.overflow);
    ASSERT_EQ(aeteResourceSize, r.size);
    // The aggregate fills b, size, at = 0 and bad = false in declaration order.
    AeteReader a = {r.bytes, r.size, 0, false};
    EXPECT_EQ(1, a.u16());
    EXPECT_EQ(1, a.u8());
    EXPECT_EQ(0, a.u8());
    EXPECT_EQ(0, a.u16());
    EXPECT_EQ(0, a.u16());
    EXPECT_EQ(1, a.u16());
    EXPECT_EQ("Tessaravel", a.pascal());
    EXPECT_EQ("Adobe example plug-ins", a.pascal());
    EXPECT_EQ("sdK2", a.type());
    EXPECT_EQ(1, a.u16());
    EXPECT_EQ(1, a.u16());
    EXPECT_EQ(1, a.u16());
    EXPECT_EQ("Tessaravel dissolve", a.pascal());
    EXPECT_EQ("dissolve noise generator plug-in filter", a.pascal());
    EXPECT_EQ("sdK2", a.type());
    EXPECT_EQ("disS", a.type());
    EXPECT_EQ("null", a.type());
    EXPECT_EQ("", a.pascal());
    EXPECT_EQ(0, a.u16());
    EXPECT_EQ("#ImR", a.type());
    EXPECT_EQ("", a.pascal());
    EXPECT_EQ(0x000D, a.u16());
    // ASSERT rather than EXPECT, since the loop below reads exactly three parameters and would
    // misread everything after a wrong count.
    ASSERT_EQ(3, a.u16());
    const char* params[3][5] = {{"CenterX", "CntX", "TEXT", "Center by X", "0"},
                                {"CenterY", "CntY", "TEXT", "Center by Y", "0"},
                                {"AdobeSDK disposition", "disP", "mooD", "dissolve disposition", "8"}};
    for (auto& p : params) {
        EXPECT_EQ(p[0], a.pascal());
        EXPECT_EQ(p[1], a.type());
        EXPECT_EQ(p[2], a.type());
        EXPECT_EQ(p[3], a.pascal());
        // Turns the digit character into its number, compared with the 16-bit flags that follow
        // each parameter.
        EXPECT_EQ(p[4][0] - '0', a.u16());
    }
    EXPECT_EQ(0, a.u16());
    EXPECT_EQ(0, a.u16());
    EXPECT_EQ(1, a.u16());
    EXPECT_EQ("mooD", a.type());
    ASSERT_EQ(4, a.u16());
    const char* enums[4][3] = {{"Tessaravel clear", "moD0", "clear headed"},
                               {"Tessaravel cool", "moD1", "got the blues"},
                               {"Tessaravel hot", "moD2", "red-faced"},
                               {"Tessaravel sick", "moD3", "green with envy"}};
    for (auto& e : enums) {
        EXPECT_EQ(e[0], a.pascal());
        EXPECT_EQ(e[1], a.type());
        EXPECT_EQ(e[2], a.pascal());
    }
    EXPECT_FALSE(a.bad);
    // The reader must have consumed the whole resource: no overrun, and nothing left unread.
    EXPECT_EQ(aeteResourceSize, a.at);
}

} // namespace
