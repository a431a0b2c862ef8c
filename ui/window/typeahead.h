#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Finding a catalogue row by typing its start, as a list box does: each typed
// character extends a prefix, which starts afresh after a pause of 500 ms or more;
// the first row beginning with the prefix (ignoring case) is chosen.
class TypeAhead
{
public:
    // Milliseconds on a steady clock; tests hand in their own.
    using Clock = std::function<qint64()>;
    static constexpr qint64 PauseMs = 500;

    explicit TypeAhead(Clock clock = {});

    // The row to select and show for a typed character, or nothing when no row
    // begins with the prefix. Enter, Escape and Space are characters like any other.
    std::optional<int> typed(QChar c, const QStringList &rows);

    // Backspace drops the prefix's last character and searches again; an empty
    // prefix chooses the first row.
    std::optional<int> backspace(const QStringList &rows);

private:
    void keyPressed();
    std::optional<int> search(const QStringList &rows) const;

    Clock m_clock;
    QString m_prefix;
    std::optional<qint64> m_lastKey;
};
