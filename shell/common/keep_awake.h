// Keeping the machine awake while a solve runs: a "sleep:idle" block lock from the login manager
// (logind, on the system bus), held as a file descriptor until released.
#pragma once

#include <mutex>

namespace Kestrune::Shell {

class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    // Blocks system sleep and idle. Answers true when sleep is blocked now (also when it already
    // was), false when no service here can block it ("not available here", not an error).
    // Thread-safe; may block for up to a couple of seconds while the service answers.
    virtual bool start() = 0;
    // Lifts the block. Answers true when a block was lifted, false when none was held.
    // Thread-safe.
    virtual bool stop() = 0;
};

// Asks logind over the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) for an inhibitor lock.
class LogindKeepAwake final : public KeepAwake {
public:
    LogindKeepAwake() = default;
    ~LogindKeepAwake() override;
    LogindKeepAwake(const LogindKeepAwake&) = delete;
    LogindKeepAwake& operator=(const LogindKeepAwake&) = delete;

    bool start() override;
    bool stop() override;

private:
    std::mutex m_mutex;
    int m_lockFd = -1;
};

}  // namespace Kestrune::Shell
