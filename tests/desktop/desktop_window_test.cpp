// The desktop application as a user meets it, on a private X server and session bus (see
// run_desktop_tests.sh): the window, the page it shows, the page's round trip to the host, and
// single-instance hand-over. Runs a kestrune binary built with the fallback page, which turns
// its "Command" tile green after get_starting_params answers and its "Events" tile green when an
// event arrives.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) would clash with the test framework's names: last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

using namespace std::chrono_literals;

// Windows of other processes can vanish between listing them and reading their names or
// properties (a second instance hands over and quits): that BadWindow means "no such window" and
// the failed call reports it. Any other X error is a fault of the test and ends it, as Xlib would.
int ignoreVanishedWindows(Display* display, XErrorEvent* error) {
    // Xlib ignores the value returned; returning at all is what lets the failed call come back to
    // its caller with an error result.
    if (error->error_code == BadWindow) return 0;
    char message[256] = {};
    XGetErrorText(display, error->error_code, message, sizeof message);
    std::fprintf(stderr, "X error: %s (request %d)\n", message, error->request_code);
    std::abort();
}

// Null when the variable is not set. SetUp checks this one, and the test that needs the probe
// binary checks the other, before anything is launched.
const char* app() { return std::getenv("KESTRUNE_APP"); }
const char* probeApp() { return std::getenv("KESTRUNE_PROBE_APP"); }
std::string outputDir() {
    const char* dir = std::getenv("KESTRUNE_SCREENSHOT_DIR");
    return dir != nullptr ? dir : ".";
}

// A launched kestrune process.
class Launched {
public:
    // Forks and replaces the child with binary, run without arguments. The child gets the
    // environment as it is at this moment, which is how a test changes DISPLAY or a setting for a
    // single launch.
    explicit Launched(const std::string& log, const char* binary = app()) {
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Both streams share one open file and so one offset: their output is interleaved in
            // the log instead of overwriting itself.
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            execl(binary, binary, static_cast<char*>(nullptr));
            // Reached when execl fails. _exit skips the exit handlers and buffered output that the
            // child copied from the test process; 127 is what shells answer for a command they
            // cannot find.
            _exit(127);
        }
    }
    ~Launched() {
        // SIGTERM leaves the process up to 10 seconds to end in its own way, and SIGKILL follows
        // if it is still there. Each wait also reaps the child, so it does not stay behind as a
        // zombie.
        if (running()) {
            kill(m_pid, SIGTERM);
            waitFor(10s);
        }
        if (running()) {
            kill(m_pid, SIGKILL);
            waitFor(10s);
        }
    }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    // With WNOHANG, waitpid answers 0 while the child has not ended. Once m_status is set the
    // child has been reaped and its pid may belong to another process, so the system is not asked
    // again.
    bool running() { return !m_status && waitpid(m_pid, &m_raw, WNOHANG) == 0; }
    // The exit status once the process ended within timeout.
    std::optional<int> waitFor(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!m_status && std::chrono::steady_clock::now() < end) {
            if (waitpid(m_pid, &m_raw, WNOHANG) == m_pid) {
                // A death by signal becomes 128 plus the signal's number, as in a shell: SIGTERM
                // (15) gives 143, which a test can tell from an ordinary exit with 0 or 101.
                m_status = WIFEXITED(m_raw) ? WEXITSTATUS(m_raw) : 128 + WTERMSIG(m_raw);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        // Empty when the timeout passed first; the process is left running and a later call can
        // still collect its status.
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_raw = 0;
    std::optional<int> m_status;
};

// Gives each test its own connection to the X server and observes the application from outside,
// through the window tree, window properties and pixels of the screen. The tests launch the
// processes themselves; a Launched local to a test body is destroyed before TearDown closes the
// connection.
class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(app(), nullptr) << "KESTRUNE_APP names the kestrune binary to test";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        // The handler belongs to the whole process and not to this connection, so it has to be in
        // place before a test looks at windows of other processes.
        XSetErrorHandler(ignoreVanishedWindows);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there may be no connection to
        // close.
        if (display != nullptr) XCloseDisplay(display);
    }

    // The top-level windows titled "Kestrune" that are mapped.
    std::vector<Window> kestruneWindows() { return windowsTitled("Kestrune"); }
    // Looks at the direct children of the root window. That finds the application's windows
    // because no window manager is there to put them inside frames of its own.
    std::vector<Window> windowsTitled(const std::string& title) {
        std::vector<Window> out;
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned int n = 0;
        // Sends what is still buffered and waits until the server has handled it, so an unmap
        // requested just before is already visible in the answer.
        XSync(display, False);
        if (XQueryTree(display, root, &root, &parent, &children, &n) == 0) return out;
        for (unsigned int i = 0; i < n; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                // The attributes are asked for after the title matches, which saves a round trip
                // for the other windows. A window that vanished in between makes the call answer 0
                // and is left out.
                if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable) {
                    out.push_back(children[i]);
                }
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return out;
    }
    // Polls every 100 ms and answers empty after the timeout. If several windows match, it takes
    // the first in the server's list, which is the lowest in stacking order.
    std::optional<Window> waitForWindow(std::chrono::seconds timeout = 60s, const std::string& title = "Kestrune") {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const auto windows = windowsTitled(title);
            if (!windows.empty()) return windows.front();
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    // Reads at most 64 items of 32 bits and accepts any property type, as _MOTIF_WM_HINTS is not
    // stored as CARDINAL. The result is empty when the property is missing or has another format,
    // so callers check the size before they index.
    std::vector<long> cardinals(Window w, const char* property) {
        const Atom atom = XInternAtom(display, property, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(display, w, atom, 0, 64, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            // Xlib delivers 32-bit items as an array of long, even where long has 64 bits. Reading
            // them as 32-bit integers would yield padding halves there.
            if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        return out;
    }
    std::string text(Window w, const char* property) {
        XTextProperty value{};
        std::string out;
        if (XGetTextProperty(display, w, &value, XInternAtom(display, property, False)) != 0 && value.value != nullptr) {
            out.assign(reinterpret_cast<char*>(value.value), value.nitems);
            XFree(value.value);
        }
        return out;
    }
    // The window's client area (the frame drawn around it by the toolkit left out), in root
    // coordinates.
    struct Area {
        int x, y, width, height;
    };
    Area contentArea(Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(display, w, &a);
        int x = 0, y = 0;
        Window child = 0;
        // The position in the attributes is relative to the parent window; translating the
        // window's own origin gives root coordinates whatever the parent is.
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        std::vector<long> extents = cardinals(w, "_GTK_FRAME_EXTENTS");  // left, right, top, bottom
        // Without the property nothing is cut off. With extents of 26, 26, 23 and 29, a window of
        // 1852 x 1052 at (0, 0) gives an area of 1800 x 1000 at (26, 23).
        if (extents.size() != 4) extents = {0, 0, 0, 0};
        return {x + static_cast<int>(extents[0]), y + static_cast<int>(extents[2]),
                a.width - static_cast<int>(extents[0] + extents[1]), a.height - static_cast<int>(extents[2] + extents[3])};
    }
    // The colour (0xRRGGBB) at a point of the screen.
    unsigned long pixel(int x, int y) {
        // Read from the root window, whose image includes the windows above it: this is the colour
        // on the screen, so a dialog covering the point would be seen instead of the page.
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        // Has bits above the 24 of a colour, so a failed read cannot equal an expected colour.
        if (image == nullptr) return 0xFFFFFFFF;
        const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }
    // The match is exact, without tolerance, so the point must lie on a flat fill: smoothed text
    // or a blended edge might never reach the colour.
    bool waitForPixel(int x, int y, unsigned long colour, std::chrono::seconds timeout = 60s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (pixel(x, y) == colour) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Saves the area as a PNG for people to look at.
    void screenshot(const Area& area, const std::string& path) {
        // The area must lie wholly on the screen. Otherwise the server answers BadMatch, which the
        // error handler turns into an abort of the whole test program.
        XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        // Leaves this method but not the test that called it, which goes on to its own checks.
        ASSERT_NE(image, nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, area.width, area.height);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Rows may be padded, so a row starts at a multiple of the stride and not of width
                // * 3.
                guchar* out = pixels + y * stride + x * 3;
                // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x3D994F
                // is stored as 3D, 99, 4F.
                out[0] = static_cast<guchar>((p >> 16) & 0xFF);
                out[1] = static_cast<guchar>((p >> 8) & 0xFF);
                out[2] = static_cast<guchar>(p & 0xFF);
            }
        }
        XDestroyImage(image);
        // An expectation and not an assertion, so that the pixbuf is released even when the file
        // cannot be written.
        EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr)) << path;
        g_object_unref(pixbuf);
    }

    Display* display = nullptr;
};

constexpr unsigned long kPanel = 0x555580;    // title strip of the page, and the window before it paints
constexpr unsigned long kPage = 0x3B3B6B;     // page background
constexpr unsigned long kGreen = 0x3D994F;    // a tile whose check passed
constexpr unsigned long kPending = 0x7575A4;  // a tile still waiting

TEST_F(DesktopWindowTest, WindowIsUndecoratedCentredAtItsSize) {
    Launched first(outputDir() + "/desktop-window.log");
    const auto window = waitForWindow();
    ASSERT_TRUE(window) << "no window titled Kestrune appeared";
    // Motif hints: flags bit 1 (decorations given) with no decorations.
    const auto motif = cardinals(*window, "_MOTIF_WM_HINTS");
    // Stops the test here because the next checks index the items, which are flags, functions and
    // decorations in that order.
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2);
    EXPECT_EQ(motif[2], 0);
    EXPECT_EQ(text(*window, "WM_WINDOW_ROLE"), "main");
    const Area area = contentArea(*window);
    const Screen* screen = DefaultScreenOfDisplay(display);
    EXPECT_EQ(area.width, 1800);
    EXPECT_EQ(area.height, 1000);
    // The screen must have room for the window. On one of 1920 x 1080, for example, the content
    // starts at (60, 40).
    EXPECT_EQ(area.x, (WidthOfScreen(screen) - 1800) / 2);
    EXPECT_EQ(area.y, (HeightOfScreen(screen) - 1000) / 2);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display, *window, &hints, &supplied), 0);
    // The minimum fields mean something only when this flag is set.
    ASSERT_TRUE(hints.flags & PMinSize);
    const std::vector<long> extents = cardinals(*window, "_GTK_FRAME_EXTENTS");
    // The minimum in the hints applies to the whole X window, invisible margins included, so these
    // are taken off before the comparison with 500 x 650.
    const long frameWidth = extents.size() == 4 ? extents[0] + extents[1] : 0;
    const long frameHeight = extents.size() == 4 ? extents[2] + extents[3] : 0;
    EXPECT_EQ(hints.min_width - frameWidth, 500);
    EXPECT_EQ(hints.min_height - frameHeight, 650);
}

TEST_F(DesktopWindowTest, PageRendersAndTalksToTheHost) {
    Launched first(outputDir() + "/desktop-page.log");
    const auto window = waitForWindow();
    ASSERT_TRUE(window);
    const Area area = contentArea(*window);
    // The fallback page's tiles: "Command" at (40, 80), "Events" at (400, 80), each 320 x 160.
    const bool commandDone = waitForPixel(area.x + 200, area.y + 220, kGreen);
    // The point (560, 220) is in the middle of the Events tile's width (400 + 160) and 20 above
    // its lower edge at 240; (200, 220) is the same spot in the Command tile. Both waits come
    // before the checks, so the screenshot is taken even when a tile stays pending.
    const bool eventDone = waitForPixel(area.x + 560, area.y + 220, kGreen);
    screenshot(area, outputDir() + "/desktop-window.png");
    EXPECT_TRUE(commandDone) << "get_starting_params did not round-trip: the Command tile is "
                             << std::hex << pixel(area.x + 200, area.y + 220) << " (pending " << kPending << ")";
    EXPECT_TRUE(eventDone) << "no event reached the page: the Events tile is " << std::hex
                           << pixel(area.x + 560, area.y + 220);
    EXPECT_EQ(pixel(area.x + 900, area.y + 20), kPanel);
    EXPECT_EQ(pixel(area.x + 1700, area.y + 900), kPage);
}

TEST_F(DesktopWindowTest, ASecondLaunchHandsOverToTheFirst) {
    Launched first(outputDir() + "/desktop-first.log");
    const auto window = waitForWindow();
    ASSERT_TRUE(window);
    // Hidden (there is no window manager here to minimise it): the hand-over must show it again.
    XUnmapWindow(display, *window);
    XFlush(display);
    const auto hiddenBy = std::chrono::steady_clock::now() + 10s;
    while (!kestruneWindows().empty() && std::chrono::steady_clock::now() < hiddenBy) std::this_thread::sleep_for(50ms);
    // Without this, the wait at the end could succeed on a window that had never been hidden.
    ASSERT_TRUE(kestruneWindows().empty());
    Launched second(outputDir() + "/desktop-second.log");
    const auto status = second.waitFor(30s);
    ASSERT_TRUE(status) << "the second launch did not exit";
    EXPECT_EQ(*status, 0);
    // Leaves the first instance time to crash or to open another window because of the hand-over
    // before its state is checked.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(waitForWindow(10s)) << "the running instance did not show its window again";
    // Exactly one: the old window came back and no second one was opened beside it.
    EXPECT_EQ(kestruneWindows().size(), 1u);
}

TEST_F(DesktopWindowTest, WithoutADisplayItExitsWith101) {
    // Copied, because unsetenv can invalidate what getenv returned. SetUp connected through this
    // variable, so it is set here. The local name hides the fixture's connection, which stays
    // open.
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string waylandValue = wayland != nullptr ? wayland : "";
    // Removed as well, since the toolkit could otherwise start on a Wayland display instead of
    // failing.
    unsetenv("WAYLAND_DISPLAY");
    Launched headless(outputDir() + "/desktop-headless.log");
    const auto status = headless.waitFor(30s);
    // Restored before the assertions, which can leave the test early: the SetUp of later tests in
    // this process connects through the same variable.
    setenv("DISPLAY", display.c_str(), 1);
    if (wayland != nullptr) setenv("WAYLAND_DISPLAY", waylandValue.c_str(), 1);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 101);
}

TEST_F(DesktopWindowTest, AMalformedSettingStopsTheStartWith101) {
    // Set before the launch so that the child inherits it, and removed again before the assertions
    // so that later tests start without it.
    setenv("KESTRUNE_UPDATE_FEED_URL", "http://updates.example/feed.json", 1);
    Launched misconfigured(outputDir() + "/desktop-settings.log");
    const auto status = misconfigured.waitFor(30s);
    unsetenv("KESTRUNE_UPDATE_FEED_URL");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 101);
    // The start has to stop before a window is shown, not merely end with the right status.
    EXPECT_TRUE(kestruneWindows().empty());
}

TEST_F(DesktopWindowTest, PlatformCommandsAnswerThePage) {
    ASSERT_NE(probeApp(), nullptr) << "KESTRUNE_PROBE_APP names the kestrune binary with the probe page";
    Launched probe(outputDir() + "/desktop-probe.log", probeApp());
    const auto window = waitForWindow();
    ASSERT_TRUE(window);
    // The page opens an Ok/Cancel box and three file choosers; close them as a window manager would.
    for (const char* title : {"Probe dialog", "Save", "Probe open", "Probe save"}) {
        SCOPED_TRACE(title);
        const auto dialog = waitForWindow(60s, title);
        ASSERT_TRUE(dialog) << "no window titled " << title;
        // A WM_DELETE_WINDOW message asks the client to close the window by its own rules, where
        // destroying it from outside would not. The checks named "closed" and "cancelled" below
        // depend on the page getting an answer this way.
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = *dialog;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        // For this protocol the first item names the request and the second is a timestamp.
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events that client selected.
        XSendEvent(display, *dialog, False, NoEventMask, &close);
        XFlush(display);
    }
    const Area area = contentArea(*window);
    // The position in this list ties a name to a square on the probe page, so an entry added,
    // removed or moved here needs the same change there, or failures are reported under the wrong
    // name.
    const char* names[] = {"platform_os",
                           "platform_app_version",
                           "platform_window_is_maximized",
                           "platform_update_check without a feed",
                           "platform_keep_awake_stop with nothing held",
                           "host command through the same channel",
                           "platform_open_url refuses file:",
                           "platform_open_url refuses javascript:",
                           "platform_dialog refuses unknown buttons",
                           "unknown platform command",
                           "unknown host command",
                           "message that is not JSON",
                           "message that is not a string",
                           "platform_update_install without an offer",
                           "platform_dialog closed",
                           "platform_save_file cancelled",
                           "platform_save_file without contents",
                           "platform_choose_open_file cancelled",
                           "platform_choose_save_path cancelled",
                           "platform_choose_open_file without a pattern",
                           "platform_choose_save_path with a name that is not text"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        // The squares are 60 pixels apart: the first is read at x = 40 and the last of the 21 at
        // 40 + 60 * 20 = 1240, still inside a content area 1800 wide.
        const int x = area.x + 40 + 60 * static_cast<int>(i);
        // The text after the check is evaluated when it fails, so it shows the colour left after
        // the wait. A failed check does not stop the loop, and the remaining ones are still
        // reported.
        EXPECT_TRUE(waitForPixel(x, area.y + 40, kGreen, 30s)) << "the check shows " << std::hex << pixel(x, area.y + 40);
    }
    // The close requests must have removed the dialogs, not just produced an answer for the page.
    EXPECT_TRUE(windowsTitled("Probe dialog").empty());
    EXPECT_TRUE(windowsTitled("Save").empty());
    EXPECT_TRUE(windowsTitled("Probe open").empty());
    EXPECT_TRUE(windowsTitled("Probe save").empty());
}

}  // namespace
