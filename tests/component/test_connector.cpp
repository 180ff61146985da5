#include "ComponentFixture.h"

#include "ConnectorSettings.h"

#include "hoststub/ConnectorProbe.h"

#include "connector/OptionValue.h"
#include "fl/filesystem/basic_path.h"

namespace componenttest
{
namespace
{

using hoststub::Journal;
using hoststub::Scenario;
using hoststub::ShutdownRequest;
using Env = std::optional<std::string>;

// Narrows one code unit to one byte, so a root or name outside ASCII in a case would give a wrong
// expected text rather than an error.
std::string utf8(const std::u16string& text)
{
    std::string result;
    for (const char16_t c : text)
    {
        result.push_back(static_cast<char>(c)); // the test paths are ASCII
    }
    return result;
}

// The text the path library makes of root and names, computed without touching the journal.
std::string joined(std::u16string root, bool flag, std::vector<std::u16string> names)
{
    // The appends made here use the same journaled function as run's. Left on, the journal would
    // gain two more for each expected location, and the append count checked after run would be
    // wrong.
    Journal::setEnabled(false);
    for (const auto& name : names)
    {
        // Each name is appended to root in place, so the next one lands below it; root is this
        // function's own copy and the caller's stays as it was.
        fl::filesystem::detail::concatenate_pathname(root, name, flag);
    }
    Journal::setEnabled(true);
    return utf8(root);
}

// ---------------------------------------------------------------------------------------------
// Which settings arrive, in order, for each environment.

struct SettingsCase
{
    const char* name;
    // In the three variables, no value means the variable is unset, while an empty string means it
    // is set but empty; the cases rely on that difference.
    Env port;
    Env certFile;
    Env pkeyFile;
    // No value where no securePort setting may arrive, which covers both an unset port and one
    // that cannot be used.
    std::optional<std::string> expectedPort;
    // Whether run is expected to hand over its own certificate location; it does so just when the
    // variable is unset. The next member says the same of the private key.
    bool certificate;
    bool pkey;
    std::u16string root = u"/var/lib/vela";
    bool flag = true;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConnectorSettings : public ComponentTest, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(ConnectorSettings, ArriveInOrderBeforeStart)
{
    const SettingsCase& c = GetParam();
    EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", c.port);
    EnvGuard::set("TX_CERTFILE", c.certFile);
    EnvGuard::set("TX_PKEYFILE", c.pkeyFile);
    Scenario::setUserStorageRoot(c.root, c.flag);
    Scenario::setResult(HostCall::PublishAgentRegistration, 0);
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::RegistrationNotPublished));

    // The port goes as an unsigned 16-bit number, each location as path text.
    const std::string port = std::to_string(connector::OptionValue::Port);
    const std::string text = std::to_string(connector::OptionValue::Text);
    std::vector<std::vector<std::string>> expected;
    if (c.expectedPort)
    {
        expected.push_back({"securePort", *c.expectedPort, port});
    }
    if (c.certificate)
    {
        expected.push_back({"certificateLocation",
                            joined(c.root, c.flag, {u"VELA_Certs", u"VELACert.pem"}), text});
    }
    if (c.pkey)
    {
        expected.push_back(
            {"pkeyLocation", joined(c.root, c.flag, {u"VELA_Certs", u"VELAPkey.p12"}), text});
    }
    EXPECT_EQ(argsOf(HostCall::SetOption), expected);

    // The folder is made whatever the environment holds; every append carries the root's flag.
    EXPECT_EQ(Journal::count(HostCall::GetFolderLocations), 1u);
    EXPECT_EQ(Journal::count(HostCall::UserStorageRoot), 1u);
    const auto appends = argsOf(HostCall::ConcatenatePathname);
    EXPECT_EQ(appends.size(), 1u + (c.certificate ? 1 : 0) + (c.pkey ? 1 : 0));
    for (const auto& append : appends)
    {
        ASSERT_EQ(append.size(), 3u);
        EXPECT_EQ(append[2], c.flag ? "true" : "false");
    }

    // Started once, and not stopped on -8.
    EXPECT_EQ(Journal::count(HostCall::Start), 1u);
    EXPECT_EQ(Journal::count(HostCall::StopAsync), 0u);
    EXPECT_EQ(Journal::count(HostCall::ShutdownAsync), 0u);
}

// An empty TX_CERTFILE suppresses the setting just as a path does. Port 70000 is above 65535, so
// that case expects the two locations and no port. The last case replaces both the default root
// and the flag.
INSTANTIATE_TEST_SUITE_P(
    Environment, ConnectorSettings,
    ::testing::Values(SettingsCase{"NothingSet", {}, {}, {}, {}, true, true},
                      SettingsCase{"PortAndBothLocations", "443", {}, {}, "443", true, true},
                      SettingsCase{"EmptyCertFileStillCounts", "443", "", {}, "443", false, true},
                      SettingsCase{"CertFileSet", {}, "/etc/cert.pem", {}, {}, false, true},
                      SettingsCase{"PkeyFileSet", {}, {}, "/etc/key.p12", {}, true, false},
                      SettingsCase{"BothFilesSet", "8443", "a", "b", "8443", false, false},
                      SettingsCase{"BothFilesSetNoPort", {}, "", "", {}, false, false},
                      SettingsCase{"UnusablePort", "70000", {}, {}, {}, true, true},
                      SettingsCase{
                          "RootFlagFalse", "1", {}, {}, "1", true, true, u"/srv/vela root", false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info)
    { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Each environment variable is looked up at the moment its own step is performed: a stand-in call
// of the connector start-up made just before that step sets or clears the variable, and the step
// sees the change, which a lookup made any earlier would not.

struct LookupCase
{
    const char* name;
    const char* variable;
    Env atStart;
    Env fromChange;
    HostCall changeAt; // the change is made as run's thread makes this call, the first time
    std::vector<std::string> keys;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << c.name;
}

class EnvironmentLookup : public ComponentTest, public ::testing::WithParamInterface<LookupCase>
{
protected:
    // Whether the action has made the change; written on run's thread, read after the join.
    bool m_changed = false;
};

TEST_P(EnvironmentLookup, HappensAtTheStepItself)
{
    const LookupCase& c = GetParam();
    EnvGuard::set(c.variable, c.atStart);
    Scenario::setResult(HostCall::PublishAgentRegistration, 0);
    Scenario::onCall(c.changeAt,
                     [this, &c]
                     {
                         if (!m_changed)
                         {
                             m_changed = true;
                             EnvGuard::set(c.variable, c.fromChange);
                         }
                     });
    ASSERT_EQ(runBounded(realmArgs()), toInt(ExitCode::RegistrationNotPublished));
    ASSERT_TRUE(m_changed) << c.changeAt << " was not called";

    std::vector<std::string> keys;
    for (const auto& args : argsOf(HostCall::SetOption))
    {
        keys.push_back(args.at(0));
    }
    EXPECT_EQ(keys, c.keys);
}

// The port is read after the connector is obtained; the certificate's step comes after the
// folder's append; with no port, the certificate's setting is the last call before the private
// key's step.
const HostCall obtained = HostCall::GetConnector;
const HostCall folderAppend = HostCall::ConcatenatePathname;
const HostCall certificateSetting = HostCall::SetOption;
const std::string port = "securePort";
const std::string certificate = "certificateLocation";
const std::string pkey = "pkeyLocation";

INSTANTIATE_TEST_SUITE_P(
    JustBeforeTheStep, EnvironmentLookup,
    ::testing::Values(
        LookupCase{"PortAppears",
                   "TX_NEXA_CONNECTOR_SECURE_PORT",
                   {},
                   "443",
                   obtained,
                   {port, certificate, pkey}},
        LookupCase{
            "PortGoes", "TX_NEXA_CONNECTOR_SECURE_PORT", "443", {}, obtained, {certificate, pkey}},
        LookupCase{"CertFileAppears", "TX_CERTFILE", {}, "", folderAppend, {pkey}},
        LookupCase{
            "CertFileGoes", "TX_CERTFILE", "/etc/cert.pem", {}, folderAppend, {certificate, pkey}},
        LookupCase{"PkeyFileAppears", "TX_PKEYFILE", {}, "", certificateSetting, {certificate}},
        LookupCase{"PkeyFileGoes",
                   "TX_PKEYFILE",
                   "/etc/key.p12",
                   {},
                   certificateSetting,
                   {certificate, pkey}}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// readSecurePort: a usable port or 0; never a port nobody chose.

struct PortCase
{
    const char* name;
    Env value;
    // The expected return value, with 0 for every text that gives no usable port.
    std::uint16_t port;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const PortCase& c, std::ostream* out)
{
    *out << c.name;
}

class SecurePort : public ::testing::TestWithParam<PortCase>
{
protected:
    // This fixture does not derive from ComponentTest, so it holds a guard for its variable
    // itself, starting from unset.
    EnvGuard m_env{"TX_NEXA_CONNECTOR_SECURE_PORT", std::nullopt};
};

TEST_P(SecurePort, ReadsTheEnvironment)
{
    EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", GetParam().value);
    EXPECT_EQ(nexa::rcf::vela::readSecurePort(), GetParam().port);
}

// Leading white space and one plus sign are accepted, and reading stops at the first character
// that is not a digit, so "44 3" gives 44. Values out of range must give 0 rather than wrap: cut
// to 16 bits, 70000 would become 4464 and -443 would become 65093, both plausible ports.
INSTANTIATE_TEST_SUITE_P(
    Table, SecurePort,
    ::testing::Values(PortCase{"Absent", {}, 0}, PortCase{"Empty", "", 0},
                      PortCase{"Letters", "https", 0}, PortCase{"Plain", "443", 443},
                      PortCase{"LeadingWhiteSpace", " \t\n\v\f\r443", 443},
                      PortCase{"Plus", "+443", 443}, PortCase{"TrailingLetters", "443abc", 443},
                      PortCase{"TrailingSpaceAndDigits", "44 3", 44},
                      PortCase{"LeadingZeros", "000443", 443}, PortCase{"One", "1", 1},
                      PortCase{"Zero", "0", 0}, PortCase{"Highest", "65535", 65535},
                      PortCase{"JustAbove", "65536", 0}, PortCase{"Above", "70000", 0},
                      PortCase{"Above32Bits", "4294967296", 0},
                      PortCase{"Above64Bits", "184467440737095516160", 0},
                      PortCase{"MinusOne", "-1", 0}, PortCase{"MinusPort", " -443", 0},
                      PortCase{"MinusZero", "-0", 0}, PortCase{"TwoSigns", "+-443", 0},
                      PortCase{"SpaceAfterSign", "+ 443", 0}, PortCase{"LettersFirst", "x443", 0}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What run does with the stop futures.

struct StopCase
{
    const char* name;
    HostCall failing; // the call whose future fails
    hoststub::FutureScript script;
    std::string message;
    // True if the exception must arrive as the host's own HostFailure, false if as another
    // std::runtime_error.
    bool hostFailure;
    // 0 when the stop future fails, since run then leaves before it asks for the shutdown; 1 when
    // the shutdown future is the one that fails.
    std::size_t shutdownAsyncCalls;
};

// The test name carries the case; gtest would otherwise print the struct's bytes.
void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConnectorStop : public ComponentTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(ConnectorStop, AFailedFutureEndsRunWithItsException)
{
    const StopCase& c = GetParam();
    Scenario::setFuture(c.failing, c.script);
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
    ASSERT_TRUE(hoststub::deliverShutdown(ShutdownRequest::Stop));
    try
    {
        run.result();
        ADD_FAILURE() << "run returned instead of passing the future's error on";
    }
    catch (const HostFailure& error)
    {
        EXPECT_TRUE(c.hostFailure);
        EXPECT_EQ(error.what(), c.message);
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_FALSE(c.hostFailure);
        EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(Journal::count(HostCall::StopAsync), 1u);
    EXPECT_EQ(Journal::count(HostCall::ShutdownAsync), c.shutdownAsyncCalls);
    EXPECT_EQ(Journal::count(HostCall::NexaCommonDestructor), 1u);
}

// Keeps the exception as a HostFailure inside the pointer, so the test can see that run neither
// wraps nor replaces it.
hoststub::FutureScript failed(const std::string& message, std::chrono::milliseconds delay = {})
{
    hoststub::FutureScript script;
    script.status = 2;
    script.error = std::make_exception_ptr(HostFailure(message));
    script.delay = delay;
    return script;
}

// Sets no exception of its own, so what run throws for this status is not a HostFailure.
hoststub::FutureScript withStatus(std::int32_t status)
{
    hoststub::FutureScript script;
    script.status = status;
    return script;
}

INSTANTIATE_TEST_SUITE_P(
    Futures, ConnectorStop,
    ::testing::Values(
        StopCase{"StopFails", HostCall::StopAsync, failed("stop failed"), "stop failed", true, 0},
        StopCase{"StopFailsLater", HostCall::StopAsync, failed("late", 20ms), "late", true, 0},
        StopCase{"StopCancelled", HostCall::StopAsync, withStatus(3), "Future has been cancelled.",
                 false, 0},
        StopCase{"ShutdownFails", HostCall::ShutdownAsync, failed("shutdown failed"),
                 "shutdown failed", true, 1}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

using Connector = ComponentTest;

TEST_F(Connector, StopWaitsForADelayedFutureThenShutsDown)
{
    hoststub::FutureScript slow;
    slow.delay = 20ms;
    Scenario::setFuture(HostCall::StopAsync, slow);
    Scenario::setFuture(HostCall::ShutdownAsync, slow);
    // Written on run's thread, read after the join.
    std::uint64_t settledAtStop = 0;
    std::uint64_t settledAtShutdown = 0;
    Scenario::onCall(HostCall::StopAsync, [&settledAtStop]
                     { settledAtStop = hoststub::ConnectorProbe::settledCount(); });
    Scenario::onCall(HostCall::ShutdownAsync, [&settledAtShutdown]
                     { settledAtShutdown = hoststub::ConnectorProbe::settledCount(); });
    RunThread run(*m_daemon, realmArgs());
    ASSERT_TRUE(Journal::waitFor(HostCall::LatchWait, bound));
    ASSERT_TRUE(hoststub::deliverShutdown(ShutdownRequest::Terminate));
    EXPECT_EQ(run.result(), toInt(ExitCode::Ended));
    EXPECT_EQ(settledAtShutdown, settledAtStop + 1) << "shut down before the stop had settled";
    EXPECT_TRUE(hoststub::ConnectorProbe::waitForSettled(settledAtShutdown + 1, bound));
}

TEST_F(Connector, EmptyConnectorFailsBeforeAnySetting)
{
    EnvGuard::set("TX_NEXA_CONNECTOR_SECURE_PORT", "443");
    Scenario::setEmptyConnector(true);
    try
    {
        runBounded(realmArgs());
        ADD_FAILURE() << "run went on without a connector";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find(hoststub::nameOf(HostCall::GetConnector)),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(hostCalls().back(), HostCall::GetConnector);
    EXPECT_EQ(Journal::count(HostCall::SetOption), 0u);
}

} // namespace
} // namespace componenttest
