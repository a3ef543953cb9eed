#pragma once

// The one scratch folder of the tests: fresh, named after the whole test that made it (suite, test and
// parameter), and removed with everything in it when the test is over.

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zorvik::testing_support {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        _path = std::filesystem::temp_directory_path() /
                fmt::format("zorvik-{}-{}-{}", TestName(), ::getpid(), counter++);
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~TempFolder() {
        // A test may have taken away the write right to show a failure; removing needs it back.
        std::error_code error;
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        for (auto it = std::filesystem::recursive_directory_iterator(_path, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return _path / std::string(name);
    }

private:
    // "Prefix/Suite.Test/3" as one file name: a parameterised test's "/" would otherwise make a folder
    // inside a folder that nobody removes. A suite's own folder (made in SetUpTestSuite) has its name.
    static std::string TestName() {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        std::string name = "scratch";
        if (const ::testing::TestInfo* test = unit.current_test_info())
            name = std::string(test->test_suite_name()) + "." + test->name();
        else if (const ::testing::TestSuite* suite = unit.current_test_suite())
            name = suite->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
                c = '_';
        return name;
    }

    std::filesystem::path _path;
};

} // namespace zorvik::testing_support
