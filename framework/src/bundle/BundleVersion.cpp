/*
 * Models a version as three numbers plus an optional qualifier, or as undefined, a state of its
 * own that differs from 0.0.0. Text is split at dots, read leniently into the numbers, and the
 * qualifier's characters are checked before the constructor finishes, so bad text throws
 * std::invalid_argument and leaves no object. Reading a part of an undefined version, or ordering
 * it against another object, throws std::logic_error instead of passing its zeros off as a real
 * version.
 */
#include "cppmicroservices/BundleVersion.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace cppmicroservices
{

namespace
{
// The pieces between dots; as std::getline splits, a trailing empty piece is not one.
std::vector<std::string> SplitAtDots(std::string const& text)
{
    // Inner empty pieces are kept: "1..2" gives "1", "" and "2", while "1.2." gives just "1" and
    // "2".
    std::vector<std::string> pieces;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, '.'))
    {
        pieces.push_back(piece);
    }
    return pieces;
}

// Stream extraction: leading blanks skipped, reading stops at the first non-digit, a leading '-'
// wraps around. On failure `value` is 0 (no number) or the maximum (overflow).
bool ReadNumber(std::string const& piece, unsigned int& value)
{
    std::istringstream in(piece);
    in >> value;
    return !in.fail();
}

// Explicit ranges keep the answer independent of the locale, and a dot is refused, so a qualifier
// can't be mistaken for further pieces.
bool IsQualifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}
} // namespace

BundleVersion::BundleVersion(bool undefined)
    : majorVersion(0), minorVersion(0), microVersion(0), undefined(undefined)
{
}

BundleVersion::BundleVersion(unsigned int maj, unsigned int min, unsigned int mic)
    : majorVersion(maj), minorVersion(min), microVersion(mic), undefined(false)
{
}

BundleVersion::BundleVersion(unsigned int maj, unsigned int min, unsigned int mic, std::string q)
    : majorVersion(maj), minorVersion(min), microVersion(mic), qualifier(std::move(q)),
      undefined(false)
{
    ValidateQualifier();
}

BundleVersion::BundleVersion(std::string const& version)
    : majorVersion(0), minorVersion(0), microVersion(0), undefined(version.empty())
{
    if (undefined)
    {
        return;
    }
    std::vector<std::string> const pieces = SplitAtDots(version);
    // Only the last number present decides; an earlier piece that is no number reads as 0.
    bool ok = pieces.size() <= 4;
    unsigned int* const numbers[] = {&majorVersion, &minorVersion, &microVersion};
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i)
    {
        bool const read = ReadNumber(pieces[i], *numbers[i]);
        // With "x.2" the failed first piece is forgiven and the result is 0.2.0, but "1.x" fails
        // because its last number is unreadable. "1.0.0-x" passes as 1.0.0: the third piece "0-x"
        // reads as 0 and its rest is dropped, not kept as a qualifier.
        ok = ok && (i + 1 < std::min<std::size_t>(pieces.size(), 3) || read);
    }
    if (pieces.empty() || !ok)
    {
        throw std::invalid_argument("invalid format");
    }
    if (pieces.size() == 4)
    {
        qualifier = pieces[3];
    }
    ValidateQualifier();
}

BundleVersion::BundleVersion(BundleVersion const& version) = default;

void BundleVersion::ValidateQualifier() const
{
    if (!std::all_of(qualifier.begin(), qualifier.end(), IsQualifierChar))
    {
        throw std::invalid_argument("invalid qualifier: " + qualifier);
    }
}

void BundleVersion::RequireDefined() const
{
    if (undefined)
    {
        throw std::logic_error("Version undefined");
    }
}

BundleVersion BundleVersion::EmptyVersion()
{
    return BundleVersion(0, 0, 0);
}

BundleVersion BundleVersion::UndefinedVersion()
{
    return BundleVersion(true);
}

// Blank or empty text means 0.0.0 here, whereas the string constructor makes an empty string
// undefined. Only spaces are trimmed: " 1.2 " has first 1 and last 3, so three characters, "1.2",
// are parsed.
BundleVersion BundleVersion::ParseVersion(std::string const& version)
{
    auto const first = version.find_first_not_of(' ');
    if (first == std::string::npos)
    {
        return EmptyVersion();
    }
    auto const last = version.find_last_not_of(' ');
    return BundleVersion(version.substr(first, last - first + 1));
}

bool BundleVersion::IsUndefined() const
{
    return undefined;
}

unsigned int BundleVersion::GetMajor() const
{
    RequireDefined();
    return majorVersion;
}

unsigned int BundleVersion::GetMinor() const
{
    RequireDefined();
    return minorVersion;
}

unsigned int BundleVersion::GetMicro() const
{
    RequireDefined();
    return microVersion;
}

std::string BundleVersion::GetQualifier() const
{
    RequireDefined();
    return qualifier;
}

// Works on an undefined version too, so messages can print it, but the word "undefined" does not
// parse back.
std::string BundleVersion::ToString() const
{
    if (undefined)
    {
        return "undefined";
    }
    std::string text = std::to_string(majorVersion) + '.' + std::to_string(minorVersion) + '.' +
                       std::to_string(microVersion);
    if (!qualifier.empty())
    {
        text += '.' + qualifier;
    }
    return text;
}

// Not symmetric for undefined versions: a defined left side gives false against an undefined right
// one, but the reverse throws. Callers unsure of the left side test IsUndefined first, as
// InstallBundles does.
bool BundleVersion::operator==(BundleVersion const& other) const
{
    if (&other == this || (undefined && other.undefined))
    {
        return true;
    }
    RequireDefined();
    if (other.undefined)
    {
        return false;
    }
    return majorVersion == other.majorVersion && minorVersion == other.minorVersion &&
           microVersion == other.microVersion && qualifier == other.qualifier;
}

// Callers should rely on the sign alone, since qualifiers can give values beyond -1 and 1. Two
// separate undefined versions throw here although operator== calls them equal.
int BundleVersion::Compare(BundleVersion const& other) const
{
    if (&other == this)
    {
        return 0;
    }
    if (undefined || other.undefined)
    {
        throw std::logic_error("Cannot compare undefined version");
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
    // The value std::string::compare gives with glibc, computed here so that it does not depend
    // on how memcmp reports a difference: the first differing bytes' difference, else the
    // difference of the lengths.
    auto const mismatch = std::mismatch(qualifier.begin(), qualifier.end(), other.qualifier.begin(),
                                        other.qualifier.end());
    // Qualifiers are ordered as text, not as numbers: "rc10" against "rc2" differs first at '1'
    // and '2', giving -1.
    if (mismatch.first != qualifier.end() && mismatch.second != other.qualifier.end())
    {
        return static_cast<unsigned char>(*mismatch.first) -
               static_cast<unsigned char>(*mismatch.second);
    }
    // Here one qualifier begins the other or they are equal. A version without a qualifier comes
    // first: 1.0.0 against 1.0.0.beta gives 0 - 4 = -4.
    auto const lengths =
        static_cast<long long>(qualifier.size()) - static_cast<long long>(other.qualifier.size());
    // Clamping before the cast keeps the sign right when the difference does not fit an int.
    return static_cast<int>(std::clamp<long long>(lengths, INT_MIN, INT_MAX));
}

std::ostream& operator<<(std::ostream& os, BundleVersion const& v)
{
    return os << v.ToString();
}

} // namespace cppmicroservices
