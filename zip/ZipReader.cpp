#include "zip/ZipReader.h"

#include "platform/CheckedFile.h"
#include "platform/ControlChars.h"
#include "platform/DiskSpace.h"
#include "platform/OpenForReading.h"
#include "platform/Paths.h"
#include "zip/LegacyDecoders.h"
#include "zip/Libzip.h"
#include "zip/ZipNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <zip.h>
#include <zlib.h>

#include <limits>
#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

constexpr qsizetype BlockSize = LegacyDecoders::BlockSize;
constexpr quint16 Utf8NameFlag = 0x0800;
constexpr quint32 UnixTypeMask = 0170000;
constexpr quint32 UnixSymLink = 0120000;
constexpr quint16 MethodShrink = 1;
constexpr quint16 MethodImplode = 6;

// Carries the function pointer because libzip may be loaded at run time, so its functions are
// reached through the table. Discarding closes the archive without writing anything back.
struct ArchiveDeleter {
    decltype(&zip_discard) discard;
    void operator()(zip_t *archive) const { discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDeleter>;

struct SourceDeleter {
    decltype(&zip_source_free) freeSource;
    void operator()(zip_source_t *source) const { freeSource(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;

bool hasLocalHeaderSignature(const QString &path)
{
    QFile file;
    if (!openForReading(file, path, anySize))
        return false;
    return file.read(4) == QByteArray("PK\x03\x04", 4);
}

Archive openArchive(const Libzip &libzip, const QString &path, int &error)
{
    error = ZIP_ER_OK;
    // The archive is opened here, where a pipe or a device at its name is refused instead of
    // waited on or read without end; libzip gets the open file where it can take one.
    QFile file;
    if (!openForReading(file, path, anySize)) {
        error = ZIP_ER_OPEN;
        return Archive(nullptr, ArchiveDeleter { libzip.zip_discard });
    }
#ifndef Q_OS_WIN
    // libzip closes the descriptor it was given only when it opens the archive.
    const int descriptor = ::dup(file.handle());
    if (descriptor < 0) {
        error = ZIP_ER_OPEN;
        return Archive(nullptr, ArchiveDeleter { libzip.zip_discard });
    }
    zip_t *archive = libzip.zip_fdopen(descriptor, 0, &error);
    if (!archive)
        ::close(descriptor);
    return Archive(archive, ArchiveDeleter { libzip.zip_discard });
#else
    // Here libzip takes a name only; the file checked above is what it opens but for a swap in
    // between.
    file.close();
    // libzip takes the name in UTF-8 (it opens the file by its UTF-16 name); the ANSI code page
    // would lose a name's Czech letters.
    const QByteArray name = path.toUtf8();
    return Archive(libzip.zip_open(name.constData(), ZIP_RDONLY, &error),
        ArchiveDeleter { libzip.zip_discard });
#endif
}

// The raw entry tells the general-purpose flags (name encoding, implode variant).
quint16 generalPurposeFlags(const Libzip &libzip, zip_t *archive, zip_uint64_t index)
{
    quint16 flags = 0;
    if (Source raw { libzip.zip_source_zip(archive, archive, index, 0, 0, -1),
            SourceDeleter { libzip.zip_source_free } }) {
        zip_file_attributes_t attributes;
        libzip.zip_file_attributes_init(&attributes);
        if (libzip.zip_source_get_file_attributes(raw.get(), &attributes) == 0
            && (attributes.valid & ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS))
            flags = attributes.general_purpose_bit_flags & attributes.general_purpose_bit_mask;
    }
    return flags;
}

// The entry's name as it is unpacked; rawStat is its stat read with ZIP_FL_ENC_RAW.
QString entryName(const Libzip &libzip, zip_t *archive, zip_uint64_t index,
    const zip_stat_t &rawStat, quint16 flags)
{
    // libzip puts a Unicode path extra field (0x7075) in place of the name when its checksum
    // matches; it then knows the name is UTF-8, and the strict form is the raw one unchanged.
    const QByteArray rawName(rawStat.name ? rawStat.name : "");
    const char *strictName = libzip.zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    const bool utf8 = (flags & Utf8NameFlag) || (strictName && rawName == strictName);
    return ZipNames::decode(rawName, utf8);
}

// Packs local time in the MS-DOS layout, date in the upper 16 bits and time in the lower.
// 2024-03-15 13:45:30 gives 0x586F6DAF. Seconds are halved to fit five bits, so an odd second is
// lost.
quint32 dosTime(time_t seconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    const QDate date = local.date();
    const QTime time = local.time();
    // The year has seven bits counted from 1980, so 2107 is the last that fits.
    if (date.year() < 1980 || date.year() > 2107)
        return (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    return (quint32(date.year() - 1980) << 25) | (quint32(date.month()) << 21)
        | (quint32(date.day()) << 16) | (quint32(time.hour()) << 11) | (quint32(time.minute()) << 5)
        | quint32(time.second() / 2);
}

constexpr qint64 largestSize = std::numeric_limits<qint64>::max();
// What a file takes on the disk is counted in whole blocks of this size.
constexpr qint64 diskBlock = 4096;

// Sizes come from the archive and may be anything up to 2^64 - 1: sums stop at the largest.
qint64 addSize(qint64 sum, zip_uint64_t size)
{
    // Comparing with the room that is left avoids the overflow that adding first could cause. It
    // relies on sum not being negative, which holds because callers start at 0.
    return size > zip_uint64_t(largestSize - sum) ? largestSize : sum + qint64(size);
}

qint64 onDisk(zip_uint64_t size)
{
    // Without this bound the rounding below could overflow. Otherwise 1 byte counts as 4096, 5000
    // bytes as 8192, and an empty file as 0.
    if (size > zip_uint64_t(largestSize - diskBlock))
        return largestSize;
    return (qint64(size) + diskBlock - 1) / diskBlock * diskBlock;
}

QString sizeText(qint64 bytes)
{
    // Czech formatting with a decimal comma: 1572864 bytes become "1,5 MiB".
    QLocale czech(QLocale::Czech);
    czech.setNumberOptions(QLocale::OmitGroupSeparator);
    return czech.toString(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MiB");
}

const QString damagedData = QStringLiteral("data archivu jsou poškozená");

quint8 savedPercent(qint64 size, qint64 compressedSize)
{
    // Covers empty entries, which would divide by zero, and entries that did not shrink. Otherwise
    // 1000 bytes packed into 250 give 75.
    if (size <= 0 || compressedSize >= size)
        return 0;
    return quint8(100 - compressedSize * 100 / size);
}

// Unpacks one archive in a single run(): the total size and the stop flag build up and are not
// reset. The archive is borrowed, and the function table and the progress callback are held by
// reference, so they all have to outlive the object.
class Extractor {
public:
    Extractor(const Libzip &libzip, zip_t *archive, const QString &archivePath,
        const QString &targetFolder, const ZipProgress &progress, const ZipLimits &limits)
        : m_libzip(libzip)
        , m_archive(archive)
        , m_archivePath(archivePath)
        , m_target(QDir::cleanPath(targetFolder))
        , m_progress(progress)
        , m_limits(limits)
    {
    }

    ZipExtractResult run();

private:
    // Failed and Serious both end the run. After Failed the archive still gets its closing
    // ArchiveDone report, after Serious it does not. Stopped means that the progress callback
    // returned false.
    enum class Outcome { Done, Failed, Serious, Stopped };

    // Sends m_report with a new status. A refusal is remembered in m_stopped, so later calls
    // return false too, whatever the callback then answers.
    bool report(int status)
    {
        m_report.status = status;
        if (!m_progress(m_report))
            m_stopped = true;
        return !m_stopped;
    }
    Outcome extractEntry(zip_uint64_t index);
    // Why the archive may not be unpacked as a whole, or empty.
    QString refusal(qint64 neededOnDisk) const;
    // Stores the reason for run() to report and returns the outcome, so that a check can end with
    // a single return statement.
    Outcome fail(const QString &reason)
    {
        m_failReason = reason;
        return Outcome::Failed;
    }
    Outcome serious(const QString &reason = damagedData)
    {
        m_failReason = reason;
        return Outcome::Serious;
    }
    bool makeFolders(const QStringList &components, qsizetype count);
    Outcome writeWithLibzip(zip_uint64_t index, QFile &file, qint64 size);
    Outcome writeDecoded(zip_uint64_t index, QFile &file, const zip_stat_t &stat, quint16 flags);
    bool writeBlock(QFile &file, const char *data, qsizetype size);

    const Libzip &m_libzip;
    zip_t *m_archive;
    QString m_archivePath;
    QString m_target;
    const ZipProgress &m_progress;
    ZipLimits m_limits;
    // The report being sent, refilled for each entry. Progress calls during writing reuse the
    // fields that extractEntry() set.
    ZipReport m_report;
    qint64 m_totalSize = 0;
    bool m_stopped = false;
    QString m_failReason;
    QHash<QString, QString> m_fileNames; // the files met so far: case-folded path -> path
};

QString Extractor::refusal(qint64 neededOnDisk) const
{
    // The limit is compared with the plain sum of the sizes, the free space below with sizes
    // rounded up to whole disk blocks, since many small files take more room than their bytes.
    // Reaching either bound exactly is allowed.
    if (m_limits.maxUnpacked != ZipLimits::noBound && m_totalSize > m_limits.maxUnpacked)
        return QStringLiteral("archiv by po rozbalení zabral %1, víc než povolených %2")
            .arg(sizeText(m_totalSize), sizeText(m_limits.maxUnpacked));
    const qint64 free = DiskSpace::diskOf(m_target).available;
    // A negative value gives no figure to compare with, so the disk check is skipped.
    if (free >= 0 && neededOnDisk > free)
        return QStringLiteral(
            "archiv by po rozbalení zabral %1, na disku cílové složky je volných jen %2")
            .arg(sizeText(neededOnDisk), sizeText(free));
    return QString();
}

ZipExtractResult Extractor::run()
{
    ZipExtractResult result;
    const zip_int64_t count = m_libzip.zip_get_num_entries(m_archive, 0);
    qint64 neededOnDisk = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // An entry that cannot be queried adds nothing to the sums. extractEntry() asks again and
        // treats the failure as serious.
        if (m_libzip.zip_stat_index(m_archive, zip_uint64_t(i), 0, &stat) == 0) {
            m_totalSize = addSize(m_totalSize, stat.size);
            neededOnDisk = addSize(neededOnDisk, zip_uint64_t(onDisk(stat.size)));
        }
    }
    m_report = ZipReport {};
    m_report.fileName = QDir::toNativeSeparators(m_archivePath);
    m_report.size = m_totalSize;
    if (!report(ZipStatus::ArchiveStart))
        return { ZipExtractResult::Stopped, 0, {} };
    // Before anything is written: the sizes the archive declares against the limits. An entry
    // that yields more than it declared fails on its own.
    if (const QString reason = refusal(neededOnDisk); !reason.isEmpty()) {
        // A refusal goes out as a failed entry under the archive's name, between the start and
        // done reports, the same sequence refuseArchive() sends.
        m_report.reason = reason;
        if (!report(ZipStatus::EntryFailed))
            return { ZipExtractResult::Stopped, 0, reason };
        m_report.reason.clear();
        if (!report(ZipStatus::ArchiveDone))
            return { ZipExtractResult::Stopped, 0, reason };
        return { ZipExtractResult::Refused, 0, reason };
    }
    // makeFolders() creates one level at a time below the target, so the target itself has to
    // exist first.
    QDir().mkpath(m_target);

    for (zip_int64_t i = 0; i < count; ++i) {
        switch (extractEntry(zip_uint64_t(i))) {
        case Outcome::Done:
            // Folder entries are not counted as written files.
            if (!m_report.isFolder)
                ++result.filesWritten;
            continue;
        case Outcome::Failed:
            m_report.reason = m_failReason;
            result.reason = m_failReason;
            if (!report(ZipStatus::EntryFailed))
                return { ZipExtractResult::Stopped, result.filesWritten, result.reason };
            result.outcome = ZipExtractResult::EntryFailed;
            break;
        case Outcome::Serious:
            // Some paths in writeDecoded() return Serious without a reason; they get the general
            // one here.
            m_report.reason = m_failReason.isEmpty() ? damagedData : m_failReason;
            result.reason = m_report.reason;
            // The return value is not needed: a refusal sets m_stopped, which picks the outcome
            // below.
            report(ZipStatus::SeriousError);
            result.outcome = m_stopped ? ZipExtractResult::Stopped : ZipExtractResult::SeriousError;
            return result;
        case Outcome::Stopped:
            result.outcome = ZipExtractResult::Stopped;
            return result;
        }
        // Reached after a failed entry only: the later entries are left alone, and the files
        // already written stay.
        break;
    }
    if (result.outcome != ZipExtractResult::EntryFailed)
        result.outcome = ZipExtractResult::Done;
    // Starts from an empty report so that the last entry's time, method and reason do not show up
    // in the one for the archive.
    m_report = ZipReport {};
    m_report.fileName = QDir::toNativeSeparators(m_archivePath);
    m_report.size = m_totalSize;
    // A stop at this last report takes precedence even over a failed entry.
    if (!report(ZipStatus::ArchiveDone))
        result.outcome = ZipExtractResult::Stopped;
    return result;
}

Extractor::Outcome Extractor::extractEntry(zip_uint64_t index)
{
    m_failReason.clear();
    zip_stat_t stat;
    if (m_libzip.zip_stat_index(m_archive, index, ZIP_FL_ENC_RAW, &stat) != 0)
        return serious();

    const quint16 flags = generalPurposeFlags(m_libzip, m_archive, index);
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    m_libzip.zip_file_get_external_attributes(m_archive, index, 0, &system, &external);

    const QString name = entryName(m_libzip, m_archive, index, stat, flags);
    const ZipNames::EntryPath path = ZipNames::split(name);
    const QString relative = path.safe ? path.components.join(QLatin1Char('/'))
                                       : QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target = m_target + QLatin1Char('/') + relative;

    m_report = ZipReport {};
    // Shown and logged: a name's control characters are shown escaped.
    m_report.fileName = ControlChars::escaped(QDir::toNativeSeparators(target));
    if (path.isFolder && path.safe)
        m_report.fileName += QDir::separator();
    m_report.time = dosTime(stat.mtime);
    m_report.size = qint64(stat.size);
    m_report.compressedSize = qint64(stat.comp_size);
    m_report.attributes = external;
    m_report.method = stat.comp_method;
    m_report.ratio = savedPercent(m_report.size, m_report.compressedSize);
    m_report.isFolder = path.isFolder;
    if (!report(ZipStatus::EntryStart))
        return Outcome::Stopped;

    const bool isLink = ((external >> 16) & UnixTypeMask) == UnixSymLink;
    const bool encrypted = stat.encryption_method != ZIP_EM_NONE;
    if (!path.safe)
        return fail(QStringLiteral("jméno souboru by vedlo mimo cílovou složku"));
    // A line break or an escape sequence in a file name would follow the file into the game,
    // the log and the terminal.
    if (ControlChars::contains(name))
        return fail(QStringLiteral("jméno souboru obsahuje řídicí znaky"));
    // The game runs on Windows or under Wine, where such a name is a device or another file's.
    for (const QString &component : path.components) {
        if (const QString problem = Paths::windowsNameProblem(component); !problem.isEmpty())
            return fail(problem);
    }
    if (isLink)
        return fail(QStringLiteral("soubor je symbolický odkaz"));
    if (encrypted)
        return fail(QStringLiteral("soubor je zašifrovaný"));
    if (path.isFolder) {
        if (!makeFolders(path.components, path.components.size()))
            return fail(QStringLiteral("složku nelze vytvořit"));
        return report(ZipStatus::EntryDone) ? Outcome::Done : Outcome::Stopped;
    }
    // On Windows "OAT.I3D" and "oat.i3d" are one file: the second would silently replace the
    // first, and which one a crop uses would depend on the order in the archive.
    const QString relativePath = path.components.join(QLatin1Char('/'));
    const QString caseFolded = relativePath.toCaseFolded();
    if (const auto earlier = m_fileNames.constFind(caseFolded); earlier != m_fileNames.cend())
        return fail(QStringLiteral("archiv už obsahuje soubor %1 (velikost písmen se nerozlišuje)")
                        .arg(*earlier));
    m_fileNames.insert(caseFolded, relativePath);

    const bool libzipMethod = m_libzip.zip_compression_method_supported(stat.comp_method, 0);
    if (!libzipMethod && stat.comp_method != MethodShrink && stat.comp_method != MethodImplode)
        return fail(QStringLiteral("metoda komprese %1 není podporována").arg(stat.comp_method));
    if (!makeFolders(path.components, path.components.size() - 1))
        return fail(QStringLiteral("složku pro soubor nelze vytvořit"));
    const QFileInfo existing(target);
    if (existing.isSymLink() || existing.isDir())
        return fail(QStringLiteral("v cílové složce už je složka nebo odkaz stejného jména"));

    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(QStringLiteral("soubor nelze vytvořit: %1").arg(file.errorString()));
    const Outcome outcome = libzipMethod ? writeWithLibzip(index, file, qint64(stat.size))
                                         : writeDecoded(index, file, stat, flags);
    if (outcome != Outcome::Done) {
        file.remove();
        return outcome;
    }
    file.setFileTime(
        QDateTime::fromSecsSinceEpoch(qint64(stat.mtime)), QFileDevice::FileModificationTime);
    file.unsetError(); // a time that cannot be set does not spoil the entry
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return Outcome::Failed;
    }
    return report(ZipStatus::EntryDone) ? Outcome::Done : Outcome::Stopped;
}

// Creates the first count components below the target folder. An existing link among them
// fails: it could lead out of the target folder. On Windows a junction is such a link too.
bool Extractor::makeFolders(const QStringList &components, qsizetype count)
{
    QString folder = m_target;
    for (qsizetype i = 0; i < count; ++i) {
        folder += QLatin1Char('/') + components.at(i);
        const QFileInfo info(folder);
        if (info.isSymLink() || info.isJunction())
            return false;
        if (info.exists()) {
            if (!info.isDir())
                return false;
        } else if (!QDir().mkdir(folder)) {
            return false;
        }
    }
    return true;
}

bool Extractor::writeBlock(QFile &file, const char *data, qsizetype size)
{
    // On failure the reason is stored here, so callers return Outcome::Failed directly and do not
    // call fail(), which would replace it.
    if (CheckedWrite::writeBlock(file, data, size))
        return true;
    m_failReason = QStringLiteral("soubor nelze zapsat: %1").arg(file.errorString());
    return false;
}

Extractor::Outcome Extractor::writeWithLibzip(zip_uint64_t index, QFile &file, qint64 size)
{
    zip_file_t *entry = m_libzip.zip_fopen_index(m_archive, index, 0);
    if (!entry) {
        const int error = m_libzip.zip_error_code_zip(m_libzip.zip_get_error(m_archive));
        // These codes mean that the entry needs something that is not available, so it merely
        // fails; other errors count as damage to the archive.
        const bool unsupported = error == ZIP_ER_COMPNOTSUPP || error == ZIP_ER_ENCRNOTSUPP
            || error == ZIP_ER_NOPASSWD;
        return unsupported
            ? fail(QStringLiteral("soubor je zašifrovaný nebo komprimovaný nepodporovanou metodou"))
            : serious();
    }
    QByteArray block(BlockSize, Qt::Uninitialized);
    qint64 written = 0;
    Outcome outcome = Outcome::Done;
    // libzip checks the CRC only on the read that reaches the end: read until it returns 0.
    for (;;) {
        const zip_int64_t got = m_libzip.zip_fread(entry, block.data(), zip_uint64_t(block.size()));
        if (got == 0)
            break;
        if (got < 0) {
            const int error = m_libzip.zip_error_code_zip(m_libzip.zip_file_get_error(entry));
            // A wrong checksum fails the entry, while other read errors are serious.
            outcome = error == ZIP_ER_CRC ? fail(QStringLiteral("kontrolní součet nesouhlasí"))
                                          : serious();
            break;
        }
        written += got;
        // The limits were checked against the declared sizes; a file must not grow past its own.
        if (written > size) {
            outcome
                = fail(QStringLiteral("soubor dává víc dat, než archiv uvádí (%1 B)").arg(size));
            break;
        }
        if (!writeBlock(file, block.constData(), qsizetype(got))) {
            outcome = Outcome::Failed;
            break;
        }
        if (!report(ZipStatus::EntryProgress)) {
            outcome = Outcome::Stopped;
            break;
        }
    }
    // The loop is left by break alone, so the entry is closed whatever the outcome. Its error has
    // to be read before this, as it belongs to the entry.
    m_libzip.zip_fclose(entry);
    // Data that ends early is caught here, after the loop, because a short total looks like a
    // normal end while reading.
    if (outcome == Outcome::Done && written != size)
        outcome
            = serious(QStringLiteral("soubor dává méně dat, než archiv uvádí (%1 B)").arg(size));
    return outcome;
}

Extractor::Outcome Extractor::writeDecoded(
    zip_uint64_t index, QFile &file, const zip_stat_t &stat, quint16 flags)
{
    // start 0 and length -1: the entry's data as stored, not decompressed.
    Source raw { m_libzip.zip_source_zip(m_archive, m_archive, index, 0, 0, -1),
        SourceDeleter { m_libzip.zip_source_free } };
    if (!raw || m_libzip.zip_source_open(raw.get()) != 0)
        return Outcome::Serious;
    // The decoders take the whole compressed entry at once, so it is gathered in memory first.
    QByteArray compressed;
    QByteArray chunk(BlockSize, Qt::Uninitialized);
    Outcome outcome = Outcome::Done;
    for (;;) {
        const zip_int64_t got
            = m_libzip.zip_source_read(raw.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (got == 0)
            break;
        // Bounds the memory by the compressed size that the archive declares.
        if (got < 0 || qint64(compressed.size()) + got > qint64(stat.comp_size)) {
            outcome = Outcome::Serious;
            break;
        }
        compressed.append(chunk.constData(), qsizetype(got));
    }
    m_libzip.zip_source_close(raw.get());
    if (outcome != Outcome::Done)
        return outcome;

    // Calling crc32() with a null buffer yields the starting value. An entry of size 0 does not
    // reach the sink, so its stored checksum has to equal this value.
    uLong crc = crc32(0, nullptr, 0);
    bool writeFailed = false;
    // Runs for every decoded block: it extends the checksum, writes the block and reports
    // progress. Both a write error and a stop by the user return false, and writeFailed tells them
    // apart once the decoder returns Stopped.
    const LegacyDecoders::BlockSink sink = [&](const char *data, qsizetype size) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(size));
        if (!writeBlock(file, data, size)) {
            writeFailed = true;
            return false;
        }
        return report(ZipStatus::EntryProgress);
    };
    const qint64 size = qint64(stat.size);
    const LegacyDecoders::Result result = stat.comp_method == MethodShrink
        ? LegacyDecoders::unshrink(compressed, size, sink)
        : LegacyDecoders::explode(compressed, size, flags, sink);
    switch (result) {
    case LegacyDecoders::Result::Ok:
        // The decoders do not check their output, so a stream that decodes to the right length but
        // the wrong bytes is found out here.
        return crc == stat.crc ? Outcome::Done
                               : fail(QStringLiteral("kontrolní součet nesouhlasí"));
    case LegacyDecoders::Result::Damaged:
        return Outcome::Serious;
    case LegacyDecoders::Result::Stopped:
        return writeFailed ? Outcome::Failed : Outcome::Stopped;
    }
    return Outcome::Serious;
}

// Nothing is unpacked, and the reports say why as a failed entry named after the archive: the
// window and the command line show its reason as they show any other.
ZipExtractResult refuseArchive(
    const QString &archive, const QString &reason, const ZipProgress &progress)
{
    ZipReport report;
    report.fileName = QDir::toNativeSeparators(archive);
    report.status = ZipStatus::ArchiveStart;
    if (!progress(report))
        return { ZipExtractResult::Stopped, 0, {} };
    report.reason = reason;
    report.status = ZipStatus::EntryFailed;
    if (!progress(report))
        return { ZipExtractResult::Stopped, 0, reason };
    // The reason belongs to the failed-entry report, so the closing one goes out without it. The
    // result still carries it.
    report.reason.clear();
    report.status = ZipStatus::ArchiveDone;
    if (!progress(report))
        return { ZipExtractResult::Stopped, 0, reason };
    return { ZipExtractResult::Refused, 0, reason };
}

} // namespace

bool zipIsArchive(const QString &archive)
{
    if (!hasLocalHeaderSignature(archive))
        return false;
    // Without libzip the signature is all there is to go by; zipExtract then says what is missing.
    const Libzip *libzip = loadLibzip(nullptr);
    if (!libzip)
        return true;
    int error = 0;
    // A damaged archive still counts as one, so that zipExtract() gets to explain the damage: a
    // cut-off file gives ZIP_ER_NOZIP and the answer is true. Failure to open the file or to get
    // memory gives false. The archive opened for the test is closed at the end of the statement.
    return openArchive(*libzip, archive, error) || (error != ZIP_ER_OPEN && error != ZIP_ER_MEMORY);
}

QStringList zipTopLevelFiles(const QString &archive)
{
    QStringList names;
    const Libzip *libzip = loadLibzip(nullptr);
    if (!libzip)
        return names;
    int error = 0;
    const Archive zip = openArchive(*libzip, archive, error);
    if (!zip)
        return names;
    const zip_int64_t count = libzip->zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t stat;
        if (libzip->zip_stat_index(zip.get(), index, ZIP_FL_ENC_RAW, &stat) != 0)
            continue;
        const ZipNames::EntryPath path = ZipNames::split(entryName(
            *libzip, zip.get(), index, stat, generalPurposeFlags(*libzip, zip.get(), index)));
        if (path.safe && !path.isFolder && path.components.size() == 1)
            names.append(path.components.first());
    }
    return names;
}

// Sums the declared unpacked sizes, the same total that Extractor::run() reports. A missing libzip
// or an archive that cannot be opened gives 0, just as an empty one does.
qint64 zipTotalSize(const QString &archive)
{
    const Libzip *libzip = loadLibzip(nullptr);
    if (!libzip)
        return 0;
    int error = 0;
    const Archive zip = openArchive(*libzip, archive, error);
    if (!zip)
        return 0;
    qint64 total = 0;
    const zip_int64_t count = libzip->zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (libzip->zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat) == 0)
            total = addSize(total, stat.size);
    }
    return total;
}

qint64 parseByteSize(const QString &text)
{
    // \A and \z are used because $ would also match before a trailing line break. Signs, spaces
    // and endings such as "KB" do not match.
    static const QRegularExpression form(
        QStringLiteral("\\A([0-9]{1,19})([KMGT]?)\\z"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    // Nineteen digits can still exceed the range of qint64.
    if (!ok)
        return -1;
    // The position in the string times ten is the power of two: K is at 1 and shifts by 10, M by
    // 20. "10K" gives 10240, and no suffix gives shift 0.
    const int shift = QStringLiteral(" KMGT").indexOf(match.captured(2).toUpper()) * 10;
    // Tested before shifting, which could overflow: 8388607T is the largest value accepted with T.
    if (shift > 0 && number > (largestSize >> shift))
        return -1;
    return shift > 0 ? number << shift : number;
}

ZipExtractResult zipExtract(const QString &archive, const QString &targetFolder,
    const ZipProgress &progress, const ZipLimits &limits)
{
    // Comes before the library is loaded, so a file of another kind does not cost that load. No
    // progress report is sent for it.
    if (!hasLocalHeaderSignature(archive))
        return { ZipExtractResult::NotAnArchive, 0, {} };
    QString problem;
    const Libzip *libzip = loadLibzip(&problem);
    if (!libzip)
        return refuseArchive(archive, problem, progress);
    int error = 0;
    const Archive zip = openArchive(*libzip, archive, error);
    if (!zip) {
        // The same two errors make zipIsArchive() answer false.
        if (error == ZIP_ER_OPEN || error == ZIP_ER_MEMORY)
            return { ZipExtractResult::NotAnArchive, 0, {} };
        // No list of entries: a cut-off download, or only the first bytes of an archive. Said as
        // such, not taken for an archive without entries, whose package would then seem to lack
        // its description.
        if (error == ZIP_ER_NOZIP)
            return refuseArchive(archive,
                QStringLiteral("archiv je poškozený nebo neúplný: chybí v něm seznam souborů"),
                progress);
        // Other open errors are reported like a serious error inside the archive: a start and the
        // error, without a closing ArchiveDone.
        ZipReport report;
        report.fileName = QDir::toNativeSeparators(archive);
        report.status = ZipStatus::ArchiveStart;
        if (!progress(report))
            return { ZipExtractResult::Stopped, 0, {} };
        report.reason = QStringLiteral("archiv je poškozený, jeho seznam souborů nelze přečíst");
        report.status = ZipStatus::SeriousError;
        progress(report);
        return { ZipExtractResult::SeriousError, 0, report.reason };
    }
    // The extractor borrows zip, which is declared earlier and is therefore closed after it.
    Extractor extractor(*libzip, zip.get(), archive, targetFolder, progress, limits);
    return extractor.run();
}
