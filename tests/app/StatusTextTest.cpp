// The status bar says what the model buttons and the rows taken did, with the file or the values,
// and a later success replaces an old failure.

#include "AppTestSupport.h"
#include "app/TResponseFrm.h"

#include <QDir>
#include <QTreeWidget>

namespace zemra::test {
namespace {

class StatusTextTest : public WindowTest {};

TEST_F(StatusTextTest, SaveAndLoadModelSayWhatTheyDidWithTheFile) {
    Show();
    const QString missing = QDir::toNativeSeparators(PathOf(QStringLiteral("no such folder/model.ini")));
    const QString good = QDir::toNativeSeparators(PathOf(QStringLiteral("model.ini")));
    struct Step {
        const char* Button;
        QString File;
        QString Status;
        bool Box;
    };
    const Step steps[] = {
        {"btSaveModel", missing, QStringLiteral("The model was not saved to \"%1\".").arg(missing), true},
        {"btSaveModel", good, QStringLiteral("The model was saved to \"%1\".").arg(good), false},
        {"btLoadModel", missing, QStringLiteral("The model was not loaded from \"%1\".").arg(missing), true},
        {"btLoadModel", good, QStringLiteral("The model was loaded from \"%1\".").arg(good), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Status.toStdString());
        messages_.clear();
        dialogAnswer_ = step.File;
        Click(step.Button);
        Settle();
        EXPECT_EQ(StatusText(), step.Status);
        EXPECT_EQ(messages_.size(), step.Box ? 1u : 0u) << "a failure keeps its box with the reason";
    }
}

TEST_F(StatusTextTest, ARowTakenSaysWhichAndItsValues) {
    Show();
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    TResponseFrm& response = *Response();
    // 20 + j80 ohm at 900 MHz.
    WriteFile(QStringLiteral("load.s1p"), "# MHz S RI R 50\n800 0.38 0.71\n1000 0.38 0.71\n");
    dialogAnswer_ = PathOf(QStringLiteral("load.s1p"));
    Click("btLoadDut");
    response.WaitForCurves();
    response.SetF0(900e6);
    Click("btFindValues");
    response.WaitForMatches();
    QTreeWidget* list = response.Solutions();
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount() && item == nullptr; ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).isValid())
            item = list->topLevelItem(i);
    ASSERT_NE(item, nullptr);
    list->doItemsLayout();
    list->scrollToItem(item);
    // The list is found again for the circuit taken: the row goes.
    const QStringList values = item->text(1).split(QStringLiteral(", "));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    const QString status = StatusText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Match row taken for port 1: "))) << status.toStdString();
    // The row's snapped values as the list shows them.
    for (const QString& part : values)
        EXPECT_TRUE(status.contains(part)) << status.toStdString() << " lacks " << part.toStdString();
}

} // namespace
} // namespace zemra::test
