#pragma once

#include "hoststub/Journal.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace nexa
{
class Shutdown;
}

// Scripting of the host stand-ins (common library and connector library). The bundle never
// includes this header. Calls are named as in the journal:
//
//   "NexaCommon::NexaCommon"                                  args {}
//   "NexaCommon::checkForConflictingNexa"                     {realm}
//   "NexaCommon::configureRealmID"                            {realm, admin}
//   "NexaCommon::configureStorageRoots"                       {realm, admin}
//   "NexaCommon::waitForInProcessDiscoveryAndRegisterAgent"   {admin}
//   "NexaCommon::exposeShutdownInterface"                     {}
//   "NexaCommon::waitForServiceDependencies"                  {properties}
//   "NexaCommon::waitForConfigurations"                       {properties, admin}
//   "NexaCommon::getFolderLocations"                          {}
//   "FolderLocations::userStorageRoot"                        {}
//   "fl::filesystem::detail::concatenate_pathname"            {text before, name, flag}
//   "NexaCommon::getSPFConfigurationBuilder"                  {properties, profile}
//   "SPFConfigurationBuilder::build"                          {}
//   "SPFConfiguration::getServicePublisherConfigurations"     {}
//   "SPFConfiguration::waitForAllServices"                    {milliseconds, publisher name}
//   "NexaCommon::setSPFConfiguration"                         {}
//   "NexaCommon::publishAgentRegistration"                    {}
//   "NexaCommon::~NexaCommon"                                 {}
//   "CountDownLatch::CountDownLatch" {count}, "CountDownLatch::countDown" {},
//   "CountDownLatch::wait" {}, "CountDownLatch::~CountDownLatch" {}
//   "SPFConfigurationBuilder::~SPFConfigurationBuilder"       {}
//   "SPFConfiguration::~SPFConfiguration"                     {"moved-from"} or {}
//   "SPFServicePublisherConfiguration::~SPFServicePublisherConfiguration"  {publisher name}
//   "basic_path::~basic_path"                                 {text}
//   "connector::getConnector"                                 {}
//   "ConnectorApi::setOption"                                 {key, value, kind}
//   "ConnectorApi::start"                                     {}
//   "ConnectorApi::stopAsync" {}, "ConnectorApi::shutdownAsync" {}
//   "connector::~reference"                                   {}  (a getConnector reference gone)
//   "shutdown request"                                        {"shutdown"|"stop"|"terminate"}
//                                                             (delivered by the library)
//
// Renderings: admin is "admin" or "null"; properties are "key=value" pairs sorted by key and
// joined with ";" (values through Any::ToStringNoExcept); paths, names and u16 values are UTF-8;
// flags are "true"/"false"; an OptionValue renders as its number (kind 1), its text (kind 2),
// the texts joined by "," (kind 3) or "plain" (kind 0), and its kind as the kind's number.
namespace hoststub
{

enum class ShutdownRequest
{
    Shutdown,
    Stop,
    Terminate,
};

// How a connector operation's future turns out.
struct FutureScript
{
    std::int32_t status = 1;            // final: 1 completed, 2 failed, 3 cancelled, other invalid
    std::exception_ptr error;           // stored before status 2 is set
    bool continuation = false;          // attach a continuation before handing the future out
    std::chrono::milliseconds delay{0}; // the connector's thread settles the state after this
};

class Scenario
{
public:
    // The scripted defaults, and a clear journal: every bool call answers true, every
    // enumeration call 0, no service-publisher records, user storage root u"/var/lib/vela"
    // with flag true, futures that complete at once, the conflict check answers true without
    // touching the file system, NexaCommon gives up its copy of the shutdown handle when it is
    // destroyed. Without a reset the library behaves as a real host: the conflict check binds
    // a Unix socket to the abstract name "@vela/realm/<uid>/<realm>", and rejects realm names
    // that are not plain names.
    static void reset();

    // The result of each later call of `call`: for bool calls 0 is false and anything else
    // true; for the enumeration calls the value itself.
    static void setResult(const std::string& call, int value);
    // The `occurrence`th later call of `call` (1 = the next one) throws `error`.
    static void throwAt(const std::string& call, std::exception_ptr error, int occurrence = 1);
    // The next call of `call` blocks, before doing anything, until release(call).
    static void blockAt(const std::string& call);
    static bool waitUntilBlocked(const std::string& call, std::chrono::milliseconds timeout);
    static void release(const std::string& call);
    // When `call` is next made, the library first delivers `kind` through the shutdown handle
    // it holds, on a thread of its own (joined before the call goes on).
    static void requestShutdownAt(const std::string& call, ShutdownRequest kind);

    // The records that getServicePublisherConfigurations hands out, by publisher name, and the
    // answer of waitForAllServices for one of them (true unless set).
    static void setRecords(std::vector<std::string> publisherNames);
    static void setWaitForAllServices(const std::string& publisherName, bool result);
    static void setUserStorageRoot(std::u16string text, bool flag);
    // Whether the library keeps its copy of the shutdown handle after NexaCommon is destroyed.
    static void setKeepShutdownHandle(bool keep);

    // Delivers a request through the handle that the library holds, on a thread of its own,
    // and joins it; on the caller's thread when no thread can be had. False when it holds none.
    static bool deliverShutdown(ShutdownRequest kind);
    // The handle the library holds, if any.
    static std::weak_ptr<nexa::Shutdown> publishedHandle();

    // Connector: the script of the futures that stopAsync / shutdownAsync hand out
    // ("ConnectorApi::stopAsync" or "ConnectorApi::shutdownAsync"), and whether getConnector
    // hands out an empty pointer. throwAt works for the connector's calls too.
    static void setFuture(const std::string& call, FutureScript script);
    static void setEmptyConnector(bool empty);

    // Whether the conflict check is the real one (lock socket, realm name check) or the scripted
    // answer. A process starts real; reset makes it scripted; this switches it either way.
    static void setRealHost(bool real);
    // The publisher names of the configuration that setSPFConfiguration last took over (empty
    // when none); it stays readable after the NexaCommon that took it over is gone.
    static std::vector<std::string> takenOverPublishers();
};

} // namespace hoststub
