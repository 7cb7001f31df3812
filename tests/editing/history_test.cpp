// The undo history: its semantics at the ends and in the middle, tile sharing that still
// restores every state exactly, and the layer sharing its tiles with the entries.
#include "editing/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

// A stroke that writes `value` into the layer over `area` (clipped), reported the way the
// region operations report their writes, followed by the push that ends every stroke.
void write_area(Document& doc, const PixelRect& wanted, uint8_t value) {
    EditLayer& layer = *doc.edit_layer;
    const PixelRect area =
        intersected(wanted, {0, 0, int32_t(layer.width()), int32_t(layer.height())});
    for (int32_t y = area.y0; y < area.y1; ++y) {
        for (int32_t x = area.x0; x < area.x1; ++x) {
            uint8_t* p = layer.writable_pixel(uint32_t(x), uint32_t(y));
            p[0] = value, p[1] = uint8_t(value ^ 0x55), p[2] = uint8_t(x),
            p[3] = uint8_t(value | 1);
        }
    }
    note_layer_written(doc, area);
    record_change(doc, area);
}
void stroke(Document& doc, const PixelRect& area, uint8_t value) {
    write_area(doc, area, value);
    push_history(doc);
}

size_t distinct_tiles(const std::vector<HistoryEntry>& history) {
    std::set<const LayerTile*> seen;
    for (const HistoryEntry& e : history) {
        for (const auto& t : e.pixels)
            seen.insert(t.get());
    }
    return seen.size();
}

// ---- Semantics

TEST(History, UndoAndRedoAtTheEndsChangeNothing) {
    Document doc = opened_document(random_picture(30, 20, 1));
    const uint64_t generation = doc.edit_generation;
    undo(doc);
    redo(doc);
    EXPECT_EQ(doc.history_index, 0u);
    EXPECT_EQ(doc.history.size(), 1u);
    EXPECT_EQ(doc.edit_generation, generation);
    EXPECT_EQ(doc.edit_layer->to_image(), make_blank_image(30, 20));

    stroke(doc, {1, 1, 5, 5}, 9);
    const RgbaImage after = doc.edit_layer->to_image();
    const uint64_t g2 = doc.edit_generation;
    redo(doc);  // redo without an undo before it
    EXPECT_EQ(doc.edit_layer->to_image(), after);
    EXPECT_EQ(doc.edit_generation, g2);
}

TEST(History, WithoutAPictureNothingHappens) {
    Document doc;
    push_history(doc);
    undo(doc);
    redo(doc);
    EXPECT_TRUE(doc.history.empty());
    EXPECT_EQ(doc.history_index, 0u);
    EXPECT_EQ(doc.edit_generation, 0u);
    EXPECT_FALSE(doc.edit_layer);
}

TEST(History, ResetGivesOneBlankEntry) {
    Document doc = opened_document(random_picture(150, 70, 2));
    for (int i = 0; i < 5; ++i)
        stroke(doc, {i * 10, 0, i * 10 + 40, 60}, uint8_t(i + 1));
    reset_history(doc, 150, 70);
    ASSERT_EQ(doc.history.size(), 1u);
    EXPECT_EQ(doc.history_index, 0u);
    EXPECT_EQ(doc.history[0].to_image(), make_blank_image(150, 70));
    // The blank entry holds no tile at all, however many places there are.
    EXPECT_EQ(distinct_tiles(doc.history), 1u);
    EXPECT_EQ(doc.history[0].pixels[0], nullptr);
    // The strokes before the reset are out of reach.
    *doc.edit_layer = EditLayer(150, 70);
    const uint64_t generation = doc.edit_generation;
    undo(doc);
    redo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), make_blank_image(150, 70));
    EXPECT_EQ(doc.edit_generation, generation);
}

// Open, three strokes, two undos: the first stroke's doc; a new stroke drops the undone
// states and leaves nothing to redo.
TEST(History, NewStrokeAfterUndoDropsTheUndoneStates) {
    Document doc = opened_document(random_picture(100, 100, 3));
    stroke(doc, {0, 0, 30, 30}, 1);
    const RgbaImage s1 = doc.edit_layer->to_image();
    stroke(doc, {20, 20, 70, 70}, 2);
    stroke(doc, {60, 0, 100, 40}, 3);
    const uint64_t before = doc.edit_generation;
    undo(doc);
    undo(doc);
    EXPECT_EQ(doc.edit_generation, before + 2);
    EXPECT_EQ(doc.history_index, 1u);
    EXPECT_EQ(doc.edit_layer->to_image(), s1);

    stroke(doc, {50, 50, 90, 90}, 4);
    const RgbaImage s4 = doc.edit_layer->to_image();
    EXPECT_EQ(doc.history.size(), 3u);
    EXPECT_EQ(doc.history_index, 2u);
    redo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), s4);
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), s1);
}

// A stroke that wrote nothing still adds an entry, equal to the one before and sharing all of
// its tiles; undoing it shows no change.
TEST(History, EmptyStrokeAddsAnEqualEntry) {
    Document doc = opened_document(random_picture(130, 70, 4));
    stroke(doc, {10, 10, 40, 40}, 5);
    const size_t tiles = distinct_tiles(doc.history);
    push_history(doc);
    ASSERT_EQ(doc.history.size(), 3u);
    EXPECT_EQ(doc.history[2].pixels, doc.history[1].pixels);
    EXPECT_EQ(distinct_tiles(doc.history), tiles);
    doc.changed_area = {};
    const RgbaImage layer = doc.edit_layer->to_image();
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), layer);
    EXPECT_TRUE(doc.changed_area.empty());
}

// Open, then 51 strokes: the states after strokes 2..51 remain, index 49, and 49 undos lead
// back to the doc after stroke 2; a 50th does nothing.
TEST(History, KeepsTheNewestFiftyStates) {
    Document doc = opened_document(random_picture(64, 64, 5));
    std::vector<RgbaImage> after;  // after[k] is the doc after stroke k + 1
    for (int k = 0; k < 51; ++k) {
        stroke(doc, {k, k, k + 5, k + 5}, uint8_t(k + 1));
        after.push_back(doc.edit_layer->to_image());
    }
    ASSERT_EQ(doc.history.size(), kHistoryLimit);
    EXPECT_EQ(doc.history_index, 49u);
    EXPECT_EQ(doc.history.front().to_image(), after[1]);
    EXPECT_EQ(doc.history.back().to_image(), after[50]);
    for (int k = 0; k < 49; ++k)
        undo(doc);
    EXPECT_EQ(doc.history_index, 0u);
    EXPECT_EQ(doc.edit_layer->to_image(), after[1]);
    const uint64_t generation = doc.edit_generation;
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), after[1]);
    EXPECT_EQ(doc.edit_generation, generation);
}

// ---- Tiles

// A stroke inside one tile makes its entry hold one new tile and share the rest.
TEST(History, SnapshotCopiesOnlyTheWrittenTiles) {
    Document doc = opened_document(random_picture(640, 480, 6));
    const size_t blank_tiles = distinct_tiles(doc.history);
    stroke(doc, {70, 70, 100, 100}, 7);  // inside tile (1, 1)
    EXPECT_EQ(distinct_tiles(doc.history), blank_tiles + 1);
    stroke(doc, {120, 60, 130, 70}, 8);  // touches tiles (1, 0), (2, 0), (1, 1), (2, 1)
    EXPECT_EQ(distinct_tiles(doc.history), blank_tiles + 1 + 4);
}

// Undo and redo copy only the tiles that differ and report only those to the display.
TEST(History, UndoRedoReportOnlyTheChangedTiles) {
    Document doc = opened_document(random_picture(640, 480, 7));
    stroke(doc, {10, 10, 20, 20}, 1);
    stroke(doc, {300, 200, 310, 260}, 2);  // tiles (4, 3) and (4, 4)
    doc.changed_area = {};
    undo(doc);
    EXPECT_EQ(doc.changed_area, (PixelRect{256, 192, 320, 320}));
    doc.changed_area = {};
    redo(doc);
    EXPECT_EQ(doc.changed_area, (PixelRect{256, 192, 320, 320}));
}

// An undo in the middle of a brush stroke (the layer ahead of the history) still restores
// the entry exactly, the stroke's unsaved tiles included.
TEST(History, UndoWhileTheLayerIsAheadRestoresExactly) {
    Document doc = opened_document(random_picture(300, 200, 8));
    stroke(doc, {0, 0, 50, 50}, 1);
    stroke(doc, {100, 100, 150, 150}, 2);
    write_area(doc, {200, 20, 280, 90}, 3);  // written, not yet pushed
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), doc.history[1].to_image());
    redo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), doc.history[2].to_image());
}

// The tiled history against a plain one of full copies, on random strokes, undos and redos:
// after every step the layer and every entry hold exactly the plain model's bytes.
TEST(History, TiledHistoryMatchesFullCopiesOnRandomEdits) {
    for (const auto& [w, h] :
         {std::pair{200u, 130u}, std::pair{64u, 64u}, std::pair{1u, 90u}, std::pair{129u, 1u}}) {
        std::mt19937 rng(w * 1000 + h);
        Document doc = opened_document(random_picture(w, h, 9));
        std::vector<RgbaImage> plain{make_blank_image(w, h)};
        size_t plain_index = 0;
        for (int step = 0; step < 300; ++step) {
            const uint32_t op = rng() % 10;
            if (op < 5) {
                const int32_t x = int32_t(rng() % w), y = int32_t(rng() % h);
                const PixelRect area{x, y, x + 1 + int32_t(rng() % 80),
                                     y + 1 + int32_t(rng() % 80)};
                const uint8_t value = uint8_t(rng());
                const bool empty_stroke = op == 0;
                if (!empty_stroke) write_area(doc, area, value);
                push_history(doc);
                plain.resize(plain_index + 1);
                plain.push_back(doc.edit_layer->to_image());
                if (plain.size() > kHistoryLimit) plain.erase(plain.begin());
                plain_index = plain.size() - 1;
            } else if (op < 8) {
                undo(doc);
                if (plain_index > 0) --plain_index;
            } else {
                redo(doc);
                if (plain_index + 1 < plain.size()) ++plain_index;
            }
            ASSERT_EQ(doc.history.size(), plain.size()) << "step " << step;
            ASSERT_EQ(doc.history_index, plain_index) << "step " << step;
            ASSERT_EQ(doc.edit_layer->to_image(), plain[plain_index])
                << w << "x" << h << " step " << step;
        }
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(doc.history[i].to_image(), plain[i]) << w << "x" << h << " entry " << i;
        }
    }
}

// ---- Sharing tiles with the layer

// An entry holds the layer's own tiles, yet writing the layer afterwards (in place or after an
// undo) never changes what an entry restores: a shared tile is copied before it is written.
TEST(History, WritingAfterASnapshotLeavesTheEntryAsItWas) {
    Document doc = opened_document(random_picture(200, 150, 10));
    stroke(doc, {10, 10, 100, 100}, 1);
    const RgbaImage s1 = doc.edit_layer->to_image();
    EXPECT_EQ(doc.history[1].pixels[0].get(), doc.edit_layer->tile(0)) << "shared, not copied";

    write_area(doc, {20, 20, 90, 90}, 2);  // the same tiles, not yet pushed
    EXPECT_EQ(doc.history[1].to_image(), s1);
    push_history(doc);
    const RgbaImage s2 = doc.edit_layer->to_image();
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), s1);
    write_area(doc, {0, 0, 40, 40}, 3);  // written over the tiles restored from entry 1
    EXPECT_EQ(doc.history[1].to_image(), s1);
    EXPECT_EQ(doc.history[2].to_image(), s2);
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), make_blank_image(200, 150));
    redo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), s1);
}

// Only the tiles a stroke wrote exist; a tile written back to the bytes it had before the
// stroke is shared with the previous entry, and one written back to all zero bytes is dropped.
TEST(History, TheLayerHoldsOnlyWrittenTiles) {
    Document doc = opened_document(random_picture(640, 480, 12));
    EXPECT_EQ(doc.edit_layer->tile_bytes(), 0u);
    stroke(doc, {70, 70, 100, 100}, 7);  // inside tile (1, 1)
    EXPECT_EQ(doc.edit_layer->tile_bytes(), 64u * 64u * 4u);
    for (int32_t y = 70; y < 100; ++y) {
        for (int32_t x = 70; x < 100; ++x)
            std::memset(doc.edit_layer->writable_pixel(uint32_t(x), uint32_t(y)), 0, 4);
    }
    note_layer_written(doc, {70, 70, 100, 100});
    push_history(doc);
    EXPECT_EQ(doc.edit_layer->tile_bytes(), 0u);
    EXPECT_EQ(doc.history[2].pixels, doc.history[0].pixels);
}

}  // namespace
}  // namespace pixveil
