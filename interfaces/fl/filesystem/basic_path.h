#pragma once

#include <string>

namespace fl::filesystem
{

namespace detail
{

template <typename NativeChar, typename TextChar>
struct path_traits
{
    using native_char = NativeChar;
    using text_char = TextChar;
    using string_type = std::basic_string<TextChar>;
};

// Appends name to text as the path's last element, in place. The flag is the path's own.
std::u16string& concatenate_pathname(std::u16string& text, const std::u16string& name, bool flag);

} // namespace detail

// A path: its text in UTF-16 code units and a flag of the path library's own. The members are
// out of line in the path library so that the library can account for every copy it sees.
template <typename NativeChar, typename TextChar, typename Traits>
class basic_path
{
public:
    using string_type = typename Traits::string_type;

    basic_path();
    basic_path(string_type text, bool flag);
    basic_path(const basic_path& other);
    basic_path(basic_path&& other) noexcept;
    basic_path& operator=(const basic_path& other);
    basic_path& operator=(basic_path&& other) noexcept;
    ~basic_path();

    string_type& text() { return m_text; }
    const string_type& text() const { return m_text; }
    bool flag() const { return m_flag; }

private:
    string_type m_text;
    bool m_flag;
};

using path = basic_path<wchar_t, char16_t, detail::path_traits<wchar_t, char16_t>>;

extern template class basic_path<wchar_t, char16_t, detail::path_traits<wchar_t, char16_t>>;

} // namespace fl::filesystem
