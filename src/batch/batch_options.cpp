// Parsing pixveil-batch's command line.
#include "batch/batch_options.h"

#include <charconv>
#include <limits>

#include "fileio/escaped_text.h"

namespace pixveil::batch {

namespace {

// A comma-separated list of integers that fit in 32 bits, or nothing.
std::optional<std::vector<int32_t>> parse_integers(std::string_view text) {
    // Splits at commas and converts piece by piece, stopping at the first bad piece, so a caller
    // gets either the whole list or nothing. How many numbers are right is left to the caller:
    // four for --rect, an even count of six or more for --outline.
    std::vector<int32_t> values;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // The last piece has no comma after it, and a count of npos makes substr run to the end of
        // the text.
        const std::string_view part = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        int32_t value = 0;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, value);
        // ptr must reach the end of the piece, or "12px" would pass as 12. from_chars takes a
        // leading minus but neither a plus sign nor leading blanks, so "-5,0" is accepted while
        // "+5,0" and "5, 0" are not. A number beyond 32 bits, such as 2147483648, comes back with
        // an error in ec and is refused too.
        if (part.empty() || ec != std::errc() || ptr != end) return std::nullopt;
        values.push_back(value);
        if (comma == std::string_view::npos) break;
        // After a trailing comma, start equals the text's length, which substr still allows; the
        // next piece is then empty and refused. "1,2," therefore gives nothing rather than two
        // numbers.
        start = comma + 1;
    }
    return values;
}

// A whole decimal number from low to high, both included, or nothing. It backs --block and --jobs,
// which word their own messages. Since value is unsigned, from_chars does not recognise a minus
// sign, and "-3" fails instead of wrapping round to a huge count.
std::optional<unsigned> parse_count(std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Starts from fresh options, so nothing parsed before the error reaches the caller, only the
// action and the message. Text quoted from the command line is passed through escaped_text by the
// callers before it gets here.
BatchOptions refuse(std::string error) {
    BatchOptions refused;
    refused.action = BatchOptions::Action::Refuse;
    refused.error = std::move(error);
    return refused;
}

// The names that consume a value, in step with the chain of branches in parse_batch_options. That
// chain ends in a plain else for -j and --jobs, so a name added here without a branch of its own
// would be read as a job count.
bool takes_value(std::string_view name) {
    return name == "--rect" || name == "--outline" || name == "--block" || name == "--regions" ||
           name == "-o" || name == "--output-dir" || name == "--format" || name == "-j" ||
           name == "--jobs" || name == "--files-from" || name == "--report" || name == "--phrase";
}

}  // namespace

// Works in two stages: one pass over the words fills the options, then the combinations are
// checked, so options may come in any order. The first bad word ends the pass with a refusal.
// Repeated --rect, --outline and --phrase add up, while a repeated single setting such as -o or
// --block keeps the last value. No file is opened here; main reads the lists and region files
// afterwards.
BatchOptions parse_batch_options(std::span<const std::string_view> arguments) {
    BatchOptions options;
    // Only noted during the pass and answered after it: the first of --help and --version wins,
    // and a malformed option anywhere on the line is still refused, as in "--help --bogus".
    std::optional<BatchOptions::Action> request;
    bool options_ended = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        // A lone "-" and an empty word are shorter than two characters and count as file names.
        // After "--" every word does, which is how a file called "-a.jpg" can be given.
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
        if (word == "--keep-metadata") {
            options.keep_metadata = true;
            continue;
        }
        if (word == "-0" || word == "--null") {
            options.null_separated = true;
            continue;
        }
        if (word == "--skip-existing") {
            options.skip_existing = true;
            continue;
        }
        if (word == "--plain") {
            options.regions.plain = true;
            continue;
        }
        // Both fields are plain flags, so the conditional yields the chosen field itself and the
        // assignment lands in it.
        if (word == "--faces" || word == "--text") {
            (word == "--faces" ? options.regions.faces : options.regions.text) = true;
            continue;
        }
        if (word == "--personal") {
            options.regions.personal = true;
            continue;
        }
        // The option's name and value, from "--name=value" or "--name value".
        const size_t equals = word.find('=');
        // Without an equals sign, find gives npos and the name is the whole word. A value cannot
        // be glued to a short option: "-j4" is looked up as a name and refused, while "-j 4" and
        // "-j=4" both work.
        const std::string_view name = word.substr(0, equals);
        // Flags handled above match only as whole words, so "--faces=yes" arrives here, is not
        // among the names taking a value, and is refused.
        if (!takes_value(name)) return refuse("unknown option '" + escaped_text(word) + "'");
        std::string_view value;
        if (equals != std::string_view::npos) {
            // Only the first equals sign separates, so "--phrase=a=b" looks for "a=b". The value
            // may be empty, as in "--rect=", and each branch below decides what that means.
            value = word.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next word is taken whatever it looks like, and ++i keeps the loop from reading
            // it again. A leading dash must not stop it: "--rect -5,0,10,10" has a negative
            // coordinate, and "--files-from -" names the standard input.
            value = arguments[++i];
        } else {
            return refuse("option '" + escaped_text(name) + "' needs a value");
        }

        if (name == "--rect") {
            const std::optional<std::vector<int32_t>> v = parse_integers(value);
            if (!v || v->size() != 4) {
                return refuse("--rect wants X0,Y0,X1,Y1 in whole pixels, not '" +
                              escaped_text(value) + "'");
            }
            options.regions.rects.push_back(PixelRect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
        } else if (name == "--outline") {
            const std::optional<std::vector<int32_t>> v = parse_integers(value);
            // Six numbers make the three points an outline needs at least. The even count also
            // keeps the k + 1 below inside the list: "0,0,10,0,10,10" gives three points, while a
            // seventh number is refused.
            if (!v || v->size() < 6 || v->size() % 2 != 0) {
                return refuse("--outline wants at least three points X,Y,X,Y,X,Y, not '" +
                              escaped_text(value) + "'");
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
                              escaped_text(value) + "'");
            }
            options.regions.block_size = *block;
            // Records that the size was asked for, which block_size alone cannot show when the
            // number given equals the default.
            options.block_given = true;
        } else if (name == "--phrase") {
            // Spaces are ignored when a phrase is compared with the picture's text, so one made
            // only of blanks would leave nothing to look for. Otherwise the phrase is stored as
            // typed, outer blanks included.
            if (value.find_first_not_of(" \t") == std::string_view::npos)
                return refuse("--phrase wants a word to find, not an empty one");
            options.regions.phrases.emplace_back(value);
        } else if (name == "--regions") {
            options.regions_file = std::string(value);
        } else if (name == "-o" || name == "--output-dir") {
            if (value.empty()) return refuse("the output directory is empty");
            // The words are only views of the arguments, so values kept in the options are copied
            // into strings of their own.
            options.output_dir = std::string(value);
        } else if (name == "--files-from") {
            if (value.empty()) return refuse("--files-from wants a file, or - for the input");
            options.files_from = std::string(value);
        } else if (name == "--report") {
            if (value.empty()) return refuse("--report wants a file to write");
            options.report = std::string(value);
        } else if (name == "--format") {
            std::string format(value);
            // Both ".png" and "png" end up as "png", since the encoding side expects the extension
            // without its dot. One dot is removed at most, and a lone "." becomes empty and is
            // refused next.
            if (!format.empty() && format.front() == '.') format.erase(0, 1);
            if (format.empty()) return refuse("--format wants an extension such as png or jpg");
            options.format = std::move(format);
        } else {  // -j, --jobs
            // Zero is refused rather than read as "choose for me"; leaving the option out is what
            // gives the default.
            const std::optional<unsigned> jobs = parse_count(value, 1, 4096);
            if (!jobs) return refuse("--jobs wants a whole number from 1 to 4096");
            options.jobs = *jobs;
        }
    }

    // Answered before the combination checks, since "--help" alone names no files, areas or output
    // and would fail them. The answer is built afresh and carries the action only.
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
    // Together with the first check above, this leaves exactly one of in_place and output_dir set
    // in options that are run.
    if (!options.in_place && !options.output_dir) {
        return refuse("say where to write: -o DIR, or --in-place to replace the inputs");
    }
    // A region file counts as areas by its presence alone, because its contents are not known
    // until main reads it.
    if (options.regions.empty() && !options.regions_file) {
        return refuse(
            "nothing to mask: give --rect, --outline, --faces, --text, --personal, --phrase or "
            "--regions");
    }
    if (options.null_separated && !options.files_from) {
        return refuse("-0 says how --files-from's list is separated; give --files-from");
    }
    if (options.skip_existing && options.in_place) {
        return refuse("--skip-existing needs -o: with --in-place every output exists");
    }
    // Names can still come from a list or from the region file, neither of which has been read
    // yet. A list that turns out empty is dealt with in main, which ends there instead of falling
    // back on the region file's names.
    if (options.files.empty() && !options.files_from && !options.regions_file) {
        return refuse("no input files");
    }
    // The action is not assigned on this path, so it keeps the default from BatchOptions, which
    // main has to see as Run.
    return options;
}

// The figures in this text are typed in, not taken from the code. The block range "4 to 60" has to
// follow kMinBlockSize and kMaxBlockSize, and the exit statuses have to follow main. A new option
// needs its entry here as well as in the parser.
std::string batch_help_text() {
    return "Usage: pixveil-batch [OPTION]... -o DIR FILE...\n"
           "       pixveil-batch [OPTION]... -o DIR --files-from LIST\n"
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
           "  --personal               every personal detail in the text: e-mail addresses,\n"
           "                           phone numbers, postal codes and addresses, card and\n"
           "                           account numbers, URLs with a path; protected like --text\n"
           "  --phrase WORD            every place the picture's text reads WORD (case and\n"
           "                           spaces ignored, also inside longer words), protected\n"
           "                           like --text\n"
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
           "                           input's own\n"
           "  --in-place               replace each input with its masked picture\n"
           "  --keep-metadata          PNG output from a PNG input also keeps the input's other\n"
           "                           metadata (Exif, XMP, text chunks: places, names, devices),\n"
           "                           without thumbnails and previews\n"
           "\n"
           "  -j, --jobs N             files processed at once (default: one per core)\n"
           "  -h, --help               show this help and exit\n"
           "      --version            show the version and exit\n"
           "\n"
           "Many files:\n"
           "  --files-from FILE        also process the files named in FILE, one per line\n"
           "                           (- reads the names from the standard input)\n"
           "  -0, --null               the names in that list end in a NUL byte instead\n"
           "                           (find -print0), so any name can be given\n"
           "  --skip-existing          leave a file whose output exists already: outputs are\n"
           "                           written whole or not at all, so it is done; a run\n"
           "                           that was stopped goes on where it stopped\n"
           "  --report FILE.jsonl      write one JSON line per file as it ends (the file is\n"
           "                           emptied first): input, output, status (written,\n"
           "                           skipped, failed, interrupted), error, areas, faces,\n"
           "                           text_lines, seconds; each line is written whole at once\n"
           "\n"
           "A written file keeps, of its input's metadata, only the colour profile (or PNG's\n"
           "colour chunks) and the resolution, in every format that has a place for them;\n"
           "positions, names, serial numbers, comments, XMP and IPTC are left out.\n"
           "\n"
           "A JPEG written from a JPEG input of the same size that is shown as stored (no\n"
           "Exif turn) keeps the input's own data outside the mask: every 8 x 8 to 16 x 16\n"
           "block group (MCU) that no area touches is copied unchanged, and only the touched\n"
           "ones are coded again, with the input's quality tables. The closing line counts\n"
           "these files as \"kept outside the mask\". Other JPEGs are encoded at quality 75.\n"
           "\n"
           "Every file is written completely before it replaces anything; where the output\n"
           "folder does not allow that, the file fails and the old one is kept as it was; so\n"
           "does a file with other names (hard links), which a replacement would leave\n"
           "showing the unmasked picture.\n"
           "A file that fails is reported and the others are still processed; a file with no\n"
           "area, or with an area wholly outside the picture, fails rather than being written\n"
           "unmasked, and so does one in which a search asked for cannot run (no OCR language\n"
           "data, say). Found faces and text are masked as Pixveil's \"すべて適用\" masks them;\n"
           "a picture in which nothing is found gets only the other areas.\n"
           "SIGINT, SIGTERM or SIGHUP give up the files under way (nothing half-written and no\n"
           "temporary file is left; the report lists them as interrupted), and the run ends.\n"
           "Exit status: 0 when every file was written (or skipped), 1 when any failed, 2 for\n"
           "a command line that cannot be run, 128 + the signal's number when interrupted\n"
           "(130 for SIGINT, 143 for SIGTERM).\n";
}

}  // namespace pixveil::batch
