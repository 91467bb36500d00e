#pragma once
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <vector>

class QPaintDevice;

// A text laid out on one line for one font on one device: its glyphs by physical font,
// placed from the top left of its line, and the widths a cell aligns and fits it by.
struct ShapedText {
    struct Run {
        int font = 0; // index into the shaper's fonts
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions; // on the baseline, from the line's top left
    };
    std::vector<Run> runs;
    double advance = 0; // trailing blanks included
    double natural = 0; // without trailing blanks, as alignment measures
    double height = 0;  // ascent and descent of the line
};

// Lays out the texts of a printout once each, as QPainter::drawText would for one line.
//
// Laying out goes through the text engine for every text but those of printable ASCII: a
// table of their glyphs and advances, taken from the engine's own layout of every pair of
// those characters, places them without shaping each one anew. The table is only used
// when that layout shows one glyph per character in one font and no pair adjusted
// (kerning, ligatures); otherwise every text goes through the engine.
class PrintTextShaper {
public:
    PrintTextShaper(const QFont &font, QPaintDevice *device);

    // Another device of the same resolution (the next page's image of a preview).
    void setDevice(QPaintDevice *device) { m_device = device; }
    // Valid until the next call (texts are kept while the cache has room).
    const ShapedText &shape(const QString &text);
    const QRawFont &font(int index) const { return m_fonts[size_t(index)]; }
    int fontCount() const { return int(m_fonts.size()); }
    bool usesCharacterTable() const { return m_tableValid; }

private:
    ShapedText layOut(const QString &text);
    int fontIndex(const QRawFont &font);
    void buildCharacterTable();
    bool shapeFromTable(const QString &text, ShapedText &out) const;

    static constexpr char16_t FirstTableChar = 0x20;
    static constexpr char16_t LastTableChar = 0x7e;

    QFont m_font;
    QPaintDevice *m_device;
    std::vector<QRawFont> m_fonts;
    bool m_tableValid = false;
    int m_tableFont = 0;
    double m_tableAscent = 0, m_tableHeight = 0;
    quint32 m_glyph[LastTableChar + 1] = {};
    double m_advance[LastTableChar + 1] = {};
    QHash<QString, ShapedText> m_cache;
    ShapedText m_scratch;
};
