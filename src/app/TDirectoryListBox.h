#pragma once

#include <QListWidget>
#include <functional>

// A directory list: the ancestors of the current directory from the root down, the current
// directory itself, then its subdirectories. Activating an entry opens it; every change of the
// current directory is reported.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current directory in native form, without a trailing separator except for a root.
    QString Directory() const { return directory_; }

    // Why the owner cannot use a directory (given in native form), or an empty text when it can.
    using DirectoryRule = std::function<QString(const QString& directory)>;
    void SetRule(DirectoryRule rule) { rule_ = std::move(rule); }

    // Opens a directory. A directory that does not exist, or that the rule refuses, is refused:
    // false, nothing changes; a refusal by the rule is reported with its reason.
    bool SetDirectory(const QString& path);

signals:
    void DirectoryChanged(const QString& directory);
    void DirectoryRefused(const QString& reason);

private:
    void Fill();

    QString directory_;
    DirectoryRule rule_;
};
