#pragma once
#include "forms/AnalysisChartData.h"

#include <QWidget>

#include <vector>

class QChart;
class QChartView;
class QPrinter;

namespace Ui { class frmAnalysisChart; }

// "分析图表": the top goods or groups of the analysis by a measure as bars, or as a Pareto
// chart (bars in the colours of their ABC class and the cumulative share as a line), saved
// as PNG or PDF and printed. It draws what the analysis showed when it was opened and lives
// no longer than the analysis window.
class TfrmAnalysisChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Bars, Pareto };

    explicit TfrmAnalysisChart(ChartSource source, QWidget *parent = nullptr);
    ~TfrmAnalysisChart() override;

    // Saving and printing are printing the report, under the print right.
    void setMayPrint(bool mayPrint) { m_mayPrint = mayPrint; }
    void setChoice(Kind kind, const QString &field, int top);
    Kind kind() const;
    QString field() const;
    int top() const;

    QChart *chart() const;
    // The chart's title as plain text, its lines apart.
    QString titleText() const;
    QChartView *chartView() const { return m_view; }
    const std::vector<ChartBar> &bars() const { return m_bars; }

    // Writes the chart as a PNG image or a PDF page, as the file's suffix says; the file
    // appears only once complete. Raises std::runtime_error.
    void saveTo(const QString &path);
    // Paints the chart on one page of printer, fitted to the page. Raises std::runtime_error.
    void printTo(QPrinter &printer);

    // Shows the window in the MDI frame that holds analysis (as a window of its own when
    // there is none) and closes it when analysis goes.
    void showBeside(QWidget *analysis);

public Q_SLOTS:
    void btnSaveClick();
    void btnPrintClick();

Q_SIGNALS:
    // The user chose another kind, measure or number of items.
    void choiceChanged();
    // A click on the bar of an item (its index in the source).
    void barClicked(int item);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void redraw();
    void render(class QPainter &painter, const QRectF &target);
    void followBars(class QBarSet *set);

    Ui::frmAnalysisChart *ui;
    ChartSource m_source;
    QChartView *m_view = nullptr;
    std::vector<ChartBar> m_bars;
    QString m_titleText;
    bool m_mayPrint = true;
    bool m_settingChoice = false;
};
