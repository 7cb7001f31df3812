// A stroke whose memory runs out part-way through its write: every allocation from the n-th on
// fails (for n = 0, 1, 2, ... until the write goes through), and each failed write must leave the
// layer with exactly the bytes it had before, while the write that goes through gives exactly
// what it gives with memory to spare. The allocation count is this program's own operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "editing/brush_path.h"
#include "editing/history.h"
#include "editing/regions.h"
#include "editing_fixtures.h"

namespace {

// Allocations left before operator new starts failing; negative while nothing is armed.
std::atomic<long> g_allocations_left{-1};

}  // namespace

void* operator new(std::size_t size) {
    if (g_allocations_left.load() >= 0 && g_allocations_left.fetch_sub(1) <= 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

// A document whose layer holds tiles shared with the history (a pushed rectangle) and tiles of
// its own (a dab not yet pushed), so that a write makes new tiles, copies shared ones and writes
// its own in place.
Document started_document() {
    Document doc = opened_document(random_picture(300, 200, 41));
    mosaic_rectangle(doc, {10, 10}, {150, 120}, 8);
    push_history(doc);
    apply_brush_dab(doc, {200, 150}, 20, 8);
    return doc;
}

struct StrokeWrite {
    const char* name;
    std::function<void(Document&)> write;
};

TEST(StrokeOutOfMemory, AFailedWriteLeavesTheLayerAsItWas) {
    const std::vector<StrokeWrite> writes = {
        {"rectangle across shared, own and missing tiles",
         [](Document& d) {
             mosaic_rectangle(d, {0, 0}, {300, 200}, 6);
         }},
        {"dab across four tiles",
         [](Document& d) {
             apply_brush_dab(d, {128, 128}, 40, 5);
         }},
        {"swipe from a dab to a far point",
         [](Document& d) {
             apply_brush_segment(d, {200, 150}, {20, 30}, 15, 7);
         }},
        {"outline", [](Document& d) {
             const std::vector<PixelPos> points{{5, 190}, {150, 5}, {295, 190}};
             mosaic_outline(d, points, 9);
         }}};
    for (const StrokeWrite& w : writes) {
        Document spare = started_document();
        w.write(spare);
        const RgbaImage expected = spare.edit_layer->to_image();

        bool went_through = false;
        int failures = 0;
        for (long n = 0; n < 100000 && !went_through; ++n) {
            Document doc = started_document();
            const RgbaImage before = doc.edit_layer->to_image();
            bool failed = false;
            g_allocations_left.store(n);
            try {
                w.write(doc);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            g_allocations_left.store(-1);
            if (failed) {
                ++failures;
                ASSERT_EQ(doc.edit_layer->to_image(), before)
                    << w.name << ": failing from allocation " << n;
            } else {
                went_through = true;
                EXPECT_EQ(doc.edit_layer->to_image(), expected) << w.name;
            }
        }
        EXPECT_TRUE(went_through) << w.name;
        EXPECT_GT(failures, 1) << w.name << ": the write never failed part-way";
    }
}

}  // namespace
}  // namespace pixveil
