#include "fl/filesystem/basic_path.h"

#include "hoststub/StandIn.h"

#include "Utf16.h"

#include <utility>

namespace fl::filesystem
{

// The flag of a path is "absolute": true when the text starts at the root ("/...").

namespace
{

// Every path that comes into being is recorded with its text, as its destruction is.
void arrived(const std::u16string& text) noexcept
{
    if (hoststub::standin::recording())
    {
        try
        {
            hoststub::standin::arrive(hoststub::HostCall::PathConstructor,
                                      {velasupport::toUtf8(text)});
        }
        catch (...)
        {
            // No memory for the rendering: the entry is lost, the path still comes.
        }
    }
}

} // namespace

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>::basic_path() : m_text(), m_flag(false)
{
    arrived(m_text);
}

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>::basic_path(string_type text, bool flag)
    : m_text(std::move(text)), m_flag(flag)
{
    arrived(m_text);
}

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>::basic_path(const basic_path& other)
    : m_text(other.m_text), m_flag(other.m_flag)
{
    arrived(m_text);
}

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>::basic_path(basic_path&& other) noexcept
    : m_text(std::move(other.m_text)), m_flag(other.m_flag)
{
    arrived(m_text);
}

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>&
basic_path<NativeChar, TextChar, Traits>::operator=(const basic_path& other)
{
    if (this != &other)
    {
        m_text = other.m_text;
        m_flag = other.m_flag;
    }
    return *this;
}

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>&
basic_path<NativeChar, TextChar, Traits>::operator=(basic_path&& other) noexcept
{
    if (this != &other)
    {
        m_text = std::move(other.m_text);
        m_flag = other.m_flag;
    }
    return *this;
}

template <typename NativeChar, typename TextChar, typename Traits>
basic_path<NativeChar, TextChar, Traits>::~basic_path()
{
    if (hoststub::standin::recording())
    {
        try
        {
            hoststub::standin::leave(hoststub::HostCall::PathDestructor,
                                     {velasupport::toUtf8(m_text)});
        }
        catch (...)
        {
            // No memory for the rendering: the entry is lost, the path still goes.
        }
    }
}

// Another set of character types would need a line of its own here.
template class basic_path<wchar_t, char16_t, detail::path_traits<wchar_t, char16_t>>;

} // namespace fl::filesystem
