// The service host: runs the vela bundle's rcf::ApplicationService as a person's process.
//
//   open closed standard descriptors on /dev/null -> block signals -> refuse an argument list
//   beyond any real use -> read the host's options -> start the framework -> install the bundle ->
//   create the configuration -> obtain the service -> run (own thread; signals become shutdown
//   requests) -> remove the configuration -> stop the framework -> exit with run's code

#include "HostMain.h"

#include "ApplicationServiceLookup.h"
#include "ExitStatus.h"
#include "HostConfiguration.h"
#include "HostExtension.h"
#include "HostFramework.h"
#include "HostOptions.h"
#include "LifeReport.h"
#include "ModuleLocation.h"
#include "Report.h"
#include "RunThread.h"
#include "SignalRelay.h"
#include "StandardDescriptors.h"

#include "QuotedInput.h"
#include "WriteAll.h"

#include "nexa/rcf/vela/ExitCode.h"

#include "hoststub/HostSide.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace servicehost;

int statusForOutcome(const RunOutcome& outcome, const LifeReport& life)
{
    if (!outcome.code)
    {
        reportError(outcome.error);
        return kHostFailureStatus;
    }
    const int code = *outcome.code;
    const auto heldRealm = life.realmHeldByAnother();
    if (code == nexa::rcf::vela::toInt(nexa::rcf::vela::ExitCode::ConflictingHost) && heldRealm)
    {
        report("another service host holds realm " + velasupport::quoted(*heldRealm) +
               ": this one has nothing to do");
    }
    const auto status = exitStatusForRunCode(code);
    if (!status)
    {
        reportError("run returned " + std::to_string(code) + ", which no exit status can carry");
        return kHostFailureStatus;
    }
    report("run returned " + std::to_string(code) + ", exit status " + std::to_string(*status));
    return *status;
}

int host(const std::vector<std::string>& args, const HostOptions& options, const LifeReport& life,
         SignalRelay& relay)
{
    const std::string bundlePath =
        options.bundlePath.empty() ? defaultBundlePath() : options.bundlePath;

    HostFramework framework;
    try
    {
        framework.installAndStart(bundlePath);
        HostConfiguration configuration(framework.context());
        auto service = obtainApplicationService(framework.context(), bundlePath);

        report("run started");
        const RunOutcome outcome = runOnOwnThread(*service, args);
        // Nothing is left to deliver a request to; later signals stay blocked.
        relay.stop();
        const int status = statusForOutcome(outcome, life);

        // Declarative Services deactivates the component only now that run is over.
        service.reset();
        configuration.remove();
        framework.stop();
        return status;
    }
    catch (const std::exception& error)
    {
        // Reported before the framework stops, so the cause comes first.
        reportError(error.what());
        return kHostFailureStatus;
    }
}

int serve(const std::vector<std::string>& args, const HostOptions& options,
          HostExtension* extension)
{
    int status = kHostFailureStatus;
    std::shared_ptr<SignalRelay> relay;
    try
    {
        if (extension != nullptr)
        {
            extension->apply();
        }
        auto life = std::make_shared<LifeReport>();
        // Before anything is started: without a signal thread nothing could stop the host.
        relay = std::make_shared<SignalRelay>();
        hoststub::observeRun(
            [life, relay](const hoststub::RunEvent& event)
            {
                life->onEvent(event);
                relay->onEvent(event);
            });
        status = host(args, options, *life, *relay);
    }
    catch (const std::exception& error)
    {
        reportError(error.what());
    }
    catch (...)
    {
        reportError("unknown exception");
    }
    if (relay)
    {
        relay->stop();
    }
    hoststub::observeRun(nullptr);
    return status;
}

// Whoever reads the reports must learn that some never reached them: a run that went well
// then ends with status 1 (a run that failed keeps its own status).
int withReportsChecked(int status)
{
    const int error = firstReportWriteError();
    if (error == 0)
    {
        return status;
    }
    reportError(std::string("a report could not be written to standard error: ") +
                std::strerror(error));
    return status == 0 ? kHostFailureStatus : status;
}

} // namespace

int servicehost::runServiceHost(int argc, char** argv, HostExtension* extension)
{
    if (!openClosedStandardDescriptors())
    {
        reportError("cannot open /dev/null for a closed standard descriptor");
        return kHostFailureStatus;
    }
    try
    {
        // Before any thread exists, so that every thread inherits the mask.
        SignalRelay::blockSignals();
    }
    catch (const std::exception& error)
    {
        reportError(error.what());
        return kHostFailureStatus;
    }

    std::vector<std::string> args;
    HostOptions options;
    try
    {
        checkArgumentListSize(argc, argv);
        // The whole list, argv[0] included, is what run gets.
        args.assign(argv, argv + argc);
        options = parseHostOptions(args, extension);
    }
    catch (const UsageError& error)
    {
        reportError(error.what());
        return kUsageStatus;
    }
    if (options.help)
    {
        if (!velasupport::writeAll(
                STDOUT_FILENO, usageText(args.empty() ? "servicehost" : args.front(), extension)))
        {
            const int error = errno;
            reportError(std::string("cannot write the usage text to standard output: ") +
                        std::strerror(error));
            return kHostFailureStatus;
        }
        return 0;
    }
    return withReportsChecked(serve(args, options, extension));
}
