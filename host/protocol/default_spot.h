// The host's built-in spot, and the conversion of bet entries into the sizes the engine takes.
#pragma once

#include <vector>

#include "host/protocol/starting_params.h"

namespace Kestrune::Host {

// One size per bet, same order: a MULTIPLIER bet becomes |((value - 1) * 100 - 100) / 300|, any
// other betType passes its value through unchanged.
std::vector<double> parse_bets(const std::vector<Bet>& bets);

// The spot every new solver starts with: pot 25, stack 50 on Ah Jh Td 8d Qh, top 45 % of classes
// for OOP and 55 % for IP, one 55 % size everywhere, all-ins on.
IPostFlopStartingParameters defaultStartingParams();

}  // namespace Kestrune::Host
