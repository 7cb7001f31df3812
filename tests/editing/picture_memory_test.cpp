// Picture buffers advised onto huge pages hold the same bytes as any vector resized: what they
// held before, then zeros, whichever side of the advice threshold and from whatever start.
#include "editing/picture_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pixveil {
namespace {

TEST(PictureMemory, ResizingKeepsTheBytesHeldAndZeroesTheNewOnes) {
    struct Case {
        const char* rule;
        size_t held, size;
    };
    const Case cases[] = {
        {"a small picture from nothing", 0, 4096},
        {"a large picture from nothing", 0, kHugePageAdviceBytes + 12345},
        {"a large picture grown from bytes held", 4097, kHugePageAdviceBytes * 2},
        {"shrinking", kHugePageAdviceBytes + 8, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.held);
        for (size_t i = 0; i < c.held; ++i)
            bytes[i] = uint8_t(i * 7 + 1);
        resize_picture_bytes(bytes, c.size);
        ASSERT_EQ(bytes.size(), c.size) << c.rule;
        size_t wrong = 0;
        for (size_t i = 0; i < c.size; ++i)
            wrong += bytes[i] != (i < c.held ? uint8_t(i * 7 + 1) : 0);
        EXPECT_EQ(wrong, 0u) << c.rule;
    }
}

}  // namespace
}  // namespace pixveil
