#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// The figures of several rounds of one measurement.
class Samples {
public:
    void add(double value) { m_values.push_back(value); }
    bool isEmpty() const { return m_values.empty(); }
    // In the order they were added: one a round.
    const std::vector<double> &values() const { return m_values; }
    double min() const
    {
        return m_values.empty() ? 0 : *std::min_element(m_values.begin(), m_values.end());
    }
    double max() const
    {
        return m_values.empty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
    }
    double median() const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    // "0.21-0.25", or one figure when every round gave the same.
    QString range(int decimals) const
    {
        const QString low = QString::number(min(), 'f', decimals);
        const QString high = QString::number(max(), 'f', decimals);
        return low == high ? low : low + QLatin1Char('-') + high;
    }

    // The rounds' figures in their order, then "median 0.21, spread 0.19-0.25 (19 %)": the spread
    // is max - min against the median.
    QString summary(int decimals) const
    {
        QStringList figures;
        for (double value : m_values)
            figures << QString::number(value, 'f', decimals);
        const double middle = median();
        const double spread = middle > 0 ? 100 * (max() - min()) / middle : 0;
        return QStringLiteral("%1; median %2, spread %3 (%4 %)")
            .arg(figures.join(QLatin1Char(' ')), QString::number(middle, 'f', decimals),
                range(decimals), QString::number(spread, 'f', 0));
    }

private:
    std::vector<double> m_values;
};
