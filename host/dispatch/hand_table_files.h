// For front ends: the host's lookup table read from and written to files, so that a short-lived
// process need not generate it (see host/session/hand_table_files.h for the contracts).
#pragma once

#include <string>

#include "host/dispatch/host.h"

namespace Kestrune::Host {

// True when the host's table is generated afterwards (read from the two files, or already
// generated); false when the files are missing or fail their checks, or a generation runs.
bool openHandTableFiles(Host& host, const std::string& tablePath, const std::string& idsPath);

// Writes the host's generated table to the two files; false when it is not generated or a file
// cannot be written.
bool saveHandTableFiles(Host& host, const std::string& tablePath, const std::string& idsPath);

}  // namespace Kestrune::Host
