// Matching names by the file they mean; see same_file_index.h.
#include "batch/same_file_index.h"

#include <sys/stat.h>

#include <system_error>

namespace pixveil::batch {

SameFileIndex::Identity SameFileIndex::identify(const std::filesystem::path& path) {
    Identity identity;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    // Resolves the links of the part that exists; a name the file system cannot follow (a
    // loop, a folder without search permission) is compared as written, made normal.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    identity.resolved = (error ? absolute.lexically_normal() : resolved).native();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) identity.inode = std::make_pair(info.st_dev, info.st_ino);
    return identity;
}

std::optional<size_t> SameFileIndex::find(const Identity& identity) const {
    if (const auto at = by_resolved_.find(identity.resolved); at != by_resolved_.end()) {
        return at->second;
    }
    if (identity.inode) {
        if (const auto at = by_inode_.find(*identity.inode); at != by_inode_.end()) {
            return at->second;
        }
    }
    return std::nullopt;
}

std::optional<size_t> SameFileIndex::add(const std::filesystem::path& path, size_t number) {
    const Identity identity = identify(path);
    if (const std::optional<size_t> earlier = find(identity)) return earlier;
    by_resolved_.emplace(identity.resolved, number);
    if (identity.inode) by_inode_.emplace(*identity.inode, number);
    return std::nullopt;
}

std::optional<size_t> SameFileIndex::find(const std::filesystem::path& path) const {
    return find(identify(path));
}

}  // namespace pixveil::batch
