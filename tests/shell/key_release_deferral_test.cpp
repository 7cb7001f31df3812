#include "shell/key_release_deferral.h"

#include <gtest/gtest.h>

namespace pixveil {
namespace {

constexpr int kPress = 1, kRelease = 0, kRepeat = 2;
constexpr int kZ = 90, kCtrl = 341;

std::vector<int> keys_of(const std::vector<KeyEvent>& events) {
    std::vector<int> keys;
    for (const KeyEvent& e : events)
        keys.push_back(e.key);
    return keys;
}

TEST(KeyReleaseDeferral, ReleaseBeforeAnyFrameSawThePressWaitsOneFrame) {
    KeyReleaseDeferral deferral;
    // Ctrl+Z typed completely between two frames.
    EXPECT_TRUE(deferral.pass_now({kCtrl, 0, kPress, 0}));
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 2}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 2}));
    EXPECT_FALSE(deferral.pass_now({kCtrl, 0, kRelease, 0}));
    // The frame runs with both keys down; then the releases follow in their order.
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ, kCtrl}));
    EXPECT_TRUE(deferral.take_after_frame().empty());
}

TEST(KeyReleaseDeferral, ReleaseOfAKeyAFrameHasSeenPassesAtOnce) {
    KeyReleaseDeferral deferral;
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 0}));
    EXPECT_TRUE(deferral.take_after_frame().empty());
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kRepeat, 0}));
    deferral.take_after_frame();
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kRelease, 0}));
    // A release of a key pressed before the program had the focus passes too.
    EXPECT_TRUE(deferral.pass_now({kCtrl, 0, kRelease, 0}));
}

TEST(KeyReleaseDeferral, AModifierHeldSinceAnEarlierFrameStaysDownWithTheTypedKey) {
    KeyReleaseDeferral deferral;
    EXPECT_TRUE(deferral.pass_now({kCtrl, 0, kPress, 0}));
    deferral.take_after_frame();
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 2}));
    EXPECT_FALSE(deferral.pass_now({kCtrl, 0, kRelease, 0}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 0}));
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kCtrl, kZ}));
}

TEST(KeyReleaseDeferral, APressAgainBeforeAFrameSawTheKeyUpIsAPressOfItsOwn) {
    KeyReleaseDeferral deferral;
    // Ctrl+Z typed twice between two frames: each Z press must reach a frame of its own with
    // a frame between them that sees Z up, or the second one reads as Z still held.
    EXPECT_TRUE(deferral.pass_now({kCtrl, 0, kPress, 0}));
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 2}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 2}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kPress, 2}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 2}));
    EXPECT_FALSE(deferral.pass_now({kCtrl, 0, kRelease, 0}));
    EXPECT_TRUE(deferral.holds_events());
    // Frame 1 saw Ctrl and Z down. Then Z goes up; its second press waits.
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ}));
    // Frame 2 sees Z up. Then Z goes down again; its release and Ctrl's wait.
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ}));
    // Frame 3 sees Ctrl and Z down: the second stroke. Then both go up.
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ, kCtrl}));
    EXPECT_FALSE(deferral.holds_events());
}

TEST(KeyReleaseDeferral, APressAfterItsReleaseWasDeliveredWaitsForAFrameToSeeTheKeyUp) {
    KeyReleaseDeferral deferral;
    // A stroke typed right after the frame that handled the previous one: the release was
    // delivered after that frame, but no frame has seen the key up yet.
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 0}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 0}));
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kPress, 0}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 0}));
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ}));
    EXPECT_EQ(keys_of(deferral.take_after_frame()), (std::vector<int>{kZ}));
    EXPECT_TRUE(deferral.take_after_frame().empty());
    // Other keys are not held up by it.
    EXPECT_TRUE(deferral.pass_now({kCtrl, 0, kPress, 0}));
}

}  // namespace
}  // namespace pixveil
