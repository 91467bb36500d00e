#pragma once
#include <QString>

// A file written under a temporary name beside its target and renamed onto it when
// complete: a failed or cancelled job leaves nothing behind and an existing file as it was.
// The partial file is removed unless commit() ran. Raises std::runtime_error.
class PartialFile {
public:
    explicit PartialFile(const QString &target);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Where to write: a name of its own, in the target's folder.
    QString path() const { return m_partial; }
    // Gives the written file the permissions of a new file and moves it onto the target.
    void commit();

private:
    QString m_target;
    QString m_partial;
    bool m_committed = false;
};
