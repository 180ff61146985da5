#include "RealmLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hoststub
{

namespace
{

constexpr std::size_t maxRealmLength = 64;

// The value as given, with bytes outside printable ASCII written as \xNN, so that a message
// shows exactly what was at fault.
std::string printable(const std::string& value)
{
    std::string out;
    for (const char c : value)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
        {
            out.push_back(c);
        }
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool plainChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::system_error systemError(int error, const std::string& what)
{
    return std::system_error(error, std::generic_category(), what);
}

// Creates the folder and any missing parent with mode 0700, then insists that it is a real
// directory of ours: a folder under /tmp could have been planted by someone else.
void makeFolder(const std::string& folder)
{
    std::string::size_type end = 0;
    do
    {
        end = folder.find('/', end + 1);
        const std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            throw systemError(errno, "cannot create runtime folder '" + part + "'");
        }
    } while (end != std::string::npos);

    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0)
    {
        throw systemError(errno, "cannot inspect runtime folder '" + folder + "'");
    }
    if (!S_ISDIR(info.st_mode))
    {
        throw std::runtime_error("runtime folder '" + folder + "' is not a directory");
    }
    if (info.st_uid != ::geteuid())
    {
        throw std::runtime_error("runtime folder '" + folder + "' belongs to uid " +
                                 std::to_string(info.st_uid) + ", not to uid " +
                                 std::to_string(::geteuid()));
    }
}

} // namespace

RealmLock::~RealmLock()
{
    release();
}

void RealmLock::checkRealmName(const std::string& realm)
{
    const auto fail = [&realm](const std::string& why)
    { throw std::invalid_argument("invalid realm name '" + printable(realm) + "': " + why); };
    if (realm.empty())
    {
        fail("it is empty");
    }
    if (realm.size() > maxRealmLength)
    {
        fail("it is longer than " + std::to_string(maxRealmLength) + " characters");
    }
    if (realm == "." || realm == "..")
    {
        fail("it names a folder");
    }
    for (const char c : realm)
    {
        if (!plainChar(c))
        {
            fail("only letters, digits, '.', '_' and '-' are allowed");
        }
    }
}

std::string RealmLock::runtimeFolder()
{
    if (const char* folder = nonEmptyEnv("VELA_RUNTIME_DIR"))
    {
        return folder;
    }
    if (const char* runtime = nonEmptyEnv("XDG_RUNTIME_DIR"))
    {
        return std::string(runtime) + "/vela";
    }
    return "/tmp/vela-" + std::to_string(::geteuid());
}

bool RealmLock::acquire(const std::string& realm)
{
    checkRealmName(realm);
    if (m_fd >= 0 && m_realm == realm)
    {
        return true;
    }
    const std::string folder = runtimeFolder();
    makeFolder(folder);
    const std::string path = folder + "/" + realm + ".lock";

    int fd = -1;
    do
    {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        throw systemError(errno, "cannot open lock file '" + path + "'");
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        throw std::runtime_error("lock file '" + path + "' is not a regular file");
    }
    int rc = 0;
    do
    {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
        {
            return false;
        }
        throw systemError(error, "cannot lock '" + path + "'");
    }
    release();
    m_fd = fd;
    m_realm = realm;
    return true;
}

void RealmLock::release() noexcept
{
    if (m_fd >= 0)
    {
        // Closing the last descriptor of the open file description drops the lock. The file stays:
        // removing it would race with a host that has just opened it.
        ::close(m_fd);
        m_fd = -1;
        m_realm.clear();
    }
}

} // namespace hoststub
