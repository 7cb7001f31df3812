// Reading and rebuilding PNG text chunks (tEXt, zTXt, iTXt): the keyword, the text whether
// stored plain or zlib-compressed, and a chunk of the same kind with a new text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixveil {

// One text chunk taken apart. `header` is the chunk data before the text itself: the keyword
// and its terminator, and for zTXt and iTXt the compression bytes, language and translated
// keyword, exactly as stored.
struct PngTextChunk {
    std::string type;  // "tEXt", "zTXt" or "iTXt"
    std::string keyword;
    std::vector<uint8_t> header;
    bool compressed = false;    // zTXt always, iTXt when its flag says so
    std::vector<uint8_t> body;  // the text as stored, compressed or not
};

// The parts of a whole chunk (length, type, data, CRC) of one of the three text types, or
// nothing for another type, a length field that does not fit the bytes, or a header that
// is cut short. The CRC is not checked.
std::optional<PngTextChunk> read_png_text_chunk(std::span<const uint8_t> chunk);

// The text of a chunk, inflated when compressed; nothing when the compressed stream is damaged
// or inflates past 64 MiB, or the compression method is not zlib.
std::optional<std::string> png_text_of(const PngTextChunk& chunk);

// A whole chunk of the same type, keyword and header with `text` in place of the old one,
// compressed when the old one was; length and CRC computed. Nothing when compression fails.
std::optional<std::vector<uint8_t>> rebuild_png_text_chunk(const PngTextChunk& chunk,
                                                           std::string_view text);

// `chunk` with its text passed through `rewrite` (keyword, text) when it is a text chunk whose
// keyword `wanted` accepts; rebuilt as rebuild_png_text_chunk does. Returned byte for byte when
// it is no readable text chunk, its keyword is not wanted, its text cannot be inflated, or
// `rewrite` gives nothing or the same text.
std::vector<uint8_t> rewrite_png_text_chunk(
    std::span<const uint8_t> chunk, const std::function<bool(std::string_view)>& wanted,
    const std::function<std::optional<std::string>(std::string_view, const std::string&)>& rewrite);

// A zlib stream inflated whole; nothing when it is damaged, has bytes after its end, or its
// output would pass `limit` bytes.
std::optional<std::string> inflate_zlib(std::span<const uint8_t> compressed, size_t limit);

// The largest text inflated from a chunk. Real metadata is kilobytes to a few megabytes; the
// bound keeps a small chunk from expanding without limit.
inline constexpr size_t kMaxInflatedText = size_t(64) << 20;

}  // namespace pixveil
