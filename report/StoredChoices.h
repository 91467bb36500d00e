#pragma once
// The analysis choices (report/AnalysisChoices.h) as the user's settings keep them for the
// next window and the command.
#include "report/AnalysisChoices.h"

#include <memory>

class QSettings;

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
