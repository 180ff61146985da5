// The compendium's export headers and LogService interfaces, as a bundle uses them: the export
// macros are defined, and a LogService a bundle registers is found under its interface and
// called through it, its Loggers too.
#include "cppmicroservices/asyncworkservice/AsyncWorkServiceExport.h"
#include "cppmicroservices/cm/CMExport.h"
#include "cppmicroservices/configurationadmin/ConfigurationAdminExport.h"
#include "cppmicroservices/declarativeservices/DeclarativeServicesExport.h"
#include "cppmicroservices/logservice/LogService.hpp"
#include "cppmicroservices/logservice/LogServiceExport.h"
#include "cppmicroservices/logservice/Logger.hpp"
#include "cppmicroservices/logservice/LoggerFactory.hpp"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace cppmicroservices;
using namespace cppmicroservices::logservice;

// Exported alike, as on ELF every export macro is.
struct US_cm_EXPORT CmExported
{
};
// The structs are there to be compiled. Were a macro undefined, its name would be read as the name
// of the type, the line would declare a variable of an incomplete type, and the build would fail.
struct US_ConfigurationAdmin_EXPORT ConfigurationAdminExported
{
};
struct US_DeclarativeServices_EXPORT DeclarativeServicesExported
{
};
struct US_usAsyncWorkService_EXPORT AsyncWorkServiceExported
{
};
struct US_usLogService_EXPORT LogServiceExported
{
};

// Writes each message it gets, its Loggers too.
class Recording : public LogService, public Logger, public std::enable_shared_from_this<Recording>
{
public:
    // Shared by the LogService and the Logger side, so the order of the lines is the order of the
    // calls whichever way they came.
    std::vector<std::string> lines;

    // The other Log overloads end here after adding a suffix to the message, so a line starts with
    // the level's number: LOG_ERROR with a service reference gives "1 broken (of a service)".
    void Log(SeverityLevel level, std::string const& message) override
    {
        lines.push_back(std::to_string(static_cast<int>(level)) + " " + message);
    }
    void Log(SeverityLevel level, std::string const& message, const std::exception_ptr) override
    {
        Log(level, message + " (with an exception)");
    }
    void Log(ServiceReferenceBase const&, SeverityLevel level, std::string const& message) override
    {
        Log(level, message + " (of a service)");
    }
    void Log(ServiceReferenceBase const&, SeverityLevel level, std::string const& message,
             const std::exception_ptr) override
    {
        Log(level, message + " (of a service, with an exception)");
    }

    std::shared_ptr<Logger> getLogger(std::string const&) const override
    {
        // In a const method shared_from_this yields a pointer to const, which the cast undoes
        // because a Logger's methods are not const. The object has to be owned by a shared_ptr
        // already, as make_shared sees to in the test; otherwise shared_from_this throws
        // std::bad_weak_ptr.
        return std::const_pointer_cast<Recording>(shared_from_this());
    }
    std::shared_ptr<Logger> getLogger(Bundle const&, std::string const& name) const override
    {
        // Neither the bundle nor the name matters: whoever asks gets this same object as the
        // Logger.
        return getLogger(name);
    }

    // The Logger: every level writes "<level>: <message>".
#define VELA_LOGGER_LEVEL(level)                                                                   \
    void level(std::string const& message) override                                                \
    {                                                                                              \
        lines.push_back(#level ": " + message);                                                    \
    }                                                                                              \
    void level(std::string const& format, std::string const&) override                             \
    {                                                                                              \
        level(format);                                                                             \
    }                                                                                              \
    void level(std::string const& format, std::string const&, std::string const&) override         \
    {                                                                                              \
        level(format);                                                                             \
    }                                                                                              \
    void level(std::string const& message, const std::exception_ptr) override                      \
    {                                                                                              \
        level(message);                                                                            \
    }                                                                                              \
    void level(std::string const& message, ServiceReferenceBase const&) override                   \
    {                                                                                              \
        level(message);                                                                            \
    }                                                                                              \
    void level(std::string const& message, ServiceReferenceBase const&, const std::exception_ptr)  \
        override                                                                                   \
    {                                                                                              \
        level(message);                                                                            \
    }
    // One use defines the six overloads of a level. The first writes the line, with the macro's
    // argument as text, so audit("kept") gives "audit: kept"; the other five call it with the
    // message or format as it stands and drop their further arguments, so placeholders are not
    // filled in.
    VELA_LOGGER_LEVEL(audit)
    VELA_LOGGER_LEVEL(debug)
    VELA_LOGGER_LEVEL(error)
    VELA_LOGGER_LEVEL(info)
    VELA_LOGGER_LEVEL(trace)
    VELA_LOGGER_LEVEL(warn)
#undef VELA_LOGGER_LEVEL
};

TEST(CompendiumHeadersTest, ALogServiceIsFoundUnderItsInterfaceAndCalled)
{
    auto framework = FrameworkFactory().NewFramework();
    framework.Start();
    auto context = framework.GetBundleContext();
    auto recording = std::make_shared<Recording>();
    // Registered under LogService alone, although Recording is a Logger too; its Logger side is
    // reached through getLogger.
    auto reg = context.RegisterService<LogService>(recording);
    EXPECT_EQ(reg.GetReference().GetInterfaceId(), "cppmicroservices::logservice::LogService");

    auto log = context.GetService(context.GetServiceReference<LogService>());
    ASSERT_NE(log, nullptr);
    log->Log(SeverityLevel::LOG_WARNING, "careful");
    log->Log(reg.GetReference(), SeverityLevel::LOG_ERROR, "broken");
    // The name may be left out because the call goes through the LogService interface; Recording's
    // own overrides have no default for it.
    log->getLogger()->info("a logger");
    // The framework is passed as the Bundle that asks.
    log->getLogger(framework, "named")->audit("kept");
    EXPECT_EQ(recording->lines, (std::vector<std::string>{"2 careful", "1 broken (of a service)",
                                                          "info: a logger", "audit: kept"}));
    EXPECT_EQ(LoggerFactory::ROOT_LOGGER_NAME, "ROOT");
    // Fixes the enumerator's number, which is compiled into the code that uses the header.
    EXPECT_EQ(static_cast<int>(LogLevel::Trace), 5);
    // The test still owns `recording` through its own pointer, so stopping the framework does not
    // end the object's life.
    framework.Stop();
    framework.WaitForStop(std::chrono::seconds(10));
}

} // namespace
