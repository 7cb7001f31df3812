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

// The text of a chunk, inflated when compressed. Bytes after the end of a complete zlib stream
// are not part of the text: libpng and the usual metadata readers return the text without them,
// so it is read here too, and `trailing_bytes` says that such bytes were there.
struct PngTextBody {
    std::string text;
    bool trailing_bytes = false;
};

// The text of `chunk` as above; nothing when the compressed stream is damaged or cut short, or
// inflates past 64 MiB.
std::optional<PngTextBody> read_png_text(const PngTextChunk& chunk);

// Only the text of read_png_text.
std::optional<std::string> png_text_of(const PngTextChunk& chunk);

// A whole chunk of the same type, keyword and header with `text` in place of the old one,
// compressed when the old one was; length and CRC computed. Nothing when compression fails.
std::optional<std::vector<uint8_t>> rebuild_png_text_chunk(const PngTextChunk& chunk,
                                                           std::string_view text);

// `chunk` with its text passed through `rewrite` (keyword, text) when it is a text chunk whose
// keyword `wanted` accepts; rebuilt as rebuild_png_text_chunk does. Returned byte for byte when
// it is no readable text chunk, its keyword is not wanted, its text cannot be inflated, or
// `rewrite` gives nothing, or the same text and the chunk has no bytes after its zlib stream
// (a chunk rebuilt is always written without them).
std::vector<uint8_t> rewrite_png_text_chunk(
    std::span<const uint8_t> chunk, const std::function<bool(std::string_view)>& wanted,
    const std::function<std::optional<std::string>(std::string_view, const std::string&)>& rewrite);

// A zlib stream inflated to its end, and how many bytes of `compressed` follow that end.
struct InflatedZlib {
    std::string data;
    size_t trailing = 0;
};

// Nothing when the stream is damaged or cut short, or its output would pass `limit` bytes.
std::optional<InflatedZlib> inflate_zlib_stream(std::span<const uint8_t> compressed, size_t limit);

// The same, and nothing either when bytes follow the end of the stream.
std::optional<std::string> inflate_zlib(std::span<const uint8_t> compressed, size_t limit);

// The largest text inflated from a chunk. Real metadata is kilobytes to a few megabytes; the
// bound keeps a small chunk from expanding without limit.
inline constexpr size_t kMaxInflatedText = size_t(64) << 20;

}  // namespace pixveil
