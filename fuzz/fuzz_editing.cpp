// Fuzzes the editing core with arbitrary sequences of dabs, rectangles, outlines (any 32-bit
// coordinates), stroke ends, undos, redos and display refreshes on a small picture, checking
// the tiled history against plain full copies and the display against a plain composition.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <optional>

#include "../tests/support/recording_texture_store.h"
#include "editing/document.h"
#include "editing/history.h"
#include "editing/layers.h"
#include "editing/regions.h"
#include "ui/display_texture.h"

namespace {

using pixveil::Document;
using pixveil::PixelPos;
using pixveil::RgbaImage;

void check(bool condition) {
    if (!condition) std::abort();
}

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t coordinate(uint32_t extent) {
        // Mostly inside or near the picture, sometimes anywhere in the 32-bit range.
        const uint8_t kind = byte();
        if (kind < 16) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = v << 8 | byte();
            return int32_t(v);
        }
        return int32_t(byte() % (extent + 40)) - 20;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// What the store shows for the display texture, put together into one picture.
RgbaImage shown(const pixveil::DisplayTexture& display,
                const pixveil::test::RecordingTextureStore& store) {
    const pixveil::TextureHandle& handle = *display.display_texture;
    RgbaImage out = pixveil::make_blank_image(handle.width(), handle.height());
    for (const pixveil::TextureTile& tile : handle.tiles()) {
        const RgbaImage& tex = store.textures.at(tile.id);
        for (uint32_t y = 0; y < tile.height; ++y) {
            std::memcpy(&out.pixels[out.offset(tile.x, tile.y + y)], &tex.pixels[tex.offset(0, y)],
                        size_t(tile.width) * 4);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint32_t w = 1 + in.byte() % 150;
    const uint32_t h = 1 + in.byte() % 150;
    pixveil::test::RecordingTextureStore store;
    store.max_size = 16 + in.byte() % 128;
    RgbaImage source = pixveil::make_blank_image(w, h);
    for (size_t i = 0; i < source.pixels.size(); ++i)
        source.pixels[i] = uint8_t(i * 7 + (i >> 9));
    Document doc;
    check(pixveil::open_picture(doc, source));
    pixveil::DisplayTexture display;
    // What the tools would hold: the brush and block sizes, the rectangle's corners and the
    // outline's points, committed by the stroke end that case 3 makes.
    uint32_t brush_size = 30, mosaic_size = 12;
    std::optional<PixelPos> rect_start, rect_end;
    std::vector<PixelPos> outline;

    // The plain history: full copies with the same semantics.
    std::vector<RgbaImage> plain{doc.edit_layer->to_image()};
    size_t plain_index = 0;

    while (!in.done()) {
        switch (in.byte() % 9) {
            case 0: {
                const int32_t x = in.coordinate(w), y = in.coordinate(h);
                pixveil::apply_brush_dab(doc, {x, y}, brush_size, mosaic_size);
                break;
            }
            case 1:
                rect_start = PixelPos{in.coordinate(w), in.coordinate(h)};
                rect_end = PixelPos{in.coordinate(w), in.coordinate(h)};
                break;
            case 2: {
                const int n = in.byte() % 8;
                for (int i = 0; i < n; ++i) {
                    const int32_t x = in.coordinate(w), y = in.coordinate(h);
                    outline.push_back({x, y});
                }
                break;
            }
            case 3: {
                // The end of a stroke of one of the three tools.
                switch (in.byte() % 3) {
                    case 1:
                        if (rect_start && rect_end) {
                            pixveil::mosaic_rectangle(doc, *rect_start, *rect_end, mosaic_size);
                        }
                        break;
                    case 2:
                        pixveil::mosaic_outline(doc, outline, mosaic_size);
                        break;
                    default:
                        break;
                }
                rect_start.reset(), rect_end.reset(), outline.clear();
                pixveil::push_history(doc);
                plain.resize(plain_index + 1);
                plain.push_back(doc.edit_layer->to_image());
                if (plain.size() > pixveil::kHistoryLimit) plain.erase(plain.begin());
                plain_index = plain.size() - 1;
                break;
            }
            // Undo and redo, also in the middle of a brush stroke: a step restores its entry
            // exactly; at the ends nothing changes, a stroke's unpushed dabs included.
            case 4:
                pixveil::undo(doc);
                if (plain_index > 0) {
                    --plain_index;
                    check(doc.edit_layer->to_image() == plain[plain_index]);
                }
                break;
            case 5:
                pixveil::redo(doc);
                if (plain_index + 1 < plain.size()) {
                    ++plain_index;
                    check(doc.edit_layer->to_image() == plain[plain_index]);
                }
                break;
            case 6:
                brush_size = 10 + in.byte() % 91;
                mosaic_size = 4 + in.byte() % 57;
                break;
            default:
                pixveil::refresh_display_texture(display, doc, store);
                check(shown(display, store) ==
                      pixveil::compose_layers(*doc.source_image, *doc.edit_layer));
                break;
        }
        check(doc.history.size() == plain.size() && doc.history_index == plain_index);
    }
    for (size_t i = 0; i < plain.size(); ++i)
        check(doc.history[i].to_image() == plain[i]);
    check(store.bad_calls == 0);
    return 0;
}
