// Where the host's events go (EventSink), the event names and error codes, for the bridges that
// include only the dispatch layer.
#pragma once

#include "host/protocol/events.h"
