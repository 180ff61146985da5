#pragma once

#include <string>

namespace hoststub
{

// The real host's conflict check: one exclusive lock file per realm under the runtime folder.
// An flock belongs to an open file description, so two holders conflict whether they live in one
// process or in two.
class RealmLock
{
public:
    RealmLock() = default;
    ~RealmLock();
    RealmLock(const RealmLock&) = delete;
    RealmLock& operator=(const RealmLock&) = delete;

    // Takes the lock of `realm`; false when another holder has it. Throws std::invalid_argument
    // for a realm name that is not a plain name, std::system_error when the folder or the file
    // cannot be made or opened. Holding the lock of another realm already, that one is let go
    // once the new one is held.
    bool acquire(const std::string& realm);
    void release() noexcept;

    // Letters, digits, '.', '_' and '-', 1 to 64 of them, and neither "." nor "..".
    static void checkRealmName(const std::string& realm);
    // VELA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/vela, else /tmp/vela-<uid>.
    static std::string runtimeFolder();

private:
    int m_fd = -1;
    std::string m_realm;
};

} // namespace hoststub
