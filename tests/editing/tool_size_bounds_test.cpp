// The brush and block size ranges: fixed up to 1920 pixels on the longer side, growing with
// larger pictures, and the clamp of the current sizes when a picture of another size opens.
#include "editing/tool_size_bounds.h"

#include <gtest/gtest.h>

#include "editing_fixtures.h"
#include "ui/tool.h"

namespace pixveil {
namespace {

// Checks the size ranges against a table of picture sizes, then passes the ranges of an open
// document to clamp_tool_sizes and checks the sizes it leaves. Beyond 1920 the upper ends are the
// longer side / 16 for the brush and / 32 for the blocks, so the brush's jumps from 100 to 121 at
// 1921.
TEST(ToolSizeBounds, FixedUpTo1920AndGrowingWithTheLongerSideBeyond) {
    struct Case {
        const char* rule;
        uint32_t width, height;
        uint32_t max_brush, max_mosaic;
    };
    // The last row guards the rounding up against overflow: adding 15 to UINT32_MAX in 32 bits
    // wraps to 14, and 14 / 16 would give a largest brush of 0.
    const Case cases[] = {
        {"no picture", 0, 0, 100, 60},
        {"a small picture", 640, 480, 100, 60},
        {"full HD, the largest with the fixed ranges", 1920, 1080, 100, 60},
        {"portrait full HD", 1080, 1920, 100, 60},
        // 1921 / 16 = 120.06 and 1921 / 32 = 60.03, both rounded up.
        {"one pixel longer", 1921, 1080, 121, 61},
        // 6000 / 16 = 375 and 6000 / 32 = 187.5: 188.
        {"a 36-megapixel camera photo", 6000, 4000, 375, 188},
        {"the longer side decides, portrait", 4000, 6000, 375, 188},
        {"a long thin strip", 20000, 3, 1250, 625},
        {"the largest sides", UINT32_MAX, 1, 268435456, 134217728},
    };
    for (const Case& c : cases) {
        const ToolSizeBounds b = tool_size_bounds(c.width, c.height);
        // The lower ends, 10 and 4, are the same for every picture and without one.
        EXPECT_EQ(b, (ToolSizeBounds{10, c.max_brush, 4, c.max_mosaic})) << c.rule;
    }
}

TEST(ClampToolSizes, BringsSizesIntoTheOpenPicturesRanges) {
    struct Case {
        const char* rule;
        uint32_t width, height;  // 0 x 0: no picture
        uint32_t brush, mosaic;
        uint32_t expected_brush, expected_mosaic;
    };
    // A picture of 6000 x 2 has the ranges of a large photo, 375 and 188, for only 12000 pixels of
    // memory.
    const Case cases[] = {
        {"sizes of a large picture on a small one", 64, 48, 375, 188, 100, 60},
        {"within the ranges: unchanged", 64, 48, 42, 17, 42, 17},
        {"large sizes fit a large picture", 6000, 2, 375, 188, 375, 188},
        {"beyond even the large picture's ranges", 6000, 2, 900, 400, 375, 188},
        {"without a picture: the fixed ranges", 0, 0, 375, 188, 100, 60},
        {"below the lower ends", 64, 48, 0, 1, 10, 4},
    };
    for (const Case& c : cases) {
        const Document doc =
            c.width == 0 ? Document{} : test::opened_document(make_blank_image(c.width, c.height));
        ToolSettings tools;
        tools.brush_size = c.brush;
        tools.mosaic_size = c.mosaic;
        clamp_tool_sizes(tools, tool_size_bounds(doc));
        EXPECT_EQ(tools.brush_size, c.expected_brush) << c.rule;
        EXPECT_EQ(tools.mosaic_size, c.expected_mosaic) << c.rule;
    }
}

}  // namespace
}  // namespace pixveil
