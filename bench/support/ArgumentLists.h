#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchsupport
{

// The realm the benchmarks join: one of this process only, since the conflict check is the real
// one, per user and realm, and other programs of the same user may run at the same time.
inline const std::string& benchRealm()
{
    static const std::string realm = "bench-realm-" + std::to_string(::getpid());
    return realm;
}

// An argument list of `length` elements (at least 3) as a service host passes it: the program
// path first, the realm option in the middle, and around it the other long options, option
// values and stray words that the realm option ignores.
inline std::vector<std::string> argumentList(std::size_t length)
{
    std::vector<std::string> args;
    args.reserve(length);
    args.emplace_back("/opt/tarvex/bin/servicehost");
    const std::size_t realmAt = length / 2;
    while (args.size() < length)
    {
        const std::size_t index = args.size();
        if (index == realmAt || (length - index == 2 && realmAt > index))
        {
            args.emplace_back("--realm-id");
            args.emplace_back(benchRealm());
            continue;
        }
        switch (index % 3)
        {
        case 0:
            args.push_back("--option-" + std::to_string(index) + "=value-" + std::to_string(index));
            break;
        case 1:
            args.push_back("--flag-" + std::to_string(index));
            break;
        default:
            args.push_back("word-" + std::to_string(index));
            break;
        }
    }
    args.resize(length);
    return args;
}

} // namespace benchsupport
