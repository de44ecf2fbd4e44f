// Many files at once: zelfire IN1 IN2 ... --out-dir DIR renders every file, each in a process of
// its own, into the bytes a single run gives; a broken file is reported and the others finished.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;
typedef std::vector<uint8_t> Bytes;

TEST_F(ZelfireTest, ManyFilesGetTheBytesOfSingleRuns) {
    ASSERT_EQ(exitOk, zelfire({"sample", file("b.jpg"), "--size", "64x40", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({"sample", file("c.tif"), "--size", "30x50", "--quiet"}).status);
    writeBytes(file("broken.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    const std::vector<std::string> settings = {"--set", "sparks=1", "--set", "iterations=6"};
    std::vector<std::string> args = {input, file("b.jpg"), file("broken.png"), file("c.tif"), "--out-dir", file("out")};
    args.insert(args.end(), settings.begin(), settings.end());
    Outcome o = zelfire(args);
    EXPECT_EQ(exitFailed, o.status);
    EXPECT_NE(std::string::npos, o.err.find(file("broken.png") + ": truncated")) << o.err;
    EXPECT_NE(std::string::npos, o.err.find("3 of 4 files rendered into " + file("out") + "; failed: " + file("broken.png")))
        << o.err;
    const struct {
        std::string in, out;
    } made[] = {{input, "out/in-fire.png"}, {file("b.jpg"), "out/b-fire.jpg"}, {file("c.tif"), "out/c-fire.tif"}};
    for (const auto& m : made) {
        EXPECT_NE(std::string::npos, o.out.find(m.in + " -> " + file(m.out.c_str()))) << o.out;
        std::vector<std::string> single = {m.in, file("single"), "--quiet"};
        single[1] += m.out.substr(m.out.find('.'));
        single.insert(single.end(), settings.begin(), settings.end());
        ASSERT_EQ(exitOk, zelfire(single).status) << m.in;
        EXPECT_EQ(readBytes(single[1]), readBytes(file(m.out.c_str()))) << m.out;
    }
    EXPECT_FALSE(exists(file("out/broken-fire.png")));

    // All good: exit 0 and a summary; --format and --suffix name the files.
    o = zelfire({input, file("b.jpg"), "--out-dir", file("out2"), "--format", "tif", "--suffix", "_burnt", "--jobs", "2"});
    EXPECT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("2 files rendered into " + file("out2"))) << o.out;
    EXPECT_TRUE(exists(file("out2/in_burnt.tif")));
    EXPECT_TRUE(exists(file("out2/b_burnt.tif")));
}

// Before anything is rendered: no two outputs under one name, no output over one of the batch's
// own inputs (by name, through another path to the same file, or through a link), no transparency
// into JPEG. Every input stays as it was.
TEST_F(ZelfireTest, ManyFilesRefuseNamesThatCollide) {
    ASSERT_EQ(0, mkdir(file("sub").c_str(), 0755));
    ASSERT_EQ(exitOk, zelfire({"sample", file("sub/in.png"), "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({"sample", file("sub/in-fire.png"), "--size", "30x20", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({"sample", file("sub/photo.jpg"), "--size", "30x20", "--quiet"}).status);
    ASSERT_EQ(0, link(file("sub/in-fire.png").c_str(), file("sub/linked.png").c_str()));
    const Bytes inputBefore = readBytes(file("sub/in-fire.png"));
    const char* over = "is an input of this batch and would be written over by the render of";
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{input, file("sub/in.png"), "--out-dir", file("out")}, "would both be written to"},
        {{input, "--out-dir", dir, "--suffix", ""}, "would be written over itself"},
        {{input, "--out-dir", dir + "/sub/..", "--suffix", ""}, "would be written over itself"},
        {{input, file("x.png"), "--suffix", "-x"}, "go with --out-dir"},
        {{input, "--out-dir", file("out"), "--format", "gif"}, "--format: 'gif' is none of"},
        // The render of sub/in.png lands on sub/in-fire.png, itself an input: either order.
        {{file("sub/in.png"), file("sub/in-fire.png"), "--out-dir", file("sub")}, over},
        {{file("sub/in-fire.png"), file("sub/in.png"), "--out-dir", file("sub")}, over},
        {{file("sub/in.png"), dir + "/sub/../sub/in-fire.png", "--out-dir", file("sub")}, over},
        // The same file by another name (a hard link) is the same input.
        {{file("sub/in.png"), file("sub/linked.png"), "--out-dir", file("sub")}, over},
        {{input, "--out-dir", file("out"), "--fire-only", "--format", "jpg"}, "JPEG, which holds no transparency"},
        {{input, file("sub/photo.jpg"), "--out-dir", file("out"), "--fire-only"}, "photo.jpg would be written as JPEG"},
    };
    for (const auto& c : cases) {
        Outcome o = zelfire(c.args);
        EXPECT_EQ(exitUsage, o.status) << c.says;
        EXPECT_NE(std::string::npos, o.err.find(c.says)) << o.err;
    }
    EXPECT_FALSE(exists(file("out")));
    EXPECT_TRUE(readBytes(file("sub/in-fire.png")) == inputBefore);
    EXPECT_FALSE(exists(file("sub/in-fire-fire.png")));
    EXPECT_FALSE(exists(file("sub/linked-fire.png")));
}

} // namespace
