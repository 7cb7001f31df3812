// Parsing pixveil-batch's command line.
#include "batch/batch_options.h"

#include <charconv>
#include <limits>

namespace pixveil::batch {

namespace {

// A comma-separated list of integers that fit in 32 bits, or nothing.
std::optional<std::vector<int32_t>> parse_integers(std::string_view text) {
    std::vector<int32_t> values;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view part = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        int32_t value = 0;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, value);
        if (part.empty() || ec != std::errc() || ptr != end) return std::nullopt;
        values.push_back(value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return values;
}

std::optional<unsigned> parse_count(std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

BatchOptions refuse(std::string error) {
    BatchOptions refused;
    refused.action = BatchOptions::Action::Refuse;
    refused.error = std::move(error);
    return refused;
}

bool takes_value(std::string_view name) {
    return name == "--rect" || name == "--outline" || name == "--block" || name == "--regions" ||
           name == "-o" || name == "--output-dir" || name == "--format" || name == "-j" ||
           name == "--jobs";
}

}  // namespace

BatchOptions parse_batch_options(std::span<const std::string_view> arguments) {
    BatchOptions options;
    std::optional<BatchOptions::Action> request;
    bool options_ended = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (options_ended || word.size() < 2 || word.front() != '-') {
            options.files.emplace_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            if (!request) request = BatchOptions::Action::ShowHelp;
            continue;
        }
        if (word == "--version") {
            if (!request) request = BatchOptions::Action::ShowVersion;
            continue;
        }
        if (word == "--in-place") {
            options.in_place = true;
            continue;
        }
        if (word == "--plain") {
            options.regions.plain = true;
            continue;
        }
        if (word == "--faces" || word == "--text") {
            (word == "--faces" ? options.regions.faces : options.regions.text) = true;
            continue;
        }
        // The option's name and value, from "--name=value" or "--name value".
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        if (!takes_value(name)) return refuse("unknown option '" + std::string(word) + "'");
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return refuse("option '" + std::string(name) + "' needs a value");
        }

        if (name == "--rect") {
            const std::optional<std::vector<int32_t>> v = parse_integers(value);
            if (!v || v->size() != 4) {
                return refuse("--rect wants X0,Y0,X1,Y1 in whole pixels, not '" +
                              std::string(value) + "'");
            }
            options.regions.rects.push_back(PixelRect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
        } else if (name == "--outline") {
            const std::optional<std::vector<int32_t>> v = parse_integers(value);
            if (!v || v->size() < 6 || v->size() % 2 != 0) {
                return refuse("--outline wants at least three points X,Y,X,Y,X,Y, not '" +
                              std::string(value) + "'");
            }
            std::vector<PixelPos> points;
            for (size_t k = 0; k < v->size(); k += 2)
                points.push_back(PixelPos{(*v)[k], (*v)[k + 1]});
            options.regions.outlines.push_back(std::move(points));
        } else if (name == "--block") {
            const std::optional<unsigned> block = parse_count(value, kMinBlockSize, kMaxBlockSize);
            if (!block) {
                return refuse("--block wants a whole number from " + std::to_string(kMinBlockSize) +
                              " to " + std::to_string(kMaxBlockSize) + ", not '" +
                              std::string(value) + "'");
            }
            options.regions.block_size = *block;
            options.block_given = true;
        } else if (name == "--regions") {
            options.regions_file = std::string(value);
        } else if (name == "-o" || name == "--output-dir") {
            if (value.empty()) return refuse("the output directory is empty");
            options.output_dir = std::string(value);
        } else if (name == "--format") {
            std::string format(value);
            if (!format.empty() && format.front() == '.') format.erase(0, 1);
            if (format.empty()) return refuse("--format wants an extension such as png or jpg");
            options.format = std::move(format);
        } else {  // -j, --jobs
            const std::optional<unsigned> jobs = parse_count(value, 1, 4096);
            if (!jobs) return refuse("--jobs wants a whole number from 1 to 4096");
            options.jobs = *jobs;
        }
    }

    if (request) {
        BatchOptions answer;
        answer.action = *request;
        return answer;
    }
    if (options.in_place && options.output_dir)
        return refuse("--in-place and -o exclude each other");
    if (options.in_place && options.format) {
        return refuse("--in-place keeps each file's format; --format needs -o");
    }
    if (!options.in_place && !options.output_dir) {
        return refuse("say where to write: -o DIR, or --in-place to replace the inputs");
    }
    if (options.regions.empty() && !options.regions_file) {
        return refuse("nothing to mask: give --rect, --outline, --faces, --text or --regions");
    }
    if (options.files.empty() && !options.regions_file) return refuse("no input files");
    return options;
}

std::string batch_help_text() {
    return "Usage: pixveil-batch [OPTION]... -o DIR FILE...\n"
           "       pixveil-batch [OPTION]... --in-place FILE...\n"
           "Masks the same areas of many pictures with Pixveil's mosaic, without a window.\n"
           "The pixels written are the ones Pixveil saves after the same marks.\n"
           "\n"
           "Areas (in picture pixels, (0,0) at the top left; each option may be repeated):\n"
           "  --rect X0,Y0,X1,Y1       the rectangle from (X0,Y0) up to, not including, (X1,Y1)\n"
           "  --outline X,Y,X,Y,X,Y... the closed outline through these points (3 or more)\n"
           "  --faces                  every face found in the picture, with blocks large enough\n"
           "                           that a face is at most 8 blocks across\n"
           "  --text                   every line of text found (English and Japanese), with\n"
           "                           the mosaic protected against guessing\n"
           "  --block N                mosaic block edge in pixels, 4 to 60 (default 12)\n"
           "  --plain                  the exact plain mosaic for the rectangles, outlines and\n"
           "                           faces instead of the one protected against guessing\n"
           "                           (a plain mosaic of a short number or word can be undone\n"
           "                           by trying every candidate); text stays protected\n"
           "  --regions FILE.json      areas per file, added to the ones above:\n"
           "                           {\"a.jpg\": {\"rects\": [[X0,Y0,X1,Y1]],\n"
           "                                      \"outlines\": [[[X,Y],[X,Y],[X,Y]]],\n"
           "                                      \"block\": 16}}\n"
           "                           without FILE arguments, every file it names is masked\n"
           "\n"
           "Output:\n"
           "  -o, --output-dir DIR     write each result into DIR under its own name; an input\n"
           "                           is never overwritten this way\n"
           "  --format EXT             write this format (png, jpg, webp, ...) instead of the\n"
           "                           input's own; PNG output keeps a PNG input's metadata\n"
           "  --in-place               replace each input with its masked picture\n"
           "  -j, --jobs N             files processed at once (default: one per core)\n"
           "  -h, --help               show this help and exit\n"
           "      --version            show the version and exit\n"
           "\n"
           "Every file is written completely before it replaces anything; where the output\n"
           "folder does not allow that, the file fails and the old one is kept as it was.\n"
           "A file that fails is reported and the others are still processed; a file with no\n"
           "area, or with an area wholly outside the picture, fails rather than being written\n"
           "unmasked, and so does one in which a search asked for cannot run (no OCR language\n"
           "data, say). Found faces and text are masked as Pixveil's \"すべて適用\" masks them;\n"
           "a picture in which nothing is found gets only the other areas.\n"
           "Exit status: 0 when every file was written, 1 when any failed, 2 for a command line\n"
           "that cannot be run.\n";
}

}  // namespace pixveil::batch
