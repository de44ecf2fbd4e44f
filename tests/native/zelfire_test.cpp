// The standalone renderer: its command line, its error paths, and the runs it makes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/fire_scale.h"
#include "presets/preset_codec.h"
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;

// Each case appends its mistaken options to a valid render of the 40 x 24 sample, so the only
// fault is the option itself. Every case must exit with exitUsage, name the mistake on stderr and
// leave out.png unwritten.
TEST_F(ZelfireTest, CommandLineMistakesExitWithTwoAndWriteNothing) {
    struct {
        std::vector<std::string> extra;
        // Only a fragment that stderr must contain. Several cases give just the option or setting
        // name, so the rest of the message may change without breaking the test.
        const char* message;
    } cases[] = {
        {{"--set", "nope=1"}, "unknown setting 'nope'"},
        {{"--set", "sparks=abc"}, "'abc' is not a whole number from 0 to 255"},
        {{"--set", "oxygen=256"}, "oxygen"},
        {{"--set", "windAngle=0x100000000"}, "windAngle"},
        {{"--set", "glowColor=#12345"}, "#RRGGBB"},
        {{"--set", "oxygen= 5"}, "oxygen"},
        {{"--set", "oxygen=0x"}, "oxygen"},
        {{"--set", "oxygen=5x"}, "oxygen"},
        {{"--set", "windAngle"}, "NAME=VALUE"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--rows", "0"}, "--rows"},
        {{"--walk", "sideways"}, "--walk"},
        {{"--scale", "0"}, "neither auto nor a percentage from 1 to 100"},
        {{"--scale", "101"}, "--scale"},
        {{"--scale", "Auto"}, "--scale"},
        {{"--scale"}, "--scale needs auto|PERCENT"},
        {{"--rect", "1,2,3"}, "--rect"},
        {{"--rect", "30,0,20,10"}, "reaches past the 40 x 24 image"},
        {{"--frames", "5"}, "does not apply to the render command"},
        {{"--preset"}, "--preset needs FILE"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--dialog"}, "shown by the Windows programs"},
    };
    // The same out.png path serves every case. A file left behind by one case would also fail the
    // check of each later case, so the first failure is the one to read.
    for (const auto& c : cases) {
        std::string out = file("out.png");
        // IN and OUT come first and are both valid, so each refusal comes from the appended
        // options alone.
        std::vector<std::string> args = {input, out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Outcome o = zelfire(args);
        EXPECT_EQ(exitUsage, o.status) << c.message;
        EXPECT_NE(std::string::npos, o.err.find(c.message)) << o.err;
        // The "--rect 30,0,20,10" case also lands here, so the bounds of the rectangle are checked
        // against the image before any output file exists.
        EXPECT_FALSE(exists(out)) << c.message;
    }
}

// "Oxygen" differs from a real name only in case and is still unknown. The message must then list
// valid names, and four of them are checked.
TEST_F(ZelfireTest, UnknownSettingListsTheValidNames) {
    Outcome o = zelfire({input, file("out.png"), "--set", "Oxygen=3"});
    EXPECT_EQ(exitUsage, o.status);
    for (const char* name : {"oxygen", "burnAnimated", "glowColor", "windStrength"})
        EXPECT_NE(std::string::npos, o.err.find(name)) << name;
}

TEST_F(ZelfireTest, UnreadableFilesAreNamedAndNothingIsWritten) {
    std::string garbage = file("garbage.png");
    FILE* f = fopen(garbage.c_str(), "wb");
    fputs("this is no image at all", f);
    fclose(f);
    // A preset one byte shorter than presetFileSize must be refused both as --preset and as
    // --block, and the error must name its path.
    std::string shortPreset = file("short.zrv");
    // encodePreset writes into a buffer of presetFileMostSize bytes, but only presetFileSize - 1
    // of them reach the file.
    std::vector<uint8_t> preset(presetFileMostSize);
    encodePreset(FireSettings{}, preset.data());
    f = fopen(shortPreset.c_str(), "wb");
    fwrite(preset.data(), 1, presetFileSize - 1, f);
    fclose(f);
    // Each case pairs a command line with the path its error message must name.
    struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{file("missing.png"), file("out.png")}, file("missing.png")},
        {{garbage, file("out.png")}, garbage},
        {{input, file("out.png"), "--mask", garbage}, garbage},
        {{input, file("out.png"), "--preset", shortPreset}, shortPreset},
        {{input, file("out.png"), "--block", shortPreset}, shortPreset},
        {{"animate", garbage, file("out.gif")}, garbage},
    };
    // Every case fails by reading, not by its options, so it must exit with exitFailed rather than
    // exitUsage.
    for (const auto& c : cases) {
        Outcome o = zelfire(c.args);
        EXPECT_EQ(exitFailed, o.status) << c.named;
        EXPECT_NE(std::string::npos, o.err.find(c.named)) << o.err;
        // All three output forms are checked after every case: the plain image, the GIF, and the
        // first numbered frame of a PNG sequence.
        EXPECT_FALSE(exists(file("out.png")));
        EXPECT_FALSE(exists(file("out.gif")));
        EXPECT_FALSE(exists(file("out-0001.png")));
    }
}

// The output keeps the input's size and planes, and --quiet leaves stdout empty.
TEST_F(ZelfireTest, RenderWritesAnImageOfTheInputSize) {
    std::string out = file("out.png");
    Outcome o = zelfire({input, out, "--set", "iterations=4", "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    EXPECT_TRUE(o.out.empty());
    TestImage img = load(out);
    EXPECT_EQ(40, img.width);
    EXPECT_EQ(24, img.height);
    EXPECT_EQ(3, img.planes);

    // The format follows OUT's extension: a .bmp name must give a file that starts with the bitmap
    // magic "BM".
    std::string bmp = file("out.bmp");
    ASSERT_EQ(exitOk, zelfire({input, bmp, "--set", "iterations=2", "--quiet"}).status);
    std::vector<uint8_t> head = readBytes(bmp);
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ('B', head[0]);
    EXPECT_EQ('M', head[1]);
}

TEST_F(ZelfireTest, AnImageWithAlphaIsFilteredAsFourPlanes) {
    TestImage rgb = load(input);
    std::vector<uint8_t> rgba;
    // Each RGB pixel gains an alpha byte of i * 7, truncated to 8 bits. Pixel 40 gets 280, which
    // is stored as 24, so alpha varies across the image.
    for (size_t i = 0; i < rgb.pixels.size() / 3; i++) {
        rgba.insert(rgba.end(), rgb.pixels.begin() + i * 3, rgb.pixels.begin() + i * 3 + 3);
        rgba.push_back((uint8_t)(i * 7));
    }
    std::string in4 = file("in4.png"), out = file("out4.png");
    char error[600];
    // The stride is 160 bytes, 40 pixels of 4 planes. The output must keep all 4 planes rather
    // than drop alpha.
    ASSERT_TRUE(saveImageFile(in4.c_str(), rgba.data(), 40, 24, 4, 160, error, sizeof error)) << error;
    ASSERT_EQ(exitOk, zelfire({in4, out, "--set", "iterations=3", "--quiet"}).status);
    TestImage img = load(out);
    EXPECT_EQ(4, img.planes);
    EXPECT_EQ(40, img.width);
}

// The check covers only the outside of the rectangle: wherever the mask or the strips reach, no
// pixel outside the rectangle may change.
TEST_F(ZelfireTest, OnlyTheFilterRectangleChanges) {
    std::string out = file("rect.png"), mask = file("mask.png");
    std::vector<uint8_t> grey(40 * 24);
    // The mask is white in the left 20 columns and black in the rest. For example, i = 45 lies in
    // column 5 and is 255.
    for (size_t i = 0; i < grey.size(); i++) grey[i] = (i % 40) < 20 ? 255 : 0;
    char error[600];
    ASSERT_TRUE(saveImageFile(mask.c_str(), grey.data(), 40, 24, 1, 40, error, sizeof error)) << error;
    Outcome o = zelfire({input, out, "--rect", "5,3,20,12", "--mask", mask, "--rows", "5", "--walk", "continue",
                         "--set", "iterations=5", "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    TestImage before = load(input), after = load(out);
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    for (int32_t y = 0; y < 24; y++)
        for (int32_t x = 0; x < 40; x++) {
            // "--rect 5,3,20,12" is left, top, width and height, so columns 5 to 24 and rows 3 to
            // 14 are skipped.
            if (x >= 5 && x < 25 && y >= 3 && y < 15) continue;
            size_t at = ((size_t)y * 40 + x) * 3;
            ASSERT_EQ(0, memcmp(&before.pixels[at], &after.pixels[at], 3)) << x << "," << y;
        }
}

// --rect with strips whose last one reaches past the rectangle's bottom: the rows below it, bright
// squares that burn when filtered, keep their pixels in either walk.
TEST_F(ZelfireTest, RowsBelowTheRectangleKeepTheirPixels) {
    // The input is a 60 x 40 checkerboard of 6-pixel squares, 255 and 30, bright enough to burn
    // wherever it is filtered.
    std::vector<uint8_t> squares(60 * 40 * 3);
    for (size_t i = 0; i < squares.size(); i++) {
        // A row is 60 * 3 = 180 bytes. For i = 200, x = 66 % 60 = 6 and y = 1, so (1 + 0) % 2 is
        // odd and the byte is 30.
        size_t x = i / 3 % 60, y = i / 180;
        squares[i] = (x / 6 + y / 6) % 2 ? 30 : 255;
    }
    std::string in = file("squares.bmp");
    char error[600];
    ASSERT_TRUE(saveImageFile(in.c_str(), squares.data(), 60, 40, 3, 180, error, sizeof error)) << error;
    // The rectangle has 30 rows. Strips of 7 end with rows 28 to 35, strips of 8 with 24 to 32,
    // and strips of 25 with 25 to 50, which is past the image's 40 rows too.
    for (const char* walk : {"advance", "continue"})
        for (const char* rows : {"7", "8", "25"}) {
            std::string out = file("below.bmp");
            Outcome o = zelfire({in, out, "--rect", "0,0,60,30", "--rows", rows, "--walk", walk, "--set", "speckle=255",
                                 "--quiet"});
            ASSERT_EQ(exitOk, o.status) << o.err;
            TestImage after = load(out);
            ASSERT_EQ(squares.size(), after.pixels.size());
            // split is 30 rows of 180 bytes. The bytes before it lie in the rectangle and must
            // change; all bytes after it must stay as they were.
            const size_t split = 30 * 180;
            EXPECT_NE(0, memcmp(squares.data(), after.pixels.data(), split)) << walk << " walk, --rows " << rows;
            EXPECT_EQ(0, memcmp(squares.data() + split, after.pixels.data() + split, squares.size() - split))
                << walk << " walk, --rows " << rows;
        }
}

// By default zelfire offers the memory of the whole filter rectangle, as a host with ample memory
// does, so that a large image is one strip (one simulation, no seams); --rows imitates a smaller
// host. The host cancels the run at once: the strip height is settled before the first strip.
TEST_F(ZelfireTest, TheDefaultMemoryOfferHoldsTheWholeFilterRectangle) {
    // stripRows is the strip height the run must settle on. The third case gets 2900 rows from the
    // rectangle instead of the 3000 rows of the image.
    const struct {
        int32_t width, height, rows;
        bool rect;
        int32_t stripRows;
    } cases[] = {{4000, 3000, 0, false, 3000}, {4000, 3000, 30, false, 30}, {4000, 3000, 0, true, 2900},
                 {40, 24, 0, false, 24}};
    for (const auto& c : cases) {
        pluginPrepareRun();
        TestHost host;
        host.entry = pluginOpen(nullptr, nullptr, 0);
        host.image.width = c.width;
        host.image.height = c.height;
        // The pixels stay zero, which is harmless because the run is cancelled before any strip is
        // filtered.
        host.image.pixels.resize((size_t)c.width * c.height * 3);
        // With abortAfter 0 the host cancels at the first chance. runFilter then returns
        // userCanceledErr, yet lastRunRows still reports the height chosen.
        host.options.abortAfter = 0;
        RunSetup setup;
        defaultSettings(&setup.settings);
        setup.rows = c.rows;
        setup.useRect = c.rect;
        // Taking PIRect's fields as top, left, bottom and right, the rectangle spans rows 50 to
        // 2950. That is 2900 rows, the height expected when useRect is set.
        setup.rect = PIRect{50, 10, 2950, 3990};
        EXPECT_EQ(userCanceledErr, runFilter(host, setup));
        EXPECT_EQ(c.stripRows, lastRunRows(host)) << c.width << " x " << c.height << ", rows " << c.rows;
    }
    Outcome help = zelfire({"--help"});
    size_t line = help.out.find("\n  --rows");
    ASSERT_NE(std::string::npos, line);
    // The default must be stated on the --rows line itself, before that line's newline.
    EXPECT_LT(help.out.find("default: the whole filter rectangle", line), help.out.find('\n', line + 1));
}

// After a real run, the module's parameter block must hold the settings at fixed little-endian
// offsets and end with its signature.
TEST_F(ZelfireTest, SettingsReachTheModuleBlockWithItsTrailer) {
    TestHost host;
    host.entry = pluginOpen(nullptr, nullptr, 0);
    host.image = load(input);
    RunSetup setup;
    defaultSettings(&setup.settings);
    setup.settings.oxygen = 77;
    setup.settings.windAngle = -33;
    setup.settings.glowColor = 0x00102030;
    setup.rows = 6;
    pluginPrepareRun();
    ASSERT_EQ(noErr, runFilter(host, setup));
    const uint8_t* block = testHostBlock(host);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(77, block[0]);
    // windAngle -33 is stored as a 32-bit two's complement value, 0xFFFFFFDF.
    EXPECT_EQ((uint32_t)-33, readLE32(block + 36));
    EXPECT_EQ(0x00102030u, readLE32(block + 68));
    EXPECT_EQ(blockSignatureValue, readLE32(block + blockSignature));
    EXPECT_EQ(0, readLE16(block + blockAskForSettings));
    EXPECT_EQ(6, lastRunRows(host));
    // The sample's 24 rows in strips of 6 make 4 strips, each reached through either a continue
    // call or an advance call.
    EXPECT_EQ(4, host.continueCalls + host.advanceCalls); // 24 rows in strips of 6
}

TEST_F(ZelfireTest, SavedPresetLoadsBackAndRendersTheSame) {
    std::string a = file("a.zrv"), b = file("b.zrv");
    Outcome o = zelfire({"--save-preset", a, "--set", "oxygen=77", "--set", "windAngle=-5", "--set",
                         "glowColor=#102030", "--set", "iterations=0x6", "--quiet"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    FireSettings s;
    defaultSettings(&s);
    ASSERT_TRUE(loadPresetFile(a.c_str(), &s));
    EXPECT_EQ(77, s.oxygen);
    EXPECT_EQ(-5, s.windAngle);
    // "#102030" is red 0x10, green 0x20 and blue 0x30. It is stored with red in the low byte, as
    // 0x00302010.
    EXPECT_EQ(0x00302010u, s.glowColor);
    EXPECT_EQ(6, s.iterations);

    ASSERT_EQ(exitOk, zelfire({"--preset", a, "--save-preset", b, "--quiet"}).status);
    // Loading a preset and saving it again must reproduce the file byte for byte.
    EXPECT_EQ(readBytes(a), readBytes(b));

    // The same settings by preset and by --set give the same picture; runs repeat exactly.
    std::string viaPreset = file("p.png"), viaSet = file("s.png");
    ASSERT_EQ(exitOk, zelfire({input, viaPreset, "--preset", a, "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({input, viaSet, "--set", "oxygen=77", "--set", "windAngle=-5", "--set",
                               "glowColor=#102030", "--set", "iterations=6", "--quiet"})
                          .status);
    // The two PNGs match only if both routes give equal settings and the render is deterministic.
    EXPECT_EQ(readBytes(viaPreset), readBytes(viaSet));
}

// Settings apply in command-line order: the block's dropSize 99 is replaced by the later --set
// value of 5, while its sparks 1 is kept.
TEST_F(ZelfireTest, BlockFileSettingsApplyInOrder) {
    FireSettings s;
    defaultSettings(&s);
    s.sparks = 1;
    s.dropSize = 99;
    // The file holds three zero bytes past parameterBlockSize, and the run must still accept it.
    std::vector<uint8_t> block(parameterBlockSize + 3, 0);
    settingsToBlock(s, block.data());
    std::string blockFile = file("params.bin"), out = file("o.zrv");
    FILE* f = fopen(blockFile.c_str(), "wb");
    fwrite(block.data(), 1, block.size(), f);
    fclose(f);
    ASSERT_EQ(exitOk, zelfire({"--block", blockFile, "--set", "dropSize=5", "--save-preset", out, "--quiet"}).status);
    FireSettings back;
    defaultSettings(&back);
    ASSERT_TRUE(loadPresetFile(out.c_str(), &back));
    EXPECT_EQ(1, back.sparks);
    EXPECT_EQ(5, back.dropSize);
}

// Without --size the animation shows the whole image, reduced by the smallest whole factor that
// brings its longer side to 800 pixels or less; --size fits it into an area of its own.
TEST_F(ZelfireTest, AnimationShowsTheWholeImageAtMost800PixelsLong) {
    // The expected sizes come from integer division. 1700 / 2 = 850 is still over 800, so the
    // factor is 3, giving 566 x 166. For 1601, 1601 / 2 = 800.5 is over 800, so the factor is 3 as
    // well, giving 166 x 533.
    const struct {
        const char* image;
        std::vector<std::string> extra;
        int width, height;
    } cases[] = {
        {"300x100", {}, 300, 100},                     // small enough as it is
        {"1700x500", {}, 566, 166},                    // by 3
        {"500x1601", {}, 166, 533},                    // by 3, the height the longer side
        {"800x800", {}, 800, 800},                     // exactly the most
        {"300x100", {"--size", "152x150"}, 150, 50},   // the dialog's preview: by 2
        {"1700x500", {"--rect", "0,0,1000,400"}, 500, 200},  // the filter rectangle, by 2
    };
    for (const auto& c : cases) {
        std::string image = file("image.png");
        // "sample" writes a picture of the size --size gives, here to serve as the animation's
        // input.
        ASSERT_EQ(0, zelfire({"sample", image, "--size", c.image, "--quiet"}).status);
        std::vector<std::string> args = {"animate", image, file("anim.png"), "--frames", "2", "--quiet"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Outcome o = zelfire(args);
        ASSERT_EQ(exitOk, o.status) << o.err;
        TestImage frame = load(file("anim-0002.png"));
        EXPECT_EQ(c.width, frame.width) << c.image;
        EXPECT_EQ(c.height, frame.height) << c.image;
        // "--frames 2" must write exactly two numbered frames, with no third.
        EXPECT_FALSE(exists(file("anim-0003.png")));
    }
    std::string wide = file("wide.png");
    ASSERT_EQ(0, zelfire({"sample", wide, "--size", "300x100", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({"animate", wide, file("anim.gif"), "--frames", "4", "--quiet"}).status);
    std::vector<uint8_t> gif = readBytes(file("anim.gif"));
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(0, memcmp(gif.data(), "GIF89a", 6));
    // The GIF's logical screen width sits in bytes 6 and 7 and its height in bytes 8 and 9, both
    // little-endian. The 300 x 100 picture needs no reduction.
    EXPECT_EQ(300, gif[6] | gif[7] << 8);
    EXPECT_EQ(100, gif[8] | gif[9] << 8);
}

// --scale is the fire scale setting: auto is 0, a percentage its own value; the render and the
// animation honour it, and a preset keeps it.
TEST_F(ZelfireTest, ScaleSetsTheFireScale) {
    const struct {
        const char* scale;
        uint8_t fireScale;
    } cases[] = {{"auto", fireScaleAutomatic}, {"40", 40}, {"1", 1}, {"100", 100}};
    for (const auto& c : cases) {
        std::string preset = file("scale.zrv");
        ASSERT_EQ(exitOk, zelfire({"--scale", c.scale, "--save-preset", preset, "--quiet"}).status) << c.scale;
        std::vector<uint8_t> bytes = readBytes(preset);
        ASSERT_EQ((size_t)presetFileSize, bytes.size());
        // The fire scale must sit at byte 19 of a preset file of exactly presetFileSize bytes.
        EXPECT_EQ(c.fireScale, bytes[19]) << c.scale;
        FireSettings s;
        defaultSettings(&s);
        ASSERT_TRUE(decodePreset(bytes.data(), bytes.size(), &s));
        EXPECT_EQ(c.fireScale, s.fireScale);
    }
    std::string byScale = file("scale.png"), bySet = file("set.png"), full = file("full.png");
    ASSERT_EQ(exitOk, zelfire({input, byScale, "--scale", "40", "--set", "speckle=250", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({input, bySet, "--set", "fireScale=40", "--set", "speckle=250", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({input, full, "--set", "speckle=250", "--quiet"}).status);
    // --scale 40 and "--set fireScale=40" must give the same file, and it must differ from the
    // full-scale render.
    EXPECT_EQ(readBytes(byScale), readBytes(bySet));
    EXPECT_NE(readBytes(byScale), readBytes(full));

    // The 40 x 24 sample fits the preview at one pixel a preview pixel: at 25 % its simulation
    // runs on cells of four.
    Outcome o = zelfire({"animate", input, file("anim.png"), "--frames", "2", "--scale", "25"});
    ASSERT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("the flames of the whole image at its fire scale, shown 4.00 times smaller"))
        << o.out;
    o = zelfire({"animate", input, file("anim.png"), "--frames", "2", "--scale", "auto"});
    EXPECT_EQ(std::string::npos, o.out.find("times smaller")) << o.out;
}

TEST_F(ZelfireTest, SampleIsBrightShapesOnADarkGround) {
    std::string s = file("sample.png");
    ASSERT_EQ(exitOk, zelfire({"sample", s, "--size", "64x32", "--quiet"}).status);
    TestImage img = load(s);
    ASSERT_EQ(64, img.width);
    ASSERT_EQ(32, img.height);
    // A pixel counts as bright when its channel sum is over 600, and as dark when the sum is under
    // 100.
    int bright = 0, dark = 0;
    for (size_t i = 0; i < img.pixels.size(); i += 3) {
        int sum = img.pixels[i] + img.pixels[i + 1] + img.pixels[i + 2];
        bright += sum > 600;
        dark += sum < 100;
    }
    EXPECT_GT(bright, 40);
    // More than half of the 2048 pixels must be dark, and more than 40 bright.
    EXPECT_GT(dark, 64 * 32 / 2);
}

// --threads: the same file at every count; counts outside 1 to 64 are refused before anything runs.
TEST_F(ZelfireTest, EveryThreadCountWritesTheSameFile) {
    // The run without --threads is the reference file.
    ASSERT_EQ(exitOk, zelfire({input, file("default.png"), "--set", "sparks=1", "--set", "glow=1", "--quiet"}).status);
    const std::vector<uint8_t> expected = readBytes(file("default.png"));
    for (const char* threads : {"1", "2", "3", "8"}) {
        ASSERT_EQ(exitOk, zelfire({input, file("threads.png"), "--set", "sparks=1", "--set", "glow=1", "--threads",
                                   threads, "--quiet"})
                              .status);
        EXPECT_TRUE(readBytes(file("threads.png")) == expected) << threads << " threads";
    }
    // 0 and 65 lie outside 1 to 64. "two" is not a number and "" is empty. Each is refused as a
    // usage error, and none writes bad.png.
    for (const char* bad : {"0", "65", "two", ""}) {
        Outcome o = zelfire({input, file("bad.png"), "--threads", bad});
        EXPECT_EQ(exitUsage, o.status) << bad;
        EXPECT_NE(std::string::npos, o.err.find("--threads")) << bad;
    }
    EXPECT_FALSE(exists(file("bad.png")));
    // Runs in this process leave their last thread count set. This restores the processorCount()
    // default for the tests that follow.
    pluginUseThreads(processorCount()); // back to the default count
}

TEST_F(ZelfireTest, HelpListsEveryOptionAndSetting) {
    Outcome o = zelfire({"--help"});
    EXPECT_EQ(exitOk, o.status);
    for (const char* option : {"--preset", "--block", "--set", "--scale", "--save-preset", "--rows", "--walk", "--mask",
                               "--rect", "--frames", "--size", "--plugin", "--quiet", "--quality", "--lossless",
                               "--background", "--strip", "--no-orient", "--out-dir", "--suffix", "--format", "--jobs",
                               "--threads"})
        EXPECT_NE(std::string::npos, o.out.find(option)) << option;
    // Every setting in settingInfos must appear by name in the help text.
    for (int i = 0; i < settingCount; i++) EXPECT_NE(std::string::npos, o.out.find(settingInfos[i].name));
    // Colours are shown as #RRGGBB, never as the stored 0x00BBGGRR form.
    EXPECT_NE(std::string::npos, o.out.find("#FFFF00")); // glowColor's default (stored 0x00FFFF: red and green)
    EXPECT_EQ(std::string::npos, o.out.find("0x00BBGGRR"));
    // Each setting with its meaning on its line; the dialog's own fields in a list of their own.
    size_t dialogList = o.out.find("dialog fields");
    ASSERT_NE(std::string::npos, dialogList);
    for (int i = 0; i < settingCount; i++) {
        const char* name = settingInfos[i].name;
        const char* meaning = settingMeaning(name);
        ASSERT_NE(nullptr, meaning) << name;
        // A setting's line starts with two spaces, then its name and a space, so one name cannot
        // match inside another.
        size_t line = o.out.find("\n  " + std::string(name) + " ");
        ASSERT_NE(std::string::npos, line) << name;
        // The meaning must appear before the newline that ends the setting's line.
        EXPECT_LT(o.out.find(meaning, line), o.out.find('\n', line + 1)) << name;
        EXPECT_EQ(isDialogField(name), line > dialogList) << name;
    }
    for (const char* dialogOnly : {"dialogPage", "sound", "interfaceFlames"}) EXPECT_TRUE(isDialogField(dialogOnly));
    for (const char* fire : {"fireScale", "oxygen", "iterations"}) EXPECT_FALSE(isDialogField(fire));
    EXPECT_NE(std::string::npos, o.out.find("100000000 pixels"));
    EXPECT_NE(std::string::npos, o.out.find("PNG, JPEG, BMP, TIFF or WebP"));
    // The wrapped text continues after a newline and its indentation, so a change to the help
    // layout changes this string.
    EXPECT_NE(std::string::npos, o.out.find("at most\n                                      800 pixels on its longer side"));
}

// On a terminal the progress bar is followed by "writing OUT…" while the file is written.
TEST_F(ZelfireTest, ATerminalSeesTheWriteAnnounced) {
    int master = -1, slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    std::string out = file("out.png");
    // Both streams are flushed before fork, so buffered test output is not written twice, once by
    // the parent and once by the child.
    fflush(stdout), fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        // In the child, stderr goes to the pty so the program sees a terminal, and stdout goes to
        // /dev/null. If either redirection fails, the child exits with 3.
        if (dup2(slave, 2) < 0 || !freopen("/dev/null", "w", stdout)) _exit(3);
        std::string in = input, target = out;
        // argv is built from modifiable copies, because main-style arguments are char* and not
        // const. The argument count is 5.
        char* argv[] = {(char*)"zelfire", &in[0], &target[0], (char*)"--set", (char*)"iterations=2", nullptr};
        // _exit skips the child's exit handlers and the parent's test state that fork copied.
        _exit(zelfireMain(5, argv));
    }
    // The parent closes its copy of the slave, so reading the master ends once the child's end is
    // closed.
    close(slave);
    std::string seen;
    char buf[256];
    // The loop reads until read returns 0 or an error.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, (size_t)n);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitOk);
    EXPECT_NE(std::string::npos, seen.find("100.0%")) << seen;
    EXPECT_NE(std::string::npos, seen.find("writing " + out + ellipsis)) << seen;
    // The write must be announced after the bar reaches 100.0%.
    EXPECT_LT(seen.find("100.0%"), seen.find("writing "));
}

// Values beyond the dialog's ranges still run and exit with exitOk. They are announced on stderr
// with an estimate unless --quiet is given; values within range announce nothing.
TEST_F(ZelfireTest, RendersBeyondTheDialogsRangesRunAndAreAnnounced) {
    struct {
        std::vector<std::string> sets;
        const char* says; // nullptr: no announcement
    } cases[] = {
        {{"iterations=351"}, "iterations 351 is beyond the dialog's 350"},
        {{"layers=6", "iterations=3"}, "layers 6 is beyond the dialog's 5"},
        {{"layers=7", "iterations=400"}, "iterations 400 and layers 7 are beyond the dialog's 350 and 5"},
        {{"iterations=350", "layers=5"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {input, file("out.png")};
        // Each setting gets its own --set.
        for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
        Outcome o = zelfire(args);
        EXPECT_EQ(exitOk, o.status) << o.err;
        if (c.says) {
            EXPECT_NE(std::string::npos, o.err.find(c.says)) << o.err;
            EXPECT_NE(std::string::npos, o.err.find("runs as asked and takes about")) << o.err;
        } else {
            EXPECT_EQ(std::string::npos, o.err.find("beyond")) << o.err;
        }
        args.push_back("--quiet");
        // --quiet also silences the announcement, so stderr must be empty.
        EXPECT_TRUE(zelfire(args).err.empty());
    }
    // A run no machine would finish is refused before anything is read.
    for (const char* steps : {"iterations=100001", "iterations=2147483647"}) {
        Outcome o = zelfire({file("missing.png"), file("out.png"), "--set", steps});
        EXPECT_EQ(exitUsage, o.status) << steps;
        EXPECT_NE(std::string::npos, o.err.find("steps would run for days")) << o.err;
    }
    // Saving a preset with 200000 iterations is allowed; the refusal applies only to runs.
    EXPECT_EQ(exitOk, zelfire({"--save-preset", file("many.zrv"), "--set", "iterations=200000"}).status);
    // More steps and more layers take longer.
    EXPECT_LT(expectedRenderSeconds(1000000, 40, 0), expectedRenderSeconds(1000000, 400, 0));
    EXPECT_LT(expectedRenderSeconds(1000000, 400, 0), expectedRenderSeconds(1000000, 400, 3));
    EXPECT_LT(expectedRenderSeconds(1000000, 400, 3), expectedRenderSeconds(4000000, 400, 3));
}

} // namespace

// The entries of the test directory are listed without "." and "..", and the list is empty if the
// directory cannot be opened.
std::vector<std::string> zelfiretest::ZelfireTest::listing() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    // Sorting makes two listings comparable whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}
