#include "bundle/FrameworkProperties.h"

#include "cppmicroservices/Constants.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cppmicroservices
{

namespace
{
int const defaultLoadOptions = RTLD_LAZY | RTLD_LOCAL;

// The working folder of the process when the first framework was made.
std::string const& ProcessWorkingDirectory()
{
    // Being static, this is read once: a later chdir does not change the default for frameworks
    // made afterwards. It is empty when getcwd fails.
    static std::string const cwd = []
    {
        std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
        return path ? std::string(path.get()) : std::string();
    }();
    return cwd;
}

bool TakeLog(FrameworkConfiguration& values)
{
    auto it = values.find(Constants::FRAMEWORK_LOG);
    if (it == values.end())
    {
        values.emplace(Constants::FRAMEWORK_LOG, false);
        return false;
    }
    return any_cast<bool>(it->second);
}
} // namespace

// TakeLog reads and may extend values, so values must stay declared before log in the class;
// members are initialised in declaration order.
FrameworkProperties::FrameworkProperties(FrameworkConfiguration configuration)
    : values(std::move(configuration)), log(TakeLog(values))
{
    // Some are the framework's own facts whatever the configuration says; the others are
    // defaults.
    values[Constants::FRAMEWORK_THREADING_SUPPORT] = Constants::FRAMEWORK_THREADING_MULTI;
    values[Constants::FRAMEWORK_VERSION] = std::string(FrameworkVersion);
    values[Constants::FRAMEWORK_VENDOR] = std::string("CppMicroServices");
    // emplace leaves an existing entry alone, so a configured value wins here, whereas the
    // assignments above overwrite it.
    values.emplace(Constants::FRAMEWORK_WORKING_DIR, ProcessWorkingDirectory());
    values.emplace(Constants::FRAMEWORK_STORAGE, std::string("fwdir"));
    values.emplace(Constants::LIBRARY_LOAD_OPTIONS, defaultLoadOptions);
}

Any FrameworkProperties::Get(std::string const& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = values.find(key);
    return it == values.end() ? Any() : it->second;
}

namespace
{
// The function a property holds; empty when the property is not set.
template <class Function>
Function FunctionProperty(Any const& value)
{
    return value.Empty() ? Function() : any_cast<Function>(value);
}
} // namespace

std::function<bool(Bundle const&)> FrameworkProperties::BundleValidation() const
{
    return FunctionProperty<std::function<bool(Bundle const&)>>(
        Get(Constants::FRAMEWORK_BUNDLE_VALIDATION_FUNC));
}

std::function<void()> FrameworkProperties::ShutdownFunction() const
{
    return FunctionProperty<std::function<void()>>(Get(Constants::FRAMEWORK_EXTRA_SHUTDOWN_FUNC));
}

FrameworkConfiguration FrameworkProperties::All() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return values;
}

int FrameworkProperties::Init(long instanceNumber, unsigned long initCount)
{
    char suffix[32];
    // The instance number lands above the low four hex digits and the init count in them: instance
    // 2 at init 3 gives 2 * 65536 + 3 = 131075, written as 00020003.
    std::snprintf(suffix, sizeof suffix, "%08lx",
                  static_cast<unsigned long>(instanceNumber) * 65536UL + initCount);
    std::lock_guard<std::mutex> lock(mutex);
    values[Constants::FRAMEWORK_UUID] = std::string("04f4f884-31bb-45c0-b176-") + suffix;
    auto& options = values[Constants::LIBRARY_LOAD_OPTIONS];
    // The pointer form of any_cast yields null for another type instead of throwing, which lets a
    // wrong entry be replaced below.
    if (auto const* flags = any_cast<int>(&options))
    {
        return *flags;
    }
    options = defaultLoadOptions;
    return defaultLoadOptions;
}

} // namespace cppmicroservices
