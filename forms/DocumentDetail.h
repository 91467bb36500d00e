#pragma once
#include "forms/DetailFX.h"
#include "report/DetailStatements.h"

class TQuery;

namespace Ui { class frmDocumentDetail; }

// One whole document as the database holds it now: its header with the names of its
// department and supplier, and all of its lines with their sums.
class TfrmDocumentDetail : public TfrmDetailFX {
    Q_OBJECT
public:
    TfrmDocumentDetail(DocumentKind kind, const QString &orderNo, QWidget *parent = nullptr);
    ~TfrmDocumentDetail() override;

    // Opens the document beside origin and reads it; the same document already open for
    // that analysis window is brought forward instead. Without the query right only the
    // warning box shows, and nothing opens (null).
    static TfrmDocumentDetail *open(QWidget *origin, QWidget *analysis, const TGrantCtrl &grant, DocumentKind kind,
                                    const QString &orderNo);

    DBGridEh *DBGrid1() const override;
    TQuery *qryHeader() const { return m_qryHeader; }
    TQuery *qryLines() const { return m_qryLines; }
    DocumentKind kind() const { return m_kind; }
    const QString &orderNo() const { return m_orderNo; }

    QString reportTitle() const override;
    QString reportTitleLine() const override;

protected:
    void reload() override;
    void SetDisplayFormats() override;

private:
    void setupGrid();
    void showHeader();

    Ui::frmDocumentDetail *ui;
    DocumentKind m_kind;
    QString m_orderNo;
    TQuery *m_qryHeader = nullptr;
    TQuery *m_qryLines = nullptr;
};
