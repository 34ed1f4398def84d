#pragma once

#include "import/ImportRun.h"

class Clock;
class LogSink;
struct ImportState;

// One crop's import through the session's steps, as a front end takes them once the package is
// in the import folder: inspect, prepare (a crop already in the map added again when addAgain),
// plan and write, every station ticked at the package's price. The result tells whether the crop
// was merged and why not; errors of the readers and the writer pass out as PlodexError.
MergeResult runImport(ImportState &state, const QString &dataFolder, const Clock &clock,
    LogSink &log, ImportProgress &progress, bool addAgain = false);
