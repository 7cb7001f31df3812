// The texture of a picture that is still being decoded. In the frames drawn while the decoder
// works, the rows it has finished are uploaded band by band, so that when the picture is
// installed only the rows finished since the last frame are left to send, and the display
// adopts the texture instead of building one. It is never drawn before that: until the new
// picture is installed the window shows the old one.
//
// Where the decoder publishes nothing (a picture that is turned upright, a format decoded
// whole) or the texture cannot be made (the store refuses, the picture needs several tiles),
// nothing is kept and the display builds its texture after the install as it always has.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/row_publication.h"
#include "ui/texture_store.h"
#include "ui/vec2f.h"

namespace pixveil {

struct IncomingTexture {
    std::shared_ptr<RowPublication> rows;  // the decode's publication; none between opens
    std::optional<TextureHandle> texture;  // made once the picture's size is known
    uint32_t uploaded_rows = 0;            // picture rows [0, uploaded_rows) are in `texture`
    bool given_up = false;                 // no texture for this picture: built at install
    std::vector<uint8_t> reduced;          // rows reduced for a reduced texture, on their way
};

// Follows a new decode from now on, dropping what was kept of an earlier one. Returns the
// publication to hand to the decoder.
std::shared_ptr<RowPublication> expect_incoming_picture(IncomingTexture& incoming);

// How long one call keeps up with the decoder: it goes on uploading rows as they come for at
// most `at_most`, while `decoding` says the decode still runs and rows do not stop coming for
// long. With none, one look.
struct KeepUp {
    std::chrono::steady_clock::duration at_most{};
    std::function<bool()> decoding;
};

// How long a frame of the window keeps up. Uploading into a texture's fresh memory goes about
// as fast as the decoder makes rows, so the frames must spend nearly all their time on it to
// keep up: a frame that only looked once, or a short look in each frame at 60 Hz, leaves rows
// for the install to send. While a picture opens the window only shows the work's progress,
// and nothing can act on the picture, so its frames come some 20 times a second instead (a
// close or a key still waits at most this long).
inline constexpr std::chrono::milliseconds kKeepUpWithDecoder{40};

// On the main thread, in a frame while the decode runs or just after it ended: makes the
// texture once the size is published and uploads the rows finished since the last call, as
// one band, then those that come while it keeps up. A withdrawn publication (the decode
// failed) releases the texture.
//
// Where the canvas will first show the picture: fitted to a canvas of canvas_size points on a
// screen of pixels_per_point pixels per point. With no canvas size known, at real pixels.
struct FirstView {
    Vec2f canvas_size;
    float pixels_per_point = 1.0f;
};

// The texture is made as the canvas will first show the picture (`first`); reduced
// (display_reduction) when that shows it at half size or less. A reduced texture gets whole
// blocks of rows, and the last rows at the end.
void upload_incoming_rows(IncomingTexture& incoming, TextureStore& textures,
                          const KeepUp& keep_up = {}, const FirstView& first = {});

// At the install of `picture`, the decoded buffer itself: uploads the rows not yet sent and
// returns the texture, which then holds exactly the picture (or the picture reduced by the
// texture's reduction). None when there is no texture, or
// it was filled from another buffer or its rows are not all final (the caller builds one
// itself). Either way nothing is kept afterwards.
std::optional<TextureHandle> take_incoming_texture(IncomingTexture& incoming,
                                                   const RgbaImage& picture);

// Forgets the decode and releases its texture: the open ended without installing it.
void drop_incoming_texture(IncomingTexture& incoming);

}  // namespace pixveil
