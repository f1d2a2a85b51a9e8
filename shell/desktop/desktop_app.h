// The desktop application: one undecorated window showing the embedded interface, the host
// behind it, and the platform services the interface calls.
#pragma once

#include <span>

#include "shell/common/assets.h"

namespace Kestrune::Shell {

// Runs the desktop application until its window closes. Start-up order: the crash reporter; the
// application context (settings from the environment, the asset table) on a thread with an
// 8 MiB stack; the display; the platform services; single-instance registration on the session bus (a
// second launch hands over to the first and answers 0); the main window; the host with its
// engine objects; the event loop. Answers the process exit status: 0 normal end, 101 the
// context could not be built (no display, bad settings), 1 the shell could not run.
// Call from main, on the main thread, before any other thread exists. argv0 is used to restart.
int runDesktop(std::span<const Asset> assets, char** argv);

}  // namespace Kestrune::Shell
