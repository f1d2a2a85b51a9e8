// What a command answers (CommandResult), for the bridges that include only the dispatch layer.
#pragma once

#include "host/protocol/command_result.h"
