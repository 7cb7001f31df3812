// PNG text chunk parsing and rebuilding; see png_text_chunk.h.
#include "fileio/png_text_chunk.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "fileio/png_metadata.h"

namespace pixveil {

namespace {

// Takes a text chunk apart into stored header and body, yields its text, and builds a chunk around
// a new text. rewrite_png_text_chunk chains these steps around the caller's two callbacks and
// falls back to a copy of its input whenever one gives nothing. Compressed text comes in through
// inflate_zlib_stream, which bounds its size, and goes out through deflate_text. No state is
// shared between calls.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::optional<std::vector<uint8_t>> deflate_text(std::string_view text) {
    // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 takes
    // `size` as the room available and leaves the length written in it, which the resize below
    // needs.
    uLongf size = compressBound(uLong(text.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}  // namespace

std::optional<PngTextChunk> read_png_text_chunk(std::span<const uint8_t> chunk) {
    // Length, type and CRC take 12 bytes even when there is no data. The fixed offsets and the
    // subtraction below rely on this test, as be32 checks no bounds.
    if (chunk.size() < 12) return std::nullopt;
    const std::string type(reinterpret_cast<const char*>(chunk.data() + 4), 4);
    if (type != "tEXt" && type != "zTXt" && type != "iTXt") return std::nullopt;
    // Added in 64 bits so that a huge length field cannot wrap. A chunk of 20 bytes must state a
    // length of 8, and its data is then bytes 8 to 15.
    if (uint64_t(be32(chunk, 0)) + 12 != chunk.size()) return std::nullopt;
    const std::span<const uint8_t> data = chunk.subspan(8, chunk.size() - 12);

    const auto keyword_end = std::find(data.begin(), data.end(), uint8_t(0));
    if (keyword_end == data.end()) return std::nullopt;
    PngTextChunk out;
    out.type = type;
    out.keyword.assign(data.begin(), keyword_end);
    // For tEXt the text starts right here; the other two types move `body` past their extra
    // fields. It may equal data.end(), which means an empty text.
    auto body = keyword_end + 1;
    if (type == "zTXt") {
        // keyword \0 method compressed-text; method 0 is zlib, the only one defined.
        if (body == data.end() || *body != 0) return std::nullopt;
        out.compressed = true;
        ++body;
    } else if (type == "iTXt") {
        // keyword \0 flag method language \0 translated-keyword \0 text
        if (data.end() - body < 2) return std::nullopt;
        const uint8_t flag = body[0];
        const uint8_t method = body[1];
        // The method byte matters only when the flag is 1. With flag 0 any method is accepted and
        // stays in the header as stored.
        if (flag > 1 || (flag == 1 && method != 0)) return std::nullopt;
        out.compressed = flag == 1;
        const auto language_end = std::find(body + 2, data.end(), uint8_t(0));
        if (language_end == data.end()) return std::nullopt;
        const auto translated_end = std::find(language_end + 1, data.end(), uint8_t(0));
        if (translated_end == data.end()) return std::nullopt;
        body = translated_end + 1;
    }
    // Header and body together are exactly the chunk data, which lets rebuild_png_text_chunk
    // replace the text and leave the rest untouched.
    out.header.assign(data.begin(), body);
    out.body.assign(body, data.end());
    return out;
}

std::optional<PngTextBody> read_png_text(const PngTextChunk& chunk) {
    if (!chunk.compressed) return PngTextBody{std::string(chunk.body.begin(), chunk.body.end())};
    std::optional<InflatedZlib> inflated = inflate_zlib_stream(chunk.body, kMaxInflatedText);
    if (!inflated) return std::nullopt;
    return PngTextBody{std::move(inflated->data), inflated->trailing > 0};
}

std::optional<std::string> png_text_of(const PngTextChunk& chunk) {
    std::optional<PngTextBody> body = read_png_text(chunk);
    if (!body) return std::nullopt;
    return std::move(body->text);
}

std::optional<std::vector<uint8_t>> rebuild_png_text_chunk(const PngTextChunk& chunk,
                                                           std::string_view text) {
    // The stored header carries the compression bytes, so the new text must be stored in the form
    // that `compressed` states, or the two would disagree.
    std::vector<uint8_t> data = chunk.header;
    if (chunk.compressed) {
        std::optional<std::vector<uint8_t>> deflated = deflate_text(text);
        if (!deflated) return std::nullopt;
        data.insert(data.end(), deflated->begin(), deflated->end());
    } else {
        data.insert(data.end(), text.begin(), text.end());
    }
    return make_png_chunk(chunk.type, data);
}

std::vector<uint8_t> rewrite_png_text_chunk(
    std::span<const uint8_t> chunk, const std::function<bool(std::string_view)>& wanted,
    const std::function<std::optional<std::string>(std::string_view, const std::string&)>&
        rewrite) {
    std::vector<uint8_t> unchanged(chunk.begin(), chunk.end());
    const std::optional<PngTextChunk> parts = read_png_text_chunk(chunk);
    // The keyword is asked about before the text is read, so an unwanted chunk is never inflated.
    if (!parts || !wanted(parts->keyword)) return unchanged;
    const std::optional<PngTextBody> body = read_png_text(*parts);
    if (!body) return unchanged;
    const std::optional<std::string> rewritten = rewrite(parts->keyword, body->text);
    // Unchanged text is not recompressed, because a different compressor or level could yield
    // other bytes for it.
    if (!rewritten || (*rewritten == body->text && !body->trailing_bytes)) return unchanged;
    std::optional<std::vector<uint8_t>> rebuilt = rebuild_png_text_chunk(*parts, *rewritten);
    return rebuilt ? std::move(*rebuilt) : unchanged;
}

// The output buffer starts at 4096 bytes and doubles until it meets `limit`: with a limit of 10000
// it grows to 4096, 8192 and then 10000.
std::optional<InflatedZlib> inflate_zlib_stream(std::span<const uint8_t> compressed, size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(std::min<size_t>(compressed.size(), UINT32_MAX));
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const size_t have = out.size();
        // Leaving here keeps rc at Z_OK, which the test for Z_STREAM_END below turns into a
        // failure; a text cut off at the limit is never returned.
        if (have >= limit) break;
        const size_t grow = std::min<size_t>(std::max<size_t>(have, 4096), limit - have);
        out.resize(have + grow);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        z.avail_out = uInt(grow);
        rc = inflate(&z, Z_NO_FLUSH);
        // Trims the string to what inflate wrote, so that `have` in the next round is the true end
        // of the output.
        out.resize(have + grow - z.avail_out);
        // No progress with input left means the stream is damaged.
        if (rc == Z_BUF_ERROR) break;
    }
    // zlib leaves next_in just past the end of the stream; whatever follows it (input past
    // 4 GiB was never given to zlib) is trailing.
    const size_t trailing = compressed.size() - size_t(z.next_in - compressed.data());
    // Comes before the test of rc so that a failed stream releases zlib's state too.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return InflatedZlib{std::move(out), trailing};
}

std::optional<std::string> inflate_zlib(std::span<const uint8_t> compressed, size_t limit) {
    std::optional<InflatedZlib> inflated = inflate_zlib_stream(compressed, limit);
    if (!inflated || inflated->trailing > 0) return std::nullopt;
    return std::move(inflated->data);
}

}  // namespace pixveil
