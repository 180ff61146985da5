#include "HostTestSupport.h"

#include "connector/ConnectorApi.h"
#include "connector/OptionValue.h"

#include <functional>

namespace hosttest
{
namespace
{

using connector::OptionValue;

// Texts past the small-string buffer, so that a double free or a leak of the active alternative
// shows under ASan.
const std::u16string longText = u"/var/lib/vela/VELA_Certs/VELACert.pem and then some more";

struct ValueCase
{
    const char* name;
    std::function<OptionValue()> make;
    OptionValue::Kind kind;
    const char* rendering;
};

// Test names carry the case name; gtest shows nothing else of it.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<ValueCase>& valueCases()
{
    static const std::vector<ValueCase> cases{
        {"Plain", [] { return OptionValue(true); }, OptionValue::Plain, "plain"},
        {"Port", [] { return OptionValue(std::uint16_t{443}); }, OptionValue::Port, "443"},
        {"Text", [] { return OptionValue(longText); }, OptionValue::Text,
         "/var/lib/vela/VELA_Certs/VELACert.pem and then some more"},
        {"TextList",
         [] {
             return OptionValue(std::vector<std::u16string>{u"a", longText, u"\u00e9"});
         },
         OptionValue::TextList,
         "a,/var/lib/vela/VELA_Certs/VELACert.pem and then some more,\xc3\xa9"},
    };
    return cases;
}

// Same kind and same content of the active alternative.
bool sameValue(const OptionValue& a, const OptionValue& b)
{
    if (a.kind() != b.kind())
    {
        return false;
    }
    switch (a.kind())
    {
    case OptionValue::Plain:
        return a.plain() == b.plain();
    case OptionValue::Port:
        return a.port() == b.port();
    case OptionValue::Text:
        return a.text() == b.text();
    case OptionValue::TextList:
        return a.textList() == b.textList();
    }
    return false;
}

class OptionValueKinds : public ScenarioTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(OptionValueKinds, CopyAndMoveKeepTheActiveAlternative)
{
    const ValueCase& c = GetParam();
    const OptionValue original = c.make();
    EXPECT_EQ(original.kind(), c.kind);

    OptionValue copy(original);
    EXPECT_TRUE(sameValue(copy, original));
    OptionValue moved(std::move(copy));
    EXPECT_TRUE(sameValue(moved, original));

    OptionValue& alias = moved;
    moved = alias;
    EXPECT_TRUE(sameValue(moved, original));
    moved = std::move(alias);
    EXPECT_TRUE(sameValue(moved, original));
}

// Assignment across every pair of kinds destroys the old alternative and builds the new one.
TEST_P(OptionValueKinds, AssignmentAcrossKinds)
{
    const ValueCase& c = GetParam();
    for (const ValueCase& other : valueCases())
    {
        SCOPED_TRACE(std::string(c.name) + " <- " + other.name);
        OptionValue target = c.make();
        const OptionValue source = other.make();
        target = source;
        EXPECT_TRUE(sameValue(target, source));

        OptionValue target2 = c.make();
        OptionValue source2 = other.make();
        target2 = std::move(source2);
        EXPECT_TRUE(sameValue(target2, other.make()));
        source2 = c.make();
        EXPECT_TRUE(sameValue(source2, c.make()));
    }
}

// The connector keeps what it was given and journals it in the agreed rendering, with its kind.
TEST_P(OptionValueKinds, ConnectorKeepsAndRendersTheSetting)
{
    const ValueCase& c = GetParam();
    const auto connector = connector::getConnector();
    connector->setOption("someKey", c.make());
    EXPECT_TRUE(sameValue(connector->getOption("someKey"), c.make()));
    const std::vector<hoststub::Entry> expected{
        {HostCall::SetOption, {"someKey", c.rendering, std::to_string(c.kind)}}};
    EXPECT_EQ(entriesNamed(HostCall::SetOption), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OptionValueKinds, ::testing::ValuesIn(valueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace hosttest
