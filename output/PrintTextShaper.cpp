#include "output/PrintTextShaper.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <cmath>

namespace {

// Far wider than any page: one line, never broken.
constexpr double UnboundedLineWidth = 0x01000000;

// Keeps the cache of laid-out texts to a bounded size over a long printout.
constexpr qsizetype CacheLimit = 20000;

// Positions agree when they differ by less than the text engine's fixed point unit.
constexpr double Tolerance = 1.0 / 64;

bool isTrailingBlank(QChar c) { return c == QLatin1Char(' '); }

} // namespace

PrintTextShaper::PrintTextShaper(const QFont &font, QPaintDevice *device) : m_font(font), m_device(device)
{
    buildCharacterTable();
}

int PrintTextShaper::fontIndex(const QRawFont &font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == font)
            return int(i);
    m_fonts.push_back(font);
    return int(m_fonts.size()) - 1;
}

ShapedText PrintTextShaper::layOut(const QString &text)
{
    // As drawText's single line: line breaks are blanks.
    QString line = text;
    for (QChar &c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator)
            c = QLatin1Char(' ');

    QTextLayout layout(line, m_font, m_device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(UnboundedLineWidth);
        textLine.setPosition(QPointF(0, 0));
    }
    layout.endLayout();

    ShapedText shaped;
    if (!textLine.isValid())
        return shaped;
    shaped.natural = textLine.naturalTextWidth();
    shaped.height = textLine.ascent() + textLine.descent();
    shaped.advance = shaped.natural;
    if (!line.isEmpty() && isTrailingBlank(line.back()))
        shaped.advance = QFontMetricsF(m_font, m_device).horizontalAdvance(line);
    for (const QGlyphRun &run : layout.glyphRuns()) {
        ShapedText::Run part;
        part.font = fontIndex(run.rawFont());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        part.glyphs.assign(glyphs.cbegin(), glyphs.cend());
        part.positions.assign(positions.cbegin(), positions.cend());
        if (!part.glyphs.empty())
            shaped.runs.push_back(std::move(part));
    }
    return shaped;
}

void PrintTextShaper::buildCharacterTable()
{
    // Every ordered pair of the table's characters, side by side: any kerning pair or
    // ligature among them shows as a glyph out of its place.
    QString pairs;
    const int count = LastTableChar - FirstTableChar + 1;
    pairs.reserve(2 * count * count);
    for (char16_t a = FirstTableChar; a <= LastTableChar; ++a)
        for (char16_t b = FirstTableChar; b <= LastTableChar; ++b) {
            pairs += QChar(a);
            pairs += QChar(b);
        }
    // A final character that is not a blank, so that every pair is measured inside the line.
    pairs += QLatin1Char('0');

    const ShapedText shaped = layOut(pairs);
    if (shaped.runs.size() != 1)
        return;
    const ShapedText::Run &run = shaped.runs.front();
    if (run.glyphs.size() != size_t(pairs.size()))
        return;

    bool seen[LastTableChar + 1] = {};
    for (qsizetype i = 0; i + 1 < pairs.size(); ++i) {
        const char16_t c = pairs.at(i).unicode();
        const double advance = run.positions[size_t(i) + 1].x() - run.positions[size_t(i)].x();
        if (std::abs(run.positions[size_t(i)].y() - run.positions.front().y()) > Tolerance)
            return;
        if (!seen[c]) {
            seen[c] = true;
            m_glyph[c] = run.glyphs[size_t(i)];
            m_advance[c] = advance;
            continue;
        }
        if (m_glyph[c] != run.glyphs[size_t(i)] || std::abs(m_advance[c] - advance) > Tolerance)
            return;
    }
    // Positions add up from the first glyph's: the table keeps them relative to it.
    if (std::abs(run.positions.front().x()) > Tolerance)
        return;
    m_tableFont = run.font;
    m_tableAscent = run.positions.front().y();
    m_tableHeight = shaped.height;
    m_tableValid = true;
}

bool PrintTextShaper::shapeFromTable(const QString &text, ShapedText &out) const
{
    if (!m_tableValid)
        return false;
    for (const QChar c : text)
        if (c.unicode() < FirstTableChar || c.unicode() > LastTableChar)
            return false;
    out.runs.resize(1);
    ShapedText::Run &run = out.runs.front();
    run.font = m_tableFont;
    run.glyphs.clear();
    run.positions.clear();
    run.glyphs.reserve(size_t(text.size()));
    run.positions.reserve(size_t(text.size()));
    double x = 0;
    double natural = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        run.glyphs.push_back(m_glyph[u]);
        run.positions.emplace_back(x, m_tableAscent);
        x += m_advance[u];
        if (!isTrailingBlank(c))
            natural = x;
    }
    out.advance = x;
    out.natural = natural;
    out.height = m_tableHeight;
    if (run.glyphs.empty())
        out.runs.clear();
    return true;
}

const ShapedText &PrintTextShaper::shape(const QString &text)
{
    if (shapeFromTable(text, m_scratch))
        return m_scratch;
    if (const auto known = m_cache.constFind(text); known != m_cache.cend())
        return *known;
    if (m_cache.size() >= CacheLimit)
        m_cache.clear();
    return *m_cache.insert(text, layOut(text));
}
