/*
 * Holds the sleep lock as an open descriptor in m_lockFd, where -1 means that none is held.
 * start() fetches one with a blocking D-Bus call, and stop() or the destructor closes it, which is
 * what releases the lock. m_mutex is held during that call, so a concurrent stop() waits for its
 * outcome.
 */
#include "shell/common/keep_awake.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace Kestrune::Shell {
namespace {

constexpr int kCallTimeoutMilliseconds = 2000;

// The inhibitor lock's descriptor, or -1 when logind is not reachable or refuses.
int takeInhibitorLock() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return -1;
    }
    // The shared system-bus connection would otherwise end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", "Kestrune", "A solve is running", "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr, &fds, nullptr, &error);
    int fd = -1;
    if (reply != nullptr && fds != nullptr) {
        // The reply carries a position in fds, not a descriptor number.
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        // Returns a duplicate that the caller owns, so it outlives the list released below.
        fd = g_unix_fd_list_get(fds, index, nullptr);
    }
    g_clear_error(&error);
    if (reply != nullptr) g_variant_unref(reply);
    if (fds != nullptr) g_object_unref(fds);
    g_object_unref(bus);
    return fd;
}

}  // namespace

LogindKeepAwake::~LogindKeepAwake() {
    if (m_lockFd >= 0) close(m_lockFd);
}

bool LogindKeepAwake::start() {
    const std::lock_guard lock(m_mutex);
    // A second lock would overwrite the first descriptor, which could then never be closed.
    if (m_lockFd >= 0) return true;
    m_lockFd = takeInhibitorLock();
    return m_lockFd >= 0;
}

bool LogindKeepAwake::stop() {
    const std::lock_guard lock(m_mutex);
    if (m_lockFd < 0) return false;
    close(m_lockFd);
    // Keeps the destructor from closing the same number again after the system has reused it.
    m_lockFd = -1;
    return true;
}

}  // namespace Kestrune::Shell
