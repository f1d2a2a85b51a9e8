// The lookup table kept in files between processes: a front end that starts many short
// processes (the command-line tool under a batch) reads the table instead of generating it.
#pragma once

#include <string>

#include "host/session/environment.h"

namespace Kestrune::Host {

// Reads the environment's lookup table from tablePath and idsPath (files saveHandTableFiles
// wrote) and marks it generated (LOOK_UP_TABLE_GENERATED), as a finished generation would.
// Answers true when the table is generated afterwards, also when it already was (nothing is
// read then); false when either file is missing or fails its checks (the reason is an engine
// information line), or while a generation runs: the table is then still to be generated with
// generate_hand_look_up_table.
bool openHandTableFiles(SessionEnvironment& environment, const std::string& tablePath, const std::string& idsPath);

// Writes the generated table to tablePath and idsPath (created or truncated; the caller picks
// temporary names and renames them). Answers false when the table is not generated or a file
// cannot be written (an engine error line says why).
bool saveHandTableFiles(SessionEnvironment& environment, const std::string& tablePath, const std::string& idsPath);

}  // namespace Kestrune::Host
