/*
 * Tests the sleep lock end to end over D-Bus, first with no bus and then on a private one with a
 * fake login manager. The fake serves calls on its own thread and main loop, because
 * LogindKeepAwake blocks the test thread until it is answered. Each lock it hands out is the write
 * end of a pipe, so closing the lock shows up as a hang-up on the read end that the fake keeps.
 */
#include "shell/common/keep_awake.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kestrune::Shell {
namespace {

// Describes the one method that the fake serves: four strings in, one descriptor handle out.
constexpr const char* kManagerXml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
    "</interface></node>";

// A stand-in for logind on a private bus: hands out the write end of a pipe per Inhibit call and
// keeps the read end, so the test sees when the lock is released.
class FakeLogind {
public:
    FakeLogind() {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_thread = std::thread([this] {
            // Must come before the object and name are registered: GDBus delivers their callbacks
            // to the context that is the thread's default at that time, and m_loop runs this one.
            g_main_context_push_thread_default(m_context);
            GError* error = nullptr;
            GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
            if (bus != nullptr) {
                // Lets the test process outlive the private bus when it is shut down.
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
                static const GDBusInterfaceVTable vtable = {&FakeLogind::onCall, nullptr, nullptr, {}};
                g_dbus_connection_register_object(bus, "/org/freedesktop/login1", info->interfaces[0], &vtable, this,
                                                  nullptr, nullptr);
                g_dbus_node_info_unref(info);
                g_bus_own_name_on_connection(bus, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                             +[](GDBusConnection*, const gchar*, gpointer self) {
                                                 static_cast<FakeLogind*>(self)->m_owned = true;
                                             },
                                             nullptr, this, nullptr);
            }
            g_clear_error(&error);
            // Entered even when there is no bus, so the thread stays until the destructor quits
            // the loop.
            g_main_loop_run(m_loop);
            if (bus != nullptr) g_object_unref(bus);
            g_main_context_pop_thread_default(m_context);
        });
        // Waits until the name is owned, since an earlier start() would find no such service.
        // After 10 seconds it gives up, and owned() tells the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_owned && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~FakeLogind() {
        g_main_loop_quit(m_loop);
        // The thread uses the loop and context until it ends, so both are released after the join.
        // By then no call can add to m_readEnds either.
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
        for (const int fd : m_readEnds) close(fd);
    }
    bool owned() const { return m_owned; }
    std::vector<std::string> calls() {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Whether every holder of lock n's write end has closed it.
    bool released(std::size_t n) {
        const std::lock_guard lock(m_mutex);
        pollfd p{m_readEnds.at(n), POLLIN, 0};
        // Nothing is ever written to the pipe, so the one event to expect is POLLHUP, once the
        // last write end is closed. While the lock is held, poll runs into its 1000 ms limit and
        // returns 0, which answers false.
        return poll(&p, 1, 1000) == 1 && (p.revents & POLLHUP) != 0;
    }

private:
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeLogind*>(data);
        const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        // "&s" borrows the strings from parameters, so they are not freed here and must be copied
        // to be kept.
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        int ends[2];
        // Close-on-exec keeps a child process from inheriting a write end, which would make the
        // lock look held.
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        {
            const std::lock_guard lock(self.m_mutex);
            // The reason text is left out of the record, giving "Inhibit sleep:idle Kestrune
            // block".
            self.m_calls.push_back(std::string(method) + " " + what + " " + who + " " + mode);
            self.m_readEnds.push_back(ends[0]);
        }
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
        // The 0 is the index of the write end in fds, which the client uses to pick its
        // descriptor.
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
        g_object_unref(fds);
    }

    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
    // Set on the loop's thread and polled by the constructor's, hence atomic.
    std::atomic<bool> m_owned{false};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<int> m_readEnds;
};

TEST(LogindKeepAwake, NotAvailableWithoutLogindThenHeldAndReleased) {
    // No system bus at all: not available, and not an error.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kestrune-test-bus", 1);
    {
        LogindKeepAwake keepAwake;
        EXPECT_FALSE(keepAwake.start());
        EXPECT_FALSE(keepAwake.stop());
    }

    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    const char* address = g_test_dbus_get_bus_address(bus);
    if (address == nullptr) {
        g_object_unref(bus);
        // A machine without the daemon skips the rest, after the no-bus checks have already run.
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
    // Points the system bus at the private daemon, so the fake and LogindKeepAwake both meet
    // there.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
    {
        FakeLogind logind;
        // Stops early if the fake never got its name; the checks below would otherwise fail for an
        // unrelated reason.
        ASSERT_TRUE(logind.owned());
        LogindKeepAwake keepAwake;
        EXPECT_TRUE(keepAwake.start());
        EXPECT_TRUE(keepAwake.start());  // already held: no second lock
        // Two start() calls but one recorded request: the second was answered from the held lock.
        EXPECT_EQ(logind.calls(), std::vector<std::string>{"Inhibit sleep:idle Kestrune block"});
        EXPECT_FALSE(logind.released(0));
        EXPECT_TRUE(keepAwake.stop());
        EXPECT_TRUE(logind.released(0));
        EXPECT_FALSE(keepAwake.stop());
        // Held again, and released when the object goes.
        {
            LogindKeepAwake again;
            EXPECT_TRUE(again.start());
        }
        // The earlier stop() cleared nothing in the fake, so this lock is its second and has index
        // 1.
        EXPECT_EQ(logind.calls().size(), 2u);
        EXPECT_TRUE(logind.released(1));
    }
    // The fake and the locks are destroyed by now, so the fake's thread no longer uses the bus.
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

}  // namespace
}  // namespace Kestrune::Shell
