#ifndef CPPMICROSERVICES_BUNDLEVERSION_H
#define CPPMICROSERVICES_BUNDLEVERSION_H

#include "cppmicroservices/FrameworkExport.h"

#include <string>

namespace cppmicroservices
{

// A bundle's version: major.minor.micro plus an optional qualifier of ASCII letters, digits, '_'
// and '-'. The undefined version (from an empty string) has no numbers: its accessors, and
// comparing it with a defined version, throw std::logic_error.
class US_Framework_EXPORT BundleVersion
{
public:
    // 0.0.0
    static BundleVersion EmptyVersion();
    static BundleVersion UndefinedVersion();

    BundleVersion(unsigned int majorVersion, unsigned int minorVersion, unsigned int microVersion);
    // Throws std::invalid_argument("invalid qualifier: <qualifier>").
    BundleVersion(unsigned int majorVersion, unsigned int minorVersion, unsigned int microVersion,
                  std::string qualifier);
    // Up to three dot-separated numbers and a qualifier, read leniently: each number is read as
    // a stream reads an unsigned int (leading blanks skipped, the rest of the piece ignored, a
    // leading '-' wrapping around) and only the last number present must be one. "" gives the
    // undefined version. Throws std::invalid_argument("invalid format") or ("invalid qualifier:
    // <qualifier>").
    BundleVersion(std::string const& version);
    BundleVersion(BundleVersion const& version);

    // EmptyVersion() for "" or only spaces; otherwise the constructor, spaces at both ends
    // trimmed.
    static BundleVersion ParseVersion(std::string const& version);

    bool IsUndefined() const;
    unsigned int GetMajor() const;
    unsigned int GetMinor() const;
    unsigned int GetMicro() const;
    std::string GetQualifier() const;
    // "major.minor.micro[.qualifier]", or "undefined".
    std::string ToString() const;

    // Two undefined versions are equal; a defined one differs from the undefined one, and an
    // undefined one compared with a defined one throws std::logic_error("Version undefined").
    bool operator==(BundleVersion const& object) const;
    // Negative, zero or positive: -1/1 when the numbers differ, else the qualifiers' byte-wise
    // compare value (e.g. "a" against "c" is -2). Throws std::logic_error when either version is
    // undefined.
    int Compare(BundleVersion const& object) const;

private:
    // The undefined version, or 0.0.0. Private, as in the library: a string literal argument
    // converts to bool before std::string, so BundleVersion("1.2") does not compile; users write
    // BundleVersion(std::string("1.2")).
    explicit BundleVersion(bool undefined = false);
    // A version is fixed once made. Private, as in the library.
    // NOLINTNEXTLINE(modernize-use-equals-delete)
    BundleVersion& operator=(BundleVersion const& version) = delete;

    // Throws std::logic_error("Version undefined") for the undefined version.
    void RequireDefined() const;
    void ValidateQualifier() const;

    unsigned int majorVersion;
    unsigned int minorVersion;
    unsigned int microVersion;
    std::string qualifier;
    bool undefined;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, BundleVersion const& v);

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLEVERSION_H
