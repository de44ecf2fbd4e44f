// Nothing zelfire writes can cost the user a file: outputs go through a temporary beside the
// target, a failed write leaves the target as it was and says why, and Ctrl-C leaves no partial
// file under a final name.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;

// Runs `check` in a child process, as the unprivileged user "nobody" when the tests run as root
// (root may write anything). The child's exit code is the result; 0 means the check held.
int checkInChild(bool unprivileged, const std::function<bool()>& check) {
    return inChild([&] {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        return check() ? 0 : 1;
    });
}

bool says(const Outcome& o, int status, const std::string& text) {
    bool ok = o.status == status && o.err.find(text) != std::string::npos;
    if (!ok) fprintf(stderr, "status %d, stderr: %s\n", o.status, o.err.c_str());
    return ok;
}

TEST_F(ZelfireTest, AFailedWriteKeepsWhatWasThereAndSaysWhy) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::string folder = file("folder.png"), folderGif = file("folder.gif"), readOnly = file("ro.png"),
                inLocked = file("locked/x.png");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    ASSERT_EQ(0, mkdir(folderGif.c_str(), 0755));
    ASSERT_EQ(0, mkdir(file("locked").c_str(), 0555));
    writeBytes(readOnly, old);
    ASSERT_EQ(0, chmod(readOnly.c_str(), 0444));
    ASSERT_EQ(0, chmod(dir.c_str(), 0777)); // the unprivileged child works in here too
    struct {
        std::vector<std::string> args;
        std::string says;
        bool unprivileged;
    } cases[] = {
        {{input, folder}, folder + ": a folder of that name is in the way", false},
        {{"sample", folder}, folder + ": a folder of that name is in the way", false},
        {{"animate", input, folderGif, "--frames", "2"}, folderGif + ": a folder of that name is in the way", false},
        {{"--save-preset", folder}, folder + ": a folder of that name is in the way", false},
        {{input, file("nowhere/x.png")}, file("nowhere/x.png") + ": the folder does not exist", false},
        {{input, readOnly}, readOnly + ": permission denied", true},
        {{input, inLocked}, inLocked + ": permission denied", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--quiet");
        EXPECT_EQ(0, checkInChild(c.unprivileged, [&] { return says(zelfire(args), exitFailed, "cannot write " + c.says); }))
            << c.says;
    }
    struct stat st;
    ASSERT_EQ(0, stat(folder.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(old, readBytes(readOnly));
    EXPECT_EQ((std::vector<std::string>{"folder.gif", "folder.png", "in.png", "locked", "ro.png"}), listing());
}

// A file system mounted read-only is named as such, not as a missing permission. The mount lives
// in a mount namespace of the child's own (root only; skipped where the system refuses one).
TEST_F(ZelfireTest, AReadOnlyDiskIsNamed) {
    const std::string folder = file("ro-disk"), out = folder + "/out.png";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const int result = inChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("zelfire-test", folder.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
            return 77;
        return says(zelfire({input, out, "--quiet"}), exitFailed, "cannot write " + out + ": the disk is read-only") ? 0 : 1;
    });
    if (result == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(0, result);
}

TEST_F(ZelfireTest, AFullDiskKeepsTheOldFile) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::string out = file("out.png");
    writeBytes(out, old);
    // The child may write files of at most 300 bytes; a larger write fails as on a full disk.
    int result = checkInChild(false, [&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {300, 300};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        return says(zelfire({"sample", out, "--size", "200x100", "--quiet"}), exitFailed,
                    "cannot write " + out + ": the disk is full");
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(old, readBytes(out));
    EXPECT_EQ((std::vector<std::string>{"in.png", "out.png"}), listing());
    // And with room, the same command replaces it.
    ASSERT_EQ(exitOk, zelfire({"sample", out, "--size", "200x100", "--quiet"}).status);
    EXPECT_EQ(200, load(out).width);
    EXPECT_EQ((std::vector<std::string>{"in.png", "out.png"}), listing());
}

TEST_F(ZelfireTest, CtrlCDuringAnAnimationLeavesNoPartialFile) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::string gif = file("anim.gif"), big = file("big.png");
    writeBytes(gif, old);
    ASSERT_EQ(exitOk, zelfire({"sample", big, "--size", "800x480", "--quiet"}).status);
    fflush(stdout), fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(3);
        signal(SIGINT, SIG_DFL); // as started from a terminal (a background job starts with it ignored)
        std::string in = big, out = gif;
        char* argv[] = {(char*)"zelfire", (char*)"animate", &in[0], &out[0], (char*)"--frames", (char*)"9999",
                        (char*)"--size", (char*)"800x480", nullptr};
        _exit(zelfireMain(8, argv));
    }
    ASSERT_GT(pid, 0);
    // Wait until the GIF is being written into its temporary, then interrupt.
    bool writing = false;
    for (int i = 0; i < 400 && !writing; i++) {
        usleep(25000);
        for (const std::string& name : listing())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) writing = true;
    }
    usleep(100000);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(writing);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status; // a shell shows 130
    EXPECT_EQ(old, readBytes(gif));
    EXPECT_EQ((std::vector<std::string>{"anim.gif", "big.png", "in.png"}), listing());
}

} // namespace
