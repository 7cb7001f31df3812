// The texture of a picture being decoded, filled from the rows the decoder has published.
#include "ui/incoming_texture.h"

#include <thread>
#include <utility>
#include <vector>

#include "editing/picture_reduction.h"
#include "ui/canvas_geometry.h"
#include "ui/display_texture.h"

namespace pixveil {

namespace {

// While keeping up with the decoder: how often to look for new rows, and how long a pause in
// their coming ends the wait (the decoder is reading scans, or is done).
constexpr std::chrono::microseconds kRowsPoll{250};
constexpr std::chrono::milliseconds kRowsPause{2};

// Sends rows [incoming.uploaded_rows, rows.final_rows) of the published picture; to a reduced
// texture, the whole blocks of them (all of them once every row is final).
void upload_final_rows(IncomingTexture& incoming, const RowPublication::Rows& rows) {
    const TextureHandle& texture = *incoming.texture;
    const uint32_t factor = texture.reduction();
    const uint32_t ready =
        rows.final_rows == rows.height ? rows.height : rows.final_rows / factor * factor;
    if (rows.pixels == nullptr || ready <= incoming.uploaded_rows) return;
    const uint32_t y0 = incoming.uploaded_rows;
    const uint8_t* first = rows.pixels + size_t(y0) * rows.width * 4;
    const TextureId id = texture.tiles().front().id;
    if (factor == 1) {
        texture.store()->update_texture(id, 0, y0, rows.width, ready - y0, first, rows.width);
    } else {
        const uint32_t height = reduced_length(ready - y0, factor);
        incoming.reduced.resize(size_t(texture.width()) * height * 4);
        reduce_rows(first, size_t(rows.width) * 4, rows.width, ready - y0, factor,
                    incoming.reduced.data(), size_t(texture.width()) * 4);
        texture.store()->update_texture(id, 0, y0 / factor, texture.width(), height,
                                        incoming.reduced.data(), texture.width());
    }
    incoming.uploaded_rows = ready;
}

// The texture for the announced picture, when one texture can hold it.
void make_texture(IncomingTexture& incoming, const RowPublication::Rows& rows,
                  TextureStore& textures, const FirstView& first) {
    const bool canvas_known = first.canvas_size.x > 0.0f && first.canvas_size.y > 0.0f;
    const float zoom = canvas_known
                           ? fit_zoom(float(rows.width), float(rows.height), first.canvas_size.x,
                                      first.canvas_size.y, first.pixels_per_point)
                           : 1.0f;
    const uint32_t factor =
        rows.width == 0 || rows.height == 0 ? 1 : display_reduction(rows.width, rows.height, zoom);
    const uint32_t width = reduced_length(rows.width, factor);
    const uint32_t height = reduced_length(rows.height, factor);
    const uint32_t limit = textures.max_texture_size();
    if (width == 0 || height == 0 || width > limit || height > limit) {
        incoming.given_up = true;  // a tiled picture is built at install
        return;
    }
    const TextureId id = textures.create_empty_texture(kDisplayTextureName, width, height);
    if (id == 0) {
        incoming.given_up = true;
        return;
    }
    incoming.texture.emplace(&textures, width, height,
                             std::vector<TextureTile>{{id, 0, 0, width, height}}, factor);
    incoming.uploaded_rows = 0;
}

}  // namespace

std::shared_ptr<RowPublication> expect_incoming_picture(IncomingTexture& incoming) {
    drop_incoming_texture(incoming);
    incoming.rows = std::make_shared<RowPublication>();
    return incoming.rows;
}

void upload_incoming_rows(IncomingTexture& incoming, TextureStore& textures, const KeepUp& keep_up,
                          const FirstView& first) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + keep_up.at_most;
    Clock::time_point rows_came = Clock::now();
    bool begun = false;  // the buffer is there: rows can come
    for (;;) {
        if (!incoming.rows || incoming.given_up) return;
        const uint32_t before = incoming.uploaded_rows;
        const bool was_begun = begun;
        // Made outside read(): a store may take long to make a large texture, and the decoder
        // must not wait for it to begin.
        if (!incoming.texture) {
            std::optional<RowPublication::Rows> announced;
            incoming.rows->read([&](const RowPublication::Rows& rows) { announced = rows; });
            if (announced) make_texture(incoming, *announced, textures, first);
            if (incoming.given_up) return;
        }
        bool all_sent = false;
        const bool readable = incoming.rows->read([&](const RowPublication::Rows& rows) {
            begun = rows.pixels != nullptr;
            if (!incoming.texture) return;
            upload_final_rows(incoming, rows);
            all_sent = incoming.uploaded_rows == rows.height;
        });
        if (!readable && incoming.rows->withdrawn()) {
            incoming.texture.reset();
            return;
        }
        if (readable && (!incoming.texture || all_sent)) return;  // given up, or all there
        const Clock::time_point now = Clock::now();
        if (incoming.uploaded_rows != before || begun != was_begun) rows_came = now;
        // Rows that stop coming while the decoder works are scans being read first.
        if (now >= until || (begun && now - rows_came >= kRowsPause)) return;
        if (!keep_up.decoding || !keep_up.decoding()) return;
        std::this_thread::sleep_for(kRowsPoll);
    }
}

std::optional<TextureHandle> take_incoming_texture(IncomingTexture& incoming,
                                                   const RgbaImage& picture) {
    std::optional<TextureHandle> taken;
    if (incoming.rows && incoming.texture) {
        incoming.rows->read([&](const RowPublication::Rows& rows) {
            const uint32_t factor = incoming.texture->reduction();
            const bool same_picture =
                rows.pixels == picture.pixels.data() && rows.width == picture.width &&
                rows.height == picture.height &&
                incoming.texture->width() == reduced_length(picture.width, factor) &&
                incoming.texture->height() == reduced_length(picture.height, factor);
            if (!same_picture || rows.final_rows != rows.height) return;
            upload_final_rows(incoming, rows);
            taken = std::move(incoming.texture);
        });
    }
    drop_incoming_texture(incoming);
    return taken;
}

void drop_incoming_texture(IncomingTexture& incoming) {
    incoming.texture.reset();
    incoming.rows.reset();
    incoming.uploaded_rows = 0;
    incoming.given_up = false;
    incoming.reduced = {};
}

}  // namespace pixveil
