/*
 * Makes a realm exclusive to one holder per user by binding a Unix socket to an abstract name
 * built from the uid and the realm; the kernel refuses a second bind for as long as the first
 * socket is open. When the bind is refused, the kernel's socket table is read over netlink to
 * learn who holds the name. A holder with the same or an unknown uid means a conflict and gives
 * false, a different uid throws, and a holder that has vanished leads to another attempt. No file
 * is left behind, and the name is freed when the process ends, however it ends.
 */
#include "RealmLock.h"

#include "Descriptor.h"
#include "QuotedInput.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hoststub
{

namespace
{

// What follows a netlink message's header, or a route attribute's: NLMSG_DATA and RTA_DATA
// without their C casts.
const char* payload(const nlmsghdr* message)
{
    return reinterpret_cast<const char*>(message) + NLMSG_ALIGN(sizeof(nlmsghdr));
}

const char* payload(const rtattr* attribute)
{
    return reinterpret_cast<const char*>(attribute) + RTA_ALIGN(sizeof(rtattr));
}

// Part of the size sum asserted in acquire: raising it may make the longest name outgrow the
// socket address.
constexpr std::size_t maxRealmLength = 64;

bool plainChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::system_error systemError(int error, const std::string& what)
{
    return std::system_error(error, std::generic_category(), what);
}

// Who holds an abstract socket name, as the kernel's socket table shows it.
struct Holder
{
    bool bound = false;       // false: nobody has the name (any more)
    std::optional<uid_t> uid; // empty when the kernel does not tell (before Linux 5.3)
};

// Reads the Unix sockets of this network namespace through sock_diag and finds the one bound to
// `address` (the abstract name with its leading NUL byte). Throws std::system_error when the
// table cannot be read.
Holder findHolder(const std::string& address)
{
    velasupport::Descriptor diag(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0)
    {
        throw systemError(errno, "cannot open the kernel's socket table");
    }
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Asks for a dump of all Unix sockets instead of one looked up by inode. The state mask has
    // every bit set because the lock socket is bound but never listens or connects.
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = ~0u;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof query))
    {
        throw systemError(errno, "cannot query the kernel's socket table");
    }

    Holder holder;
    // Aligned because the message headers are read in place.
    alignas(nlmsghdr) char buffer[32 * 1024];
    // The dump may span several datagrams, each holding several messages, so reading goes on until
    // the name is found or the kernel sends NLMSG_DONE.
    for (;;)
    {
        const ssize_t received = ::recv(diag.get(), buffer, sizeof buffer, 0);
        if (received < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            throw systemError(errno, "cannot read the kernel's socket table");
        }
        auto left = static_cast<unsigned>(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left))
        {
            if (message->nlmsg_type == NLMSG_DONE)
            {
                return holder;
            }
            if (message->nlmsg_type == NLMSG_ERROR)
            {
                const auto* error = reinterpret_cast<const nlmsgerr*>(payload(message));
                // The kernel reports errors as negative errno values, so the sign is turned:
                // -EPERM becomes EPERM.
                throw systemError(-error->error, "cannot read the kernel's socket table");
            }
            const auto* socket = reinterpret_cast<const unix_diag_msg*>(payload(message));
            // What is left after the netlink header and the fixed socket record is attributes.
            // With 16 bytes for each of the two, a message of 60 bytes has 28 bytes of attributes.
            auto attributesLeft =
                static_cast<unsigned>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            bool named = false;
            std::optional<uid_t> uid;
            for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1);
                 RTA_OK(attribute, attributesLeft); attribute = RTA_NEXT(attribute, attributesLeft))
            {
                const auto* data = payload(attribute);
                const std::size_t size = RTA_PAYLOAD(attribute);
                if (attribute->rta_type == UNIX_DIAG_NAME)
                {
                    // Built with an explicit size because an abstract name starts with a NUL byte
                    // and has no terminator.
                    named = std::string(data, size) == address;
                }
                else if (attribute->rta_type == UNIX_DIAG_UID && size >= sizeof(std::uint32_t))
                {
                    std::uint32_t value = 0;
                    std::memcpy(&value, data, sizeof value);
                    uid = value;
                }
            }
            // Decided after the whole attribute loop, since the uid may come after the name.
            if (named)
            {
                // The rest of the dump is dropped with the socket.
                holder.bound = true;
                holder.uid = uid;
                return holder;
            }
        }
    }
}

} // namespace

RealmLock::~RealmLock()
{
    release();
}

// Throws std::invalid_argument for a name that cannot be used. The length limit is what lets
// acquire copy the name into a fixed buffer, and the character set keeps '/' and NUL bytes out of
// the lock name.
void RealmLock::checkRealmName(const std::string& realm)
{
    const auto fail = [&realm](const std::string& why) {
        throw std::invalid_argument("invalid realm name " + velasupport::quoted(realm) + ": " +
                                    why);
    };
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

std::string RealmLock::lockName(uid_t uid, const std::string& realm)
{
    // Uid 1000 and realm "alpha" give "vela/realm/1000/alpha", so different users can hold the
    // same realm name side by side.
    return "vela/realm/" + std::to_string(uid) + "/" + realm;
}

bool RealmLock::acquire(const std::string& realm)
{
    checkRealmName(realm);
    // Asking again for the realm already held succeeds without a new bind. A second RealmLock in
    // the same process is refused like any other holder.
    if (m_fd >= 0 && m_realm == realm)
    {
        return true;
    }
    const uid_t self = ::geteuid();
    const std::string name = lockName(self, realm);
    const std::string address = std::string(1, '\0') + name;
    sockaddr_un bound{};
    bound.sun_family = AF_UNIX;
    // The sum is the NUL byte, the 11 characters of "vela/realm/", up to 10 digits of a 32-bit
    // uid, a slash and the realm: 87 bytes at most.
    static_assert(sizeof bound.sun_path >= 1 + 11 + 10 + 1 + maxRealmLength,
                  "the longest lock name fits a socket address");
    std::memcpy(bound.sun_path, address.data(), address.size());
    // Counts just the bytes in use, because every byte within the length belongs to an abstract
    // name, trailing NULs included. Passing the size of the whole structure would bind a different
    // name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());

    // A holder may go between the refused bind and the look at the table: then bind again.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        velasupport::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0)
        {
            throw systemError(errno, "cannot create the lock socket of realm " +
                                         velasupport::quoted(realm));
        }
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&bound), length) == 0)
        {
            // The lock held so far is given up only once the new one is bound, so a failed attempt
            // leaves the earlier realm locked.
            release();
            m_fd = fd.release();
            m_realm = realm;
            return true;
        }
        if (errno != EADDRINUSE)
        {
            throw systemError(errno, "cannot bind the lock socket @" + name);
        }
        Holder holder;
        try
        {
            holder = findHolder(address);
        }
        catch (const std::system_error&)
        {
            // Without the table the holder cannot be told apart from a host: the name is taken.
            return false;
        }
        if (!holder.bound)
        {
            continue;
        }
        // An unknown uid is not treated as foreign: it falls through to false, like a holder of
        // the same user.
        if (holder.uid && *holder.uid != self)
        {
            throw std::runtime_error("the lock of realm " + velasupport::quoted(realm) +
                                     " (socket @" + name + ") is held by uid " +
                                     std::to_string(*holder.uid) +
                                     ", not by a service host of uid " + std::to_string(self));
        }
        return false;
    }
    // Each attempt found the name taken at the bind and free in the table, so it is reported as
    // taken.
    return false;
}

void RealmLock::release() noexcept
{
    // Does nothing when no lock is held, so the destructor may call it after an earlier release.
    if (m_fd >= 0)
    {
        // Closing the last descriptor frees the name at once.
        ::close(m_fd);
        m_fd = -1;
        m_realm.clear();
    }
}

} // namespace hoststub
