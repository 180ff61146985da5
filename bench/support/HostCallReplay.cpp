/*
 * Turns a recorded run into a list of closures and plays them back. The constructor walks the
 * journal once and stores a step for each host call, its arguments already copied and converted,
 * so replay() neither reads the journal nor parses text. The steps share one Objects, through
 * which a result of one call, such as the connector or the builder, reaches the later calls that
 * need it. They rely on the journal's order for this, since each uses what earlier ones left
 * there.
 */
#include "HostCallReplay.h"

#include "Threads.h"

#include "agent/utils/CountDownLatch.h"
#include "connector/ConnectorApi.h"
#include "fl/filesystem/basic_path.h"
#include "hoststub/Journal.h"
#include "nexa/Shutdown.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace benchsupport
{

namespace
{

using hoststub::HostCall;
using nexa::rcf::common::NexaCommon;

// A handle of the same shape as the component's own.
class ReplayShutdown final : public nexa::Shutdown
{
public:
    // All three requests open the same latch, whose count of one lets a single request release the
    // LatchWait step.
    void shutdown(std::vector<std::string>) override { latch.countDown(); }
    void stop() override { latch.countDown(); }
    void terminate() override { latch.countDown(); }

    agent::utils::CountDownLatch latch{1};
};

// The journal renders UTF-16 as UTF-8; the benchmark's paths are ASCII.
std::u16string widen(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text)
    {
        // The cast matters where char is signed: the byte 0xC3 would be negative there and pass
        // the test, but as unsigned it is 195 and is refused. Below 0x80 one UTF-8 byte is exactly
        // one UTF-16 unit.
        require(static_cast<unsigned char>(c) < 0x80, "a replayed text is not ASCII");
        wide.push_back(static_cast<char16_t>(c));
    }
    return wide;
}

const std::string& arg(const hoststub::Entry& entry, std::size_t index)
{
    require(index < entry.args.size(), "a journal entry lacks an argument the replay needs");
    return entry.args[index];
}

// Argument 2 holds the option's kind as a number, argument 1 its value as text. The kind picks the
// constructor, so a port recorded as "8080" goes out as the 16-bit number 8080 and not as a
// string.
connector::OptionValue optionValue(const hoststub::Entry& entry)
{
    switch (std::stoi(arg(entry, 2)))
    {
    case connector::OptionValue::Port:
        return connector::OptionValue(static_cast<std::uint16_t>(std::stoul(arg(entry, 1))));
    case connector::OptionValue::Text:
        return connector::OptionValue(widen(arg(entry, 1)));
    default:
        throw std::logic_error("the replay gives ports and texts only");
    }
}

} // namespace

// What the replayed calls hand out, in the order run holds its own, so that they go in reverse.
struct HostCallReplay::Objects
{
    // A reference to the caller's pointer, so the destructor step empties that pointer itself.
    std::unique_ptr<NexaCommon>& common;
    const cppmicroservices::AnyMap& properties;
    const NexaCommon::ConfigAdminPtr& admin;

    std::shared_ptr<ReplayShutdown> handle;
    std::shared_ptr<connector::ConnectorApi> connector;
    // Borrowed, not owned: null until the GetFolderLocations step sets it, and the UserStorageRoot
    // step reads through it.
    const agent::utils::FolderLocations* folders = nullptr;
    std::optional<fl::filesystem::path> root;
    std::optional<agent::spf::frameworksetup::SPFConfigurationBuilder> builder;
    std::optional<agent::spf::frameworksetup::SPFConfiguration> configuration;
    std::vector<agent::spf::frameworksetup::SPFServicePublisherConfiguration> records;
};

HostCallReplay::HostCallReplay(std::shared_ptr<cppmicroservices::AnyMap> properties,
                               NexaCommon::ConfigAdminPtr admin)
    : m_properties(std::move(properties)), m_admin(std::move(admin))
{
    // NexaCommonDestructor gets through the filter whatever its kind, because the run destroys its
    // NexaCommon at a definite point among its calls.
    for (const hoststub::Entry& entry : hoststub::Journal::entries())
    {
        // What the replay's own objects and the library do by themselves is not replayed.
        if (hoststub::kindOf(entry.call) != hoststub::CallKind::Call &&
            entry.call != HostCall::NexaCommonDestructor)
        {
            continue;
        }
        switch (entry.call)
        {
        case HostCall::CheckForConflictingNexa:
            m_steps.emplace_back([realm = arg(entry, 0)](Objects& o)
                                 { o.common->checkForConflictingNexa(realm); });
            break;
        case HostCall::ConfigureRealmID:
            m_steps.emplace_back([realm = arg(entry, 0)](Objects& o)
                                 { o.common->configureRealmID(realm, o.admin); });
            break;
        case HostCall::ConfigureStorageRoots:
            m_steps.emplace_back([realm = arg(entry, 0)](Objects& o)
                                 { o.common->configureStorageRoots(realm, o.admin); });
            break;
        case HostCall::WaitForInProcessDiscoveryAndRegisterAgent:
            m_steps.emplace_back([](Objects& o)
                                 { o.common->waitForInProcessDiscoveryAndRegisterAgent(o.admin); });
            break;
        case HostCall::LatchConstructor:
            m_steps.emplace_back([](Objects& o) { o.handle = std::make_shared<ReplayShutdown>(); });
            break;
        case HostCall::ExposeShutdownInterface:
            // Shares ownership of the handle that the LatchConstructor step made, so that step has
            // to come first.
            m_steps.emplace_back(
                [](Objects& o)
                { o.common->exposeShutdownInterface(std::shared_ptr<nexa::Shutdown>(o.handle)); });
            break;
        case HostCall::WaitForServiceDependencies:
            m_steps.emplace_back([](Objects& o)
                                 { o.common->waitForServiceDependencies(o.properties); });
            break;
        case HostCall::WaitForConfigurations:
            m_steps.emplace_back([](Objects& o)
                                 { o.common->waitForConfigurations(o.properties, o.admin); });
            break;
        case HostCall::GetConnector:
            m_steps.emplace_back([](Objects& o) { o.connector = connector::getConnector(); });
            break;
        case HostCall::SetOption:
            m_steps.emplace_back([key = arg(entry, 0), value = optionValue(entry)](Objects& o)
                                 { o.connector->setOption(key, value); });
            break;
        case HostCall::GetFolderLocations:
            m_steps.emplace_back([](Objects& o) { o.folders = &o.common->getFolderLocations(); });
            break;
        case HostCall::UserStorageRoot:
            m_steps.emplace_back([](Objects& o) { o.root.emplace(o.folders->userStorageRoot()); });
            break;
        case HostCall::ConcatenatePathname:
            m_steps.emplace_back(
                [before = widen(arg(entry, 0)), name = widen(arg(entry, 1)),
                 flag = arg(entry, 2) == "true"](Objects&)
                {
                    // The captured text stays as recorded because the call works on a copy, so a
                    // second replay starts from the same argument.
                    std::u16string text = before;
                    fl::filesystem::detail::concatenate_pathname(text, name, flag);
                });
            break;
        case HostCall::Start:
            m_steps.emplace_back([](Objects& o) { o.connector->start(); });
            break;
        case HostCall::GetSPFConfigurationBuilder:
            m_steps.emplace_back(
                [profile = arg(entry, 1)](Objects& o) {
                    o.builder.emplace(o.common->getSPFConfigurationBuilder(o.properties, profile));
                });
            break;
        case HostCall::Build:
            m_steps.emplace_back([](Objects& o) { o.configuration.emplace(o.builder->build()); });
            break;
        case HostCall::GetServicePublisherConfigurations:
            m_steps.emplace_back(
                [](Objects& o)
                { o.records = o.configuration->getServicePublisherConfigurations(); });
            break;
        case HostCall::WaitForAllServices:
            m_steps.emplace_back([timeout = std::chrono::milliseconds(std::stol(arg(entry, 0))),
                                  publisher = arg(entry, 1)](Objects& o)
                                 { o.configuration->waitForAllServices(timeout, publisher); });
            break;
        case HostCall::SetSPFConfiguration:
            // The optional stays engaged but its content is moved from, so a step that reads the
            // configuration belongs before this one.
            m_steps.emplace_back([](Objects& o)
                                 { o.common->setSPFConfiguration(std::move(*o.configuration)); });
            break;
        case HostCall::PublishAgentRegistration:
            m_steps.emplace_back([](Objects& o) { o.common->publishAgentRegistration(); });
            break;
        case HostCall::LatchWait:
            // Blocks until a request reaches the handle, so exposeShutdownInterface must have
            // handed it out before.
            m_steps.emplace_back([](Objects& o) { o.handle->latch.wait(); });
            break;
        case HostCall::NexaCommonDestructor:
            // From here the caller's pointer is null, and only steps that leave o.common alone,
            // such as those on the connector, can follow.
            m_steps.emplace_back([](Objects& o) { o.common.reset(); });
            break;
        case HostCall::StopAsync:
            // get() holds the next step back until the stop has completed.
            m_steps.emplace_back([](Objects& o) { o.connector->stopAsync().get(); });
            break;
        case HostCall::ShutdownAsync:
            m_steps.emplace_back([](Objects& o) { o.connector->shutdownAsync().get(); });
            break;
        case HostCall::LatchCountDown:
            // The request's delivery, which the replay's own wait sees to.
            break;
        default:
            // Fails while the steps are being built, since leaving a call out would make the
            // replay look cheaper than the run.
            throw std::logic_error(std::string("the replay cannot make ") +
                                   hoststub::nameOf(entry.call));
        }
    }
    require(!m_steps.empty(), "the journal holds no run to replay");
}

// Can be called repeatedly, as the steps are only read, but each call needs a live NexaCommon: a
// journal with the destructor in it leaves `common` null.
void HostCallReplay::replay(std::unique_ptr<NexaCommon>& common) const
{
    // The initialisers follow the member order of Objects. Each replay starts with a new set, so
    // no handle or configuration carries over from the last one.
    Objects objects{common, *m_properties, m_admin, {}, {}, nullptr, {}, {}, {}, {}};
    for (const Step& step : m_steps)
    {
        step(objects);
    }
}

} // namespace benchsupport
