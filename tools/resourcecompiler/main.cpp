// usResourceCompiler3: the bundle's resources and manifests as a ZIP archive, written to a file
// or put at the end of the bundle's library, with the library's command line. See README.md.
#include "CommandLine.h"
#include "Compiler.h"
#include "ManifestMerge.h"
#include "WriteAll.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace
{

constexpr int kExitFault = 1;
constexpr int kExitManifest = 2;

int run(int argc, char** argv)
{
    try
    {
        const std::optional<resourcecompiler::Request> request =
            resourcecompiler::parseCommandLine(argc, argv);
        if (!request)
        {
            if (!velasupport::writeAll(STDOUT_FILENO, resourcecompiler::kUsage))
            {
                std::cerr << "Error: cannot write to the standard output: " << std::strerror(errno)
                          << '\n';
                return kExitFault;
            }
            return 0;
        }
        const auto log = [verbose = request->verbose](const std::string& line)
        {
            if (verbose)
            {
                std::cerr << line << '\n';
            }
        };
        const resourcecompiler::CompiledArchive archive =
            resourcecompiler::compileArchive(*request, log);
        resourcecompiler::writeArchive(*request, archive, log);
        return 0;
    }
    catch (const resourcecompiler::UsageError& error)
    {
        std::cerr << "Error: " << error.what() << "\nRun with --help for more information.\n";
        return kExitFault;
    }
    catch (const resourcecompiler::ManifestError& error)
    {
        std::cerr << error.what() << '\n';
        return kExitManifest;
    }
    catch (const std::exception& error)
    {
        std::cerr << "Error: " << error.what() << '\n';
        return kExitFault;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int status = run(argc, argv);
    // An error line that could not be written still fails the command.
    return std::cerr.good() ? status : std::max(status, kExitFault);
}
