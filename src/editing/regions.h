// Turning brush dabs, rectangles and free-form outlines into mosaic pixels of a document's edit
// layer. Each operation takes the shape and the mosaic block size as plain values, writes the
// mosaic of the pixels inside the shape, and records the change in the document. With a
// stroke key, every block is drawn from the colours of the marked place by the key
// (secure_mosaic.h), so the hidden text cannot be found by guessing; without one the mosaic is
// the plain one, but for blocks near a protected mark (mixed_marks.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editing/document.h"
#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

// The mosaic of the disc of `radius` around `centre`: every pixel with
// (x - cx)^2 + (y - cy)^2 <= radius^2.
void apply_brush_dab(Document& doc, PixelPos centre, uint32_t radius, uint32_t block_size,
                     const StrokeKey* key = nullptr);

// The mosaic of the rectangle between the grid points `start` and `end` (either order): the
// far corner's own column and row stay outside. A rectangle without area writes nothing and
// changes nothing.
void mosaic_rectangle(Document& doc, PixelPos start, PixelPos end, uint32_t block_size,
                      const StrokeKey* key = nullptr);

// The mosaic of the inside of the closed outline through `points` by the even-odd rule, with
// pixel centres on whole coordinates. Fewer than three points write nothing and change nothing.
void mosaic_outline(Document& doc, std::span<const PixelPos> points, uint32_t block_size,
                    const StrokeKey* key = nullptr);

// What a mark writes over a box: the colours, and how the layer marks each pixel (PixelMark).
struct MarkPixels {
    RgbaImage colours;
    std::vector<uint8_t> marks;  // one per pixel of `colours`; empty when all are `mark`
    uint8_t mark = kPlainMark;
    uint32_t plain_block = 0;  // the plain mosaic's block scale, 0 for a protected mark
    // The marks of the pixels from (x, y) of the box `box` on, for EditLayer's writes.
    WriteMarks from(const PixelRect& box, int32_t x, int32_t y) const;
};

// The mosaic of `box` (inside the picture) of the source at `block_size`: with a key, every
// block protected against guessing (secure_mosaic.h); without one the plain mosaic, except
// that its blocks within reach of a protected mark take protected colours too
// (mixed_marks.h). None when the filter did not give a picture of the box's size. Every shape
// writes through this, so no stroke bypasses the protection.
// With a key, the document's protected stroke (Document::protected_stroke) first takes in the
// colours of the pixels `marked` (the rows of the shape inside the box; the whole box when
// empty) and of those bordering them, which can repaint what the stroke wrote before.
std::optional<MarkPixels> stroke_mosaic(Document& doc, const PixelRect& box, uint32_t block_size,
                                        const StrokeKey* key,
                                        std::span<const PixelRect> marked = {});

// Before a protected mark (`key` not null) writes into `box`: the tiles that cover_plain_near_mark
// changes, to be made writable together with the mark's own. None for a plain mark.
std::vector<size_t> tiles_covered_near_mark(const Document& doc, const PixelRect& box,
                                            const StrokeKey* key);

// Before a protected mark (`key` not null) writes into `box`: every plain pixel whose block
// could have read a pixel of the box takes protected colours (mixed_marks.h). Nothing for a
// plain mark.
void cover_plain_near_mark(Document& doc, const PixelRect& box, uint32_t block_size,
                           const StrokeKey* key);

}  // namespace pixveil
