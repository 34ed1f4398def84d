#pragma once

#include "import/ExtractionProgress.h"
#include "zip/ZipReader.h"

#include <QString>

#include <functional>

class LogSink;

// One report of the unpacking step: the folder has been emptied, or the ZIP reader reported
// (zip), with the bars and the failed flag it led to (progress).
struct UnpackReport {
    enum class Kind { FolderReady, Zip };
    Kind kind = Kind::Zip;
    const ZipReport *zip = nullptr; // set for Kind::Zip
    const ExtractionProgress &progress;
};

// Called synchronously for every report; returning false stops the step at once (the window
// closed): no further report comes and the log is not used again.
using UnpackObserver = std::function<bool(const UnpackReport &report)>;

struct UnpackResult {
    // Why the folder could not be readied or emptied; nothing was unpacked then and nothing
    // was logged: the caller says what that means for its run.
    QString folderProblem;
    // The reader's result; Stopped also when the observer stopped at the folder report.
    ZipExtractResult extracted;
    // An entry failed (the log says which); as ExtractionProgress::extractFailed.
    bool extractFailed = false;
    // unpackArchiveUnderLock() only: why the folder's lock could not be taken (another run
    // unpacks into it); nothing was touched or logged then.
    QString folderBusy;
};

// Readies the folder a package is unpacked into: creates and marks it when needed and deletes
// everything of an earlier run. Returns the reason it cannot serve, empty when it is ready.
QString clearUnpackFolder(const QString &folder);

// The unpacking step of every import, in the window and on the command line: empties folder,
// reports FolderReady, then unpacks archive into it, logging every step ("Rozbaluji archiv " +
// archive, one line per entry) and reporting each of the reader's reports.
UnpackResult unpackArchive(const QString &archive, const QString &folder, LogSink &log,
    const UnpackObserver &observer, const ZipLimits &limits = {});

// unpackArchive() while holding the folder's lock, so that no import or other extraction empties
// or fills the folder meanwhile; the lock is released when it returns.
UnpackResult unpackArchiveUnderLock(const QString &archive, const QString &folder, LogSink &log,
    const UnpackObserver &observer, const ZipLimits &limits = {});
