// The shipped preset library (resources/presets/Devi20Rodev): every file is what its line in
// scripts/make_presets.sh makes, and every preset loads and renders.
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
#include "host/entry.h"
#include "presets/preset_codec.h"
#include "tools/zelfire/zelfire.h"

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

} // namespace
