// Reading per-file regions from JSON (nlohmann::json, with the order of the file kept).
#include "batch/region_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "batch/same_file_index.h"
#include "fileio/escaped_text.h"
#include "fileio/read_file.h"

namespace pixveil::batch {

namespace {

using Json = nlohmann::ordered_json;

// Region files are written by people and scripts; nothing real comes near this.
constexpr size_t kMaxRegionFileBytes = size_t(64) << 20;

// Turns a JSON object keyed by file name into one FileRegions per key, in the order of the file,
// and refuses the whole file at the first problem. read_region_file limits the size, loads the
// bytes, has parse_region_file interpret them and then compares the names by the file they mean.
// Parsing takes two passes: a callback notes repeated keys while the library builds the document,
// then read_entry and its helpers check the values. They throw Refusal, which parse_region_file
// catches and turns into its error text.
struct Refusal {
    std::string what;
};

// The library stores non-negative integers as unsigned, so these are compared as uint64_t first;
// converting a huge one to int64_t could make it negative and let it pass the range check.
// 3000000000 is out of range, while 10.0 is a floating-point value and is refused as not whole.
int32_t whole_int32(const Json& value, const std::string& where) {
    if (!value.is_number_integer()) throw Refusal{where + ": expected a whole number"};
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > uint64_t(std::numeric_limits<int32_t>::max())) {
            throw Refusal{where + ": the number is out of range"};
        }
        return int32_t(v);
    }
    const int64_t v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        throw Refusal{where + ": the number is out of range"};
    }
    return int32_t(v);
}

// Returns its own argument, so the check can stand in the head of a range-based for loop without
// copying the array.
const Json& array_member(const Json& value, const std::string& where) {
    if (!value.is_array()) throw Refusal{where + ": expected an array"};
    return value;
}

// Every member is optional and they may come in any order. An entry of {} is accepted here;
// plan_batch refuses its file later if the command line adds no areas either.
FileRegions read_entry(const std::string& file, const Json& entry) {
    const std::string where = "\"" + escaped_text(file) + "\"";
    if (!entry.is_object()) throw Refusal{where + ": expected an object"};
    FileRegions result;
    result.file = file;
    for (const auto& [key, value] : entry.items()) {
        if (key == "rects") {
            size_t index = 0;
            for (const Json& rect : array_member(value, where + ".rects")) {
                // Positions count from 0: a bad number in the second rectangle of a.png is
                // reported at "a.png".rects[1].
                const std::string at = where + ".rects[" + std::to_string(index++) + "]";
                if (!rect.is_array() || rect.size() != 4) {
                    throw Refusal{at + ": expected [X0, Y0, X1, Y1]"};
                }
                result.regions.rects.push_back(
                    PixelRect{whole_int32(rect[0], at), whole_int32(rect[1], at),
                              whole_int32(rect[2], at), whole_int32(rect[3], at)});
            }
        } else if (key == "outlines") {
            size_t index = 0;
            for (const Json& outline : array_member(value, where + ".outlines")) {
                const std::string at = where + ".outlines[" + std::to_string(index++) + "]";
                if (!outline.is_array() || outline.size() < 3) {
                    throw Refusal{at + ": expected at least three points [X, Y]"};
                }
                std::vector<PixelPos> points;
                for (const Json& point : outline) {
                    if (!point.is_array() || point.size() != 2) {
                        throw Refusal{at + ": expected points [X, Y]"};
                    }
                    points.push_back(
                        PixelPos{whole_int32(point[0], at), whole_int32(point[1], at)});
                }
                result.regions.outlines.push_back(std::move(points));
            }
        } else if (key == "block") {
            const int32_t block = whole_int32(value, where + ".block");
            if (block < int32_t(kMinBlockSize) || block > int32_t(kMaxBlockSize)) {
                throw Refusal{where + ".block: expected " + std::to_string(kMinBlockSize) + " to " +
                              std::to_string(kMaxBlockSize)};
            }
            result.regions.block_size = uint32_t(block);
            // block_size alone cannot show that a size was given, as it starts at the default.
            // plan_batch needs this flag to decide whether to take the size over.
            result.block_given = true;
        } else {
            // Refused rather than skipped, so that a misspelt "rects" does not leave areas
            // unmasked without notice.
            throw Refusal{where + ": unknown key \"" + escaped_text(key) +
                          "\" (rects, outlines, block)"};
        }
    }
    return result;
}

}  // namespace

// Catches different spellings of one file, which are distinct JSON keys and so pass the check for
// repeated keys in parse_region_file. Stops at the first pair.
bool each_file_named_once(const std::vector<FileRegions>& entries, std::string& error) {
    SameFileIndex named;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (const std::optional<size_t> earlier = named.add(entries[i].file, i)) {
            error = "\"" + escaped_text(entries[i].file) + "\" and \"" +
                    escaped_text(entries[*earlier].file) +
                    "\" name the same file; give each file once, with all of its areas";
            return false;
        }
    }
    return true;
}

std::optional<std::vector<FileRegions>> parse_region_file(std::string_view text,
                                                          std::string& error) {
    // The library keeps the last of two equal keys of an object, so a file named twice or a
    // member given twice ("rects" twice, say) would lose the other one's areas unseen. Every
    // object's keys are noted as they are read, and the first repeated one refuses the file.
    std::optional<std::string> duplicate;
    // A stack with one set per open object, so the same key in two different objects is no repeat.
    std::vector<std::set<std::string>> keys_of_open_objects;
    std::vector<std::pair<int, std::string>> key_path;  // depth and key of the enclosing keys
    const Json::parser_callback_t note_keys = [&](int depth, Json::parse_event_t event,
                                                  Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys_of_open_objects.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!keys_of_open_objects.empty()) keys_of_open_objects.pop_back();
        } else if (event == Json::parse_event_t::key && parsed.is_string() && depth >= 1 &&
                   !keys_of_open_objects.empty()) {
            const std::string& key = parsed.get_ref<const std::string&>();
            // Drops keys of this depth or deeper, which leaves just the keys that enclose the new
            // one. For {"a.png": {"rects": [], "rects": []}}, the path is a.png (1), rects (2)
            // when the second "rects" arrives at depth 2; the first is popped, and the message
            // reads "a.png": "rects" is given twice.
            while (!key_path.empty() && key_path.back().first >= depth)
                key_path.pop_back();
            if (!keys_of_open_objects.back().insert(key).second && !duplicate) {
                // Depth 1 is the outermost object, whose keys are file names; deeper keys are
                // members and are reported with their path.
                if (depth == 1) {
                    duplicate = "\"" + escaped_text(key) + "\" is named twice";
                } else {
                    std::string where;
                    for (const auto& [outer_depth, outer] : key_path)
                        where += "\"" + escaped_text(outer) + "\": ";
                    duplicate = where + "\"" + escaped_text(key) + "\" is given twice";
                }
            }
            key_path.emplace_back(depth, key);
        }
        // The callback only observes: returning false would drop the value from the document.
        return true;
    };
    Json document;
    try {
        document = Json::parse(text.begin(), text.end(), note_keys);
    } catch (const Json::exception& e) {
        // The library's message quotes the bytes it last read.
        error = "not valid JSON: " + escaped_text(e.what());
        return std::nullopt;
    }
    // Looked at after the parse has ended, so a syntax error further on is reported in place of
    // the repeated key.
    if (duplicate) {
        error = *duplicate;
        return std::nullopt;
    }
    if (!document.is_object()) {
        error = "expected an object whose keys are file names";
        return std::nullopt;
    }
    std::vector<FileRegions> entries;
    try {
        for (const auto& [file, entry] : document.items())
            entries.push_back(read_entry(file, entry));
    } catch (const Refusal& refusal) {
        error = refusal.what;
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<FileRegions>> read_region_file(const std::filesystem::path& path,
                                                         std::string& error) {
    std::error_code size_error;
    const uintmax_t size = std::filesystem::file_size(path, size_error);
    // Checked before reading, so that an oversized file is not loaded; exactly 64 MiB still
    // passes. If the size cannot be learned, the reading below decides and sets the error.
    if (!size_error && size > kMaxRegionFileBytes) {
        error = "the region file is larger than 64 MiB";
        return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> bytes = read_whole_file(path, error);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::optional<std::vector<FileRegions>> entries = parse_region_file(text, error);
    // After a failed parse, entries is empty and this check is passed over, which keeps the
    // parser's error message.
    if (entries && !each_file_named_once(*entries, error)) return std::nullopt;
    return entries;
}

}  // namespace pixveil::batch
