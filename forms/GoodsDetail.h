#pragma once
#include "forms/DetailFX.h"
#include "report/DetailRun.h"

class TQuery;
class QAction;

namespace Ui { class frmGoodsDetail; }

// The documents behind one row of the analysis: every document line that went into the
// goods' row under the criteria of the result, with the row's sums in its footer. A double
// click on a line opens its document.
class TfrmGoodsDetail : public TfrmDetailFX {
    Q_OBJECT
public:
    // What the result on screen says of the row.
    struct Source {
        AnalysisCriteria criteria; // those of the query that made the result
        QString criteriaTitle;     // the same as the result's printout states them
        GoodsRow row;
        quint64 resultSerial = 0;  // tells the results of one analysis window apart
    };

    explicit TfrmGoodsDetail(const Source &source, QWidget *parent = nullptr);
    ~TfrmGoodsDetail() override;

    // Opens the detail beside analysis and reads it; a detail of the same row of the same
    // result is brought forward instead. Without the query right only the warning box
    // shows, and nothing opens (null).
    static TfrmGoodsDetail *open(QWidget *analysis, const TGrantCtrl &grant, const Source &source);

    DBGridEh *DBGrid1() const override;
    TQuery *qryDetail() const { return m_qryDetail; }
    QAction *pmnuDocument() const { return m_pmnuDocument; }
    const Source &source() const { return m_source; }

    QString reportTitle() const override;
    QString reportTitleLine() const override;

public Q_SLOTS:
    // Opens the document of the current line.
    void pmnuDocumentClick();

protected:
    void reload() override;
    void SetDisplayFormats() override;
    QList<QObject *> heldWhileQuerying() const override;

private:
    void setupGrid();

    Ui::frmGoodsDetail *ui;
    Source m_source;
    TQuery *m_qryDetail = nullptr;
    QAction *m_pmnuDocument = nullptr;
};
