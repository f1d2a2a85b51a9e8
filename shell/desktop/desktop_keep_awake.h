// Keep-awake on the desktop: logind's inhibitor lock, else the session's inhibit portal through
// GTK (which answers nothing without a portal: keep-awake is then not available here).
#pragma once

#include <gtk/gtk.h>

#include "shell/common/keep_awake.h"

namespace Kestrune::Shell {

class DesktopKeepAwake final : public KeepAwake {
public:
    // app must outlive this object; main thread only (GTK). The inhibition names the
    // application's active window.
    explicit DesktopKeepAwake(GtkApplication* app) : m_app(app) {}
    ~DesktopKeepAwake() override;
    DesktopKeepAwake(const DesktopKeepAwake&) = delete;
    DesktopKeepAwake& operator=(const DesktopKeepAwake&) = delete;

    bool start() override;
    bool stop() override;

private:
    LogindKeepAwake m_logind;
    GtkApplication* m_app;
    guint m_cookie = 0;
};

}  // namespace Kestrune::Shell
