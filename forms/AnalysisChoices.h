#pragma once
// The analysis choices (report/AnalysisChoices.h) as the user's settings keep them for the
// next window, and what the window says of them.
#include "report/AnalysisChoices.h"
#include "report/ComparisonStatements.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

// The title of a measure of the cross table ("合计进价金额", "合计进销差价").
QString pivotMeasureTitle(const QString &field);

// The user's settings file of the analysis window.
std::unique_ptr<QSettings> analysisSettings();
// The choices as the current group of settings holds them (what is missing or out of range
// falls back to its default), and written there.
AnalysisChoices readAnalysisChoices(const QSettings &settings);
void writeAnalysisChoices(QSettings &settings, const AnalysisChoices &choices);
// The choices stored for the user; what is missing or out of range falls back to its default.
AnalysisChoices loadAnalysisChoices();
void saveAnalysisChoices(const AnalysisChoices &choices);
// Forgets what is stored: the next window starts with the defaults.
void resetAnalysisChoices();

// The earlier period the choices compare first..last with; none when they compare nothing
// (or a chosen period is not set).
std::optional<QPair<QDate, QDate>> earlierPeriodFor(const AnalysisChoices &choices, const QDate &first,
                                                    const QDate &last);

// A line for printouts and workbooks that says how the result was made ("分组:按供应商"
// and so on); empty when nothing is chosen.
QString describeAnalysisChoices(const AnalysisChoices &choices, const QDate &first, const QDate &last);
