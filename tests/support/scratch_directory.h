// A scratch directory of the running test's own. ctest runs every test case as a process of
// its own and many at once, so two cases that wrote to one fixed path would see each other's
// half-written files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace pixveil::test {

// The running test's own directory (suite and case, a parameterised case's slash made an
// underscore) under the build tree's test folder, made when missing.
inline std::filesystem::path own_test_directory() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name()
                            : std::string("outside_a_test");
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const std::filesystem::path dir = std::filesystem::path(PIXVEIL_TEST_TMP_DIR) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// The running test's own directory, emptied of what an earlier run left. Call it once per
// test: a second call empties it again.
inline std::filesystem::path scratch_directory() {
    const std::filesystem::path dir = own_test_directory();
    std::error_code ignored;
    // An earlier run may have left it or a folder in it read-only.
    std::filesystem::permissions(dir, std::filesystem::perms::all, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::all, ignored);
    }
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace pixveil::test
