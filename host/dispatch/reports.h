// Batch results files for the bridges that include only the dispatch layer: browser mode reads an
// uploaded copy with open_report(path, {.privateCopy = true}).
#pragma once

#include "host/reports/results_file.h"
