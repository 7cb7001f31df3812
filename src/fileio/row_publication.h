// The rows of a picture being decoded, made visible to another thread as they become final, so
// that it can copy them (upload them to a texture, say) while the decoder goes on with the rest.
//
// A decoder that writes its rows from the top, each once, in place into the buffer it returns,
// tells the publication the picture's size as soon as it knows it (announce), so that the
// reader can prepare while the buffer is made, then where the buffer is (begin), then how many
// rows from the top are final (publish). Before the buffer is freed or any published row is written
// again (the decode failed, the picture is to be turned), the decoding side withdraws the
// publication: that waits until no reader holds the rows, and from then on readers see none. A
// decoder that will publish nothing withdraws at once, so that no reader waits for rows. A
// publication that is not begun yet, or was withdrawn, has nothing to read: the reader then takes
// the picture the usual way once it is handed over.
//
// The count of final rows is published with release order and read with acquire order, so a
// reader sees every byte of the rows it is told are final; the decoder does not wait for
// readers except when it withdraws.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pixveil {

class RowPublication {
  public:
    RowPublication() = default;
    RowPublication(const RowPublication&) = delete;
    RowPublication& operator=(const RowPublication&) = delete;

    // ---- The decoding thread

    // The picture will be width x height pixels; its buffer is not there yet. Optional before
    // begin(), with the same size; ignored after a withdrawal.
    void announce(uint32_t width, uint32_t height) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (withdrawn_ || width_ != 0) return;
        width_ = width;
        height_ = height;
    }

    // The width x height picture's rows (width * 4 bytes each, no padding) will be written from
    // the top into `pixels`, which stays where it is until withdrawn or handed over. None is
    // final yet. Once per publication; ignored after a withdrawal.
    void begin(uint32_t width, uint32_t height, const uint8_t* pixels) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (withdrawn_ || pixels_ != nullptr) return;
        width_ = width;
        height_ = height;
        pixels_ = pixels;
    }

    // Rows [0, rows) are final; never fewer than told before.
    void publish(uint32_t rows) { final_rows_.store(rows, std::memory_order_release); }

    // The rows are about to change or to be freed: waits for a reader inside read() to
    // return; no reader sees them afterwards. Safe to call more than once.
    void withdraw() {
        const std::lock_guard<std::mutex> lock(mutex_);
        withdrawn_ = true;
        pixels_ = nullptr;
    }

    // ---- The reading thread

    struct Rows {
        const uint8_t* pixels;  // the first row; null while only the size is announced
        uint32_t width;
        uint32_t height;
        uint32_t final_rows;  // rows [0, final_rows) may be read; 0 while `pixels` is null
    };

    // Calls `read(const Rows&)` while the rows cannot be withdrawn, and returns true; returns
    // false without calling it when not even the size is known yet, or it was withdrawn.
    template <typename Read>
    bool read(Read&& read) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (withdrawn_ || width_ == 0) return false;
        const Rows rows{pixels_, width_, height_,
                        pixels_ ? final_rows_.load(std::memory_order_acquire) : 0};
        read(rows);
        return true;
    }

    bool withdrawn() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return withdrawn_;
    }

  private:
    mutable std::mutex mutex_;
    const uint8_t* pixels_ = nullptr;  // under mutex_; null before begin() and once withdrawn
    uint32_t width_ = 0;               // under mutex_; 0 until announced or begun
    uint32_t height_ = 0;              // under mutex_
    bool withdrawn_ = false;           // under mutex_
    std::atomic<uint32_t> final_rows_{0};
};

// Withdraws the publication when it goes out of scope, unless the rows were handed on (the
// decoded picture leaves the scope whole). Declared after the picture's buffer, so that it
// withdraws before the buffer is freed on any way out: a failure, an exception.
class WithdrawUnlessHandedOn {
  public:
    explicit WithdrawUnlessHandedOn(RowPublication* rows) : rows_(rows) {}
    WithdrawUnlessHandedOn(const WithdrawUnlessHandedOn&) = delete;
    WithdrawUnlessHandedOn& operator=(const WithdrawUnlessHandedOn&) = delete;
    ~WithdrawUnlessHandedOn() {
        if (rows_ != nullptr) rows_->withdraw();
    }
    void handed_on() { rows_ = nullptr; }

  private:
    RowPublication* rows_;
};

}  // namespace pixveil
