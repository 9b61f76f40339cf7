/*
 * Runs the application's modal dialogs and hands their outcome back as plain values. A call blocks
 * until the user closes the dialog; cancelling yields an empty text or nullopt, and nothing is
 * stored here. The functions fit the std::function types in the header, so a window can be given
 * another function in their place.
 */
#include "app/Dialogs.h"

#include "FastIni/TCustomIniFile.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <cmath>

namespace zemra {

QString RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(request.DialogKind == FileDialogRequest::Save ? QFileDialog::AcceptSave
                                                                       : QFileDialog::AcceptOpen);
    // AnyFile holds for opening too, so the name returned may belong to no existing file.
    dialog.setFileMode(request.DialogKind == FileDialogRequest::Folder ? QFileDialog::Directory : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(request.NameFilters);
    // value(0) gives an empty text for an empty filter list, where indexing would not be allowed.
    dialog.selectNameFilter(request.NameFilters.value(0));
    dialog.setDefaultSuffix(request.DefaultSuffix);
    dialog.setDirectory(request.Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().front());
}

void RunMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    QMessageBox box(request.Icon, request.Caption, request.Text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<SlotParts> RunLossQDialog(QWidget* parent, const SlotParts& current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Loss as Q"));
    auto* form = new QFormLayout(&dialog);
    // A stored figure that is not above 0 counts as none, and the field starts with 50, or 1e9 for
    // the frequency.
    auto* q = new QLineEdit(current.Q > 0 ? QString::number(current.Q, 'g', 15) : QStringLiteral("50"), &dialog);
    auto* frequency = new QLineEdit(
        current.QFrequency > 0 ? QString::number(current.QFrequency, 'g', 15) : QStringLiteral("1e9"), &dialog);
    auto* law = new QComboBox(&dialog);
    law->addItems({QStringLiteral("Constant Q"), QStringLiteral("Skin effect (R or G grows with the root of f)")});
    // Law 2 is index 1; any other number shows as constant Q. The reading below maps back, index 1
    // to 2 and index 0 to 1.
    law->setCurrentIndex(current.QLaw == 2 ? 1 : 0);
    form->addRow(QStringLiteral("Q at f_Q:"), q);
    form->addRow(QStringLiteral("f_Q in Hz:"), frequency);
    form->addRow(QStringLiteral("Law:"), law);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the three Q members are filled in; the rest keep their defaults, so they say nothing
    // about the current slot.
    SlotParts chosen;
    // Read as the settings file reads its floats, whatever the user's locale; what is not a number
    // is refused by the caller.
    const auto number = [](const QLineEdit* edit) {
        return ParseIniFloat(edit->text().trimmed().toStdString()).value_or(std::nan(""));
    };
    chosen.Q = number(q);
    chosen.QFrequency = number(frequency);
    chosen.QLaw = law->currentIndex() == 1 ? 2 : 1;
    return chosen;
}

std::optional<std::int32_t> RunFixtureDialog(QWidget* parent, const QString& fileName) {
    const QStringList items{QStringLiteral("Series-thru: the part between port 1 and port 2"),
                            QStringLiteral("Shunt-thru: the part from the line to ground")};
    bool chosen = false;
    // The list is not editable, so the answer is one of the two texts and comparing it with
    // items[1] settles the choice; the two must stay different.
    const QString item = QInputDialog::getItem(parent, QStringLiteral("Part file"),
                                               QStringLiteral("How was %1 measured?").arg(QFileInfo(fileName).fileName()),
                                               items, 0, false, &chosen);
    if (!chosen)
        return std::nullopt;
    return item == items[1] ? 1 : 0;
}

} // namespace zemra
