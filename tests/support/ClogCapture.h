#pragma once

#include <iostream>
#include <sstream>
#include <streambuf>

namespace velatest
{

// What is written to std::clog for one scope. The original buffer is put back on every way out,
// a failed ASSERT's early return included, so std::clog never points at a destroyed buffer.
struct ClogCapture
{
    ClogCapture() = default;
    ~ClogCapture() { std::clog.rdbuf(original); }
    ClogCapture(const ClogCapture&) = delete;
    ClogCapture& operator=(const ClogCapture&) = delete;

    std::ostringstream text;
    std::streambuf* original = std::clog.rdbuf(text.rdbuf());
};

} // namespace velatest
