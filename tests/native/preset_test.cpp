// Preset files: layout, refusal of short and foreign files, name completion, careful saving.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "engine/settings.h"
#include "presets/preset_codec.h"

namespace {

// Every field gets a value of its own, int32 fields negative and every byte of them different,
// so that a swapped field, a wrong offset or a byte-order slip shows.
FireSettings distinctSettings() {
    FireSettings s;
    for (int i = 0; i < settingCount; i++) {
        const SettingInfo& info = settingInfos[i];
        // One-byte fields get 3 + 5 * i, so field 2 gets 13. Wider signed fields get -(0x01020304
        // * (i + 1)), so field 0 gets -0x01020304, whose four bytes all differ. Wider unsigned
        // fields get 0x0A0B0C00 + i.
        int64_t v = info.width == 1 ? 3 + 5 * i : (info.isSigned ? -(0x01020304LL * (i + 1)) : 0x0A0B0C00LL + i);
        setSetting(&s, info, v);
    }
    return s;
}

// Names the three fields that presets leave out. The round-trip, copy and fuzz tests below expect
// every other field to come back from a file, and these three never to.
bool stored(const char* name) {
    return strcmp(name, "dialogPage") != 0 && strcmp(name, "interfaceFlames") != 0 && strcmp(name, "sound") != 0;
}

::testing::AssertionResult sameSettings(const FireSettings& a, const FireSettings& b) {
    // Walks the settings table so that every field is compared. The first mismatch is returned
    // with its name and both values, so a failure names the field that differs.
    for (int i = 0; i < settingCount; i++) {
        int64_t x = getSetting(a, settingInfos[i]), y = getSetting(b, settingInfos[i]);
        if (x != y) return ::testing::AssertionFailure() << settingInfos[i].name << ": " << x << " != " << y;
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> encoded(const FireSettings& s) {
    // The buffer is sized for the longest encoding. encodePreset returns the number of bytes it
    // wrote, and the resize trims to that. As the flame-source test shows, that is presetFileSize
    // without a flame source and presetFileMostSize with one.
    std::vector<uint8_t> bytes(presetFileMostSize);
    bytes.resize(encodePreset(s, bytes.data()));
    return bytes;
}

// Makes a fresh, uniquely named folder for one test and deletes it with everything in it when the
// test ends. path is empty when mkdtemp fails, and the destructor then removes nothing.
struct TempFolder {
    std::string path;
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "zelpresetXXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a NUL, not
        // the string's own storage.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~TempFolder() {
        std::string cmd = "rm -rf '" + path + "'";
        if (!path.empty()) (void)!system(cmd.c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT in a void helper only returns from the helper, so a failed write still lets the
    // calling test go on to its own checks.
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    fclose(f);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    // A missing file reads as an empty vector. Tests compare against empty to show that a file is
    // absent.
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

TEST(PresetCodec, RoundTripCarriesEveryStoredFieldAndNothingElse) {
    FireSettings source = distinctSettings();
    FireSettings target;
    defaultSettings(&target);
    // The dialog-only fields of the target are zeroed first. Any distinct value from the source
    // showing up there would mean the decoder copied a field it must skip.
    target.dialogPage = 0;
    target.interfaceFlames = 0;
    target.sound = 0;
    std::vector<uint8_t> bytes = encoded(source);
    ASSERT_TRUE(decodePreset(bytes.data(), bytes.size(), &target));
    for (int i = 0; i < settingCount; i++) {
        const SettingInfo& info = settingInfos[i];
        int64_t expect = stored(info.name) ? getSetting(source, info) : 0;
        EXPECT_EQ(expect, getSetting(target, info)) << info.name;
    }
}

TEST(PresetCodec, FieldsSitAtTheirOffsetsLittleEndian) {
    FireSettings s = distinctSettings();
    // Each field gets a value whose bytes are known, so the table below can spell out the expected
    // layout. windAngle -2 checks that a negative int32 is stored as its two's-complement bytes.
    s.glowSize = 0x11;
    s.fireScale = 0x22;
    s.gradientPos4 = 0x33;
    s.direction = 0x44;
    s.windAngle = -2; // FE FF FF FF
    s.iterations = 0x01020304;
    s.gradientColor3 = 0x00A1B2C3;
    s.burnAnimated = 0x55;
    s.glowColor = 0x00123456;
    std::vector<uint8_t> b = encoded(s);
    // The first 16 bytes are the magic text, and fields begin right after it at offset 16.
    EXPECT_EQ(0, memcmp(b.data(), "Vex Fire Param 2", 16));
    struct {
        int offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {16, {0x11}},
        {19, {0x22}},
        {27, {0x33}},
        {41, {0x44}},
        {42, {0xFE, 0xFF, 0xFF, 0xFF}},
        {46, {0x04, 0x03, 0x02, 0x01}},
        {62, {0xC3, 0xB2, 0xA1, 0x00}},
        {77, {0x55}},
        {78, {0x56, 0x34, 0x12, 0x00}},
    };
    // Every multi-byte field must appear least significant byte first. For example, iterations
    // 0x01020304 sits at offset 46 as 04 03 02 01.
    for (const auto& c : cases)
        EXPECT_EQ(0, memcmp(b.data() + c.offset, c.bytes.data(), c.bytes.size())) << "offset " << c.offset;
}

TEST(PresetCodec, RefusedFilesLeaveTheSettingsUntouched) {
    std::vector<uint8_t> good = encoded(distinctSettings());
    std::vector<uint8_t> otherCase = good;
    // Same magic in lower case: the comparison must be case-sensitive.
    memcpy(otherCase.data(), "vex fire param 2", 16);
    std::vector<uint8_t> oneByteOff = good;
    // Changes only the last magic byte, so a file differing in one byte of the magic is refused.
    oneByteOff[15] = '3';
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"81 bytes", std::vector<uint8_t>(good.begin(), good.begin() + presetFileSize - 1)},
        {"magic in other case", otherCase},
        {"other version", oneByteOff},
    };
    for (const auto& c : cases) {
        FireSettings s, before;
        defaultSettings(&s);
        // The copy taken before decoding proves that a refused file writes nothing at all, not
        // even the fields that would fit in its bytes.
        before = s;
        EXPECT_FALSE(decodePreset(c.bytes.data(), c.bytes.size(), &s)) << c.what;
        EXPECT_TRUE(sameSettings(before, s)) << c.what;
    }
    FireSettings s;
    defaultSettings(&s);
    // Null input or a null output refuses, even when the size given is a full 82.
    EXPECT_FALSE(decodePreset(nullptr, 82, &s));
    EXPECT_FALSE(decodePreset(good.data(), good.size(), nullptr));
}

TEST(PresetCodec, ExtraBytesAreIgnored) {
    FireSettings source = distinctSettings();
    std::vector<uint8_t> bytes = encoded(source);
    bytes.resize(300, 0xEE);
    FireSettings s;
    defaultSettings(&s);
    // 83 bytes, one past the fixed part, still decodes, and so do 300 bytes ending in 0xEE.
    // Trailing bytes never cause a refusal.
    ASSERT_TRUE(decodePreset(bytes.data(), 83, &s));
    ASSERT_TRUE(decodePreset(bytes.data(), bytes.size(), &s));
    EXPECT_EQ(source.glowColor, s.glowColor);
    EXPECT_EQ(source.burnAnimated, s.burnAnimated);
}

// The flame source travels in five bytes after the 82 only when it is set; an 82-byte file, or
// one whose extra bytes do not check, has none. The block holds it in bytes 33 to 35 the same way.
TEST(PresetCodec, TheFlameSourceTravelsOnlyWhenItsBytesCheck) {
    FireSettings source;
    defaultSettings(&source);
    source.flameSource = flameSourceEdges;
    source.flameSourceLevel = 40;
    const std::vector<uint8_t> bytes = encoded(source);
    // A set flame source makes the encoder append its tail, giving the largest size. The tail is
    // 'F', 'S', the kind, the level and a check byte made by flameSourceCheck from those two.
    ASSERT_EQ((size_t)presetFileMostSize, bytes.size());
    EXPECT_EQ((std::vector<uint8_t>{'F', 'S', 2, 40, flameSourceCheck(2, 40)}),
              std::vector<uint8_t>(bytes.begin() + presetFileSize, bytes.end()));
    FireSettings none;
    defaultSettings(&none);
    // With no flame source, nothing follows the 82 fixed bytes.
    EXPECT_EQ((size_t)presetFileSize, encoded(none).size());
    const struct {
        const char* what;
        std::vector<uint8_t> tail;
        uint8_t kind, level;
    } cases[] = {
        {"carried", {'F', 'S', 2, 40, flameSourceCheck(2, 40)}, 2, 40},
        {"bright parts", {'F', 'S', 1, 235, flameSourceCheck(1, 235)}, 1, 235},
        {"none: an 82-byte file", {}, 0, 0},
        {"none: cut", {'F', 'S', 2, 40}, 0, 0},
        {"none: the check wrong", {'F', 'S', 2, 40, (uint8_t)(flameSourceCheck(2, 40) + 1)}, 0, 0},
        {"none: no marker", {'X', 'S', 2, 40, flameSourceCheck(2, 40)}, 0, 0},
        {"none: other bytes", {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 0, 0},
    };
    for (const auto& c : cases) {
        // Every case uses the same 82 fixed bytes and changes only what follows them. Whether the
        // source is carried then depends on the tail alone.
        std::vector<uint8_t> file(bytes.begin(), bytes.begin() + presetFileSize);
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        FireSettings s;
        defaultSettings(&s);
        s.flameSource = 1, s.flameSourceLevel = 99; // a preset replaces what was there
        ASSERT_TRUE(decodePreset(file.data(), file.size(), &s)) << c.what;
        // Every "none" case expects 0 and 0, not the 1 and 99 set above. A file without a valid
        // tail clears the source instead of keeping the old one.
        EXPECT_EQ(c.kind, s.flameSource) << c.what;
        EXPECT_EQ(c.level, s.flameSourceLevel) << c.what;
    }
    uint8_t block[parameterBlockSize] = {0};
    // In the parameter block the kind, level and check byte take bytes 33, 34 and 35.
    settingsToBlock(source, block);
    EXPECT_EQ(2, block[33]);
    EXPECT_EQ(40, block[34]);
    EXPECT_EQ(flameSourceCheck(2, 40), block[35]);
    FireSettings back;
    settingsFromBlock(&back, block);
    EXPECT_EQ(2, back.flameSource);
    EXPECT_EQ(40, back.flameSourceLevel);
    // Flipping one bit of the check byte makes settingsFromBlock drop the source to 0 and 0, as
    // the file decoder does with a wrong check.
    block[35] ^= 0x10;
    settingsFromBlock(&back, block);
    EXPECT_EQ(0, back.flameSource);
    EXPECT_EQ(0, back.flameSourceLevel);
    // The block still holds the edges source from above. Reading zeros afterwards proves that
    // settingsToBlock clears the three bytes when there is no source, rather than leaving them.
    settingsToBlock(none, block);
    EXPECT_EQ(0, block[33] | block[34] | block[35]);
}

TEST(PresetCodec, CopyPresetFieldsSkipsTheDialogOnlyFields) {
    FireSettings from = distinctSettings(), to;
    defaultSettings(&to);
    // copyPresetFields copies only the stored fields, so the dialog-only fields of to keep the
    // values that defaultSettings gave them.
    copyPresetFields(&to, from);
    for (int i = 0; i < settingCount; i++) {
        const SettingInfo& info = settingInfos[i];
        FireSettings defaults;
        defaultSettings(&defaults);
        int64_t expect = stored(info.name) ? getSetting(from, info) : getSetting(defaults, info);
        EXPECT_EQ(expect, getSetting(to, info)) << info.name;
    }
}

// Random byte strings, some starting with the magic: only a whole file with the magic applies,
// and then only the stored fields change.
TEST(PresetCodec, FuzzedInputNeverAppliesPartOfAFile) {
    // A fixed seed makes every run draw the same sequence, so a failing round number can be
    // reproduced.
    uint32_t seed = 0x2468ACE1u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of this power-of-two-modulus generator repeat with short periods; shifting
        // by 8 drops them.
        return seed >> 8;
    };
    for (int round = 0; round < 4000; round++) {
        // Sizes 0 to 119 fall on both sides of the 82-byte minimum.
        size_t size = next() % 120;
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes) b = (uint8_t)next();
        bool withMagic = next() % 2 == 0;
        // Sizes under 16 get only part of the magic. They must still be refused, since no full
        // file fits.
        if (withMagic && size > 0) memcpy(bytes.data(), presetMagic, size < 16 ? size : 16);
        FireSettings s = distinctSettings(), before = s;
        bool applied = decodePreset(bytes.data(), bytes.size(), &s);
        // A decode must apply exactly when the magic is present and at least 82 bytes are given,
        // never in any other case.
        ASSERT_EQ(withMagic && size >= 82, applied) << "round " << round;
        if (!applied) {
            ASSERT_TRUE(sameSettings(before, s)) << "round " << round;
            continue;
        }
        ASSERT_EQ(before.dialogPage, s.dialogPage);
        ASSERT_EQ(before.interfaceFlames, s.interfaceFlames);
        ASSERT_EQ(before.sound, s.sound);
        // phase is read straight from offset 70 of the random bytes as a little-endian int32. This
        // shows the applied value comes from the file, not from what s held.
        ASSERT_EQ((int32_t)readLE32(bytes.data() + 70), s.phase);
    }
}

// The table pins the completion rule case by case. "abc" stays as it is while "abcd" gets ".zrv",
// "fire.png" keeps its own ending, and a dot only in the folder part, as in "dir.x/name", does not
// stop completion.
TEST(PresetName, CompletionRule) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"abcd", "abcd.zrv"},
        {"fire", "fire.zrv"},
        {"fire.zrv", "fire.zrv"},
        {"fire.png", "fire.png"},
        {".zrv", ".zrv"},
        {"fire.tx", "fire.tx.zrv"},
        {"dir.x/name", "dir.x/name.zrv"},
        {"a.b.c", "a.b.c"},
    };
    for (const auto& c : cases) {
        char buf[64];
        // Completion works in place, so each name is copied into a writable 64-byte buffer first.
        snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_TRUE(completePresetName(buf, sizeof buf)) << c.in;
        EXPECT_STREQ(c.out, buf) << c.in;
    }
}

TEST(PresetName, NeverWritesPastTheBuffer) {
    // Room for exactly ".zrv" and the terminator after "fire".
    char exact[10] = "fire";
    // The size passed is 9: four characters of "fire", four of ".zrv" and the terminator. The
    // completed name fits exactly.
    EXPECT_TRUE(completePresetName(exact, sizeof exact - 1));
    EXPECT_STREQ("fire.zrv", exact);

    char tight[16] = "fire";
    // Bytes from index 5 on are filled with 'X', and index 4 keeps the NUL ending "fire". A size
    // of 8 is one byte short, so the call must refuse, leave "fire" unchanged and write nothing at
    // index 8.
    memset(tight + 5, 'X', sizeof tight - 5);
    EXPECT_FALSE(completePresetName(tight, 8));
    EXPECT_STREQ("fire", tight);
    EXPECT_EQ('X', tight[8]);

    std::vector<char> full(1024 + 8, 'Y');
    // 1023 letters plus the terminator fill the whole 1024-byte size, leaving no room for ".zrv".
    // The 'Y' at index 1024 catches any write past the given size.
    memset(full.data(), 'a', 1023);
    full[1023] = '\0';
    EXPECT_FALSE(completePresetName(full.data(), 1024));
    EXPECT_EQ('\0', full[1023]);
    EXPECT_EQ('Y', full[1024]);

    char unterminated[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // No NUL inside the given size means the name has no end, so it is refused. A null buffer is
    // refused too.
    EXPECT_FALSE(completePresetName(unterminated, sizeof unterminated));
    EXPECT_FALSE(completePresetName(nullptr, 10));
}

TEST(PresetFile, SaveAndLoadGiveBackTheStoredFields) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir.file("round.zrv");
    FireSettings source = distinctSettings();
    ASSERT_TRUE(savePresetFile(path.c_str(), source));
    EXPECT_EQ(encoded(source), readBytes(path));
    EXPECT_TRUE(readBytes(path + ".tmp").empty()); // no temporary left behind
    FireSettings loaded;
    defaultSettings(&loaded);
    ASSERT_TRUE(loadPresetFile(path.c_str(), &loaded));
    EXPECT_EQ(source.windAngle, loaded.windAngle);
    EXPECT_EQ(source.glowColor, loaded.glowColor);
    // dialogPage is not stored, so the loaded value is what defaultSettings left there, which this
    // test expects to be 1.
    EXPECT_EQ(1, loaded.dialogPage);
}

// A symbolic link of the target's name is replaced, as mv does: a link planted in a shared folder
// cannot send the write to the file it names. A dangling link is replaced too.
TEST(PresetFile, SavingOverALinkReplacesTheLinkNotItsFile) {
    TempFolder dir;
    std::string real = dir.file("real.zrv"), link = dir.file("link.zrv");
    FireSettings s = distinctSettings();
    // FireSettings{} is value-initialized, so its file differs from the distinct settings saved
    // through the link later.
    ASSERT_TRUE(savePresetFile(real.c_str(), FireSettings{}));
    const std::vector<uint8_t> before = readBytes(real);
    ASSERT_EQ(0, symlink(real.c_str(), link.c_str()));
    ASSERT_TRUE(savePresetFile(link.c_str(), s));
    struct stat st;
    // lstat looks at the link itself, not the file it names. A regular file here means the link
    // was replaced rather than written through.
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(encoded(s), readBytes(link));
    EXPECT_EQ(before, readBytes(real));

    std::string dangling = dir.file("dangling.zrv");
    // The link points into a folder that does not exist. Saving still succeeds because the link
    // itself is replaced.
    ASSERT_EQ(0, symlink(dir.file("nowhere/x.zrv").c_str(), dangling.c_str()));
    EXPECT_TRUE(savePresetFile(dangling.c_str(), s));
    ASSERT_EQ(0, lstat(dangling.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(encoded(s), readBytes(dangling));
}

TEST(PresetFile, ShortOrMissingFilesAreRefused) {
    TempFolder dir;
    std::vector<uint8_t> bytes = encoded(distinctSettings());
    bytes.resize(presetFileSize - 1);
    std::string path = dir.file("short.zrv");
    writeBytes(path, bytes);
    FireSettings s, before;
    defaultSettings(&s);
    before = s;
    EXPECT_FALSE(loadPresetFile(path.c_str(), &s));
    EXPECT_FALSE(loadPresetFile(dir.file("missing.zrv").c_str(), &s));
    // A folder path must be refused like a missing file, and the settings stay as before.
    EXPECT_FALSE(loadPresetFile(dir.path.c_str(), &s)); // a folder
    EXPECT_TRUE(sameSettings(before, s));
}

TEST(PresetFile, FailedSaveKeepsTheOldFile) {
    TempFolder dir;
    FireSettings old = distinctSettings(), fresh;
    defaultSettings(&fresh);
    std::string path = dir.file("keep.zrv");
    ASSERT_TRUE(savePresetFile(path.c_str(), old));

    // A file that happens to have the name "<target>.tmp" is not ours: never truncated or removed.
    const std::vector<uint8_t> theirs = {'m', 'i', 'n', 'e'};
    writeBytes(path + ".tmp", theirs);
    // The save succeeds with the other file in place, and that file still holds its four bytes
    // afterwards.
    ASSERT_TRUE(savePresetFile(path.c_str(), fresh));
    EXPECT_EQ(encoded(fresh), readBytes(path));
    EXPECT_EQ(theirs, readBytes(path + ".tmp"));
    ASSERT_TRUE(savePresetFile(path.c_str(), old));

    // The target is a folder: the finished temporary cannot replace it and is removed.
    std::string folder = dir.file("folder.zrv");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    EXPECT_FALSE(savePresetFile(folder.c_str(), fresh));
    struct stat st;
    // stat failing shows no temporary named after the folder was left behind.
    EXPECT_NE(0, stat((folder + ".tmp").c_str(), &st));

    // A pipe is no preset file: refused, and never opened (which would wait for a reader).
    std::string pipe = dir.file("pipe.zrv");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    EXPECT_FALSE(savePresetFile(pipe.c_str(), fresh));
    // The pipe is still there and still a pipe after the refused save.
    ASSERT_EQ(0, stat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A missing folder, an empty name and a 1200-character name each make the save fail.
    EXPECT_FALSE(savePresetFile(dir.file("missing/x.zrv").c_str(), fresh));
    EXPECT_FALSE(savePresetFile("", fresh));
    std::string tooLong(1200, 'a');
    EXPECT_FALSE(savePresetFile(tooLong.c_str(), fresh));
}

} // namespace
