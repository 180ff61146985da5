#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// What the tests of command-line tools share: files read and written whole, a shell command run
// to its end, and a scratch folder per test.
namespace velatest
{

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// `text` with every placeholder (the first of a pair) replaced by its value.
inline std::string withPlaceholders(std::string text,
                                    const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [placeholder, value] : values)
    {
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size()))
        {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

// `word` as one word of a shell command.
inline std::string quote(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct CommandResult
{
    int status = -1;    // exit status, or -1 when the command did not exit normally
    std::string output; // stdout and stderr together
};

// Runs a shell command to its end; CTest's timeout bounds it.
inline CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status))
    {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

// A fresh folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
        {
            if (c == '/')
            {
                c = '_';
            }
        }
        m_folder = std::filesystem::path(::testing::TempDir()) /
                   ("tool-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

private:
    std::filesystem::path m_folder;
};

} // namespace velatest
