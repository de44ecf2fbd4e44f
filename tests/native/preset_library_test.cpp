// The shipped preset library (resources/presets/Devi20Rodev): every file is what its line in
// scripts/make_presets.sh makes, every preset loads and renders, and the presets for photos set a
// large photo on fire at the automatic fire scale.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/fire_scale.h"
#include "host/entry.h"
#include "presets/preset_codec.h"

namespace {

const std::string libraryFolder = std::string(ZEL_SOURCE_DIR) + "/resources/presets/Devi20Rodev";

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

// The "preset NAME OPTIONS" lines of the script, split into words.
std::vector<std::vector<std::string>> scriptPresets() {
    std::vector<std::vector<std::string>> lines;
    std::ifstream script(std::string(ZEL_SOURCE_DIR) + "/scripts/make_presets.sh");
    std::string line;
    while (std::getline(script, line)) {
        if (line.compare(0, 7, "preset ") != 0) continue;
        EXPECT_EQ(std::string::npos, line.find_first_of("\"'\\$")) << "keep preset lines plain: " << line;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        lines.push_back(w);
    }
    return lines;
}

std::set<std::string> libraryFiles() {
    std::set<std::string> names;
    DIR* dir = opendir(libraryFolder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
    return names;
}

TEST(PresetLibrary, EveryFileIsWhatTheScriptMakes) {
    const auto presets = scriptPresets();
    ASSERT_GE(presets.size(), 3u);
    std::set<std::string> made;
    const std::string temp = ::testing::TempDir() + "zel_library_preset.zrv";
    for (const auto& words : presets) {
        ASSERT_GE(words.size(), 2u);
        const std::string& name = words[1];
        made.insert(name + ".zrv");
        std::vector<std::string> args = {"zelfire"};
        args.insert(args.end(), words.begin() + 2, words.end());
        args.insert(args.end(), {"--save-preset", temp, "--quiet"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = zelfireMain((int)argv.size(), argv.data());
        const std::string err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(exitOk, status) << name << ": " << err;
        EXPECT_EQ(readBytes(temp), readBytes(libraryFolder + "/" + name + ".zrv"))
            << name << ".zrv is stale: run scripts/make_presets.sh and commit the result";
    }
    remove(temp.c_str());
    EXPECT_EQ(made, libraryFiles()) << "every file of the library comes from the script";
}

// Every shipped preset opens in the dialog with every control inside its range, and sets the
// built-in sample on fire in a picture of its own: no two presets look the same.
TEST(PresetLibrary, EveryPresetLoadsAndSetsTheSampleOnFire) {
    const TestImage image = makeSampleImage(480, 240);
    const auto files = libraryFiles();
    ASSERT_GE(files.size(), 12u);
    std::set<std::vector<uint8_t>> pictures;
    for (const std::string& name : files) {
        FireSettings s;
        defaultSettings(&s);
        ASSERT_TRUE(loadPresetFile((libraryFolder + "/" + name).c_str(), &s)) << name;
        for (int i = 0; i < settingCount; i++) {
            const int64_t v = getSetting(s, settingInfos[i]);
            EXPECT_TRUE(v >= settingInfos[i].low && v <= settingInfos[i].high)
                << name << ": " << settingInfos[i].name << " = " << v << " is beyond the dialog's range";
        }
        pluginPrepareRun();
        TestHost host;
        host.entry = ENTRYPOINT;
        host.image = image;
        RunSetup setup;
        setup.settings = s;
        ASSERT_EQ(0, runFilter(host, setup)) << name;
        size_t changed = 0;
        for (size_t i = 0; i < image.pixels.size(); i += 3)
            changed += memcmp(&image.pixels[i], &host.image.pixels[i], 3) != 0;
        EXPECT_GT(changed, image.pixels.size() / 3 / 50) << name << " shows hardly any fire";
        EXPECT_TRUE(pictures.insert(host.image.pixels).second) << name << " looks like another preset";
    }
}

// A sunset: a sky that brightens towards the horizon, a bright moon and dark hills.
TestImage photo(int32_t width, int32_t height) {
    TestImage img;
    img.width = width;
    img.height = height;
    img.planes = 3;
    img.pixels.resize((size_t)width * height * 3);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint8_t* p = &img.pixels[((size_t)y * width + x) * 3];
            const int32_t sky = y * 200 / height;
            const int32_t hill = height * 3 / 4 + (x - width / 3) * (x - width / 3) / (4 * width);
            const int32_t dx = x - width * 2 / 3, dy = y - height / 3;
            if (y > hill) {
                p[0] = 20, p[1] = 12, p[2] = 8;
            } else if (dx * dx + dy * dy < height * height / 400) {
                p[0] = 255, p[1] = 224, p[2] = 160;
            } else {
                p[0] = (uint8_t)(10 + sky), p[1] = (uint8_t)(16 + sky / 2), p[2] = (uint8_t)(60 + (x * 13 + y * 7) % 40);
            }
        }
    return img;
}

size_t changedBy(const TestImage& image, const FireSettings& s) {
    pluginPrepareRun();
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = image;
    RunSetup setup;
    setup.settings = s;
    EXPECT_EQ(0, runFilter(host, setup));
    size_t changed = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 3) changed += memcmp(&image.pixels[i], &host.image.pixels[i], 3) != 0;
    return changed;
}

// The presets for photos simulate at the automatic fire scale and set a photo of 1800 x 1200 (six
// image pixels a cell) on fire. Those that carry where flames start (the photo's edges or bright
// parts) burn less of it than the same fire from every pixel, but still a visible part.
TEST(PresetLibrary, PhotoPresetsSetALargePhotoOnFireAtTheAutomaticScale) {
    const TestImage image = photo(1800, 1200);
    const size_t pixels = image.pixels.size() / 3;
    int photos = 0, sourced = 0;
    for (const std::string& name : libraryFiles()) {
        if (name.compare(0, 6, "photo-") != 0) continue;
        photos++;
        FireSettings s;
        defaultSettings(&s);
        ASSERT_TRUE(loadPresetFile((libraryFolder + "/" + name).c_str(), &s)) << name;
        EXPECT_EQ(fireScaleAutomatic, s.fireScale) << name;
        const size_t changed = changedBy(image, s);
        if (s.flameSource == 0 || s.burn) {
            EXPECT_GT(changed, pixels / 20) << name << " shows hardly any fire";
            continue;
        }
        sourced++;
        FireSettings everywhere = s;
        everywhere.flameSource = everywhere.flameSourceLevel = 0;
        EXPECT_GT(changed, pixels / 100) << name << " shows hardly any fire";
        EXPECT_LT(changed, changedBy(image, everywhere)) << name << ": the source does not limit the fire";
    }
    EXPECT_GE(photos, 3);
    EXPECT_GE(sourced, 3);
}

} // namespace
