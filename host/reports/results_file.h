// Reading a kestrune-batch results file (SQLite, laid out by tools/batch/kestrune_batch/schema.sql)
// for the interface's reports: the batch it belongs to and a row per recorded flop. The file is
// only ever read: opened read-only, nothing written into it or beside it.
#pragma once

#include <string>

#include "host/protocol/command_result.h"

namespace Kestrune::Host {

// The results-file layout this reader knows ('KBAT' in PRAGMA application_id, version 1).
inline constexpr int kResultsApplicationId = 1262633300;
inline constexpr int kResultsVersion = 1;
// Flops a results file can hold (every flop of the deck once).
inline constexpr std::size_t kMaxReportFlops = 22100;

struct ReportReading {
    // The file is a private copy that nothing else writes to or stands beside (an upload): it is
    // read without locking, and neither its path nor where its solution files would be is told.
    bool privateCopy = false;
};

// Reads the results file at path and answers
//   {"path" (unless privateCopy), "version", "created", "spot" (the payload without "board"),
//    "flopSet": {"flops", "weight"} (the batch's whole set),
//    "flops": [{"flop" ("Qs Jh 2h"), "board" (card codes), "weight", "status" ("done" | "failed"),
//               "iterations", "exploitability", "seconds", "peakRss", "oopEv", "ipEv",
//               "oopEquity", "error" (each null where the file has none),
//               "actions": {"oopRoot": [{"label", "frequency"}], "ipAfterCheck": [...]},
//               "solution": null | {"fileName", "kind", and unless privateCopy "path" (relative
//                           paths resolved against the results file's folder) and "found"}}]}
// with the flops in the batch's order, then any recorded flop outside it. Everything is read in
// one transaction, so a batch writing the file meanwhile is seen before or after a flop, never
// halfway. A file that is not a results file, of another version, unreadable, or whose contents
// break the layout (a card that does not exist, a frequency outside 0..1, a spot that fails
// validation, ...) is refused with one message naming the file and what is wrong. Thread-safe.
CommandResult open_report(const std::string& path, ReportReading reading = {});

}  // namespace Kestrune::Host
