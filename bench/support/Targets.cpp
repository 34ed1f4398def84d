/*
 * Keeps one row per benchmark figure, with the numbers already turned into text, so that the
 * closing list and the overall verdict come from the same rows. An empty limit marks a row that
 * was not measured.
 */
#include "bench/support/Targets.h"

#include <algorithm>

QString Targets::check(const QString &what, double value, double limit, int decimals)
{
    // The value is compared before rounding: 150.4 against 150 with no decimals prints as 150 and
    // is still missed.
    const bool met = value <= limit;
    m_targets.append(
        { what, QString::number(value, 'f', decimals), QString::number(limit, 'g', 3), met });
    return QStringLiteral("target <= %1: %2")
        .arg(m_targets.last().limit, met ? QStringLiteral("OK") : QStringLiteral("MISSED"));
}

void Targets::notMeasured(const QString &what, const QString &why)
{
    m_targets.append({ what, QStringLiteral("not measured (%1)").arg(why), QString(), false });
}

void Targets::print(QTextStream &out) const
{
    qsizetype width = 0;
    for (const Target &target : m_targets)
        width = std::max(width, target.what.size());
    out << "targets:\n";
    for (const Target &target : m_targets) {
        out << "  " << target.what.leftJustified(width) << "  " << target.figure;
        if (!target.limit.isEmpty())
            out << " (<= " << target.limit << ") " << (target.met ? "OK" : "MISSED");
        out << "\n";
    }
    out.flush();
}

bool Targets::allMet() const
{
    // With no rows at all this is true.
    return std::all_of(m_targets.begin(), m_targets.end(), [](const Target &t) { return t.met; });
}
