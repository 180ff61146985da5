// The virtual slots of the interfaces that cross the bundle's boundary. The component and the
// stand-ins compile against the same headers, so a slot moved in a header goes unseen by them,
// while a peer built from its own declaration would call the wrong operation. Each interface is
// checked here against a declaration of its own, written from the interface's agreed order.
#include "connector/ConnectorApi.h"
#include "nexa/Shutdown.h"
#include "rcf/ApplicationService.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace mirror
{

// The destructor, then run and cleanup.
class ApplicationService
{
public:
    virtual ~ApplicationService() = default;
    virtual int run(std::vector<std::string> args) = 0;
    virtual void cleanup() = 0;
};

// shutdown, stop and terminate, then the destructor.
class Shutdown
{
public:
    virtual void shutdown(std::vector<std::string> args) = 0;
    virtual void stop() = 0;
    virtual void terminate() = 0;
    virtual ~Shutdown() = default;
};

// The four operations that the component calls come in this order: start, setOption,
// shutdownAsync, stopAsync, the last two next to each other. The connector library places its
// own among them: the destructor first, isStarted before start, getOption after setOption.
class ConnectorApi
{
public:
    virtual ~ConnectorApi() = default;
    virtual bool isStarted() const = 0;
    virtual bool start() = 0;
    virtual bool setOption(const std::string& key, connector::OptionValue value) = 0;
    virtual connector::OptionValue getOption(const std::string& key) const = 0;
    virtual connector::ConnectorFuture shutdownAsync() = 0;
    virtual connector::ConnectorFuture stopAsync() = 0;
};

} // namespace mirror

namespace
{

// The vtable slot of a virtual member function, read from its Itanium C++ ABI pointer to
// member: in the generic form the pointer word holds 1 plus the slot's byte offset; in the ARM
// form (AArch64 too) it holds the offset, and the adjustment word carries the virtual bit. -1
// for a function that is not virtual. A virtual destructor takes two slots (complete and
// deleting), so where it sits shows in the slots of the operations after it.
template <typename MemberPointer>
std::ptrdiff_t slotOf(MemberPointer member)
{
    static_assert(sizeof(MemberPointer) == 2 * sizeof(std::ptrdiff_t),
                  "not an Itanium C++ ABI pointer to member function");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof member);
    constexpr auto slotSize = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
    return (words[1] & 1) != 0 ? words[0] / slotSize : -1;
#else
    return (words[0] & 1) != 0 ? (words[0] - 1) / slotSize : -1;
#endif
}

struct SlotCase
{
    const char* operation;
    std::ptrdiff_t declared; // in the header that the bundle and the stand-ins compile against
    std::ptrdiff_t agreed;   // in the declaration above
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const SlotCase& c, std::ostream* out)
{
    *out << c.operation;
}

std::vector<SlotCase> slotCases()
{
    return {
        {"ApplicationService_run", slotOf(&rcf::ApplicationService::run),
         slotOf(&mirror::ApplicationService::run)},
        {"ApplicationService_cleanup", slotOf(&rcf::ApplicationService::cleanup),
         slotOf(&mirror::ApplicationService::cleanup)},
        {"Shutdown_shutdown", slotOf(&nexa::Shutdown::shutdown),
         slotOf(&mirror::Shutdown::shutdown)},
        {"Shutdown_stop", slotOf(&nexa::Shutdown::stop), slotOf(&mirror::Shutdown::stop)},
        {"Shutdown_terminate", slotOf(&nexa::Shutdown::terminate),
         slotOf(&mirror::Shutdown::terminate)},
        {"ConnectorApi_isStarted", slotOf(&connector::ConnectorApi::isStarted),
         slotOf(&mirror::ConnectorApi::isStarted)},
        {"ConnectorApi_start", slotOf(&connector::ConnectorApi::start),
         slotOf(&mirror::ConnectorApi::start)},
        {"ConnectorApi_setOption", slotOf(&connector::ConnectorApi::setOption),
         slotOf(&mirror::ConnectorApi::setOption)},
        {"ConnectorApi_getOption", slotOf(&connector::ConnectorApi::getOption),
         slotOf(&mirror::ConnectorApi::getOption)},
        {"ConnectorApi_shutdownAsync", slotOf(&connector::ConnectorApi::shutdownAsync),
         slotOf(&mirror::ConnectorApi::shutdownAsync)},
        {"ConnectorApi_stopAsync", slotOf(&connector::ConnectorApi::stopAsync),
         slotOf(&mirror::ConnectorApi::stopAsync)},
    };
}

class InterfaceSlot : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(InterfaceSlot, IsTheAgreedOne)
{
    const SlotCase& c = GetParam();
    ASSERT_GE(c.agreed, 0) << "the agreed declaration's operation is not virtual";
    EXPECT_EQ(c.declared, c.agreed);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, InterfaceSlot, ::testing::ValuesIn(slotCases()),
                         [](const ::testing::TestParamInfo<SlotCase>& info)
                         { return std::string(info.param.operation); });

// A destructor that is not virtual takes no slot: with it last, as in nexa::Shutdown, the
// operations' slots alone would not notice it.
TEST(InterfaceDestructors, AreVirtual)
{
    EXPECT_TRUE(std::has_virtual_destructor_v<rcf::ApplicationService>);
    EXPECT_TRUE(std::has_virtual_destructor_v<nexa::Shutdown>);
    EXPECT_TRUE(std::has_virtual_destructor_v<connector::ConnectorApi>);
}

} // namespace
