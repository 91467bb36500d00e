/*
 * Sorts glyphs into one bucket per font number and draws each bucket as a single run, or draws one
 * text directly.
 */
#include "output/PrintGlyphBatch.h"

#include <QGlyphRun>
#include <QPainter>

void PrintGlyphBatch::add(const ShapedText &text, QPointF origin)
{
    for (const ShapedText::Run &run : text.runs) {
        // Font numbers index the buckets: a first run in font 2 makes three, and flush() skips
        // those still empty.
        if (size_t(run.font) >= m_buckets.size())
            m_buckets.resize(size_t(run.font) + 1);
        Bucket &bucket = m_buckets[size_t(run.font)];
        bucket.glyphs.append(QList<quint32>(run.glyphs.cbegin(), run.glyphs.cend()));
        // Texts with different origins share a run, so each origin is folded into the positions
        // and flush() draws at (0, 0).
        for (const QPointF &position : run.positions)
            bucket.positions.append(position + origin);
    }
}

void PrintGlyphBatch::flush(QPainter &painter)
{
    for (size_t font = 0; font < m_buckets.size(); ++font) {
        Bucket &bucket = m_buckets[font];
        if (bucket.glyphs.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(m_shaper.font(int(font)));
        run.setGlyphIndexes(bucket.glyphs);
        run.setPositions(bucket.positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
        bucket.glyphs.clear();
        bucket.positions.clear();
    }
}

// Draws under the painter's current transform, which a text scaled to fit its cell needs: batched
// glyphs would take whatever transform is set at flush().
void PrintGlyphBatch::draw(QPainter &painter, const PrintTextShaper &shaper, const ShapedText &text, QPointF origin)
{
    for (const ShapedText::Run &run : text.runs) {
        QGlyphRun glyphs;
        glyphs.setRawFont(shaper.font(run.font));
        glyphs.setGlyphIndexes(QList<quint32>(run.glyphs.cbegin(), run.glyphs.cend()));
        glyphs.setPositions(QList<QPointF>(run.positions.cbegin(), run.positions.cend()));
        painter.drawGlyphRun(origin, glyphs);
    }
}
