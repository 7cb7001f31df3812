// PNG text chunks written by hand, for checking how the program reads and rewrites them: tEXt,
// zTXt and iTXt chunks, and the hex "Raw profile type" text that carries Exif, XMP and other
// blocks inside them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fileio/png_metadata.h"

namespace pixveil::test {

// `in` as one zlib stream.
inline std::vector<uint8_t> deflated(const std::vector<uint8_t>& in) {
    uLongf size = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, in.data(), uLong(in.size())), Z_OK);
    out.resize(size);
    return out;
}

// The hex text layout written by hand: line feed, name, count in eight columns, 72 digits a line.
inline std::string hex_profile(const std::string& name, const std::vector<uint8_t>& data) {
    char count[16];
    std::snprintf(count, sizeof count, "%8zu", data.size());
    std::string text = "\n" + name + "\n" + count;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 36 == 0) text += '\n';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", data[i]);
        text += hex;
    }
    return text + "\n";
}

enum class PngText { tEXt, zTXt, iTXtPlain, iTXtPacked };

// A whole chunk of the given kind holding `text` under `keyword`; an iTXt chunk names no
// language and no translated keyword.
inline std::vector<uint8_t> text_chunk(PngText kind, const std::string& keyword,
                                       const std::string& text) {
    std::vector<uint8_t> d(keyword.begin(), keyword.end());
    d.push_back(0);
    const std::vector<uint8_t> body(text.begin(), text.end());
    switch (kind) {
        case PngText::tEXt:
            d.insert(d.end(), body.begin(), body.end());
            return make_png_chunk("tEXt", d);
        case PngText::zTXt: {
            d.push_back(0);
            const std::vector<uint8_t> z = deflated(body);
            d.insert(d.end(), z.begin(), z.end());
            return make_png_chunk("zTXt", d);
        }
        case PngText::iTXtPlain:
        case PngText::iTXtPacked: {
            const bool packed = kind == PngText::iTXtPacked;
            d.insert(d.end(), {uint8_t(packed), 0, 0, 0});
            const std::vector<uint8_t> stored = packed ? deflated(body) : body;
            d.insert(d.end(), stored.begin(), stored.end());
            return make_png_chunk("iTXt", d);
        }
    }
    return {};
}

}  // namespace pixveil::test
