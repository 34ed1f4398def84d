#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// What the ZIP reader reports to its progress routine.
namespace ZipStatus {
constexpr int ArchiveStart = -1004;
constexpr int EntryStart = -1000;
constexpr int EntryProgress = -1001; // a block of at most 32 KiB was written
constexpr int EntryDone = -1002;
constexpr int EntryFailed = -1003; // the reader stops after it (archive done follows)
constexpr int ArchiveDone = -1005;
constexpr int SeriousError = -100; // unreadable or damaged data; nothing follows
} // namespace ZipStatus

struct ZipReport {
    // The archive's path in the archive reports; the full target path, with the platform's
    // separators, in the entry reports (a folder's ends with a separator).
    QString fileName;
    quint32 time = 0; // modification time, packed as in the ZIP format (DOS)
    qint64 size = 0; // the entry's whole size; the archive's total in archive reports
    qint64 compressedSize = 0;
    quint32 attributes = 0; // external file attributes as stored
    quint16 method = 0;
    quint8 ratio = 0; // per cent saved by the compression
    int status = 0; // a ZipStatus value
    bool isFolder = false;
    // Why an entry failed or the data is damaged (Czech), in entry-failed and serious-error
    // reports; empty otherwise.
    QString reason;
};

// Called synchronously for every report; returning false stops the reader at once (the window
// closed): no further report comes and a partly written file is deleted.
using ZipProgress = std::function<bool(const ZipReport &report)>;

struct ZipExtractResult {
    enum Outcome {
        Done, // every entry unpacked
        EntryFailed, // an entry failed; the entries before it stay
        SeriousError, // damaged or unreadable archive data
        NotAnArchive, // not a ZIP archive or cannot be opened: nothing was reported
        Stopped, // the progress routine asked to stop
        Refused, // nothing was unpacked: libzip cannot be loaded, the list of entries is missing,
                 // or the archive would unpack to more than the limit or the disk's free space
    };
    Outcome outcome = NotAnArchive;
    int filesWritten = 0;
    QString reason; // why an entry failed, the data is damaged or the archive was refused
};

// Bounds on what an archive may unpack to, compared with the sizes the archive declares before
// anything is written. Whatever the bounds, an entry that yields more bytes than it declared
// fails, and the archive's total must fit in the free space of the target's disk.
struct ZipLimits {
    // A crop package is a few textures, shaders and mods, a few dozen megabytes at most, and
    // everything in it is copied into the game; 512 MiB is ten times the largest real one.
    static constexpr qint64 packageDefault = qint64(512) << 20;
    static constexpr qint64 noBound = 0;

    qint64 maxUnpacked = packageDefault; // the whole archive; noBound for none
};

// Reads a size such as "700M", "6G" or "1048576" (K, M, G and T count 1024-fold); -1 when the
// text is no such size.
qint64 parseByteSize(const QString &text);

// The file begins with the local-header signature and libzip can open it (a missing list of
// entries still counts as an archive, one without entries). Without a loadable libzip the
// signature alone decides, and zipExtract says why it cannot go on.
bool zipIsArchive(const QString &archive);

// The names of the files at the archive's top level, as zipExtract would unpack them there
// (an entry it would refuse may be among them); nothing when the archive cannot be opened.
QStringList zipTopLevelFiles(const QString &archive);

// The sum of the uncompressed sizes of all entries; 0 when the archive cannot be opened.
qint64 zipTotalSize(const QString &archive);

// Unpacks every entry below targetFolder (created as needed), replacing existing files, giving
// each file its entry's modification time. Never writes outside targetFolder and never creates
// a symbolic link: entries that would are failed entries, as are an entry whose name Windows would
// not keep as written (Paths::windowsNameProblem) and a second file of the same name (letter case
// ignored, as on Windows). An archive whose list of entries is missing, or that declares more than
// the limits allow, or any archive when libzip cannot be loaded (the reason names the library and
// the loader's message), is refused after the archive-start report with one entry-failed report
// naming the archive and the reason, and the archive-done report.
ZipExtractResult zipExtract(const QString &archive, const QString &targetFolder,
    const ZipProgress &progress, const ZipLimits &limits = {});
