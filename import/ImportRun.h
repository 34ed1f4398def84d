#pragma once

#include "import/FruitMerge.h"

#include <QString>

class Clock;
class LogSink;
class StationChooser;
struct ImportState;

// What the import page shows while the run works.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // The action text (Label21).
    virtual void setAction(const QString &text) = 0;
    // The whole percentage (ProgressBar3 and Label23 as "<n> %").
    virtual void setPercent(int percent) = 0;
    // Called where the window lets pending messages through; false when the run must end at
    // once (the window was closed), without touching the lists or the map any further.
    virtual bool keepGoing() { return true; }
};

// The import run after the buttons are locked: map backup, collection of the package's files
// (package mode), copies of textures, shaders and mods, and the fruit merge. The result tells
// whether the crop was merged and why not. Errors of the XML reader (description or map), the
// writer and the picture reader pass out as PlodexError.
MergeResult runImport(ImportState &state, const QString &dataFolder, const Clock &clock, LogSink &log,
                      ImportProgress &progress, StationChooser &chooser);

// The price-display mod shipped in the data folder.
QString priceModPath(const QString &dataFolder);
