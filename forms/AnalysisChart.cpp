/*
 * Shows the figures of one source as a plain bar chart or a Pareto chart, and saves or prints the
 * picture. Any change of kind, measure or number of items ends in a redraw, which computes the
 * bars into m_bars and builds a fresh chart from them. Clicks and tool tips find their item in
 * m_bars by position, so the bar sets must keep the order of that list. Saving and printing draw
 * through the same render step with the view resized for the time being; their failures travel as
 * exceptions up to the button handlers, which show them.
 */
#include "forms/AnalysisChart.h"
#include "forms/CompanionWindow.h"
#include "ui_AnalysisChart.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "forms/FormPictures.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>
#include <QScopeGuard>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <stdexcept>

namespace {

// A bar's caption stays short enough to stand under it.
constexpr int LabelLength = 14;
// The view takes this size while it is saved or printed, so the output does not depend on how
// large the window is on the screen.
const QSize ImageSize(1600, 1000);

// Indexed by class: 0 is A, 1 is B, 2 is C. The plain bar chart uses the first colour for all its
// bars.
const QColor ClassColours[] = {QColor(0x1f, 0x5f, 0xa8), QColor(0xf0, 0xa0, 0x30), QColor(0x9e, 0x9e, 0x9e)};
const QColor LineColour(0xc6, 0x28, 0x28);

// The text is stored as UTF-8, which the print preview relies on when it reads what() back.
std::runtime_error chartError(const QString &message) { return std::runtime_error(message.toStdString()); }


// Category captions name the item (its code only when it has no name; the tool tip has
// both) and must differ from one another, or the axis drops the later ones.
QStringList captions(const std::vector<ChartBar> &bars)
{
    QStringList texts;
    QSet<QString> seen;
    for (const ChartBar &bar : bars) {
        const QString caption = bar.name.trimmed().isEmpty() ? bar.label : bar.name.trimmed();
        // A caption of 20 characters becomes its first 13 and an ellipsis, 14 in all; one of
        // exactly 14 stays whole.
        QString text = caption.size() > LabelLength ? caption.left(LabelLength - 1) + QChar(0x2026) : caption;
        // Numbering starts at 2, the first holder keeping its caption bare. With three long names
        // alike in their first 13 characters, the second gets 11 characters and "(2)"; the third
        // finds that taken too and goes on to "(3)".
        for (int n = 2; seen.contains(text); ++n)
            text = caption.left(LabelLength - 3) + QStringLiteral("(%1)").arg(n);
        seen.insert(text);
        texts << text;
    }
    return texts;
}

} // namespace

TfrmAnalysisChart::TfrmAnalysisChart(ChartSource source, QWidget *parent)
    : QWidget(parent), ui(new Ui::frmAnalysisChart), m_source(std::move(source))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmAnalysisChart"));
    setFont(songFont());
    m_view = new QChartView(new QChart, ui->ChartArea);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    ui->ChartAreaLayout->addWidget(m_view);
    // Each entry carries its field name as data, which field() and setChoice work with; the title
    // is only shown. The signals are connected after this loop, so filling the box causes no
    // redraw.
    for (int i = 0; i < m_source.fields.size(); ++i)
        ui->cmbMeasure->addItem(m_source.fieldTitles.value(i), m_source.fields.at(i));

    const auto changed = [this] {
        if (m_settingChoice)
            return;
        // Redrawn before the signal goes out, so a listener already finds the new chart and title.
        redraw();
        Q_EMIT choiceChanged();
    };
    connect(ui->cmbKind, &QComboBox::currentIndexChanged, this, changed);
    connect(ui->cmbMeasure, &QComboBox::currentIndexChanged, this, changed);
    connect(ui->spnTop, &QSpinBox::valueChanged, this, changed);
    redraw();
}

TfrmAnalysisChart::~TfrmAnalysisChart() { delete ui; }

// Sets all three choices with a single redraw and without emitting choiceChanged: the flag
// silences the handler that each control would otherwise set off. A field the box does not have
// leaves the measure as it was, and the spin box holds top within its own range.
void TfrmAnalysisChart::setChoice(Kind kind, const QString &field, int top)
{
    m_settingChoice = true;
    ui->cmbKind->setCurrentIndex(kind == Kind::Pareto ? 1 : 0);
    const int index = ui->cmbMeasure->findData(field);
    if (index >= 0)
        ui->cmbMeasure->setCurrentIndex(index);
    ui->spnTop->setValue(top);
    m_settingChoice = false;
    redraw();
}

TfrmAnalysisChart::Kind TfrmAnalysisChart::kind() const
{
    return ui->cmbKind->currentIndex() == 1 ? Kind::Pareto : Kind::Bars;
}

QString TfrmAnalysisChart::field() const { return ui->cmbMeasure->currentData().toString(); }

int TfrmAnalysisChart::top() const { return ui->spnTop->value(); }

QChart *TfrmAnalysisChart::chart() const { return m_view->chart(); }

// Builds the chart anew instead of altering the old one, so no series, axis or connection of the
// former kind is left behind. The old chart stays in the view until the new one is complete.
void TfrmAnalysisChart::redraw()
{
    const int field = m_source.fieldIndex(this->field());
    const bool pareto = kind() == Kind::Pareto;
    m_bars = pareto ? paretoBars(m_source, field, top()) : topBars(m_source, field, top());

    auto *chart = new QChart;
    chart->setFont(songFont());
    chart->setTitleFont(songFont(12, true));
    const QString measure = m_source.fieldTitles.value(field);
    // The heading counts the bars obtained, not the number asked for: with 20 asked and 7 returned
    // it says 7.
    const QString heading = pareto ? QStringLiteral("%1帕累托图  按%2(前%3项)").arg(m_source.itemTitle, measure).arg(m_bars.size())
                                   : QStringLiteral("%1前%2项  按%3").arg(m_source.itemTitle).arg(m_bars.size()).arg(measure);
    // The plain form of the title, with a line break where the chart's own has markup; it also
    // becomes the title of a saved PDF.
    m_titleText = m_source.subtitle.isEmpty() ? heading : heading + u'\n' + m_source.subtitle;
    // The title is rich text: the criteria are the user's and are shown as they are.
    chart->setTitle(m_source.subtitle.isEmpty()
                        ? heading.toHtmlEscaped()
                        : heading.toHtmlEscaped() + QStringLiteral("<br><span style=\"font-size:9pt; font-weight:normal\">")
                              + m_source.subtitle.toHtmlEscaped() + QStringLiteral("</span>"));

    auto *categories = new QBarCategoryAxis;
    categories->append(captions(m_bars));
    categories->setLabelsAngle(m_bars.size() > 10 ? -60 : 0);
    auto *values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    // Both ends start at 0, so the axis always includes the base line of the bars: values 5 and -3
    // give -3 to 5, values -8 and -2 give -8 to 0.
    double low = 0, high = 0;
    for (const ChartBar &bar : m_bars) {
        low = std::min(low, bar.value.toDouble());
        high = std::max(high, bar.value.toDouble());
    }
    // Reached only when there are no bars or all are zero; the range becomes 0 to 1, as an axis
    // needs some extent.
    if (high <= low)
        high = low + 1;

    if (!pareto) {
        auto *set = new QBarSet(measure);
        set->setColor(ClassColours[0]);
        for (const ChartBar &bar : m_bars)
            *set << bar.value.toDouble();
        followBars(set);
        auto *series = new QBarSeries;
        series->append(set);
        chart->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
        chart->legend()->hide();
    } else {
        // One set per class, each bar in the set of its own class, stacked onto one column.
        auto *series = new QStackedBarSeries;
        const char *const names[] = {"A类", "B类", "C类"};
        for (int grade = 0; grade < 3; ++grade) {
            auto *set = new QBarSet(QString::fromUtf8(names[grade]));
            set->setColor(ClassColours[grade]);
            // Every set gets a value for every bar, 0 where the class differs, so a position in
            // any set is also the position in m_bars. Classes A, A, B give the A set v0, v1, 0 and
            // the B set 0, 0, v2; stacking the zeros leaves each column at its own value.
            for (const ChartBar &bar : m_bars)
                *set << (bar.abcClass == QChar(u'A' + grade) ? bar.value.toDouble() : 0.0);
            followBars(set);
            series->append(set);
        }
        chart->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);

        // The percentages have an axis of their own on the right, fixed at 0 to 100 whatever the
        // size of the figures on the left.
        auto *share = new QValueAxis;
        share->setRange(0, 100);
        share->setLabelFormat(QStringLiteral("%.0f%%"));
        chart->addAxis(share, Qt::AlignRight);
        auto *line = new QLineSeries;
        line->setName(QStringLiteral("累计占比"));
        line->setPen(QPen(LineColour, 2));
        // Category number i lies at x = i on the category axis, which puts each point over the
        // middle of its bar.
        for (size_t i = 0; i < m_bars.size(); ++i)
            line->append(double(i), m_bars[i].cumulativePercent);
        chart->addSeries(line);
        line->attachAxis(categories);
        line->attachAxis(share);
        // The shares that end the A and the B class.
        const QPair<const char *, int> thresholds[] = {{"A类界限", m_source.thresholds.aPercent},
                                                        {"B类界限", m_source.thresholds.bPercent}};
        for (const auto &[name, threshold] : thresholds) {
            auto *mark = new QLineSeries;
            mark->setName(QString::fromUtf8(name) + QStringLiteral(" %1%").arg(threshold));
            mark->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            mark->append(0, threshold);
            // Runs from the first bar to the last, x = 0 to 4 for five bars. The size is raised to
            // at least 1 before the subtraction because it is unsigned and would wrap round for an
            // empty list.
            mark->append(double(std::max<size_t>(m_bars.size(), 1) - 1), threshold);
            chart->addSeries(mark);
            mark->attachAxis(categories);
            mark->attachAxis(share);
        }
        chart->legend()->setAlignment(Qt::AlignBottom);
    }
    // Set after the series are attached, so that the range worked out above is the one that holds;
    // the nice numbers then adjust it to round tick values.
    values->setRange(low, high);
    values->applyNiceNumbers();

    // The view takes ownership of the new chart and gives up the old one, which has to be deleted
    // here. Its axes, series and bar sets go with it, and so do the connections made by
    // followBars.
    QChart *previous = m_view->chart();
    m_view->setChart(chart);
    delete previous;
}

// The handlers keep no bar, only the position, and look it up in m_bars when the event comes. The
// bounds are checked each time because m_bars is replaced by a redraw while the old sets still
// exist.
void TfrmAnalysisChart::followBars(QBarSet *set)
{
    connect(set, &QBarSet::clicked, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_bars.size())
            Q_EMIT barClicked(m_bars[size_t(index)].item);
    });
    // The axis has room for a short caption only: the whole item and its figure on hovering.
    connect(set, &QBarSet::hovered, this, [this](bool entered, int index) {
        if (!entered || index < 0 || size_t(index) >= m_bars.size()) {
            QToolTip::hideText();
            return;
        }
        const ChartBar &bar = m_bars[size_t(index)];
        QToolTip::showText(QCursor::pos(), bar.label + u'\n' + bar.value.toString(), m_view);
    });
}

QString TfrmAnalysisChart::titleText() const { return m_titleText; }

// Scales the view into target without distortion. The 1600 by 1000 view on a page area of 277 by
// 190 mm is bound by the width and comes out about 173 mm high.
void TfrmAnalysisChart::render(QPainter &painter, const QRectF &target)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_view->render(&painter, target, m_view->viewport()->rect(), Qt::KeepAspectRatio);
}

// Writes the chart as PNG or PDF according to the suffix, in either case of letters, and throws on
// failure. The suffix is checked before the file is opened. QSaveFile puts the result in place
// only on commit, so an exception on the way leaves an existing file as it was.
void TfrmAnalysisChart::saveTo(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"png" && suffix != u"pdf")
        throw chartError(QStringLiteral("只能保存为PNG或PDF文件"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw chartError(QStringLiteral("无法写入文件：") + file.errorString());
    // The view is drawn at the picture's own size, not scaled up from the screen.
    const QSize screen = m_view->size();
    m_view->resize(ImageSize);
    // Gives the view its screen size back on every way out, exceptions included.
    const auto restore = qScopeGuard([&] { m_view->resize(screen); });
    if (suffix == u"png") {
        QImage image(ImageSize, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it must be filled before anything is drawn.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            render(painter, QRectF(QPointF(0, 0), QSizeF(ImageSize)));
        }
        if (!image.save(&file, "PNG"))
            throw chartError(QStringLiteral("无法写入文件：") + file.errorString());
    } else {
        QPdfWriter writer(&file);
        // The page layout has to be settled before the painter begins, since the first page starts
        // there and the drawing area below is computed from it.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setTitle(m_titleText);
        QPainter painter;
        if (!painter.begin(&writer))
            throw chartError(QStringLiteral("无法写入文件：") + file.errorString());
        render(painter, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())));
        // Ending the painter writes out the rest of the PDF, so it must come before the commit.
        painter.end();
    }
    if (!file.commit())
        throw chartError(QStringLiteral("无法写入文件：") + file.errorString());
}

void TfrmAnalysisChart::printTo(QPrinter &printer)
{
    const QSize screen = m_view->size();
    m_view->resize(ImageSize);
    const auto restore = qScopeGuard([&] { m_view->resize(screen); });
    QPainter painter;
    if (!painter.begin(&printer))
        throw chartError(QStringLiteral("无法开始打印"));
    // The painter's origin is the corner of the printable area, not of the sheet, so the rectangle
    // is moved to 0, 0 and keeps only its size. Left in place, the margins would count twice.
    render(painter, printer.pageLayout().paintRectPixels(printer.resolution()).translated(
                        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()));
    // Ended explicitly, as the destructor could not report that the output failed.
    if (!painter.end())
        throw chartError(QStringLiteral("打印输出失败"));
}

void TfrmAnalysisChart::btnSaveClick()
{
    // The one permission governs saving as well as printing.
    if (!m_mayPrint) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        QString filter;
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存图表"),
                                                    QDir::home().filePath(QStringLiteral("分析图表.png")),
                                                    QStringLiteral("PNG 图片 (*.png);;PDF 文件 (*.pdf)"), &filter);
        if (path.isEmpty())
            return;
        const QString suffix = QFileInfo(path).suffix().toLower();
        // A name without a usable suffix gets that of the chosen filter: "chart" becomes
        // "chart.pdf" under the PDF filter, and "sales.v2" becomes "sales.v2.png" under the other.
        if (suffix != u"png" && suffix != u"pdf")
            path += filter.contains(QStringLiteral("pdf")) ? QStringLiteral(".pdf") : QStringLiteral(".png");
        saveTo(path);
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("保存图表失败！") + errorMessage(error));
    }
}

void TfrmAnalysisChart::btnPrintClick()
{
    if (!m_mayPrint) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintPreviewDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("打印预览"));
        QString failure;
        // The preview may ask for the pages several times, and an exception must not pass through
        // Qt's event handling. So the first failure is kept as text and thrown only once the
        // dialog has closed.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
            try {
                printTo(*target);
            } catch (const std::exception &e) {
                if (failure.isEmpty())
                    failure = QString::fromUtf8(e.what());
            }
        });
        dialog.exec();
        if (!failure.isEmpty())
            throw chartError(failure);
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("打印预览失败！") + errorMessage(error));
    }
}

void TfrmAnalysisChart::showBeside(QWidget *analysis) { showCompanionWindow(this, analysis, analysis); }

void TfrmAnalysisChart::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Qt looks at this attribute after the close event has been handled, so setting it here still
    // has the widget deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    // The MDI frame goes too, but only if this chart is its direct content; a frame around some
    // larger widget is left alone. deleteLater puts the deletion off until this event has been
    // dealt with.
    if (QMdiSubWindow *subWindow = enclosingSubWindow(this); subWindow && subWindow->widget() == this) {
        subWindow->setAttribute(Qt::WA_DeleteOnClose);
        subWindow->deleteLater();
    }
}
