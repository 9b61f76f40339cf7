/*
 * Shows a directory as an indented list: its ancestors from the root down, itself selected, then
 * its immediate subdirectories. Activating a row passes its stored path to SetDirectory, which
 * checks it, refills the list and then signals the change.
 */
#include "app/TDirectoryListBox.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int PathRole = Qt::UserRole;

// A root has an empty dirName, so its full path is shown instead.
QString EntryName(const QDir& dir) {
    const QString name = dir.dirName();
    return name.isEmpty() ? QDir::toNativeSeparators(dir.absolutePath()) : name;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // toString makes a copy of the path, which outlives the item that Fill deletes.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetDirectory(item->data(PathRole).toString()); });
}

bool TDirectoryListBox::SetDirectory(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString directory = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    // The current directory again succeeds without consulting the rule, refilling or signalling.
    if (directory == directory_)
        return true;
    // A refusal leaves directory_ and the rows as they were.
    if (const QString reason = rule_ ? rule_(directory) : QString(); !reason.isEmpty()) {
        emit DirectoryRefused(reason);
        return false;
    }
    directory_ = directory;
    Fill();
    emit DirectoryChanged(directory_);
    return true;
}

void TDirectoryListBox::Fill() {
    clear();
    QList<QDir> chain;
    for (QDir d(QDir::fromNativeSeparators(directory_));; d.cdUp()) {
        chain.prepend(d);
        if (d.isRoot())
            break;
    }
    int depth = 0;
    for (const QDir& d : chain) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + EntryName(d), this);
        item->setData(PathRole, d.absolutePath());
        ++depth;
    }
    setCurrentRow(count() - 1);
    const QDir current(QDir::fromNativeSeparators(directory_));
    const QStringList subdirectories =
        current.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // depth now equals the chain's length: /usr/lib has rows indented 0, 2 and 4, so its
    // subdirectories get 6.
    for (const QString& name : subdirectories) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(PathRole, current.absoluteFilePath(name));
    }
}
