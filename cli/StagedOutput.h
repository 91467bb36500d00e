#pragma once
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A report file made where nobody sees it half done, then handed over whole.
//
// A regular file (or a name not yet taken) is written into a private folder beside it, so
// that the final rename stays on one file system, and moved onto the name by commit(); until
// then an existing file of that name is untouched. A symbolic link is followed only when it
// belongs to the user or to root: one that another user planted (in /var/tmp, say) is
// refused, so that it cannot turn the report against a file of the user's. A device, a FIFO
// or a socket (/dev/null, /dev/stdout) stays what it is: the finished report is written
// into it, as cp and tee do. Without a target the finished file is copied to standard
// output. Either way a failed run writes nothing there; the private folder, and whatever was
// written into it, goes with the object.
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

    // Flushes the staged file to disk and moves it onto the target (an existing file of the
    // user's keeps its permissions), or copies it into the device or to standard output.
    bool commit(QString *error);

    // Why writing the staged file failed, as the user is to read it: "the disk is full" when
    // the staged file's file system has no room left, else the writer's own text.
    QString writeFailure(const QString &writerText) const;

private:
    QString m_target; // empty: standard output
    QString m_suffix;
    bool m_stream = false; // the target is a device, FIFO or socket, written into as it is
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_staged;
};
