#pragma once

#include <QList>
#include <QString>
#include <QTextStream>

// The targets a benchmark checks: each is shown beside its figure and once more in a list at the
// end of the run.
class Targets {
public:
    // Records a figure against its upper limit; returns "target <= 0.30: OK" (or MISSED).
    QString check(const QString &what, double value, double limit, int decimals);
    // A target that could not be measured (a run failed, a program is missing) counts as missed.
    void notMeasured(const QString &what, const QString &why);
    void print(QTextStream &out) const;
    bool allMet() const;

private:
    struct Target {
        QString what;
        QString figure;
        QString limit;
        bool met = false;
    };
    QList<Target> m_targets;
};
