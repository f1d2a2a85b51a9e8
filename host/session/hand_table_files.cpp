#include "host/session/hand_table_files.h"

#include "engine/api/evaluator_c.h"

namespace Kestrune::Host {

bool openHandTableFiles(SessionEnvironment& environment, const std::string& tablePath, const std::string& idsPath) {
    if (environment.lookUpTableGenerated().load()) return true;
    // Holding the generating flag keeps generate_hand_look_up_table off the evaluator meanwhile.
    bool idle = false;
    if (!environment.lookUpTableGenerating().compare_exchange_strong(idle, true)) return false;
    const bool opened = openTableFiles_C(environment.handEvaluator(), tablePath.c_str(), idsPath.c_str()) == 0;
    // Generated before no longer generating, as at the end of a generation.
    if (opened) environment.lookUpTableGenerated() = true;
    environment.lookUpTableGenerating() = false;
    return opened;
}

bool saveHandTableFiles(SessionEnvironment& environment, const std::string& tablePath, const std::string& idsPath) {
    if (!environment.lookUpTableGenerated().load()) return false;
    return saveTableFiles_C(environment.handEvaluator(), tablePath.c_str(), idsPath.c_str()) == 0;
}

}  // namespace Kestrune::Host
