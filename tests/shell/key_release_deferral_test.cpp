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

TEST(KeyReleaseDeferral, PressAgainBeforeTheHeldReleaseKeepsTheKeyDown) {
    KeyReleaseDeferral deferral;
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 0}));
    EXPECT_FALSE(deferral.pass_now({kZ, 0, kRelease, 0}));
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kPress, 0}));
    EXPECT_TRUE(deferral.take_after_frame().empty());
    EXPECT_TRUE(deferral.pass_now({kZ, 0, kRelease, 0}));
}

}  // namespace
}  // namespace pixveil
