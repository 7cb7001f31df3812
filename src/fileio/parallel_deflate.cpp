// Deflating bands in parallel into one zlib stream; see parallel_deflate.h.
#include "fileio/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace pixveil {

namespace {

constexpr int kWindowBits = 15;

// Runs task(i, worker) for every i in [0, count) on up to `threads` threads, the calling one
// among them, each pulling the next index. A thread that the system refuses to start leaves
// its share to the others. The first exception stops the remaining tasks and is rethrown here.
template <class Task>
void run_in_parallel(unsigned threads, size_t count, const Task& task) {
    std::atomic<size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&](unsigned worker) {
        try {
            for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                task(i, worker);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next.store(count);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < threads; ++w) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& t : pool)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

struct DeflateStreamDeleter {
    void operator()(z_stream* stream) const {
        deflateEnd(stream);
        delete stream;
    }
};
using DeflateStream = std::unique_ptr<z_stream, DeflateStreamDeleter>;

// One worker's reusable state.
struct Worker {
    DeflateStream stream;
    DeflateStream second_stream;
    BandData band;
    std::vector<uint8_t> output;
    std::vector<uint8_t> second_output;
};

// The two header bytes zlib writes for these settings and a 32 KiB window.
std::vector<uint8_t> zlib_header(const DeflateSettings& settings) {
    unsigned level_flags = 3;
    if (settings.strategy >= Z_HUFFMAN_ONLY || settings.level < 2) {
        level_flags = 0;
    } else if (settings.level < 6) {
        level_flags = 1;
    } else if (settings.level == 6 || settings.level == Z_DEFAULT_COMPRESSION) {
        level_flags = 2;
    }
    unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8;
    header |= level_flags << 6;
    header += 31 - header % 31;
    return {uint8_t(header >> 8), uint8_t(header)};
}

// Runs deflate with `flush` until it has taken all input and written all it has, growing the
// output as needed. Z_OK or Z_STREAM_END on success.
int deflate_all(z_stream& stream, std::vector<uint8_t>& output, size_t& written, int flush) {
    for (;;) {
        if (written == output.size()) output.resize(output.size() + output.size() / 2 + 4096);
        stream.next_out = output.data() + written;
        stream.avail_out = uInt(output.size() - written);
        const int rc = deflate(&stream, flush);
        written = output.size() - stream.avail_out;
        if (rc == Z_STREAM_END) return rc;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return rc;
        // Room left over means deflate has taken all input and written all it has for this
        // flush; only the end of the stream must still be waited for.
        if (stream.avail_out > 0) return flush == Z_FINISH ? Z_BUF_ERROR : Z_OK;
    }
}

// Ends the current deflate block and brings the stream to a byte boundary without ending it.
// Empty fixed-code blocks (10 bits each) pad to the boundary where they can; otherwise an
// empty stored block does (as Z_SYNC_FLUSH writes), which costs a few bytes more.
int align_to_byte(z_stream& stream, std::vector<uint8_t>& output, size_t& written) {
    int rc = deflate_all(stream, output, written, Z_BLOCK);
    if (rc != Z_OK) return rc;
    int bits = 0;
    rc = deflatePending(&stream, nullptr, &bits);
    if (rc != Z_OK) return rc;
    if (bits & 1) return deflate_all(stream, output, written, Z_SYNC_FLUSH);
    if ((bits & 7) == 0) return Z_OK;
    while (bits & 7) {
        rc = deflatePrime(&stream, 10, 2);
        if (rc == Z_OK) rc = deflatePending(&stream, nullptr, &bits);
        if (rc != Z_OK) return rc;
    }
    return deflate_all(stream, output, written, Z_BLOCK);
}

}  // namespace

bool deflate_bands(size_t band_count, const BandSource& source, const DeflateSettings& settings,
                   unsigned threads, std::vector<std::vector<uint8_t>>& pieces, std::string& error,
                   ProgressSpan progress) {
    assert(band_count > 0 && "a stream has at least one band");
    pieces.assign(band_count + 2, {});
    pieces.front() = zlib_header(settings);
    std::vector<uLong> adlers(band_count);
    std::vector<size_t> lengths(band_count);
    std::vector<Worker> workers(std::max(1u, threads));
    std::atomic<int> zlib_failure{Z_OK};
    // The sink is told one band at a time, so the count it sees only rises.
    std::mutex progress_mutex;
    size_t bands_done = 0;

    run_in_parallel(unsigned(workers.size()), band_count, [&](size_t band, unsigned w) {
        if (zlib_failure.load() != Z_OK) return;
        Worker& worker = workers[w];
        BandData& data = worker.band;
        data.bytes.clear();
        data.preceding = 0;
        source(band, data);
        assert(data.preceding <= data.bytes.size() &&
               "the preceding bytes lie inside the band data");
        const size_t preceding = std::min(data.preceding, kDeflateDictionaryBytes);
        const uint8_t* own = data.bytes.data() + data.preceding;
        const size_t own_length = data.bytes.size() - data.preceding;
        const bool last = band + 1 == band_count;
        auto deflate_with = [&](int memory_level, DeflateStream& stream,
                                std::vector<uint8_t>& output, size_t& written) {
            int rc = Z_OK;
            if (!stream) {
                stream.reset(new z_stream{});
                rc = deflateInit2(stream.get(), settings.level, Z_DEFLATED, -kWindowBits,
                                  memory_level, settings.strategy);
                if (rc != Z_OK) return rc;  // deflateEnd on it later only reports an error
            } else {
                rc = deflateReset(stream.get());
            }
            if (rc == Z_OK && preceding > 0)
                rc = deflateSetDictionary(stream.get(), own - preceding, uInt(preceding));
            const size_t bound = deflateBound(stream.get(), uLong(own_length)) + 64;
            if (output.size() < bound) output.resize(bound);
            written = 0;
            stream->next_in = const_cast<Bytef*>(own);
            stream->avail_in = uInt(own_length);
            if (rc == Z_OK)
                rc = deflate_all(*stream, output, written, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_OK && !last) rc = align_to_byte(*stream, output, written);
            if (rc == (last ? Z_STREAM_END : Z_OK)) return Z_OK;
            return rc == Z_OK || rc == Z_STREAM_END ? Z_STREAM_ERROR : rc;
        };
        size_t written = 0;
        int rc = deflate_with(settings.memory_level, worker.stream, worker.output, written);
        std::vector<uint8_t>* best = &worker.output;
        if (rc == Z_OK && settings.second_memory_level != 0 &&
            double(written) < settings.second_try_below * double(own_length)) {
            size_t second_written = 0;
            rc = deflate_with(settings.second_memory_level, worker.second_stream,
                              worker.second_output, second_written);
            if (rc == Z_OK && second_written < written) {
                best = &worker.second_output;
                written = second_written;
            }
        }
        if (rc != Z_OK) {
            zlib_failure.store(rc);
            return;
        }
        pieces[band + 1].assign(best->begin(), best->begin() + ptrdiff_t(written));
        adlers[band] = adler32(adler32(0, nullptr, 0), own, uInt(own_length));
        lengths[band] = own_length;
        if (progress.active()) {
            const std::lock_guard<std::mutex> lock(progress_mutex);
            progress.report(++bands_done, band_count);
        }
    });
    if (zlib_failure.load() != Z_OK) {
        error = std::string("the compressor failed: ") + zError(zlib_failure.load());
        pieces.clear();
        return false;
    }
    uLong adler = adlers[0];
    for (size_t band = 1; band < band_count; ++band)
        adler = adler32_combine(adler, adlers[band], z_off_t(lengths[band]));
    pieces.back() = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                     uint8_t(adler)};
    return true;
}

}  // namespace pixveil
