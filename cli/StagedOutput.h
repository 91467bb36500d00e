#pragma once
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A report file made where nobody sees it half done: in a private folder beside the target
// (so that the final rename stays on one file system), moved onto the target by commit().
// Until then an existing file of that name is untouched; the folder, and whatever was
// written into it, goes with the object. Without a target the finished file is copied to
// standard output, so a failed run writes nothing there either.
class StagedOutput {
public:
    explicit StagedOutput(const QString &target, const QString &suffix);
    ~StagedOutput();
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Checks the target and makes the folder; false with *error set when it cannot be.
    bool prepare(QString *error);
    QString folder() const;
    // The file the writer writes.
    QString stagedFile() const { return m_staged; }
    bool toStandardOutput() const { return m_target.isEmpty(); }
    QString target() const { return m_target; }

    // Flushes the staged file to disk and moves it onto the target (an existing target
    // keeps its permissions), or copies it to standard output.
    bool commit(QString *error);

private:
    QString m_target; // empty: standard output
    QString m_suffix;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_staged;
};
