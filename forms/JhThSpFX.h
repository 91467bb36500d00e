#pragma once
#include "forms/TemplateFX.h"
#include "contracts/Tervalo.h"
#include "report/StoredChoices.h"
#include "report/AnalysisLevels.h"
#include "forms/AnalysisViews.h"
#include "report/AnalysisCriteria.h"
#include "report/PeriodPresets.h"
#include "report/ReportArguments.h"

#include <exception>
#include <functional>
#include <optional>


class TQuery;
class AnalysisViews;
class DatabaseWorker;
class ReportWindowHelper;
class DataSetSums;
class QAction;
class DBGridEh;
class PrintDBGridEh;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class TfrmAnalysisChart;
struct SupplierEntry;

namespace Ui { class frmJhThSpFX; }

// The goods receipt analysis window: filters, the result grid and what works on it.
// Its handlers are spread over JhThSpFX.cpp (window and filters), JhThSpFXQuery.cpp
// (the query), JhThSpFXPrint.cpp (printing and export) and JhThSpFXTools.cpp (grid tools).
// The query itself, its statements and the result's columns are the report layer's
// (report/); the window reads its filters into criteria and shows what comes back.
//
// Components by role (their object names):
//   filters      DateTimePicker1, DateTimePicker2 (first and last day); chkBoxJH, chkBoxTH
//                (receipts, returns); cmbGrpCode (department tree); CheckBox1, EditCust,
//                bbtnCust, editCustname (supplier); cboxCode, ListBox_Code, spbtnCode (goods
//                codes); cboxBarCode, ListBoxBarCode, spbtnBarCode (barcodes); CheckBox_Type,
//                Edit_stype, SpeedButton2 (category); CheckBox3, Edit3 (name fragment)
//   result       Queryhead (the dataset), DBGrid1 (its grid, footer sums from m_sums)
//   look-ups     qryTemp (the supplier's name)
//   output       PrintDBGridEh1 (printing), the export menu of TBtnPrint
//   analysis     tbtnAnalysis with its menu pmnuAnalysis: grouping, comparison period, ABC
//                classes, the chart (JhThSpFXAnalysis.cpp); the views' datasets qryGrouped,
//                qryCompare, qryCompareGroups; StatusPanelAbc counts the classes
//   tool bar     TBtnQuery, TBtnPrint, TBtnSet, TBtnPoint, TBtnFilter, TBtnClose (the template's)
//   status       StatusBar1; panel 1 holds the query's progress and outcome, tbtnCancelQuery
//                beside it cancels a query that runs (as Esc does)
class TfrmJhThSpFX : public TfrmTemplateFX {
    Q_OBJECT
public:
    explicit TfrmJhThSpFX(QWidget *parent = nullptr);
    ~TfrmJhThSpFX() override;

    // The host procedure called once when the window is destroyed, and the window's copy
    // of the permission record (it holds its own reference to the record's text).
    void (*DestroyNotify)() = nullptr;
    const TGrantCtrl &Grant() const { return m_grant; }
    void setGrant(const TGrantCtrl &grant);

    TQuery *Queryhead() const { return m_queryhead; }
    DBGridEh *DBGrid1() const;
    PrintDBGridEh *PrintDBGridEh1() const;

    void SetDisplayFormats();
    // Starts the query and returns: its statements run on the window's worker thread, and
    // queryFinished() tells when the result (or the failure) is on screen.
    void RunAnalysisQuery();
    bool queryRunning() const;
    // Stops a query that runs; it ends as cancelled, without an error box.
    void cancelQuery();
    // Waits, with the event loop running, until no query runs any more or timeoutMs have
    // passed; true when none runs.
    bool waitForQuery(int timeoutMs = 60000);
    // The thread and connection the window's queries run on; null before the first one.
    DatabaseWorker *queryWorker() const;
    QToolButton *tbtnCancelQuery() const;
    // What the filter panel asks for as it stands.
    AnalysisCriteria criteriaOfFilters() const;
    void QueryHeadCalcFields(TQuery &dataSet);
    // Offers the export menu as the drop-down of the print button and binds its item.
    void setupExportMenu();
    // The title line of the printout, from the filter controls as they stand.
    QString ReportTitleLine() const;

    // Several suppliers, chosen in the list of bbtnCustList: EditCust then shows their codes
    // separated by commas and editCustname their names. Typing in EditCust chooses the one
    // supplier typed, as always. Empty when one supplier (or none) is chosen.
    QStringList chosenSupplierCodes() const { return m_supplierCodes; }
    void chooseSuppliers(const QList<SupplierEntry> &suppliers);
    // The date presets beside the pickers (tbtnPeriod's menu): sets both pickers to the
    // preset's range around today; they stay editable.
    QMenu *pmnuPeriod() const { return m_pmnuPeriod; }
    void applyPeriodPreset(PeriodPreset preset, const QDate &today);
    // "商品实收货查询 2026-12-01至2026-12-31": the window's name and the days of its pickers,
    // kept up to date as they change, so that the host's window list tells windows apart.
    static QString captionOfPeriod(const QDate &firstDay, const QDate &lastDay);

    // "查看明细": the detail of the current row, offered on the grid's rows (double click,
    // Ctrl+Enter, context menu) while a result is open and has rows.
    QAction *pmnuDetail() const { return m_pmnuDetail; }

    // The result beyond one row per goods, and where the user chooses it.
    AnalysisViews *analysisViews() const { return m_views; }
    QToolButton *tbtnAnalysis() const { return m_tbtnAnalysis; }
    QMenu *pmnuAnalysis() const { return m_pmnuAnalysis; }
    // Makes choices the window's and the user's for the next window; an open result is
    // queried again in their form.
    void applyAnalysisChoices(const AnalysisChoices &choices);
    // Opens the chart of the result shown; null when it has no rows.
    TfrmAnalysisChart *openAnalysisChart();
    // The line that says how the result was made, for printouts and workbooks; empty for
    // the plain result.
    QString analysisTitleLine() const;
    // The goods detail behind a cell of the cross table shown (JhThSpFXPivot.cpp): its row's
    // goods narrowed to its column's key; null where the row is no goods, the total row, or
    // the column's key cannot narrow the detail.
    class TfrmGoodsDetail *openPivotCellDetail(int row, int gridColumn);
    // Asks for the cross table's rows, columns and measure, and shows it.
    void actPivotClick();
    // The window's report in the command's words (JhThSpFXVariant.cpp): its days (as they
    // stand, or as so many days before today), kinds, criteria and analysis.
    QStringList reportArguments(bool relativeDays, const QDate &today) const;
    // Saves the window's report as the user's variant of that name; false for a name that
    // cannot be one.
    bool saveReportVariant(const QString &name, bool relativeDays);
    // Asks for a name and saves the window's report under it ("保存为方案...").
    void actSaveVariantClick();
    // Sets the window as a variant's options say (days, kinds, criteria, analysis, the
    // grid's order and, once its result is shown, its columns) and runs the query; relative
    // days count from today. False, after a box that says why, when they do not read.
    bool applyReportArguments(const QStringList &arguments, const QDate &today);
    bool applyReportVariant(const QString &name, const QDate &today);
    // The variant last applied or saved in this window; empty for none.
    QString currentVariant() const { return m_variantName; }
    // The 方案 button beside 分析 and its menu: the user's variants (choosing one applies
    // it), saving, renaming, removal, the default variant, export and import. The menu is
    // made anew each time it opens (pmnuVariantShow).
    QToolButton *tbtnVariant() const { return m_tbtnVariant; }
    QMenu *pmnuVariant() const { return m_pmnuVariant; }
    void pmnuVariantShow();
    void actRenameVariantClick(const QString &name);
    void actDeleteVariantClick(const QString &name);
    void actExportVariantClick(const QString &name);
    void actImportVariantClick();

Q_SIGNALS:
    // A query has ended, however it ended, and the window shows its outcome.
    void queryFinished();

public Q_SLOTS:
    void FormCreate();
    void FormShow() override;
    void FormDestroy();
    void TBtnCloseClick() override;
    void TBtnQueryClick();
    void TBtnPrintClick();
    void TBtnPointClick();
    void TBtnFilterClick();
    void TBtnSetClick();
    void pmnuExpExcelClick();
    void pmnuDetailClick();
    void spbtnCodeClick();
    void spbtnBarCodeClick();
    void SpeedButton2Click();
    void bbtnCustClick();
    void bbtnCustListClick();
    void EditCustChange();
    void cboxCodeClick();
    void DateTimePicker1Change();
    void cmbGrpCodeChange();
    void chkBoxJHClick();
    void CheckBox1Click();
    void pmnuAnalysisShow();
    void actAnalysisSettingsClick();
    void actAnalysisResetClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Enter (character 13) moves the focus to the next control, as Tab does, and the
    // focused control never receives it. Returns true when the key was taken.
    bool FormKeyPress(QKeyEvent *event);
    void FormClose();
    void declareResultFields();
    void setupGrid();
    void setupFilterPanel();
    void setupDetail();
    // The several suppliers and departments, the date presets and the caption.
    void setupChoices();
    void showPeriodInCaption();
    void showChoiceCount();
    void setupAnalysis();
    void setupVariants();
    // The columns of the view shown as the grid's header has them: order, widths, hidden.
    QList<ColumnSetting> gridColumnSetup() const;
    void chooseDepartments(const QStringList &codes);
    void chooseSupplierCodes(const QStringList &codes);
    void setupPivot();
    void addPivotMenu(QMenu *menu);
    // Closes the result, whichever view shows it.
    void closeResult();
    void showAbcCount();
    // The query helper with its print component, the cancel control and what waits while
    // a query runs.
    void setupReport();
    // Reads on the worker the goods of the groups of a folded result that were expanded.
    void unfoldGroups();
    void gridMenuShow(QMenu *gridMenu);
    // The analysis menu from the choices and the levels last read; its grouping entries.
    void buildAnalysisMenu();
    void fillGroupingMenu(QMenu *grouping);
    // An entry's action: the choices changed so and applied.
    std::function<void()> analysisChoice(const std::function<void(AnalysisChoices &)> &change);
    void watchKeys();
    bool belongsToWindow(const QWidget *widget) const;
    // Collects codes with the code list dialog into target and ticks filter, unless cancelled.
    void chooseCodes(QListWidget *target, QCheckBox *filter);
    // The kinds of the window's reads: the names of the suppliers chosen, the list of all
    // suppliers, the category tree.
    static inline const QString SupplierRead = QStringLiteral("supplier");
    static inline const QString SupplierListRead = QStringLiteral("supplierList");
    static inline const QString CategoryRead = QStringLiteral("categories");
    // A read on the window's worker, for the user-interface thread runs no statement while
    // the window is open: show runs from the event loop once it has ended, told its failure
    // (null when it succeeded), unless a later read of the same kind took its place or the
    // window went first.
    void readThenShow(const QString &kind, std::function<void(const QString &databaseName)> work,
                      std::function<void(std::exception_ptr error)> show);
    // The box of a read that failed; none for one that was cancelled.
    void showReadFailure(std::exception_ptr error);
    void showSupplierList(const QList<SupplierEntry> &suppliers);

    Ui::frmJhThSpFX *ui;
    TGrantCtrl m_grant{};
    RcText m_grantText; // the window's own reference to the grant's text
    TQuery *m_queryhead = nullptr;
    DataSetSums *m_sums = nullptr; // the footer sums of Queryhead, read by the grid, printing and export
    QAction *m_pmnuDetail = nullptr;
    // What made the result on screen, for its details: the criteria of its query and their
    // title line, taken as it opened, and a number that tells this window's results apart.
    AnalysisCriteria m_resultCriteria;
    QString m_resultTitleLine;
    quint64 m_resultSerial = 0;
    AnalysisViews *m_views = nullptr;
    QToolButton *m_tbtnAnalysis = nullptr;
    QMenu *m_pmnuAnalysis = nullptr;
    QToolButton *m_tbtnVariant = nullptr;
    QMenu *m_pmnuVariant = nullptr;
    QString m_variantName;
    // The column setup of the variant applied, laid over the view its query shows.
    std::optional<QList<ColumnSetting>> m_variantColumns;
    QStringList m_variantOptional; // and the optional columns it shows
    bool m_defaultVariantOffered = false; // the first showing applies the user's default variant
    QLabel *m_abcPanel = nullptr;
    QStringList m_supplierCodes;  // several suppliers chosen in the list, else empty
    QStringList m_supplierNames;  // and their names
    // A dialog asked for whose contents are being read: the button waits for it.
    bool m_supplierListAsked = false;
    bool m_categoryDialogAsked = false;
    QMenu *m_pmnuPeriod = nullptr;
    QLabel *m_choicePanel = nullptr; // how many suppliers and departments, when several
    QList<QAction *> m_gridEntries; // what the grid's context menu shows of the analysis
    AnalysisLevelSet m_levels;      // the levels the grouping entries offer, as last read
    // The query on the window's worker thread, its progress and cancel, printing and export.
    ReportWindowHelper *m_report = nullptr;
    // The pending notification as it stood when this window was made. Showing takes it
    // over from here, so that a later showing cannot pick up the procedure of a window
    // opened since; and a window whose showing failed still tells its host when it goes.
    void (*m_notifyOfCreation)() = nullptr;
};
