// Saving a document: the composed picture written to a file in the format of its extension.
// What happened comes back as a value; the caller decides what to tell the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "editing/document.h"

namespace pixveil {

struct SavedPicture {
    std::filesystem::path path;  // the file written: the chosen one, ".png" added if needed
};

struct SaveFailure {
    std::string description;  // the reason, from the encoder or the system
    // Memory ran out on the way (the composed picture, an encoder): the caller words it.
    bool out_of_memory = false;
};

using SaveResult = std::variant<SavedPicture, SaveFailure>;

// The path a chosen file name is written to: ".png" appended when its last component has no
// extension.
std::filesystem::path path_to_save(std::filesystem::path chosen);

// Composes the document's layers and writes them to path_to_save(chosen) in one step that
// leaves either the old file or the whole new one. `metadata_chunks` go into PNG output.
// The document must hold a picture. Running out of memory anywhere on the way is a failure
// like any other, never an exception; the file is then left as it was.
SaveResult save_picture(const Document& doc,
                        const std::vector<std::vector<uint8_t>>& metadata_chunks,
                        const std::filesystem::path& chosen);

}  // namespace pixveil
