#include "typeahead.h"

#include <QElapsedTimer>

TypeAhead::TypeAhead(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [timer = std::make_shared<QElapsedTimer>()] {
            if (!timer->isValid())
                timer->start();
            return timer->elapsed();
        };
    }
}

void TypeAhead::keyPressed()
{
    const qint64 now = m_clock();
    if (m_lastKey && now - *m_lastKey >= PauseMs)
        m_prefix.clear();
    m_lastKey = now;
}

std::optional<int> TypeAhead::search(const QStringList &rows) const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).startsWith(m_prefix, Qt::CaseInsensitive))
            return i;
    }
    return std::nullopt;
}

std::optional<int> TypeAhead::typed(QChar c, const QStringList &rows)
{
    keyPressed();
    m_prefix += c;
    return search(rows);
}

std::optional<int> TypeAhead::backspace(const QStringList &rows)
{
    keyPressed();
    m_prefix.chop(1);
    if (m_prefix.isEmpty())
        return rows.isEmpty() ? std::nullopt : std::optional<int>(0);
    return search(rows);
}
