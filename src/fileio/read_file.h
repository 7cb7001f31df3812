// Reading a whole file into memory, with the operating system's description on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pixveil {

// The largest file read whole. Any picture within the decoder's limit is far smaller even when
// stored uncompressed with 16-bit samples, so only absurd files are refused.
inline constexpr uint64_t kMaxFileBytes = uint64_t(2) << 30;

// The file's bytes, or nothing with `error` set: the operating system's description for a
// missing or unreadable file or a directory, or a plain sentence for a file that is not a
// regular file or is larger than kMaxFileBytes. Never blocks on a FIFO or a device.
std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                    std::string& error);

}  // namespace pixveil
