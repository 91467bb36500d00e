#pragma once
#include <QString>

#include <exception>

// Raised out of a long job when the user cancelled it, or when something it works on went
// away meanwhile; the job's owner drops its partial output and shows no error.
class JobCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// How a writer reports a long job to whoever shows it (a window's progress dialog); each
// phase (reading rows, painting pages, saving) restarts the count. The calls may raise
// JobCancelled, which the writer lets through after dropping its partial output.
class OutputProgress {
public:
    virtual ~OutputProgress() = default;
    // A phase of total steps; labelFormat takes the step (%1) and the total (%2).
    virtual void start(const QString &labelFormat, int total) = 0;
    // Steps done so far in the phase.
    virtual void advance(int done) = 0;
    // A phase without steps the job can count (writing the file out at the end).
    virtual void startWaiting(const QString &label) = 0;
    // Lets the owner run its events if it is due.
    virtual void keepAlive() = 0;
};
