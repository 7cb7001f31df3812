// Fuzzes the editing core with arbitrary sequences of dabs, rectangles, outlines (any 32-bit
// coordinates), stroke ends, undos, redos and display refreshes on a small picture, checking
// the tiled history against plain full copies and the display against a plain composition.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/support/recording_texture_store.h"
#include "editing/display_texture.h"
#include "editing/history.h"
#include "editing/layers.h"
#include "editing/regions.h"
#include "shell/app_state.h"

namespace {

using pixveil::AppState;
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
RgbaImage shown(const AppState& state, const pixveil::test::RecordingTextureStore& store) {
    const pixveil::TextureHandle& handle = *state.display_texture;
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
    AppState state;
    RgbaImage source = pixveil::make_blank_image(w, h);
    for (size_t i = 0; i < source.pixels.size(); ++i)
        source.pixels[i] = uint8_t(i * 7 + (i >> 9));
    state.source_image = source;
    state.edit_layer = pixveil::make_blank_image(w, h);
    pixveil::reset_history(state, w, h);
    state.edit_generation = 1;

    // The plain history: full copies with the same semantics.
    std::vector<RgbaImage> plain{*state.edit_layer};
    size_t plain_index = 0;

    while (!in.done()) {
        switch (in.byte() % 9) {
            case 0: {
                const int32_t x = in.coordinate(w), y = in.coordinate(h);
                pixveil::apply_brush_dab(state, x, y);
                break;
            }
            case 1:
                state.rect_start = pixveil::PixelPos{in.coordinate(w), in.coordinate(h)};
                state.rect_end = pixveil::PixelPos{in.coordinate(w), in.coordinate(h)};
                break;
            case 2: {
                const int n = in.byte() % 8;
                for (int i = 0; i < n; ++i) {
                    const int32_t x = in.coordinate(w), y = in.coordinate(h);
                    state.free_select_points.push_back({x, y});
                }
                break;
            }
            case 3: {
                state.tool = pixveil::Tool(in.byte() % 3);
                pixveil::end_stroke(state);
                plain.resize(plain_index + 1);
                plain.push_back(*state.edit_layer);
                if (plain.size() > pixveil::kHistoryLimit) plain.erase(plain.begin());
                plain_index = plain.size() - 1;
                break;
            }
            // Undo and redo, also in the middle of a brush stroke: a step restores its entry
            // exactly; at the ends nothing changes, a stroke's unpushed dabs included.
            case 4:
                pixveil::undo(state);
                if (plain_index > 0) {
                    --plain_index;
                    check(*state.edit_layer == plain[plain_index]);
                }
                break;
            case 5:
                pixveil::redo(state);
                if (plain_index + 1 < plain.size()) {
                    ++plain_index;
                    check(*state.edit_layer == plain[plain_index]);
                }
                break;
            case 6:
                state.brush_size = 10 + in.byte() % 91;
                state.mosaic_size = 4 + in.byte() % 57;
                break;
            default:
                pixveil::refresh_display_texture(state, store);
                check(shown(state, store) ==
                      pixveil::compose_layers(*state.source_image, &*state.edit_layer));
                break;
        }
        check(state.history.size() == plain.size() && state.history_index == plain_index);
    }
    for (size_t i = 0; i < plain.size(); ++i)
        check(state.history[i].to_image() == plain[i]);
    check(store.bad_calls == 0);
    return 0;
}
