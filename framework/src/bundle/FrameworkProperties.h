#ifndef CPPMICROSERVICES_SRC_FRAMEWORKPROPERTIES_H
#define CPPMICROSERVICES_SRC_FRAMEWORKPROPERTIES_H

#include "cppmicroservices/Any.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <functional>
#include <mutex>
#include <string>

namespace cppmicroservices
{

class Bundle;

/// The version the framework reports as its own, in its properties and as the system bundle's.
constexpr char FrameworkVersion[] = "3.8.12";

/// A framework's properties: its configuration completed with the framework's defaults, as the
/// library fills them in. Read from any thread; Init sets the uuid and settles the library load
/// options.
class FrameworkProperties
{
public:
    /// Throws BadAnyCastException when org.cppmicroservices.framework.log is not a bool.
    explicit FrameworkProperties(FrameworkConfiguration configuration);

    FrameworkProperties(FrameworkProperties const&) = delete;
    FrameworkProperties& operator=(FrameworkProperties const&) = delete;

    /// The value of a key (case-sensitive), or an empty Any.
    Any Get(std::string const& key) const;
    FrameworkConfiguration All() const;
    bool LogEnabled() const { return log; }

    /// The configured bundle validation function (empty when none is); throws
    /// BadAnyCastException when the property holds another type.
    std::function<bool(Bundle const&)> BundleValidation() const;
    /// The configured shutdown function (empty when none is); throws BadAnyCastException when
    /// the property holds another type.
    std::function<void()> ShutdownFunction() const;

    /// At each Init: sets the uuid of this framework instance's `initCount`th init, and replaces
    /// load options that are not an int. Returns the load options to use.
    int Init(long instanceNumber, unsigned long initCount);

private:
    mutable std::mutex mutex;
    FrameworkConfiguration values;
    bool const log;
};

} // namespace cppmicroservices

#endif
