#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct chmFile;

// A compiled help file opened for reading. Paths inside it are absolute ("/topic.htm").
class ChmArchive {
public:
    // Null when the file is missing or is no CHM file.
    static std::unique_ptr<ChmArchive> open(const QString &fileName);
    ~ChmArchive();
    ChmArchive(const ChmArchive &) = delete;
    ChmArchive &operator=(const ChmArchive &) = delete;

    const QString &fileName() const { return m_fileName; }
    std::optional<QByteArray> read(const QString &path) const;
    // The ordinary files (topics, pictures, sitemaps), without the archive's own records.
    QStringList files() const;

    // From the project settings the compiler stored: the index sitemap, the contents
    // sitemap, the topic opened first and the title, each empty when not given.
    QString indexFile() const;
    QString contentsFile() const;
    QString defaultTopic() const;
    QString title() const;

    // Bytes in the code page the help author wrote them in: UTF-8 when they are valid as
    // such, the Chinese national code page otherwise.
    static QString decodeText(const QByteArray &bytes);

private:
    struct Closer {
        void operator()(chmFile *file) const;
    };
    ChmArchive(QString fileName, chmFile *file);
    QByteArray systemEntry(int code) const;
    QString systemPath(int code) const;

    QString m_fileName;
    std::unique_ptr<chmFile, Closer> m_file;
};
