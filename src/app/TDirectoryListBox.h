#pragma once

#include <QListWidget>

// A directory list: the ancestors of the current directory from the root down, the current
// directory itself, then its subdirectories. Activating an entry opens it; every change of the
// current directory is reported.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current directory in native form, without a trailing separator except for a root.
    QString Directory() const { return directory_; }

    // Opens a directory. A directory that does not exist is refused: false, nothing changes.
    bool SetDirectory(const QString& path);

signals:
    void DirectoryChanged(const QString& directory);

private:
    void Fill();

    QString directory_;
};
