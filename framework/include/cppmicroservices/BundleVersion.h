#ifndef CPPMICROSERVICES_BUNDLEVERSION_H
#define CPPMICROSERVICES_BUNDLEVERSION_H

#include "cppmicroservices/GlobalConfig.h"

#include <ostream>
#include <string>

namespace cppmicroservices
{

/// major.minor.micro[.qualifier]; parsing rejects anything else with std::invalid_argument.
class US_Framework_EXPORT BundleVersion
{
public:
    static BundleVersion EmptyVersion();
    static BundleVersion UndefinedVersion();
    static BundleVersion ParseVersion(std::string const& version);

    BundleVersion(unsigned int majorVersion, unsigned int minorVersion, unsigned int microVersion);
    BundleVersion(unsigned int majorVersion, unsigned int minorVersion, unsigned int microVersion,
                  std::string const& qualifier);
    explicit BundleVersion(std::string const& version);

    bool IsUndefined() const;
    unsigned int GetMajor() const;
    unsigned int GetMinor() const;
    unsigned int GetMicro() const;
    std::string GetQualifier() const;
    std::string ToString() const;

    bool operator==(BundleVersion const& object) const;
    int Compare(BundleVersion const& object) const;

private:
    BundleVersion();

    unsigned int majorVersion;
    unsigned int minorVersion;
    unsigned int microVersion;
    std::string qualifier;
    bool undefined;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, BundleVersion const& v);

} // namespace cppmicroservices

#endif
