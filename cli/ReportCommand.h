#pragma once

class InterruptWatcher;
struct ReportOptions;

// One run of the report: the password, the output checked, the connection, the query,
// the file written and put in place. Returns the exit status; says on standard error,
// in one line, what failed.
int runReportCommand(const ReportOptions &options, InterruptWatcher &watcher);
