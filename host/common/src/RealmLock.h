#pragma once

#include <string>

#include <sys/types.h>

namespace hoststub
{

// The real host's conflict check: one Unix socket per user and realm, bound to a name in the
// abstract namespace ("@vela/realm/<uid>/<realm>"). The kernel holds the name for as long as the
// socket is open and frees it with the process, whatever way it ends; no file is involved, so no
// environment variable, no removed folder and no file of another user can split a realm in two
// or make it look taken. Two holders conflict whether they live in one process or in two.
//
// Any user can bind any abstract name, so a name already bound is only taken for a conflict
// when the socket there belongs to the same user; another user's socket under the name is
// refused with an error naming that user.
class RealmLock
{
public:
    RealmLock() = default;
    ~RealmLock();
    RealmLock(const RealmLock&) = delete;
    RealmLock& operator=(const RealmLock&) = delete;

    // Takes the lock of `realm`; false when a socket of the same user holds it. Throws
    // std::invalid_argument for a realm name that is not a plain name, std::runtime_error when
    // another user's socket holds the name, std::system_error when no socket can be had. Holding
    // the lock of another realm already, that one is let go once the new one is held.
    bool acquire(const std::string& realm);
    void release() noexcept;

    // Letters, digits, '.', '_' and '-', 1 to 64 of them, and neither "." nor "..".
    static void checkRealmName(const std::string& realm);
    // The abstract socket name of `realm` for user `uid`, without the leading NUL byte.
    static std::string lockName(uid_t uid, const std::string& realm);

private:
    int m_fd = -1;
    std::string m_realm;
};

} // namespace hoststub
