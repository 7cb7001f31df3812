// The picture sizes a HEIF file's boxes declare, read before libheif decodes anything. libheif
// allocates a grid's or an overlay's canvas at the size stated in the item's own data, which
// the item's 'ispe' need not match: a file of a few hundred bytes that states a 16 x 8 overlay
// on a 28524 x 28530 canvas makes it allocate gigabytes before any size check of ours sees
// the real size. So every size that decoding the primary picture would allocate is read here
// first: each item's 'ispe' and each grid and overlay canvas, for the primary item, the items
// it is derived from (tiles, overlay inputs, the source of an identity transform, to any depth)
// and the auxiliary pictures (alpha) of those.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pixveil {

struct HeifSizeCheck {
    bool accepted = false;
    // One more than the longest side any item of the file declares (its 'ispe', or its grid
    // or overlay canvas) rounded up to whole blocks of 64 pixels, in which HEVC codes a
    // picture, for libheif's own per-side limit: it then refuses anything larger that these
    // boxes did not show. When the boxes cannot be read completely, or an item that
    // decoding the primary picture decodes states no size, the side of the largest square
    // picture within the decoded-size limit instead.
    uint32_t side_limit = 0;
};

// Reads the file's 'meta' box. Not accepted, with `error` naming the item and its size, when a
// size that decoding the primary picture would allocate is over kMaxDecodedBytes as 8-bit RGBA.
// A file whose boxes cannot be read is accepted with the cautious side limit: libheif then
// reports what is wrong with it.
HeifSizeCheck check_heif_item_sizes(std::span<const uint8_t> bytes, std::string& error);

}  // namespace pixveil
