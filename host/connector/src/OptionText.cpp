/*
 * Renders a setting as journal text, choosing the form by the value's kind and converting texts to
 * UTF-8.
 */
#include "OptionText.h"

#include "hoststub/StandIn.h"

namespace connectorstub
{

std::string optionText(const connector::OptionValue& value)
{
    switch (value.kind())
    {
    case connector::OptionValue::Port:
        return std::to_string(value.port());
    case connector::OptionValue::Text:
        return hoststub::standin::toUtf8(value.text());
    case connector::OptionValue::TextList:
    {
        std::string text;
        for (const std::u16string& item : value.textList())
        {
            // The comma precedes an item once there is text: a and b give "a,b", and an empty list
            // gives an empty string.
            if (!text.empty())
            {
                text += ',';
            }
            text += hoststub::standin::toUtf8(item);
        }
        return text;
    }
    case connector::OptionValue::Plain:
        break;
    }
    return "plain";
}

} // namespace connectorstub
