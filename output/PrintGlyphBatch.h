#pragma once
#include "output/PrintTextShaper.h"

#include <QPointF>

#include <vector>

class QPainter;

// Gathers the glyphs of many texts of one shaper and draws them as one glyph run per
// physical font: a page's cells cost the paint engine a few text items, not one each.
class PrintGlyphBatch {
public:
    explicit PrintGlyphBatch(const PrintTextShaper &shaper) : m_shaper(shaper) {}

    // The text with the top left of its line at origin.
    void add(const ShapedText &text, QPointF origin);
    // Draws what was added with the painter's pen and transform, and forgets it.
    void flush(QPainter &painter);
    // Draws one text at once, as add() and flush() would.
    static void draw(QPainter &painter, const PrintTextShaper &shaper, const ShapedText &text, QPointF origin);

private:
    struct Bucket {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    const PrintTextShaper &m_shaper;
    std::vector<Bucket> m_buckets; // per font of the shaper
};
