#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextCursor>
#include <QTextLayout>

class QMimeData;
class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

// The story pane's pinyin mode: every Chinese character with its reading in
// pinyin centred above it, with tone marks, in a smaller size of the pane's
// font, for children who know fewer characters than the stories use.
//
// The pane's text never changes. Only the paragraphs on screen are annotated,
// as the pane paints them: their layouts get formats of their own, outside the
// document, that space each character as wide as its reading needs and make
// each line tall enough for a line of readings above its characters; the
// readings are then drawn over the painted text. So turning the mode on costs
// the same for a story of any size, and selecting, copying, scrolling and the
// marks made on the text work as they do without it. The reading table is
// first read when the mode is first turned on.
class PanePinyin : public QObject
{
    Q_OBJECT

public:
    // Owned by the pane, which calls prepare and paint as it paints.
    explicit PanePinyin(QPlainTextEdit *pane);
    ~PanePinyin() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    void toggle() { setOn(!m_on); }

    // Before the pane paints: the paragraphs on screen, from `first`, drawn at
    // `offset`, are annotated in pinyin mode and plain again out of it.
    void prepare(const QTextBlock &first, QPointF offset);
    // After the pane has painted `area`: the readings over its characters.
    void paint(const QTextBlock &first, QPointF offset, const QRect &area);

    // What a copy from the pane holds in pinyin mode: the text as it is, and
    // as rich text, with each character's reading in ruby markup.
    QMimeData *mimeData(const QString &text) const;
    // Text as HTML, each Chinese character in a <ruby> with its reading.
    static QString rubyHtml(QStringView text);

    // A reading drawn at the last paint, where it was drawn and above which
    // character (in the viewport's coordinates).
    struct Shown
    {
        int position; // in the document
        QString syllable;
        QRectF character;
        QRectF reading;
    };
    const QList<Shown> &shown() const { return m_shown; }
    // The readings' size for the pane's present text size, in pixels.
    int readingPixels();

signals:
    void switched(bool on);

private:
    struct Metrics;

    const Metrics &metrics();
    bool annotate(const QTextBlock &block);
    void setFormats(const QTextBlock &block, const QList<QTextLayout::FormatRange> &formats,
                    bool wasAnnotated);
    bool makePlain(const QTextBlock &block);
    void forgetDocument();
    void keepWithinBound(int firstShown, int lastShown);
    void plainAgain();
    qreal characterWidth(QStringView character);
    qreal readingWidth(const QString &syllable);

    QPointer<QPlainTextEdit> m_pane;
    bool m_on = false;
    bool m_everOn = false;
    std::unique_ptr<Metrics> m_metrics;
    int m_generation = 0;
    // The document whose paragraphs were annotated, each marked by a cursor
    // at its start, with its length when annotated, oldest first, so that all
    // of them are made plain when the mode goes off.
    QPointer<QTextDocument> m_document;
    QList<std::pair<QTextCursor, qsizetype>> m_annotated;
    qsizetype m_annotatedUnits = 0;
    QList<Shown> m_shown;
};
