/*
 * Forwards both table-file calls to the session-layer overloads of the same name, chosen by
 * passing the host's environment instead of the host.
 */
#include "host/dispatch/hand_table_files.h"

#include "host/session/hand_table_files.h"

namespace Kestrune::Host {

bool openHandTableFiles(Host& host, const std::string& tablePath, const std::string& idsPath) {
    return openHandTableFiles(host.environment(), tablePath, idsPath);
}

bool saveHandTableFiles(Host& host, const std::string& tablePath, const std::string& idsPath) {
    return saveHandTableFiles(host.environment(), tablePath, idsPath);
}

}  // namespace Kestrune::Host
