// The settings of the GIMP procedure's run modes (gimp/run_settings.h): a non-interactive call's
// preset file and overrides, and the record GIMP keeps for the dialog and "Repeat".
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "apps/gimp/run_settings.h"
#include "presets/preset_codec.h"

namespace {

// Settings compared field by field (the record has padding).
bool sameSettings(const FireSettings& a, const FireSettings& b) {
    // Both blocks are zeroed first, so that bytes settingsToBlock does not write compare equal.
    uint8_t x[parameterBlockSize] = {0}, y[parameterBlockSize] = {0};
    settingsToBlock(a, x);
    settingsToBlock(b, y);
    return memcmp(x, y, sizeof x) == 0;
}

std::string scratchFolder() {
    char pattern[] = "/tmp/zelgimp-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. The result is copied into the returned string before
    // the local pattern goes away, with /tmp as the fallback after a failure is recorded.
    const char* made = mkdtemp(pattern);
    EXPECT_NE(nullptr, made);
    return made ? made : "/tmp";
}

TEST(GimpArguments, OverridesApplyOverTheDefaults) {
    const struct {
        const char* overrides;
        const char* setting;
        int64_t expected;
    } cases[] = {
        {"", "iterations", 40},
        {"iterations=80", "iterations", 80},
        {"  iterations=80\tsparks=1\n", "sparks", 1},
        {"sparks=1,iterations=7", "iterations", 7},
        {"windAngle=-720", "windAngle", -720},
        {"windAngle=+45", "windAngle", 45},
        {"glowColor=#FF8000", "glowColor", 0x0080FF},
        {"glowColor=#ff8000", "glowColor", 0x0080FF},
        {"glowColor=255", "glowColor", 255},
        {"fireScale=0", "fireScale", 0},
        {"iterations=400 layers=7", "layers", 7}, // beyond the dialog's ranges, as the renderer allows
        {"oxygen=3 oxygen=9", "oxygen", 9},       // the last one counts
        {"gradientColor4=#000001", "gradientColor4", 0x010000},
        {"source=edges:40", "flameSource", 2},
        {"source=edges:40", "flameSourceLevel", 40},
        {"source=bright:235", "flameSource", 1},
        {"source=bright:235 source=whole", "flameSource", 0},
        {"flameSource=2 flameSourceLevel=55", "flameSourceLevel", 55},
    };
    for (const auto& c : cases) {
        FireSettings s;
        char error[300] = "";
        // An empty preset path means no preset file, so the overrides apply over the defaults.
        ASSERT_TRUE(settingsFromArguments("", c.overrides, &s, error, sizeof error)) << c.overrides << ": " << error;
        const SettingInfo* info = findSetting(c.setting);
        ASSERT_NE(nullptr, info);
        // Each value is read back through the settings table by name, as an int64_t.
        EXPECT_EQ(c.expected, getSetting(s, *info)) << c.overrides;
    }
    // Null arguments are the defaults too.
    FireSettings s, d;
    char error[300];
    ASSERT_TRUE(settingsFromArguments(nullptr, nullptr, &s, error, sizeof error));
    defaultSettings(&d);
    EXPECT_TRUE(sameSettings(s, d));
}

TEST(GimpArguments, BadOverridesAreRefusedWithTheirReason) {
    const struct {
        const char* overrides;
        const char* words; // part of the message
    } cases[] = {
        {"iterations", "is not NAME=VALUE"},
        {"=5", "is not NAME=VALUE"},
        {"flames=5", "no setting of that name"},
        {"oxygen=256", "from 0 to 255"},
        {"oxygen=-1", "from 0 to 255"},
        {"oxygen=ten", "whole number"},
        {"oxygen=", "whole number"},
        {"oxygen=1.5", "whole number"},
        {"iterations=99999999999999999999", "whole number"},
        {"iterations=2147483648", "from -2147483648 to 2147483647"},
        {"iterations=100001", "more than 100000 steps would run for days"},
        {"source=edges:256", "source takes whole, bright:LEVEL or edges:LEVEL"},
        {"source=edges", "source takes whole"},
        {"source=faces:3", "source takes whole"},
        {"iterations=2147483647", "more than 100000 steps"},
        {"glowColor=#12345", "#RRGGBB"},
        {"glowColor=#12345G", "#RRGGBB"},
        {"oxygen=#102030", "whole number"},
        {"averyveryveryveryveryveryveryveryverylongname=1", "no setting of that name"},
        {"sparks=1 bogus", "'bogus' is not NAME=VALUE"},
    };
    for (const auto& c : cases) {
        FireSettings s;
        defaultSettings(&s);
        // The oxygen value of 77 differs from the default, so a refusal that reset the record to
        // defaults would be caught.
        s.oxygen = 77;
        const FireSettings before = s;
        char error[300] = "";
        EXPECT_FALSE(settingsFromArguments("", c.overrides, &s, error, sizeof error)) << c.overrides;
        EXPECT_NE(nullptr, strstr(error, c.words)) << c.overrides << ": " << error;
        // A refused argument leaves the settings untouched, even when an earlier pair in it, as in
        // "sparks=1 bogus", was valid.
        EXPECT_TRUE(sameSettings(s, before)) << c.overrides << ": the settings changed";
    }
    // A long argument is quoted short; a small error buffer is never overrun.
    std::string huge(5000, 'x');
    char error[300];
    FireSettings s;
    // Five thousand characters with no '=' must produce a message of under 200 characters.
    EXPECT_FALSE(settingsFromArguments("", huge.c_str(), &s, error, sizeof error));
    EXPECT_LT(strlen(error), 200u);
    char tiny[8];
    // The 'Q' bytes show where writing stopped. With a size of 4, the message is cut to three
    // characters and a terminator at index 3, and index 4 is never written.
    memset(tiny, 'Q', sizeof tiny);
    EXPECT_FALSE(settingsFromArguments("", "nothing=1", &s, tiny, 4));
    EXPECT_EQ('\0', tiny[3]);
    EXPECT_EQ('Q', tiny[4]);
}

TEST(GimpArguments, APresetFileThenTheOverrides) {
    const std::string dir = scratchFolder();
    const std::string preset = dir + "/windy.zrv";
    FireSettings saved;
    defaultSettings(&saved);
    saved.windStrength = 140;
    saved.iterations = 90;
    saved.glow = 1;
    saved.dialogPage = 0;
    ASSERT_TRUE(savePresetFile(preset.c_str(), saved));

    FireSettings s;
    char error[300] = "";
    // The preset is applied first and the overrides after, so iterations=12 beats the saved 90.
    ASSERT_TRUE(settingsFromArguments(preset.c_str(), "iterations=12", &s, error, sizeof error)) << error;
    EXPECT_EQ(140, s.windStrength);
    EXPECT_EQ(1, s.glow);
    EXPECT_EQ(12, s.iterations);
    EXPECT_EQ(1, s.dialogPage); // not a preset's field

    // A file that is missing, short or foreign: refused, the settings untouched.
    const std::string shortFile = dir + "/short.zrv", foreign = dir + "/foreign.zrv";
    FILE* f = fopen(shortFile.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The short file holds only the 16 bytes of presetMagic and nothing after them.
    fwrite(presetMagic, 1, 16, f);
    fclose(f);
    f = fopen(foreign.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The foreign file is 82 bytes of 'z', with no preset magic at its start.
    for (int i = 0; i < 82; i++) fputc('z', f);
    fclose(f);
    const struct {
        std::string path;
        const char* words;
    } bad[] = {
        {dir + "/missing.zrv", "cannot read the preset"},
        {shortFile, "is not a ZEL Fire preset"},
        {foreign, "is not a ZEL Fire preset"},
        {dir, "is not a ZEL Fire preset"}, // a folder opens but does not read
    };
    for (const auto& b : bad) {
        FireSettings kept;
        defaultSettings(&kept);
        // The oxygen value of 55 marks the record, so a refusal that touched it would be seen.
        kept.oxygen = 55;
        const FireSettings before = kept;
        EXPECT_FALSE(settingsFromArguments(b.path.c_str(), "", &kept, error, sizeof error)) << b.path;
        EXPECT_NE(nullptr, strstr(error, b.words)) << error;
        EXPECT_TRUE(sameSettings(kept, before));
    }
    // The scratch files go first, so that rmdir finds the folder empty.
    remove(preset.c_str());
    remove(shortFile.c_str());
    remove(foreign.c_str());
    rmdir(dir.c_str());
}

TEST(GimpLastValues, RoundTripAndRefusals) {
    LastValues v = firstValues();
    v.settings.sparks = 1;
    v.settings.windAngle = -400;
    v.settings.glowColor = 0x123456;
    v.settings.dialogPage = 0;
    v.zoomStep = 3;
    uint8_t bytes[lastValuesSize];
    encodeLastValues(v, bytes);
    // The encoded record begins with the tag "ZGv1".
    EXPECT_EQ(0, memcmp(bytes, "ZGv1", 4));
    LastValues back = firstValues();
    ASSERT_TRUE(decodeLastValues(bytes, sizeof bytes, &back));
    EXPECT_TRUE(sameSettings(back.settings, v.settings));
    EXPECT_EQ(3, back.zoomStep);

    // Another size, another tag, an impossible zoom: nothing taken.
    uint8_t other[lastValuesSize];
    memcpy(other, bytes, sizeof other);
    other[0] = 'X';
    uint8_t wildZoom[lastValuesSize];
    memcpy(wildZoom, bytes, sizeof wildZoom);
    // The zoom step sits in the record's last four bytes, little-endian. 0x80000000 is out of the
    // zoom's range.
    writeLE32(wildZoom + lastValuesSize - 4, 0x80000000u);
    const struct {
        const uint8_t* data;
        size_t size;
    } bad[] = {{bytes, sizeof bytes - 1}, {bytes, 0}, {nullptr, sizeof bytes}, {other, sizeof other}, {wildZoom, sizeof wildZoom}};
    for (const auto& b : bad) {
        LastValues kept = firstValues();
        const LastValues before = kept;
        EXPECT_FALSE(decodeLastValues(b.data, b.size, &kept));
        EXPECT_TRUE(sameSettings(kept.settings, before.settings));
        // Every refusal leaves the record as firstValues made it, zoom step 0 included.
        EXPECT_EQ(0, kept.zoomStep);
    }
    // The first values are the defaults on the first page, at the automatic fire scale.
    const LastValues first = firstValues();
    FireSettings d;
    defaultSettings(&d);
    // The first values differ from defaultSettings in the automatic fire scale (0) and in
    // dialogPage being 1.
    d.fireScale = 0;
    EXPECT_TRUE(sameSettings(first.settings, d));
    EXPECT_EQ(1, first.settings.dialogPage);
}

} // namespace
