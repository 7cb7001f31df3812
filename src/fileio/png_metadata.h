// Carrying metadata chunks over from an opened PNG file into saved PNG files: colour, pixel
// size, Exif and text chunks are copied out of the opened file byte for byte and inserted, in
// the same order, before the image data of a freshly encoded PNG stream.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace pixveil {

// The eight bytes every PNG stream starts with.
inline constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                         0x0D, 0x0A, 0x1A, 0x0A};

// The chunk types worth carrying over (compared as exact bytes, so letter case matters).
inline constexpr std::array<std::string_view, 9> kKeptPngChunkTypes = {
    "gAMA", "sRGB", "cHRM", "iCCP", "eXIf", "pHYs", "tEXt", "iTXt", "zTXt"};

// Every chunk of a kept type that lies wholly before the end chunk, each as its whole bytes
// (length, type, data, CRC) exactly as in `file`, in file order. Stops quietly at the first
// chunk that runs past the end of the data; a stream without the PNG signature yields nothing.
std::vector<std::vector<uint8_t>> capture_png_metadata(std::span<const uint8_t> file);

// `png` with `chunks` inserted one after another right before its first image data chunk.
// Returns `png` unchanged when `chunks` is empty, when it is not a PNG stream, or when no image
// data chunk comes before the end chunk or before a chunk that runs past the end.
std::vector<uint8_t> insert_png_metadata(std::vector<uint8_t> png,
                                         const std::vector<std::vector<uint8_t>>& chunks);

// Calls `visit(type, data)` for every chunk that lies wholly in `file` before the end chunk, in
// file order; stops at a chunk that runs past the end. Nothing without the PNG signature.
void visit_png_chunks(
    std::span<const uint8_t> file,
    const std::function<void(std::string_view type, std::span<const uint8_t> data)>& visit);

// ---- Building blocks for code that rewrites single chunks

// The CRC-32 that PNG stores after a chunk, computed over its type and data bytes.
uint32_t png_chunk_crc(std::string_view type, std::span<const uint8_t> data);

// A whole chunk: length, `type` (four bytes), `data` and its CRC.
std::vector<uint8_t> make_png_chunk(std::string_view type, std::span<const uint8_t> data);

}  // namespace pixveil
