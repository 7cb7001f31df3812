// Which names mean one file. "a.jpg", "./a.jpg", "in//a.jpg", "in/../in/a.jpg", a path through
// a symbolic link and an absolute path all name the same file, and so do two hard links to it.
// A region file's entries, the command line's FILE arguments and the outputs are matched by
// this, never by how the name is spelt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace pixveil::batch {

// Names added with a number each; a later name finds the number of the file it means.
class SameFileIndex {
  public:
    // Adds `path` with `number` unless a name added before means the same file; then nothing
    // is added and that name's number is returned.
    std::optional<size_t> add(const std::filesystem::path& path, size_t number);

    // The number of the added name that means the same file as `path`, if there is one.
    std::optional<size_t> find(const std::filesystem::path& path) const;

  private:
    struct Identity {
        // Absolute, with every symbolic link of the part that exists resolved and "." and ".."
        // taken out: the same for every spelling of one name.
        std::string resolved;
        // Device and inode of an existing file: the same for every link to it.
        std::optional<std::pair<dev_t, ino_t>> inode;
    };
    static Identity identify(const std::filesystem::path& path);
    std::optional<size_t> find(const Identity& identity) const;

    std::map<std::string, size_t> by_resolved_;
    std::map<std::pair<dev_t, ino_t>, size_t> by_inode_;
};

}  // namespace pixveil::batch
