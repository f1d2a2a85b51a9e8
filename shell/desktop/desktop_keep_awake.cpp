/*
 * Tries logind first, then falls back to a GTK inhibition, which is held while m_cookie is
 * nonzero.
 */
#include "shell/desktop/desktop_keep_awake.h"

namespace Kestrune::Shell {

DesktopKeepAwake::~DesktopKeepAwake() {
    if (m_cookie != 0) gtk_application_uninhibit(m_app, m_cookie);
}

bool DesktopKeepAwake::start() {
    // Inhibiting again would overwrite the cookie and leave the earlier inhibition unreleasable.
    if (m_cookie != 0) return true;
    if (m_logind.start()) return true;
    m_cookie = gtk_application_inhibit(
        m_app, gtk_application_get_active_window(m_app), static_cast<GtkApplicationInhibitFlags>(GTK_APPLICATION_INHIBIT_SUSPEND | GTK_APPLICATION_INHIBIT_IDLE),
        "A solve is running");
    return m_cookie != 0;
}

bool DesktopKeepAwake::stop() {
    const bool released = m_logind.stop();
    if (m_cookie == 0) return released;
    gtk_application_uninhibit(m_app, m_cookie);
    // Zero keeps the destructor from releasing the same cookie twice.
    m_cookie = 0;
    return true;
}

}  // namespace Kestrune::Shell
