/*
 * Parses, prints and compares versions of the form major.minor.micro.qualifier. Text is split at
 * the dots, its numbers are checked one by one, and a qualifier goes through the constructor that
 * checks its characters. A separate flag marks an undefined version, which is distinct from 0.0.0
 * and cannot be ordered.
 */
#include "cppmicroservices/BundleVersion.h"

#include <cctype>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace cppmicroservices
{

namespace
{
// Accepts one to nine digits. The limit means the largest value, 999999999, fits a 32-bit unsigned
// int, so neither stoul nor the cast can overflow. `whole` serves the error message alone.
unsigned int ParseComponent(std::string const& text, std::string const& whole)
{
    if (text.empty() || text.size() > 9)
    {
        throw std::invalid_argument("invalid version \"" + whole + "\": bad number \"" + text +
                                    "\"");
    }
    for (char c : text)
    {
        // The cast is needed because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c)))
        {
            throw std::invalid_argument("invalid version \"" + whole + "\": bad number \"" + text +
                                        "\"");
        }
    }
    return static_cast<unsigned int>(std::stoul(text));
}

// Returns one to four parts: "1.2" gives "1" and "2", and "1.2.3.rc-1" gives "rc-1" as the fourth.
// A trailing dot, as in "1.", yields an empty part, which ParseComponent then refuses.
std::vector<std::string> SplitDots(std::string const& text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (parts.size() < 3)
    {
        auto dot = text.find('.', start);
        if (dot == std::string::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    // The qualifier may itself contain dots.
    parts.push_back(text.substr(start));
    return parts;
}
} // namespace

BundleVersion::BundleVersion() : majorVersion(0), minorVersion(0), microVersion(0), undefined(true)
{
}

BundleVersion::BundleVersion(unsigned int maj, unsigned int min, unsigned int mic)
    : majorVersion(maj), minorVersion(min), microVersion(mic), undefined(false)
{
}

// An empty qualifier passes the check and equals having none.
BundleVersion::BundleVersion(unsigned int maj, unsigned int min, unsigned int mic,
                             std::string const& q)
    : majorVersion(maj), minorVersion(min), microVersion(mic), qualifier(q), undefined(false)
{
    for (char c : qualifier)
    {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
        {
            throw std::invalid_argument("invalid version qualifier \"" + qualifier + "\"");
        }
    }
}

// Missing numbers stay 0, so "2.5" becomes 2.5.0, and an empty string gives a defined 0.0.0.
// Malformed text throws std::invalid_argument.
BundleVersion::BundleVersion(std::string const& version)
    : majorVersion(0), minorVersion(0), microVersion(0), undefined(false)
{
    if (version.empty())
    {
        return;
    }
    auto parts = SplitDots(version);
    majorVersion = ParseComponent(parts[0], version);
    if (parts.size() > 1)
    {
        minorVersion = ParseComponent(parts[1], version);
    }
    if (parts.size() > 2)
    {
        microVersion = ParseComponent(parts[2], version);
    }
    if (parts.size() > 3)
    {
        *this = BundleVersion(majorVersion, minorVersion, microVersion, parts[3]);
    }
}

BundleVersion BundleVersion::EmptyVersion()
{
    return BundleVersion(0, 0, 0);
}

BundleVersion BundleVersion::UndefinedVersion()
{
    return BundleVersion();
}

BundleVersion BundleVersion::ParseVersion(std::string const& version)
{
    return BundleVersion(version);
}

bool BundleVersion::IsUndefined() const
{
    return undefined;
}
unsigned int BundleVersion::GetMajor() const
{
    return majorVersion;
}
unsigned int BundleVersion::GetMinor() const
{
    return minorVersion;
}
unsigned int BundleVersion::GetMicro() const
{
    return microVersion;
}
std::string BundleVersion::GetQualifier() const
{
    return qualifier;
}

// Prints three numbers even for a shorter input: "2.5" comes back as "2.5.0".
std::string BundleVersion::ToString() const
{
    if (undefined)
    {
        return "undefined";
    }
    std::ostringstream os;
    os << majorVersion << '.' << minorVersion << '.' << microVersion;
    if (!qualifier.empty())
    {
        os << '.' << qualifier;
    }
    return os.str();
}

// Unlike Compare, this accepts undefined versions: two of them are equal, and one never equals
// 0.0.0.
bool BundleVersion::operator==(BundleVersion const& other) const
{
    return undefined == other.undefined && majorVersion == other.majorVersion &&
           minorVersion == other.minorVersion && microVersion == other.microVersion &&
           qualifier == other.qualifier;
}

// Returns -1, 0 or 1, decided by the first field that differs. Qualifiers compare as plain text,
// so 1.0.0 comes before 1.0.0.a, and qualifier "10" before "9".
int BundleVersion::Compare(BundleVersion const& other) const
{
    if (undefined || other.undefined)
    {
        throw std::logic_error("cannot compare an undefined version");
    }
    if (majorVersion != other.majorVersion)
    {
        return majorVersion < other.majorVersion ? -1 : 1;
    }
    if (minorVersion != other.minorVersion)
    {
        return minorVersion < other.minorVersion ? -1 : 1;
    }
    if (microVersion != other.microVersion)
    {
        return microVersion < other.microVersion ? -1 : 1;
    }
    return qualifier.compare(other.qualifier) < 0 ? -1 : (qualifier == other.qualifier ? 0 : 1);
}

std::ostream& operator<<(std::ostream& os, BundleVersion const& v)
{
    return os << v.ToString();
}

} // namespace cppmicroservices
