// A fault at every host call that run makes, one row each: run's caller gets the very exception
// object the host threw, nothing after the failing call is called, run's objects go in reverse
// order of creation (as the journal shows them come and go), and nothing that was done before is
// undone.
#include "Harness.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <sstream>

namespace reliability
{
namespace
{

using hoststub::Entry;
using hoststub::Journal;
using hoststub::Scenario;

// A host exception of a type run cannot know; run must pass it on as it is.
class InjectedFault : public std::exception
{
public:
    explicit InjectedFault(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

enum class Fault
{
    Throw,      // the call itself throws
    FailFuture, // the call's future settles with status 2 and the exception
};

// After run has ended, where the handle and the common library stand.
enum class After
{
    BeforeHandle, // no handle was ever published
    Published,    // the library still holds the handle, NexaCommon kept, connector not stopped
    TornDown,     // NexaCommon was destroyed in the teardown and gave up the handle
};

struct FaultRow
{
    const char* name; // test name
    HostCall call;    // the failing call
    int occurrence;   // which call of that name fails
    Fault fault;
    After after;
};

// gtest prints the row by its name instead of its bytes.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

// A row for every host call of a whole run with a secure port, both locations and two
// publishers; the rows may stand in any order (CoversEveryHostCallOfAWholeRun checks them against
// a clean run, and each row takes what comes before its call from that run).
const std::vector<FaultRow> faultRows = {
    {"CheckForConflictingNexa", HostCall::CheckForConflictingNexa, 1, Fault::Throw,
     After::BeforeHandle},
    {"ConfigureRealmID", HostCall::ConfigureRealmID, 1, Fault::Throw, After::BeforeHandle},
    {"ConfigureStorageRoots", HostCall::ConfigureStorageRoots, 1, Fault::Throw,
     After::BeforeHandle},
    {"WaitForDiscovery", HostCall::WaitForInProcessDiscoveryAndRegisterAgent, 1, Fault::Throw,
     After::BeforeHandle},
    // The handle's latch fails to construct: the handle never exists.
    {"HandleLatchConstruction", HostCall::LatchConstructor, 1, Fault::Throw, After::BeforeHandle},
    // Not published: run's reference is the only one, so the handle goes with run.
    {"ExposeShutdownInterface", HostCall::ExposeShutdownInterface, 1, Fault::Throw,
     After::BeforeHandle},
    {"WaitForServiceDependencies", HostCall::WaitForServiceDependencies, 1, Fault::Throw,
     After::Published},
    {"WaitForConfigurations", HostCall::WaitForConfigurations, 1, Fault::Throw, After::Published},
    {"GetConnector", HostCall::GetConnector, 1, Fault::Throw, After::Published},
    {"SetOptionSecurePort", HostCall::SetOption, 1, Fault::Throw, After::Published},
    {"GetFolderLocations", HostCall::GetFolderLocations, 1, Fault::Throw, After::Published},
    {"UserStorageRoot", HostCall::UserStorageRoot, 1, Fault::Throw, After::Published},
    {"AppendCertFolder", HostCall::ConcatenatePathname, 1, Fault::Throw, After::Published},
    {"AppendCertFile", HostCall::ConcatenatePathname, 2, Fault::Throw, After::Published},
    {"SetOptionCertificateLocation", HostCall::SetOption, 2, Fault::Throw, After::Published},
    {"AppendPkeyFile", HostCall::ConcatenatePathname, 3, Fault::Throw, After::Published},
    {"SetOptionPkeyLocation", HostCall::SetOption, 3, Fault::Throw, After::Published},
    {"Start", HostCall::Start, 1, Fault::Throw, After::Published},
    {"GetSPFConfigurationBuilder", HostCall::GetSPFConfigurationBuilder, 1, Fault::Throw,
     After::Published},
    {"Build", HostCall::Build, 1, Fault::Throw, After::Published},
    {"GetServicePublisherConfigurations", HostCall::GetServicePublisherConfigurations, 1,
     Fault::Throw, After::Published},
    {"WaitForAllServicesFirst", HostCall::WaitForAllServices, 1, Fault::Throw, After::Published},
    {"WaitForAllServicesSecond", HostCall::WaitForAllServices, 2, Fault::Throw, After::Published},
    {"SetSPFConfiguration", HostCall::SetSPFConfiguration, 1, Fault::Throw, After::Published},
    {"PublishAgentRegistration", HostCall::PublishAgentRegistration, 1, Fault::Throw,
     After::Published},
    {"ShutdownWait", HostCall::LatchWait, 1, Fault::Throw, After::Published},
    {"StopAsync", HostCall::StopAsync, 1, Fault::Throw, After::TornDown},
    {"StopAsyncFuture", HostCall::StopAsync, 1, Fault::FailFuture, After::TornDown},
    {"ShutdownAsync", HostCall::ShutdownAsync, 1, Fault::Throw, After::TornDown},
    {"ShutdownAsyncFuture", HostCall::ShutdownAsync, 1, Fault::FailFuture, After::TornDown},
};

// The release that ends the life of an object of each kind that run holds.
HostCall releaseOf(HostCall created)
{
    switch (created)
    {
    case HostCall::LatchConstructor:
        return HostCall::LatchDestructor;
    case HostCall::ConnectorReference:
        return HostCall::ConnectorReferenceRelease;
    case HostCall::PathConstructor:
        return HostCall::PathDestructor;
    case HostCall::BuilderConstructor:
        return HostCall::BuilderDestructor;
    case HostCall::ConfigurationConstructor:
        return HostCall::ConfigurationDestructor;
    case HostCall::RecordConstructor:
        return HostCall::RecordDestructor;
    default:
        return created;
    }
}

bool isCreation(const Entry& entry)
{
    return releaseOf(entry.call) != entry.call;
}

// What run must release when it ends at `entries[end]`: the objects that came into being before
// it and have not gone yet, newest first; the handle's latch only when run's reference is the
// last one (`libraryHoldsHandle` false).
std::vector<HostCall> releasesDue(const std::vector<Entry>& entries, std::size_t end,
                                  bool libraryHoldsHandle)
{
    std::vector<HostCall> alive;
    for (std::size_t i = 0; i < end; ++i)
    {
        if (isCreation(entries[i]))
        {
            alive.push_back(releaseOf(entries[i].call));
        }
        else if (isRelease(entries[i]))
        {
            const auto it = std::find(alive.rbegin(), alive.rend(), entries[i].call);
            if (it != alive.rend())
            {
                alive.erase(std::next(it).base());
            }
        }
    }
    std::vector<HostCall> due(alive.rbegin(), alive.rend());
    if (libraryHoldsHandle)
    {
        due.erase(std::remove(due.begin(), due.end(), HostCall::LatchDestructor), due.end());
    }
    return due;
}

// Index of the `occurrence`th entry named `call`, or npos.
std::size_t findEntry(const std::vector<Entry>& entries, HostCall call, int occurrence)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].call == call && --occurrence == 0)
        {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<Entry> withoutReleases(std::vector<Entry> entries)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), isRelease), entries.end());
    return entries;
}

// The calls of a whole run without a fault, taken once with the same scenario as the rows.
const std::vector<Entry>& cleanCalls()
{
    static const std::vector<Entry> calls = []
    {
        Scenario::reset();
        EnvGuard env{{{"TX_NEXA_CONNECTOR_SECURE_PORT", std::string("443")},
                      {"TX_CERTFILE", std::nullopt},
                      {"TX_PKEYFILE", std::nullopt}}};
        Scenario::setRecords({"alpha-pub", "beta-pub"});
        Scenario::requestShutdownAt(HostCall::ExposeShutdownInterface,
                                    hoststub::ShutdownRequest::Stop);
        auto daemon = std::make_shared<nexa::rcf::vela::NexaVelaDaemon>(
            std::make_shared<cppmicroservices::AnyMap>(
                cppmicroservices::AnyMap{{"mode", std::string("vela")}}),
            std::make_shared<FakeConfigurationAdmin>());
        daemon->Activate(std::make_shared<FakeComponentContext>());
        Journal::clear();
        int code = -1;
        {
            RunThread run(*daemon, realmArgs());
            EXPECT_TRUE(run.join());
            code = run.get();
        }
        EXPECT_EQ(code, 0);
        auto entries = withoutReleases(Journal::entries());
        daemon.reset();
        Scenario::reset();
        return entries;
    }();
    return calls;
}

class FaultInjection : public ComponentHarness, public ::testing::WithParamInterface<FaultRow>
{
protected:
    void SetUp() override
    {
        cleanCalls(); // taken first: it resets the scenario that is scripted below
        ComponentHarness::SetUp();
        EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", std::string("443"));
        Scenario::setRecords({"alpha-pub", "beta-pub"});
        // Delivered as soon as the handle is published, so that every run that gets that far
        // passes its shutdown wait; a failure earlier leaves it undelivered.
        Scenario::requestShutdownAt(HostCall::ExposeShutdownInterface,
                                    hoststub::ShutdownRequest::Stop);
    }
};

TEST(FaultInjectionTable, CoversEveryHostCallOfAWholeRun)
{
    // Each call of the clean run, bar the library's own count-down of the latch when it
    // delivers the request, is the failing call of exactly one Throw row.
    std::vector<std::pair<HostCall, int>> expected;
    std::map<HostCall, int> seen;
    for (const Entry& entry : cleanCalls())
    {
        if (hoststub::kindOf(entry.call) == hoststub::CallKind::Call &&
            entry.call != HostCall::LatchCountDown)
        {
            expected.emplace_back(entry.call, ++seen[entry.call]);
        }
    }
    std::vector<std::pair<HostCall, int>> rows;
    for (const FaultRow& row : faultRows)
    {
        if (row.fault == Fault::Throw)
        {
            rows.emplace_back(row.call, row.occurrence);
        }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected) << "clean run:" << render(cleanCalls());
}

TEST_P(FaultInjection, PassesTheHostsExceptionAndUndoesNothing)
{
    const FaultRow& row = GetParam();
    const std::vector<Entry>& clean = cleanCalls();
    const std::size_t failing = findEntry(clean, row.call, row.occurrence);
    ASSERT_NE(failing, std::string::npos)
        << row.call << " #" << row.occurrence << " is not made by a clean run:" << render(clean);

    const std::string message =
        std::string("injected at ") + nameOf(row.call) + " #" + std::to_string(row.occurrence);
    const std::exception_ptr injected = std::make_exception_ptr(InjectedFault(message));
    const InjectedFault* original = nullptr;
    try
    {
        std::rethrow_exception(injected);
    }
    catch (const InjectedFault& e)
    {
        original = &e;
    }
    if (row.fault == Fault::Throw)
    {
        Scenario::throwAt(row.call, injected, row.occurrence);
    }
    else
    {
        hoststub::FutureScript script;
        script.status = 2;
        script.error = injected;
        Scenario::setFuture(row.call, script);
    }

    std::optional<int> code;
    {
        RunThread run(*m_daemon, realmArgs());
        ASSERT_TRUE(run.join()) << "run did not end";
        try
        {
            code = run.get();
        }
        catch (const InjectedFault& e)
        {
            EXPECT_EQ(&e, original) << "run threw a copy, not the host's object";
            EXPECT_STREQ(e.what(), message.c_str());
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "run threw " << typeid(e).name() << ": " << e.what();
        }
    }
    ASSERT_FALSE(code) << "run returned " << *code << " instead of passing the fault on";

    // Up to the failing call, exactly the calls of a clean run; after it, only the releases of
    // what run holds, newest first.
    const std::vector<Entry> entries = Journal::entries();
    const std::size_t at = findEntry(entries, row.call, row.occurrence);
    ASSERT_NE(at, std::string::npos) << render(entries);
    const std::vector<Entry> before(entries.begin(), entries.begin() + static_cast<long>(at) + 1);
    const std::vector<Entry> cleanBefore(clean.begin(),
                                         clean.begin() + static_cast<long>(failing) + 1);
    EXPECT_EQ(withoutReleases(before), cleanBefore) << "journal:" << render(entries);
    std::vector<HostCall> released;
    for (auto entry = entries.begin() + static_cast<long>(at) + 1; entry != entries.end(); ++entry)
    {
        released.push_back(entry->call);
    }
    EXPECT_EQ(released, releasesDue(entries, at, row.after == After::Published))
        << "journal:" << render(entries);

    // Nothing done before is undone.
    const bool handleHeld = !Scenario::publishedHandle().expired();
    switch (row.after)
    {
    case After::BeforeHandle:
        EXPECT_FALSE(handleHeld);
        EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 0u);
        break;
    case After::Published:
        EXPECT_TRUE(handleHeld) << "the shutdown interface was withdrawn";
        EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 0u);
        EXPECT_EQ(Journal::count(HostCall::StopAsync), 0u) << "the connector was stopped";
        break;
    case After::TornDown:
        EXPECT_FALSE(handleHeld);
        EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
        break;
    }
    // The kept NexaCommon goes with Deactivate, once.
    m_daemon->Deactivate(m_context);
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryHostCall, FaultInjection, ::testing::ValuesIn(faultRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info)
                         { return std::string(info.param.name); });

} // namespace
} // namespace reliability
