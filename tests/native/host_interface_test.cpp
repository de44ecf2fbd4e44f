// The entry point, the parameter block and the filtering drive, driven through the filter host.
#include <gtest/gtest.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "filterhost/filter_host.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/handles.h"
#include "host/host_info.h"
#include "host/native_seam.h"
#include "host/platform.h"

namespace {

struct HostFixture : ::testing::Test {
    TestHost host;
    void SetUp() override {
        nativeSeam = NativeSeam();
        nativeSeam.quietMessages = true;
        pluginEngine.render.renderMode = renderFinal;
        pluginEngine.render.dialogClosed = 0;
        host.entry = ENTRYPOINT;
        host.image = makeTestImage(23, 17, 3, 7);
    }
};

TEST_F(HostFixture, NewBlockHoldsTheDefaultsAndTrailer) {
    testHostSetUp(host);
    ASSERT_EQ(0, testHostCall(host, filterSelectorParameters));
    const uint8_t* b = testHostBlock(host);
    ASSERT_NE(nullptr, b);
    const uint8_t head[12] = {0x0A, 0x78, 0x1E, 0x28, 0x00, 0x1E, 0x00, 0xFF, 0x01, 0x55, 0xAB, 0xF0};
    EXPECT_EQ(0, memcmp(head, b, 12));
    EXPECT_EQ(100, b[21]);
    EXPECT_EQ(0, b[33] | b[34] | b[35] | b[83]);
    EXPECT_EQ(180u, readLE32(b + 36));
    EXPECT_EQ(40u, readLE32(b + 44));
    EXPECT_EQ(0x00FFFFFFu, readLE32(b + 52));
    EXPECT_EQ(0x0000FFFFu, readLE32(b + 68));
    EXPECT_EQ(1, readLE16(b + blockAskForSettings));
    EXPECT_EQ(1, readLE16(b + blockRowsPerPass));
    const uint8_t sig[4] = {0x31, 0x44, 0x6F, 0x6D};
    EXPECT_EQ(0, memcmp(sig, b + blockSignature, 4));
    EXPECT_EQ(1, b[blockRenderMark]);
    EXPECT_EQ(0, b[blockUseAdvanceState]);
    EXPECT_EQ(0, b[blockHostFlag]); // the native host has no version information
}

TEST_F(HostFixture, UnknownSelectorsAreRefusedAndLeaveTheStateAlone) {
    testHostSetUp(host);
    ASSERT_EQ(0, testHostCall(host, filterSelectorFinish));
    PluginState* s = (PluginState*)pluginHandleData((Handle)host.data);
    s->previewArea = PIRect{1, 2, 3, 4};
    for (int16_t selector : {(int16_t)6, (int16_t)-1, (int16_t)0x7FFF}) {
        EXPECT_EQ(filterBadParameters, testHostCall(host, selector));
        EXPECT_EQ(3, s->previewArea.bottom);
    }
}

TEST_F(HostFixture, AboutAsFirstCallMakesTheStateAndShowsTheMessage) {
    host.options.hwnd = 0x1234;
    testHostSetUp(host);
    EXPECT_EQ(0, testHostAbout(host));
    EXPECT_NE(0, host.data);
    EXPECT_EQ(1, nativeSeam.messageCount);
    EXPECT_STREQ("ZEL Fire 2", nativeSeam.lastCaption);
    EXPECT_EQ(0x1234, nativeSeam.lastOwner);
    EXPECT_EQ(messageInformation, nativeSeam.lastKind);
}

TEST_F(HostFixture, StateBlockFailureReportsMemFull) {
    testHostSetUp(host);
    nativeSeam.failAllocationsAfter = 1; // the master record, not its data
    EXPECT_EQ(memFullErr, testHostCall(host, filterSelectorPrepare));
    EXPECT_EQ(0, host.data);
}

TEST_F(HostFixture, ParameterBlockFailureReportsMemFull) {
    testHostSetUp(host);
    ASSERT_EQ(0, testHostCall(host, filterSelectorFinish)); // state block exists
    nativeSeam.failAllocationsAfter = 0;
    EXPECT_EQ(memFullErr, testHostCall(host, filterSelectorParameters));
    EXPECT_EQ(nullptr, host.parameters);
}

TEST_F(HostFixture, PreviewAreaSurvivesBetweenRuns) {
    ASSERT_EQ(0, testHostRun(host));
    ((PluginState*)pluginHandleData((Handle)host.data))->previewArea = PIRect{10, 20, 30, 40};
    ASSERT_EQ(0, testHostRun(host));
    EXPECT_EQ(40, ((PluginState*)pluginHandleData((Handle)host.data))->previewArea.right);
}

// Every pixel of the filter rectangle is written, in both walks and for 3 to 5 planes.
TEST_F(HostFixture, FullRunWritesEveryPixelOfTheFilterRect) {
    for (int planes : {3, 4, 5})
        for (bool advance : {true, false})
            for (int32_t maxSpace : {1, 200, 1 << 20}) {
                TestHost h;
                h.entry = ENTRYPOINT;
                h.image = makeTestImage(31, 19, planes, (uint32_t)planes);
                TestImage original = h.image;
                h.options.advanceState = advance;
                h.options.maxSpace = maxSpace;
                h.options.poisonOutput = true;
                h.options.useFilterRect = true;
                h.options.filterRect = PIRect{2, 3, 19, 29};
                pluginEngine.settings.layers = 0;
                ASSERT_EQ(0, testHostRun(h)) << planes << advance << maxSpace;
                for (int32_t y = 0; y < 19; y++)
                    for (int32_t x = 0; x < 31; x++) {
                        size_t i = ((size_t)y * 31 + x) * planes;
                        bool inside = y >= 2 && x >= 3 && x < 29;
                        static const uint8_t poison[5] = {0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
                        if (inside)
                            ASSERT_NE(0, memcmp(&h.image.pixels[i], poison, (size_t)planes)) << x << "," << y;
                        else
                            ASSERT_EQ(0, memcmp(&original.pixels[i], &h.image.pixels[i], (size_t)planes));
                    }
                EXPECT_EQ(advance ? 0 : (int)h.requestedOut.size(), h.continueCalls);
            }
}

TEST_F(HostFixture, StripsStepByRowsPerPassAndTheLastReachesPastTheBottom) {
    host.image = makeTestImage(10, 100, 3, 1);
    host.options.maxSpace = 30 * 7 * 10; // exactly thirty rows of (2 * 3 + 1) * 10 bytes
    host.options.advanceState = false;
    ASSERT_EQ(0, testHostRun(host));
    EXPECT_EQ(30, readLE16(testHostBlock(host) + blockRowsPerPass));
    ASSERT_EQ(4u, host.requestedOut.size());
    const int16_t tops[4] = {0, 30, 60, 90};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(tops[i], host.requestedOut[i].top);
        EXPECT_EQ(tops[i] + 30, host.requestedOut[i].bottom);
    }
    EXPECT_EQ(255, host.record.inputPadding);
    EXPECT_EQ(30 * 70, host.record.maxSpace);
}

TEST_F(HostFixture, TooLittleMemoryKeepsTheStoredRowCount) {
    host.options.maxSpace = 5;
    testHostSetUp(host);
    ASSERT_EQ(0, testHostCall(host, filterSelectorPrepare));
    EXPECT_EQ(1, readLE16(testHostBlock(host) + blockRowsPerPass));
    EXPECT_EQ(7 * 23, host.record.maxSpace);
    EXPECT_EQ(0, host.record.bufferSpace);
}

TEST_F(HostFixture, HostsWithoutCallbacksUseTheContinueWalk) {
    for (int which = 0; which < 2; which++) {
        TestHost h;
        h.entry = ENTRYPOINT;
        h.image = makeTestImage(9, 9, 3, 3);
        h.options.advanceState = which == 0;
        h.options.displayPixels = which == 1;
        ASSERT_EQ(0, testHostRun(h));
        EXPECT_EQ(0, testHostBlock(h)[blockUseAdvanceState]);
        EXPECT_EQ(255, h.record.outputPadding);
        EXPECT_GT(h.continueCalls, 0);
    }
}

TEST_F(HostFixture, EmptyFilterRectRendersNothing) {
    host.options.useFilterRect = true;
    host.options.filterRect = PIRect{5, 0, 5, 23};
    ASSERT_EQ(0, testHostRun(host));
    EXPECT_EQ(0, host.advanceCalls);
    EXPECT_EQ(0, host.record.outRect.bottom);
}

static DialogOutcome cancelDialog(PluginState* s) {
    s->result = userCanceledErr;
    return dialogCancelled;
}

TEST_F(HostFixture, CancelledDialogEndsTheRunAndTheNextStartDoesNotAsk) {
    nativeSeam.dialogHook = cancelDialog;
    EXPECT_EQ(userCanceledErr, testHostRun(host));
    EXPECT_EQ(1, nativeSeam.dialogCount);
    EXPECT_EQ(0, readLE16(testHostBlock(host) + blockAskForSettings));
    EXPECT_EQ(0, host.results.back()); // finish still reports 0
    host.options.runParameters = false;
    EXPECT_EQ(0, testHostRun(host));
    EXPECT_EQ(1, nativeSeam.dialogCount);
}

// A dialog that asks for a reduced preview copy and draws on it, then ends with OK.
static DialogOutcome previewingDialog(PluginState* s) {
    FilterRecord* f = (FilterRecord*)s->filter;
    f->inRect = f->outRect = f->maskRect = PIRect{0, 0, 5, 6};
    f->inLoPlane = f->outLoPlane = 0;
    f->inHiPlane = f->outHiPlane = (int16_t)(f->planes - 1);
    f->inputRate = f->maskRate = 4 << 16;
    if (f->advanceState() != noErr || !f->outData) return dialogCancelled;
    memset(f->outData, 0x5A, (size_t)f->outRowBytes * 5);
    return dialogConfirmed;
}

TEST_F(HostFixture, AReducedPreviewCopyIsNeverAppliedToTheImage) {
    nativeSeam.dialogHook = previewingDialog;
    TestHost plain;
    plain.entry = ENTRYPOINT;
    plain.image = host.image;
    plain.options.runParameters = false;
    ASSERT_EQ(0, testHostRun(plain));
    pluginEngine.render.renderMode = renderFinal;
    pluginEngine.render.dialogClosed = 0;
    ASSERT_EQ(0, testHostRun(host));
    EXPECT_EQ(1, nativeSeam.dialogCount);
    EXPECT_EQ(plain.image.pixels, host.image.pixels);
}

static DialogOutcome dialogThatCannotOpen(PluginState*) { return dialogNotShown; }

// The dialog was asked for and its window could not be made: the start selector fails with the
// filter module's error, asks for no strip and writes no pixel (the host keeps whatever it got,
// nothing is taken back); the next run with a dialog that opens renders.
TEST_F(HostFixture, ADialogThatCannotOpenEndsTheRunWithAnError) {
    for (bool advance : {true, false}) {
        nativeSeam.dialogHook = dialogThatCannotOpen;
        TestHost h;
        h.entry = ENTRYPOINT;
        h.image = makeSquaresImage(30, 24);
        const TestImage original = h.image;
        h.options.advanceState = advance;
        h.options.revertOnFailure = false;
        h.options.maxSpace = 7 * 30 * 12; // strips of 12 rows
        EXPECT_EQ(filterBadParameters, testHostRun(h)) << advance;
        EXPECT_EQ(0, h.advanceCalls) << advance;
        EXPECT_EQ(0, h.continueCalls) << advance;
        EXPECT_EQ(0, h.record.inRect.bottom | h.record.outRect.bottom | h.record.maskRect.bottom) << advance;
        EXPECT_EQ(original.pixels, h.image.pixels) << advance;
        EXPECT_EQ(0, readLE16(testHostBlock(h) + blockAskForSettings)) << advance;
        EXPECT_EQ(0, h.results.back()) << advance; // finish

        nativeSeam.dialogHook = nullptr; // OK at once
        FireSettings settings;
        settingsFromBlock(&settings, testHostBlock(h));
        settings.speckle = 255; // large heat spots: flames on a small image
        settingsToBlock(settings, testHostBlock(h));
        EXPECT_EQ(0, testHostRun(h)) << advance;
        EXPECT_NE(original.pixels, h.image.pixels) << advance;
    }
}

TEST_F(HostFixture, NonRgbImagesSkipTheDialogAndPassThrough) {
    host.options.imageMode = 1;
    TestImage original = host.image;
    EXPECT_EQ(0, testHostRun(host));
    EXPECT_EQ(0, nativeSeam.dialogCount);
    EXPECT_EQ(1, nativeSeam.messageCount);
    EXPECT_STREQ("Sory", nativeSeam.lastCaption);
    EXPECT_EQ(original.pixels, host.image.pixels);
}

TEST_F(HostFixture, AbortEndsEitherWalkWithUserCancelled) {
    for (bool advance : {true, false}) {
        TestHost h;
        h.entry = ENTRYPOINT;
        h.image = makeTestImage(12, 40, 3, 9);
        h.options.advanceState = advance;
        h.options.maxSpace = 7 * 12 * 4;
        h.options.abortAfter = 0;
        EXPECT_EQ(userCanceledErr, testHostRun(h));
        EXPECT_EQ(0, h.results.back());
    }
}

TEST_F(HostFixture, HandleSuitesOfAnotherVersionOrFailingAreSurvived) {
    struct Case {
        int16_t version, count;
        int failAfter;
        bool suite;
    } cases[] = {{2, 8, -1, true}, {1, 6, -1, true}, {1, 8, 0, true}, {1, 8, -1, false}};
    for (const Case& c : cases) {
        TestHost h;
        h.entry = ENTRYPOINT;
        h.image = makeTestImage(8, 8, 3, 2);
        h.options.handleProcs = c.suite;
        h.options.handleProcsVersion = c.version;
        h.options.numHandleProcs = c.count;
        h.options.failNewHandleAfter = c.failAfter;
        EXPECT_EQ(0, testHostRun(h));
        EXPECT_EQ(0, h.liveHandles);
    }
}

TEST_F(HostFixture, ForeignBlocksAreCheckedBeforeUse) {
    // A host-made handle of 10 bytes is replaced by a block of our own.
    testHostSetUp(host);
    Handle small = host.procs.newProc(10);
    host.parameters = host.record.parameters = small;
    ASSERT_EQ(0, testHostRun(host));
    EXPECT_NE(small, host.parameters);
    EXPECT_TRUE(isPluginHandle(host.parameters));

    // A block whose row count is 0 or negative still walks the image.
    for (int16_t rows : {(int16_t)0, (int16_t)-5}) {
        TestHost h;
        h.entry = ENTRYPOINT;
        h.image = makeTestImage(6, 9, 3, 4);
        h.options.maxSpace = 0;
        testHostSetUp(h);
        ASSERT_EQ(0, testHostCall(h, filterSelectorParameters));
        writeLE16(testHostBlock(h) + blockRowsPerPass, (uint16_t)rows);
        for (bool advance : {true, false}) {
            h.options.advanceState = advance;
            h.options.runParameters = false;
            EXPECT_EQ(0, testHostRun(h));
        }
    }
}

// A host that refuses requests past the image unless the plug-in asks for padding (PSFilterPdn's
// default): every strip of either walk, the walk that only reads for a reduced fire scale and the
// host's reduced copy ask for padding 255, so the last strip of an image whose height is no
// multiple of the strip height is delivered.
TEST_F(HostFixture, AHostThatRefusesPaddingRunsEveryWalkToTheEnd) {
    const struct {
        bool continueWalk;
        int32_t rows;
        bool mask;
        uint8_t fireScale;
        char sampling;
    } cases[] = {
        {false, 7, false, 100, 1}, {false, 5, true, 100, 1}, {false, 17, false, 100, 1}, {true, 7, true, 100, 1},
        {false, 7, false, 50, 1},  {false, 7, true, 50, 0},  {true, 5, false, 50, 1},
    };
    for (const auto& c : cases) {
        pluginPrepareRun();
        TestHost h;
        h.entry = ENTRYPOINT;
        h.image = makeTestImage(23, 17, 3, 11);
        h.image.mask.assign(23 * 17, 255);
        h.options.padding = paddingRefused;
        h.options.samplingSupport = c.sampling;
        RunSetup setup;
        defaultSettings(&setup.settings);
        setup.settings.fireScale = c.fireScale;
        setup.settings.speckle = 255; // large heat spots: flames on a small image
        setup.rows = c.rows;
        setup.continueWalk = c.continueWalk;
        setup.useMask = c.mask;
        const TestImage original = h.image;
        std::string name = std::string(c.continueWalk ? "continue" : "advance") + " walk, strips of " +
                           std::to_string(c.rows) + (c.mask ? ", mask" : "") + ", fire scale " +
                           std::to_string(c.fireScale) + (c.sampling ? "" : ", no sampling");
        EXPECT_EQ(noErr, runFilter(h, setup)) << name;
        EXPECT_EQ(c.rows, lastRunRows(h)) << name;
        EXPECT_TRUE(original.pixels != h.image.pixels) << name;
        EXPECT_EQ(255, h.record.inputPadding) << name;
        EXPECT_EQ(255, h.record.outputPadding) << name;
        EXPECT_EQ(255, h.record.maskPadding) << name;
    }
}

// The filter host pads the image, the output and the mask alike: the byte a request asks for, the
// nearest edge pixel otherwise, and refuses a request past the image when its padding says so
// (only a host that supports padding reads the fields).
TEST_F(HostFixture, TheTestHostPadsEveryBufferAsItsRequestAsks) {
    host.image = makeTestImage(4, 3, 3, 2);
    for (int i = 0; i < 12; i++) host.image.mask.push_back((uint8_t)(10 + i));
    host.options.haveMask = true;
    const struct {
        bool supports;
        int16_t padding;
        OSErr result;
        int past; // the value of every byte past the image; -1: the edge pixel's
    } cases[] = {
        {true, 255, noErr, 255},           {true, 0, noErr, 0},
        {true, 77, noErr, 77},             {true, paddingReplicate, noErr, -1},
        {true, paddingRefused, paramErr, 0}, {false, 255, noErr, -1},
        {false, paddingRefused, noErr, -1},
    };
    for (const auto& c : cases) {
        host.options.supportsPadding = c.supports;
        testHostSetUp(host);
        FilterRecord& r = host.record;
        // The last column of the last row, and one row past the bottom of the image.
        r.inRect = r.outRect = r.maskRect = PIRect{2, 3, 4, 4};
        r.inHiPlane = r.outHiPlane = 2;
        r.inputRate = r.maskRate = 0x10000;
        r.inputPadding = r.outputPadding = r.maskPadding = c.padding;
        std::string name = std::to_string(c.padding) + (c.supports ? "" : " without padding support");
        ASSERT_EQ(c.result, testHostDeliver(host)) << name;
        if (c.result != noErr) continue;
        const uint8_t* edge = &host.image.pixels[(2 * 4 + 3) * 3];
        for (int p = 0; p < 3; p++) {
            EXPECT_EQ(edge[p], host.inBuffer[p]) << name;
            EXPECT_EQ(c.past < 0 ? edge[p] : c.past, host.inBuffer[3 + p]) << name;
            EXPECT_EQ(c.past < 0 ? edge[p] : c.past, host.outBuffer[3 + p]) << name;
        }
        ASSERT_EQ(2u, host.maskBuffer.size()) << name;
        EXPECT_EQ(21, host.maskBuffer[0]) << name;
        EXPECT_EQ(c.past < 0 ? 21 : c.past, host.maskBuffer[1]) << name;
    }
}

// An image editor applies a filter through its selection: pixels outside the filter rectangle
// keep their values, also under the rows of a last strip that reaches past its bottom.
TEST_F(HostFixture, PixelsOutsideTheFilterRectKeepTheirValues) {
    for (bool continueWalk : {false, true})
        for (int32_t rows : {7, 9, 10}) {
            pluginPrepareRun();
            TestHost h;
            h.entry = ENTRYPOINT;
            h.image = makeSquaresImage(30, 40);
            const TestImage original = h.image;
            RunSetup setup;
            defaultSettings(&setup.settings);
            setup.settings.speckle = 255; // large heat spots: flames on a small image
            setup.rows = rows;
            setup.continueWalk = continueWalk;
            setup.useRect = true;
            setup.rect = PIRect{4, 2, 26, 27}; // 22 rows: strips of 7, 9 and 10 end well past it
            ASSERT_EQ(0, runFilter(h, setup));
            ASSERT_EQ(rows, lastRunRows(h));
            int changedInside, changedOutside;
            countChangedPixels(original, h.image, setup.rect, &changedInside, &changedOutside);
            std::string name = std::string(continueWalk ? "continue" : "advance") + " walk, strips of " + std::to_string(rows);
            EXPECT_EQ(0, changedOutside) << name;
            EXPECT_GT(changedInside, 25 * 22 / 4) << name;
        }
}

TEST(HostInfo, SignatureForHostNameMatchesWholeNamesIgnoringCase) {
    struct Case {
        const char* name;
        OSType sig;
    } cases[] = {
        {"Adobe Premiere", PI_FOURCC('P', 'r', 'M', 'r')}, {"adobe premiere", PI_FOURCC('P', 'r', 'M', 'r')},
        {"Adobe Premiere Pro", 0}, {"PHOTOSHP", PI_FOURCC('8', 'B', 'I', 'M')}, {"PM65", PI_FOURCC('A', 'D', '6', '5')},
        {"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.sig, signatureForHostName(c.name)) << (c.name ? c.name : "null");
}

TEST(HostInfo, GroupsAcceptTheSignatureAndItsFollowers) {
    HostInfo art5 = {PI_FOURCC('A', 'R', 'T', '5'), 10};
    EXPECT_TRUE(hostMatches(PI_FOURCC('A', 'R', 'T', '3'), art5));
    EXPECT_TRUE(hostMatches(PI_FOURCC('A', 'R', 'T', '5'), art5));
    EXPECT_FALSE(hostMatches(PI_FOURCC('8', 'B', 'I', 'M'), art5));
    HostInfo art3 = {PI_FOURCC('A', 'R', 'T', '3'), 12};
    EXPECT_FALSE(hostMatches(PI_FOURCC('A', 'R', 'T', '5'), art3));
    HostInfo premiere = {PI_FOURCC('P', 'r', 'M', 'r'), 0}; // no fixed file information
    EXPECT_FALSE(hostMatches(PI_FOURCC('P', 'r', 'M', 'r'), premiere));
    premiere.osCode = 11;
    EXPECT_TRUE(hostMatches(PI_FOURCC('P', 'r', 'M', 'r'), premiere));
    EXPECT_FALSE(hostMatches(0, premiere));
    EXPECT_EQ(11, osCodeFor(1));
    EXPECT_EQ(10, osCodeFor(0x40000));
    EXPECT_EQ(12, osCodeFor(0x40004));
}

TEST(HostInfo, RawScanFindsInternalNameInBothLayouts) {
    // 8-bit layout: key, zero, padding to the value at +16.
    uint8_t narrow[64] = {0};
    memcpy(narrow + 4, "xINTERNALNAME", 13);
    memcpy(narrow + 5 + 16, "Adobe Premiere", 15);
    const char* v = scanInternalName(narrow, sizeof narrow);
    ASSERT_NE(nullptr, v);
    EXPECT_STREQ("Adobe Premiere", v);
    // A broken partial match does not restart on the breaking character.
    uint8_t broken[40] = {0};
    memcpy(broken, "InternIInternalName", 19);
    memcpy(broken + 7 + 14, "PM5", 4);
    v = scanInternalName(broken, sizeof broken);
    ASSERT_NE(nullptr, v);
    EXPECT_STREQ("PM5", v);
    // Not followed by a zero byte, or running off the end: nothing.
    EXPECT_EQ(nullptr, scanInternalName((const uint8_t*)"InternalNameX", 13));
    EXPECT_EQ(nullptr, scanInternalName((const uint8_t*)"InternalName", 13));
}

} // namespace
