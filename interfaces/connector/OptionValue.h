/*
 * Lets settings of different types travel through ConnectorApi as one type, by means of a
 * hand-managed tagged union. The string and list alternatives are built with placement new and
 * need an explicit destructor call, and the tag decides which. Copies and moves run through
 * assignFrom, which expects storage without a live string or list; destroy restores that state.
 */
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace connector
{

// The value of one connector setting: a kind from 0 to 3 followed by the storage of that
// alternative. Only the active alternative is ever constructed or destroyed.
class OptionValue
{
public:
    enum Kind : std::int32_t
    {
        Plain = 0,
        Port = 1,
        Text = 2,
        TextList = 3,
    };

    OptionValue() : m_kind(Plain) { m_plain = false; }
    explicit OptionValue(bool plain) : m_kind(Plain) { m_plain = plain; }
    explicit OptionValue(std::uint16_t port) : m_kind(Port) { m_port = port; }
    explicit OptionValue(std::u16string text) : m_kind(Text)
    {
        new (&m_text) std::u16string(std::move(text));
    }
    explicit OptionValue(std::vector<std::u16string> list) : m_kind(TextList)
    {
        new (&m_list) std::vector<std::u16string>(std::move(list));
    }

    // Starting as Plain means that no string or list is live when assignFrom builds into the
    // storage.
    OptionValue(const OptionValue& other) : m_kind(Plain) { assignFrom(other); }
    OptionValue(OptionValue&& other) noexcept : m_kind(Plain) { assignFrom(std::move(other)); }
    OptionValue& operator=(const OptionValue& other)
    {
        if (this != &other)
        {
            // Copying first means that an allocation failure leaves this value untouched; the move
            // after it cannot throw.
            OptionValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    OptionValue& operator=(OptionValue&& other) noexcept
    {
        // A self-move would otherwise destroy the value and then read it.
        if (this != &other)
        {
            destroy();
            assignFrom(std::move(other));
        }
        return *this;
    }
    ~OptionValue() { destroy(); }

    Kind kind() const { return static_cast<Kind>(m_kind); }
    // The accessors do not check the kind, so callers must: text() on a Port value would treat the
    // port's bytes as a string object.
    bool plain() const { return m_plain; }
    std::uint16_t port() const { return m_port; }
    const std::u16string& text() const { return m_text; }
    const std::vector<std::u16string>& textList() const { return m_list; }

private:
    template <typename Other>
    void assignFrom(Other&& other)
    {
        switch (other.m_kind)
        {
        case Port:
            m_port = other.m_port;
            break;
        case Text:
            // Forwarding moves the string out of an rvalue and copies it from an lvalue. A
            // moved-from source keeps its kind, so its destructor still destroys its string.
            new (&m_text) std::u16string(std::forward<Other>(other).m_text);
            break;
        case TextList:
            new (&m_list) std::vector<std::u16string>(std::forward<Other>(other).m_list);
            break;
        default:
            m_plain = other.m_plain;
            break;
        }
        // Set last, so the tag does not name a string or list before it is built.
        m_kind = other.m_kind;
    }

    void destroy() noexcept
    {
        using std::u16string;
        using TextVector = std::vector<std::u16string>;
        if (m_kind == Text)
        {
            m_text.~u16string();
        }
        else if (m_kind == TextList)
        {
            m_list.~TextVector();
        }
        m_kind = Plain;
        m_plain = false;
    }

    std::int32_t m_kind;
    union
    {
        bool m_plain;
        std::uint16_t m_port;
        std::u16string m_text;
        std::vector<std::u16string> m_list;
    };
};

} // namespace connector
