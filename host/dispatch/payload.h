// The spot payload as the front ends read, check and write it: IPostFlopStartingParameters and its
// JSON, the validation rules and the built-in default spot.
#pragma once

#include "host/protocol/default_spot.h"
#include "host/protocol/starting_params.h"
#include "host/protocol/validation.h"
