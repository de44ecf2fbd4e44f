// What the tests of the standalone renderer share: running its command line in-process, a
// scratch folder, and reading and writing whole files.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "apps/zelfire/zelfire.h"

namespace zelfiretest {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome zelfire(std::vector<std::string> args) {
    args.insert(args.begin(), "zelfire");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = zelfireMain((int)args.size(), argv.data());
    Outcome o{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return o;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    }
    fclose(f);
}

inline TestImage load(const std::string& path) {
    TestImage img;
    char error[600];
    EXPECT_TRUE(loadImageFile(path.c_str(), &img, error, sizeof error)) << error;
    return img;
}

// A scratch folder with a 40 x 24 sample image in it, removed afterwards.
struct ZelfireTest : ::testing::Test {
    std::string dir;
    std::string input;
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "zelfireXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buf.data()));
        dir = buf.data();
        input = file("in.png");
        ASSERT_EQ(0, zelfire({"sample", input, "--size", "40x24", "--quiet"}).status);
    }
    void TearDown() override {
        std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // Names in the folder, sorted (to see that no temporary is left behind).
    std::vector<std::string> listing() const;
};

} // namespace zelfiretest
