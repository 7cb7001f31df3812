// Plain and protected marks side by side: a plain block never shows a mean of what a protected
// mark hides, whichever was written first and with whichever tool.
#include "editing/mixed_marks.h"

#include <gtest/gtest.h>

#include <string>

#include "editing/brush_path.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

constexpr PixelRect kHidden{80, 24, 124, 56};  // the protected mark's box
constexpr uint32_t kBlock = 8;

enum class PlainTool { Rectangle, Brush };

void plain_mark(Document& doc, PlainTool tool) {
    if (tool == PlainTool::Rectangle) {
        mosaic_rectangle(doc, {0, 0}, {200, 80}, kBlock);
    } else {
        apply_brush_dab(doc, {20, 40}, 20, kBlock);
        apply_brush_segment(doc, {20, 40}, {180, 40}, 20, kBlock);
    }
}

void protected_mark(Document& doc, const StrokeKey& key) {
    mosaic_rectangle(doc, {kHidden.x0, kHidden.y0}, {kHidden.x1, kHidden.y1}, kBlock, &key);
}

// Two pictures that differ only inside the protected box, marked alike: wherever the layer
// still holds plain pixels they must agree, since a plain block that read the hidden pixels
// would show their mean.
TEST(MixedMarks, PlainPixelsNeverDependOnWhatAProtectedMarkHides) {
    const RgbaImage first = random_picture(200, 80, 5);
    RgbaImage second = first;
    const RgbaImage other = random_picture(200, 80, 6);
    for (int32_t y = kHidden.y0; y < kHidden.y1; ++y) {
        for (int32_t x = kHidden.x0; x < kHidden.x1; ++x) {
            std::memcpy(&second.pixels[second.offset(uint32_t(x), uint32_t(y))],
                        &other.pixels[other.offset(uint32_t(x), uint32_t(y))], 4);
        }
    }
    std::string error;
    const StrokeKey key = draw_stroke_key(error).value();
    for (const PlainTool tool : {PlainTool::Rectangle, PlainTool::Brush}) {
        for (const bool plain_first : {true, false}) {
            const std::string name =
                std::string(tool == PlainTool::Rectangle ? "rectangle" : "brush") +
                (plain_first ? " then protected" : " after protected");
            Document a = opened_document(first);
            Document b = opened_document(second);
            for (Document* doc : {&a, &b}) {
                if (plain_first) plain_mark(*doc, tool);
                protected_mark(*doc, key);
                if (!plain_first) plain_mark(*doc, tool);
            }
            int plain = 0, covered = 0;
            for (uint32_t y = 0; y < 80; ++y) {
                for (uint32_t x = 0; x < 200; ++x) {
                    const uint8_t mark = a.edit_layer->mark(x, y);
                    ASSERT_EQ(mark_kind(mark), mark_kind(b.edit_layer->mark(x, y))) << name;
                    if (mark_kind(mark) == kPlainMark) {
                        ++plain;
                        ASSERT_TRUE(std::equal(a.edit_layer->pixel(x, y),
                                               a.edit_layer->pixel(x, y) + 4,
                                               b.edit_layer->pixel(x, y)))
                            << name << ": plain pixel " << x << "," << y << " shows the hidden box";
                    } else if (mark_kind(mark) == kProtectedCover) {
                        ++covered;
                    }
                }
            }
            // Both kinds are there: the plain mark is not simply protected whole.
            EXPECT_GT(plain, 2000) << name;
            EXPECT_GT(covered, 500) << name;
        }
    }
}

TEST(MixedMarks, FarFromAProtectedMarkThePlainMosaicIsExact) {
    const RgbaImage source = random_picture(400, 80, 9);
    std::string error;
    const StrokeKey key = draw_stroke_key(error).value();
    for (const bool plain_first : {true, false}) {
        Document doc = opened_document(source);
        if (plain_first) mosaic_rectangle(doc, {0, 0}, {400, 80}, kBlock);
        protected_mark(doc, key);
        if (!plain_first) mosaic_rectangle(doc, {0, 0}, {400, 80}, kBlock);
        const RgbaImage plain = mosaic_region(source, 0, 0, 400, 80, int32_t(kBlock));
        const RgbaImage layer = doc.edit_layer->to_image();
        // Five blocks right of the hidden box, nothing of it is within the filter's reach.
        const PixelRect far{kHidden.x1 + 5 * int32_t(kBlock), 0, 400, 80};
        EXPECT_EQ(test::crop(layer, far), test::crop(plain, far)) << plain_first;
    }
}

}  // namespace
}  // namespace pixveil
