// One zlib stream deflated in bands on several threads. Each band is deflated on its own, primed
// with the 32 KiB that precede it as its dictionary and ended on a byte boundary without ending
// the stream; the last band ends it. The bands' raw streams, one after another behind a single
// zlib header, and the bands' Adler-32 sums combined into one, make an ordinary zlib stream
// that any inflater reads. The bytes depend on the band layout and the settings only, never on
// the number of threads; a single band gives exactly what zlib writes in one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/progress_sink.h"

namespace pixveil {

// zlib's own values for deflateInit2: level, strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...) and
// memory level. The memory level also sets how many symbols a deflate block holds at most:
// larger blocks save block headers on busy data, smaller ones follow changing data better. A
// band that shrinks below `second_try_below` of its size is deflated again with
// `second_memory_level` (unless 0), and the shorter result is kept.
struct DeflateSettings {
    int level = 1;
    int strategy = 0;
    int memory_level = 8;
    int second_memory_level = 0;
    double second_try_below = 0;
};

// The data of one band as its source writes it: up to 32 KiB of the data that come before the
// band in the whole stream (as much as there is), then the band's own data.
struct BandData {
    std::vector<uint8_t> bytes;
    size_t preceding = 0;  // how many leading bytes of `bytes` precede the band
    // The source's own working memory, kept from one band to the next on the same thread.
    std::vector<uint8_t> scratch;
};

// Fills `out` with band `band`. Called on worker threads, several bands at once.
using BandSource = std::function<void(size_t band, BandData& out)>;

// The zlib stream of bands [0, band_count) in pieces that, put one after another, are the
// stream: the header, one piece per band, the Adler-32 trailer. Runs on up to `threads` threads
// (at least one). False with `error` when zlib fails. Each band finished is reported into
// `progress`, from whichever thread finished it, one at a time.
bool deflate_bands(size_t band_count, const BandSource& source, const DeflateSettings& settings,
                   unsigned threads, std::vector<std::vector<uint8_t>>& pieces, std::string& error,
                   ProgressSpan progress = {});

// The bytes preceding a band that prime its dictionary: deflate's whole window.
inline constexpr size_t kDeflateDictionaryBytes = size_t(32) << 10;

}  // namespace pixveil
