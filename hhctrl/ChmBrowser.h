#pragma once
#include <QTextBrowser>

#include <memory>

class ChmArchive;

// Shows topics of one help file; links and pictures are read from the file itself.
// Topic addresses are "chm:/path/in/file.htm".
class ChmBrowser : public QTextBrowser {
    Q_OBJECT
public:
    ChmBrowser(std::shared_ptr<const ChmArchive> archive, QWidget *parent = nullptr);
    ~ChmBrowser() override;

    static QUrl topicUrl(const QString &path);
    // The path inside the help file of the topic shown; empty when none is.
    QString topicPath() const;

    QVariant loadResource(int type, const QUrl &name) override;

private:
    std::shared_ptr<const ChmArchive> m_archive;
};
