// The module's entry points, reached the way the framework reaches them: dlopen of the built
// module and dlsym of the exported names.
#include "BundleTestSupport.h"

#include "ElfReader.h"
#include "ReplacedNew.h"

#include "hoststub/Journal.h"

#include <cppmicroservices/servicecomponent/detail/ComponentInstance.hpp>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

// This program's operator new, which the module's allocations reach too: it counts, and fails
// every allocation on a thread while that thread has no memory, or from the given count on.
namespace
{

thread_local bool t_noMemory = false;
thread_local std::size_t t_allocations = 0;
thread_local std::size_t t_failFrom = SIZE_MAX;

} // namespace

void* velatest::replacedAllocate(std::size_t size)
{
    ++t_allocations;
    if (t_noMemory || t_allocations >= t_failFrom)
    {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
    {
        return memory;
    }
    throw std::bad_alloc();
}

namespace cppmicroservices
{
class BundleContextPrivate;
}

namespace
{

namespace scd = cppmicroservices::service::component::detail;
using NewInstanceFn = scd::ComponentInstance* (*)();
using DeleteInstanceFn = void (*)(scd::ComponentInstance*);
using SetContextFn = void (*)(cppmicroservices::BundleContextPrivate*);
using GetContextFn = cppmicroservices::BundleContextPrivate* (*)();

class EntryPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW: every import must resolve from the module's own dependencies, since the
        // framework opens it RTLD_LOCAL into a process that may not have them loaded.
        m_handle = ::dlopen(bundletest::kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
        m_new = reinterpret_cast<NewInstanceFn>(symbol("NewInstance_nexa_rcf_vela_NexaVelaDaemon"));
        m_delete = reinterpret_cast<DeleteInstanceFn>(
            symbol("DeleteInstance_nexa_rcf_vela_NexaVelaDaemon"));
        m_setContext = reinterpret_cast<SetContextFn>(
            symbol("_us_set_bundle_context_instance_com_tarvex_nexarcfvela"));
        ASSERT_NE(m_new, nullptr);
        ASSERT_NE(m_delete, nullptr);
        ASSERT_NE(m_setContext, nullptr);
    }

    void TearDown() override
    {
        if (m_handle != nullptr)
        {
            ::dlclose(m_handle);
        }
    }

    void* symbol(const char* name)
    {
        ::dlerror();
        void* address = ::dlsym(m_handle, name);
        EXPECT_NE(address, nullptr) << name << ": " << ::dlerror();
        return address;
    }

    // The module's own getter of the stored context: not exported, so it is found in the
    // module's full symbol table and called at the module's load address.
    GetContextFn localContextGetter()
    {
        const std::string bytes = bundletest::readBytes(bundletest::kModule);
        const bundlepack::ElfImage image = bundlepack::readElf(bytes, bundletest::kModule);
        const auto it = std::find_if(
            image.staticSymbols.begin(), image.staticSymbols.end(),
            [](const auto& s)
            {
                return s.name == "_us_get_bundle_context_instance_com_tarvex_nexarcfvela" &&
                       s.defined() && s.type == bundlepack::kSymbolTypeFunction;
            });
        if (it == image.staticSymbols.end())
        {
            return nullptr;
        }
        link_map* map = nullptr;
        if (::dlinfo(m_handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        {
            ADD_FAILURE() << "dlinfo: " << ::dlerror();
            return nullptr;
        }
        return reinterpret_cast<GetContextFn>(map->l_addr + it->value);
    }

    void* m_handle = nullptr;
    NewInstanceFn m_new = nullptr;
    DeleteInstanceFn m_delete = nullptr;
    SetContextFn m_setContext = nullptr;
};

TEST_F(EntryPoints, OnlyTheThreeEntryPointsAreReachableByName)
{
    for (const char* hidden : {"_us_get_bundle_context_instance_com_tarvex_nexarcfvela",
                               "_us_bundle_context_instance_com_tarvex_nexarcfvela"})
    {
        EXPECT_EQ(::dlsym(m_handle, hidden), nullptr) << hidden;
    }
}

// Nothing: no allocation, no release, no call into the host's libraries.
TEST_F(EntryPoints, DeleteInstanceOfNullDoesNothing)
{
    hoststub::Journal::clear();
    const std::size_t allocations = t_allocations;
    const std::size_t releases = velatest::replacedReleases();
    m_delete(nullptr);
    m_delete(nullptr);
    const std::size_t allocated = t_allocations - allocations;
    const std::size_t released = velatest::replacedReleases() - releases;
    EXPECT_EQ(allocated, 0u);
    EXPECT_EQ(released, 0u);
    EXPECT_TRUE(hoststub::Journal::entries().empty());
}

// The framework takes null as "no instance"; an exception would cross its C entry point.
TEST_F(EntryPoints, NewInstanceWithoutMemoryReturnsNullAndThrowsNothing)
{
    scd::ComponentInstance* instance = nullptr;
    bool threw = false;
    const std::size_t allocations = t_allocations;
    t_noMemory = true;
    try
    {
        instance = m_new();
    }
    catch (...)
    {
        threw = true;
    }
    t_noMemory = false;
    EXPECT_GT(t_allocations, allocations) << "the module did not allocate through operator new";
    EXPECT_FALSE(threw) << "the failed allocation left NewInstance_ as an exception";
    EXPECT_EQ(instance, nullptr);
    m_delete(instance);
}

// Each allocation of NewInstance_ failed in turn: the first (the instance's own memory) gives
// null; a later one (the reference-name list's) leaves as std::bad_alloc and takes back all the
// memory had before it, the instance's included.
TEST_F(EntryPoints, AFailedAllocationInNewInstanceLeavesNothingAllocated)
{
    for (std::size_t failing = 1;; ++failing)
    {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        ASSERT_LT(failing, 64u) << "NewInstance_ never got through";
        const std::size_t allocations = t_allocations;
        const std::size_t releases = velatest::replacedReleases();
        scd::ComponentInstance* instance = nullptr;
        bool badAlloc = false;
        t_failFrom = allocations + failing;
        try
        {
            instance = m_new();
        }
        catch (const std::bad_alloc&)
        {
            badAlloc = true;
        }
        t_failFrom = SIZE_MAX;
        const std::size_t released = velatest::replacedReleases() - releases;
        if (instance != nullptr)
        {
            EXPECT_GT(failing, 1u) << "an instance without its memory";
            m_delete(instance);
            return; // every allocation before this one has been failed once
        }
        if (failing == 1)
        {
            EXPECT_FALSE(badAlloc) << "no memory for the instance must give null, not an exception";
            EXPECT_EQ(released, 0u);
        }
        else
        {
            EXPECT_TRUE(badAlloc) << "null was returned for a later failure";
            EXPECT_EQ(released, failing - 1) << "memory had before the failure was kept";
        }
    }
}

TEST_F(EntryPoints, NewInstanceMakesADistinctInstanceEachTimeThatDeleteInstanceFrees)
{
    scd::ComponentInstance* first = m_new();
    scd::ComponentInstance* second = m_new();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The instance is made for the component class itself, which has a Modified hook; the
    // component is not constructed before the create operation.
    EXPECT_TRUE(first->DoesModifiedMethodExist());
    m_delete(first);
    m_delete(second); // a leak or a double free shows under AddressSanitizer
}

TEST_F(EntryPoints, TheContextSetterStoresEachHandleItIsGiven)
{
    const GetContextFn get = localContextGetter();
    if (get == nullptr)
    {
        GTEST_SKIP() << "the module carries no full symbol table (stripped)";
    }
    EXPECT_EQ(get(), nullptr) << "the stored context starts out null";
    int first = 0;
    int second = 0;
    const auto firstContext = reinterpret_cast<cppmicroservices::BundleContextPrivate*>(&first);
    const auto secondContext = reinterpret_cast<cppmicroservices::BundleContextPrivate*>(&second);
    m_setContext(firstContext);
    EXPECT_EQ(get(), firstContext);
    m_setContext(secondContext);
    EXPECT_EQ(get(), secondContext) << "a later hand-over replaces the earlier one";
    m_setContext(nullptr);
    EXPECT_EQ(get(), nullptr);
}

} // namespace
