#include "fl/filesystem/basic_path.h"

#include "hoststub/StandIn.h"

#include "Utf16.h"

namespace fl::filesystem::detail
{

// "/" is the separator. The flag (the path's "absolute" mark) is journaled but does not change the
// join: appending a name never makes a path more or less rooted than it was.
std::u16string& concatenate_pathname(std::u16string& text, const std::u16string& name, bool flag)
{
    namespace standin = hoststub::standin;
    const auto call = hoststub::HostCall::ConcatenatePathname;
    if (standin::recording())
    {
        standin::record(
            call, {velasupport::toUtf8(text), velasupport::toUtf8(name), flag ? "true" : "false"});
    }
    standin::consult(call);
    if (name.empty())
    {
        return text;
    }
    if (!text.empty() && text.back() != u'/')
    {
        text.push_back(u'/');
    }
    text += name;
    return text;
}

} // namespace fl::filesystem::detail
