// What a run of crafted files, pipes, links and signals found in the standalone renderer, one
// small fixture each: inputs are read only from regular files, a parameter block must carry its
// signature, outputs replace a link itself and never keep set-ID bits, a long name still gets a
// temporary, ignored signals stay ignored, and every failure names the file and the reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "apps/zelfire/image_files.h"
#include "engine/settings.h"
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;
// Byte buffers for files that are written and read back whole.
typedef std::vector<uint8_t> Bytes;

// Each case points one of the tool's inputs (image, preset, block, mask, animation source) at
// something that is not a regular file and expects exitFailed with the file's name and reason in
// the error text.
TEST_F(ZelfireTest, OnlyRegularFilesAreRead) {
    std::string pipe = file("pipe.png");
    // A FIFO with no writer would block an ordinary open or read, so it shows whether the input is
    // checked before it is opened for reading.
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const std::string notRegular = ": is not a regular file (a device, a pipe or a socket); zelfire reads files only";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{pipe, file("out.png")}, pipe + notRegular},
        {{"/dev/zero", file("out.png")}, "/dev/zero" + notRegular},
        {{input, file("out.png"), "--preset", pipe}, pipe + notRegular},
        {{input, file("out.png"), "--block", "/dev/zero"}, "/dev/zero" + notRegular},
        {{input, file("out.png"), "--mask", pipe}, pipe + notRegular},
        {{input, file("out.png"), "--preset", dir}, dir + ": is a folder, not a file"},
        {{"animate", pipe, file("out.gif")}, pipe + notRegular},
    };
    // Every case runs in its own child, so a hang or crash in one case fails only that case.
    for (const auto& c : cases) {
        // A pipe must be refused at once, not waited on: the child gets a few seconds.
        int status = inChild([&] {
            // If the tool waits on the pipe, the alarm ends the child after ten seconds and its
            // status is not 0, so the case fails rather than stalling the whole test run.
            alarm(10);
            Outcome o = zelfire(c.args);
            // The error text is copied to stderr so a failing case shows what the tool actually
            // said.
            if (o.status != exitFailed || o.err.find(c.says) == std::string::npos) {
                fprintf(stderr, "%s\n", o.err.c_str());
                return 1;
            }
            return 0;
        });
        EXPECT_EQ(0, status) << c.says;
    }
    // No case may leave an output behind, because each one fails before anything is written.
    EXPECT_FALSE(exists(file("out.png")));
}

TEST_F(ZelfireTest, ABlockMustCarryItsSignature) {
    FireSettings s;
    defaultSettings(&s);
    s.sparks = 1;
    // The settings are laid into a zeroed block of the full size; the three variants below differ
    // only in the signature field or in being no block at all.
    Bytes block(parameterBlockSize, 0);
    settingsToBlock(s, block.data());
    // The third buffer is 200 bytes whose first three bytes are set to the start of a JPEG file,
    // which gives a real file type that is not a block.
    Bytes signed_ = block, cancelled = block, jpeg(200, 0x55);
    writeLE32(signed_.data() + blockSignature, blockSignatureValue);
    writeLE32(cancelled.data() + blockSignature, 0);
    jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
    const struct {
        const char* name;
        Bytes bytes;
        int status;
    } cases[] = {{"signed.bin", signed_, exitOk}, {"cancelled.bin", cancelled, exitOk}, {"photo.jpg", jpeg, exitFailed}};
    for (const auto& c : cases) {
        writeBytes(file(c.name), c.bytes);
        Outcome o = zelfire({"--block", file(c.name), "--save-preset", file("p.zrv"), "--quiet"});
        EXPECT_EQ(c.status, o.status) << c.name << o.err;
        // For an accepted block, byte 35 of the saved preset must hold the sparks value of 1 set
        // above, which shows the block's settings reached the preset.
        if (c.status != exitOk)
            EXPECT_NE(std::string::npos,
                      o.err.find(file(c.name) + ": not a parameter block (it does not carry the block's signature)"))
                << o.err;
        else
            EXPECT_EQ(1, readBytes(file("p.zrv"))[35]) << c.name; // sparks
    }
}

// The output's name is replaced, whatever stands there: a link is replaced itself (as mv does),
// never followed to the file it names; a device or a link to one is left alone.
TEST_F(ZelfireTest, AnOutputReplacesALinkNotTheFileItNames) {
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    std::string elsewhere = file("elsewhere.png"), link = file("link.png"), dangling = file("dangling.png");
    writeBytes(elsewhere, theirs);
    // One link names an existing file whose contents must survive; the other dangles into a folder
    // that does not exist, so following it could not work.
    ASSERT_EQ(0, symlink(elsewhere.c_str(), link.c_str()));
    ASSERT_EQ(0, symlink(file("nowhere/x.png").c_str(), dangling.c_str()));
    for (const std::string& out : {link, dangling}) {
        Outcome o = zelfire({input, out, "--set", "iterations=1", "--quiet"});
        ASSERT_EQ(exitOk, o.status) << o.err;
        struct stat st;
        // lstat looks at the name itself, not at the file a link would lead to, so a regular file
        // here means the link was replaced.
        ASSERT_EQ(0, lstat(out.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << out;
        EXPECT_EQ(40, load(out).width);
    }
    // The file the link named still holds its six original bytes.
    EXPECT_EQ(theirs, readBytes(elsewhere));
    std::string toDevice = file("stdout.png");
    // The name ends in .png and so passes the check on the name; it must still be refused, because
    // what stands under the name is a device.
    ASSERT_EQ(0, symlink("/dev/null", toDevice.c_str()));
    for (const std::string& out : {toDevice}) {
        Outcome o = zelfire({input, out, "--quiet"});
        EXPECT_EQ(exitFailed, o.status);
        EXPECT_NE(std::string::npos,
                  o.err.find("cannot write " + out + ": something other than a file (a device or a pipe) has that name"))
            << o.err;
    }
    // A device's own name says no image format: refused by its name.
    Outcome o = zelfire({input, "/dev/stdout", "--quiet"});
    // A name with no image extension is a usage error, found before any file is looked at.
    EXPECT_EQ(exitUsage, o.status);
    EXPECT_NE(std::string::npos, o.err.find("/dev/stdout: zelfire writes images ending in .png")) << o.err;
}

TEST_F(ZelfireTest, AReplacedFileKeepsNoSetIdBits) {
    std::string out = file("tool.png");
    writeBytes(out, {'o', 'l', 'd'});
    // Mode 06755 sets the set-user-ID and set-group-ID bits on top of 0755.
    ASSERT_EQ(0, chmod(out.c_str(), 06755));
    ASSERT_EQ(exitOk, zelfire({input, out, "--set", "iterations=1", "--quiet"}).status);
    struct stat st;
    ASSERT_EQ(0, stat(out.c_str(), &st));
    // After the replace, the permission bits 0755 remain but both set-ID bits are gone.
    EXPECT_EQ(0755u, st.st_mode & 07777);
}

TEST_F(ZelfireTest, AnOutputNameAsLongAsTheSystemTakesIsWritten) {
    // The lengths include ".png"; 255 is the longest single name common filesystems take, so a
    // temporary cannot just add characters to it.
    for (size_t length : {245u, 250u, 255u}) {
        std::string name(length - 4, 'n');
        name += ".png";
        std::string out = dir + "/" + name;
        Outcome o = zelfire({input, out, "--set", "iterations=1", "--quiet"});
        EXPECT_EQ(exitOk, o.status) << length << ": " << o.err;
        EXPECT_TRUE(exists(out)) << length;
        remove(out.c_str());
    }
    // Only the fixture's input is left, so no temporary from any of the three runs stays behind.
    EXPECT_EQ((std::vector<std::string>{"in.png"}), listing());
}

// nohup and a shell's background jobs start a program with SIGHUP or SIGINT ignored: it stays so.
TEST_F(ZelfireTest, ASignalIgnoredByTheParentStaysIgnored) {
    for (int s : {SIGHUP, SIGINT}) {
        int status = inChild([&] {
            signal(s, SIG_IGN);
            Outcome o = zelfire({input, file("out.png"), "--set", "iterations=1", "--quiet"});
            // With the signal still ignored, raise returns and the child exits with the tool's
            // status, which must be 0.
            raise(s);
            return o.status;
        });
        EXPECT_EQ(0, status) << strsignal(s);
    }
    // Not ignored: the signal ends the program as before.
    int status = inChild([&] {
        signal(SIGHUP, SIG_DFL); // as started from a terminal, whatever this test's own start was
        zelfire({input, file("out.png"), "--set", "iterations=1", "--quiet"});
        raise(SIGHUP);
        return 0;
    });
    // The status expected here, 100 + SIGHUP, is what this test takes to mean a child ended by
    // that signal.
    EXPECT_EQ(100 + SIGHUP, status);
}

TEST_F(ZelfireTest, AFullDiskWhileWritingAGifNamesTheFileAndTheReason) {
    std::string gif = file("anim.gif");
    int status = inChild([&] {
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing
        // the process, so the tool gets the chance to report it.
        signal(SIGXFSZ, SIG_IGN);
        // A 400-byte limit on file size is far below what 40 frames need, so the GIF runs out of
        // room partway through.
        struct rlimit limit = {400, 400};
        // Status 2 separates a failed limit setup from a wrong message, which returns 1.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        Outcome o = zelfire({"animate", input, gif, "--frames", "40", "--quiet"});
        fprintf(stderr, "%s", o.err.c_str());
        return o.status == exitFailed && o.err.find("cannot write " + gif + ": the disk is full") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(0, status);
    // The partly written GIF is removed, not left under its name.
    EXPECT_FALSE(exists(gif));
}

TEST_F(ZelfireTest, APngWithThousandsOfTextChunksIsRead) {
    Bytes png = readBytes(input);
    ASSERT_GT(png.size(), 33u);
    Bytes text;
    // One tEXt chunk: a four-byte length of 5, the type, the data "key", a zero byte and "v", then
    // four check bytes.
    const char chunk[] = {0, 0, 0, 5, 't', 'E', 'X', 't', 'k', 'e', 'y', 0, 'v', 0x3A, 0x2D, 0x6F, 0x1C};
    for (int i = 0; i < 20000; i++) text.insert(text.end(), chunk, chunk + sizeof chunk);
    // Offset 33 is right after the 8-byte PNG signature and the 25-byte IHDR chunk, so 20000
    // chunks of 17 bytes (340000 bytes) come before the image data.
    png.insert(png.begin() + 33, text.begin(), text.end());
    writeBytes(file("chatty.png"), png);
    EXPECT_EQ(load(input).pixels, load(file("chatty.png")).pixels);
}

TEST_F(ZelfireTest, DoubleDashEndsTheOptions) {
    std::string odd = file("-odd.png");
    ASSERT_EQ(0, rename(input.c_str(), odd.c_str()));
    char before[4096];
    ASSERT_NE(nullptr, getcwd(before, sizeof before));
    // Working in the fixture's folder lets the file names be given as relative names that begin
    // with a dash.
    ASSERT_EQ(0, chdir(dir.c_str()));
    Outcome o = zelfire({"--set", "iterations=1", "--quiet", "--", "-odd.png", "-out.png"});
    EXPECT_EQ(exitOk, o.status) << o.err;
    EXPECT_TRUE(exists(file("-out.png")));
    // Without "--", the same name is taken as an option and refused.
    o = zelfire({"-odd.png", "out.png"});
    EXPECT_EQ(exitUsage, o.status);
    EXPECT_NE(std::string::npos, o.err.find("unknown option '-odd.png'")) << o.err;
    ASSERT_EQ(0, chdir(before));
}

} // namespace

namespace {

using namespace zelfiretest;

// Colours as people write them; a bare number is refused with the colour it would have been.
TEST(Colours, AreWrittenAsOnTheWeb) {
    const struct {
        const char* text;
        bool ok;
        // Red sits in the low byte: "#F80" expands each digit to FF, 88, 00 and is stored as
        // 0x0088FF.
        uint32_t stored; // 0x00BBGGRR
    } cases[] = {
        {"#FF0000", true, 0x0000FF},  {"#ff8000", true, 0x0080FF},  {"#F80", true, 0x0088FF},
        {"#102030", true, 0x302010},  {"red", true, 0x0000FF},      {"Orange", true, 0x00A5FF},
        {"rebeccapurple", true, 0x993366}, {"yellowgreen", true, 0x32CD9A}, {"aliceblue", true, 0xFFF8F0},
        {"#12345", false, 0},         {"#1234567", false, 0},       {"#GG0000", false, 0},
        {"0xFF0000", false, 0},       {"16711680", false, 0},       {"redd", false, 0},
        {"", false, 0},               {"#", false, 0},
    };
    for (const auto& c : cases) {
        // The output starts at a value no case expects, so a parse that writes nothing cannot pass
        // by chance.
        uint32_t stored = 0xDEADBEEF;
        EXPECT_EQ(c.ok, parseColour(c.text, &stored)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.stored, stored) << c.text;
            // Eight bytes hold '#', six hex digits and the terminator.
            char back[8];
            formatColour(stored, back);
            // Formatting and parsing again must give back the same stored value.
            uint32_t again = 0;
            EXPECT_TRUE(parseColour(back, &again)) << back;
            EXPECT_EQ(stored, again) << back;
        }
    }
    char text[8];
    formatColour(0x00302010, text);
    EXPECT_STREQ("#102030", text);
}

TEST_F(ZelfireTest, ColourSettingsTakeColoursNotNumbers) {
    const struct {
        const char* set;
        int status;
        const char* says;
    } cases[] = {
        {"glowColor=#FF0000", exitOk, "--set glowColor=#FF0000"},
        {"glowColor=red", exitOk, "--set glowColor=#FF0000"},
        {"gradientColor2=Gold", exitOk, "--set gradientColor2=#FFD700"},
        {"glowColor=0xFF0000", exitUsage, "a colour is written #RRGGBB (red, green, blue) or as a CSS name such as orange; the number 0xFF0000 would be #0000FF"},
        {"glowColor=255", exitUsage, "the number 255 would be #FF0000"},
        {"glowColor=fire", exitUsage, "'fire' is not a colour: write #RRGGBB"},
    };
    for (const auto& c : cases) {
        Outcome o = zelfire({"--set", c.set, "--save-preset", file("c.zrv")});
        EXPECT_EQ(c.status, o.status) << c.set << o.err;
        // An accepted colour shows up in the report on stdout in #RRGGBB form; a refused one is
        // explained on stderr.
        EXPECT_NE(std::string::npos, (c.status == exitOk ? o.out : o.err).find(c.says)) << o.out << o.err;
    }
    // The preset's report is a command that makes it again.
    Outcome o = zelfire({"--set", "glowColor=#2060FF", "--set", "glow=1", "--set", "layers=2", "--save-preset", file("a.zrv")});
    ASSERT_EQ(exitOk, o.status) << o.err;
    // Skipping the ": " puts the first word at "--set"; the report is then split on spaces and
    // newlines, and empty pieces are dropped.
    const size_t colon = o.out.find(": --set");
    ASSERT_NE(std::string::npos, colon) << o.out;
    std::vector<std::string> again;
    std::string words = o.out.substr(colon + 2);
    for (size_t at = 0; at < words.size();) {
        size_t end = words.find_first_of(" \n", at);
        if (end == std::string::npos) end = words.size();
        if (end > at) again.push_back(words.substr(at, end - at));
        at = end + 1;
    }
    again.insert(again.end(), {"--save-preset", file("b.zrv"), "--quiet"});
    ASSERT_EQ(exitOk, zelfire(again).status);
    // Running the reported command again must make a preset identical byte for byte to the first
    // one.
    EXPECT_EQ(readBytes(file("a.zrv")), readBytes(file("b.zrv")));
}

} // namespace
