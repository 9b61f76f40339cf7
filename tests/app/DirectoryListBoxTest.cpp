/*
 * Checks the directory list on a small temporary tree, without the main window around it. The rows
 * run from the file system's root down through the ancestors to the current directory, followed by
 * its subdirectories. Selecting a row changes nothing until Return opens it, and DirectoryChanged
 * reports real changes only.
 */
#include "app/TDirectoryListBox.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Entries(const TDirectoryListBox& list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i)
        entries << list.item(i)->text().trimmed();
    return entries;
}

class DirectoryListBoxTest : public testing::Test {
protected:
    DirectoryListBoxTest() {
        QDir root(dir_.path());
        // The names differ in case so that the sort order shows: "alpha" comes before "Beta" only
        // if case is ignored.
        root.mkpath(QStringLiteral("Beta/Inner"));
        root.mkpath(QStringLiteral("alpha"));
    }
    QString Native(const QString& relative) const {
        return QDir::toNativeSeparators(QDir::cleanPath(dir_.path() + QLatin1Char('/') + relative));
    }

    // Declared before the list, so the list is destroyed first and the directory is removed after
    // it.
    QTemporaryDir dir_;
    TDirectoryListBox list_;
};

TEST_F(DirectoryListBoxTest, ListsTheAncestorsTheDirectoryAndItsSubdirectories) {
    ASSERT_TRUE(list_.SetDirectory(dir_.path()));
    const QStringList entries = Entries(list_);
    QStringList ancestors = QDir::fromNativeSeparators(Native(".")).split('/', Qt::SkipEmptyParts);
#ifdef _WIN32
    ancestors.removeFirst(); // the drive, which the root entry stands for
#endif
    // The split path includes the directory itself. For /tmp/x it gives "tmp" and "x", so the list
    // has 2 + 1 for the root + 2 subdirectories = 5 rows, with row 2 current.
    ASSERT_EQ(entries.size(), ancestors.size() + 1 + 2);
    EXPECT_EQ(entries.front(), QDir::toNativeSeparators(QDir::rootPath()));
    EXPECT_EQ(entries.mid(1, ancestors.size()), ancestors);
    EXPECT_EQ(entries.mid(ancestors.size() + 1), (QStringList{"alpha", "Beta"}));
    EXPECT_EQ(list_.currentRow(), ancestors.size());
    EXPECT_EQ(list_.Directory(), Native("."));
}

TEST_F(DirectoryListBoxTest, ReportsEveryChangeAndOpensAnActivatedEntry) {
    QSignalSpy changes(&list_, &TDirectoryListBox::DirectoryChanged);
    ASSERT_TRUE(list_.SetDirectory(dir_.path()));
    ASSERT_TRUE(list_.SetDirectory(dir_.path() + QStringLiteral("/")));
    EXPECT_EQ(changes.count(), 1) << "the same directory again is no change";

    list_.show();
    list_.setCurrentRow(int(Entries(list_).indexOf("Beta")));
    QTest::keyClick(&list_, Qt::Key_Return);
    EXPECT_EQ(list_.Directory(), Native("Beta"));
    EXPECT_EQ(Entries(list_).back(), "Inner");
    ASSERT_EQ(changes.count(), 2);
    // The last signal's first argument, the new path with native separators.
    EXPECT_EQ(changes.back().front().toString(), Native("Beta"));

    list_.setCurrentRow(0);
    QTest::keyClick(&list_, Qt::Key_Return);
    EXPECT_EQ(list_.Directory(), QDir::toNativeSeparators(QDir::rootPath()));
}

TEST_F(DirectoryListBoxTest, RefusesADirectoryThatDoesNotExist) {
    ASSERT_TRUE(list_.SetDirectory(dir_.path()));
    // Attached after the valid change, so the count starts at 0 and a refused path must not raise
    // it.
    QSignalSpy changes(&list_, &TDirectoryListBox::DirectoryChanged);
    for (const QString& path : {Native("missing"), QString(), Native("alpha/../missing/x")}) {
        EXPECT_FALSE(list_.SetDirectory(path)) << path.toStdString();
    }
    EXPECT_EQ(list_.Directory(), Native("."));
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
