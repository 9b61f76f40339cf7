#pragma once

#include "model/ElementModels.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace zemra {

// What a window asks of a file dialog.
struct FileDialogRequest {
    // Folder: an existing folder to open, as a part library.
    enum Kind { Save, Open, Folder };
    Kind DialogKind = Open;
    QStringList NameFilters;
    QString DefaultSuffix;
    QString Directory;
};
// Returns the chosen file name, or an empty text when the user cancelled.
using FileDialogFunction = std::function<QString(QWidget* parent, const FileDialogRequest& request)>;
QString RunFileDialog(QWidget* parent, const FileDialogRequest& request);

struct MessageBoxRequest {
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Caption;
    QString Text;
};
// Shows a modal message box with one OK button.
using MessageBoxFunction = std::function<void(QWidget* parent, const MessageBoxRequest& request)>;
void RunMessageBox(QWidget* parent, const MessageBoxRequest& request);

// What "Loss as Q..." asks for: Q, its frequency in hertz and the law (1 constant Q, 2 skin effect),
// starting from the slot's stored ones. nullopt when the user cancelled.
using LossQDialogFunction = std::function<std::optional<SlotParts>(QWidget* parent, const SlotParts& current)>;
std::optional<SlotParts> RunLossQDialog(QWidget* parent, const SlotParts& current);
// How a part file was measured: 0 series-thru, 1 shunt-thru; nullopt when the user cancelled.
using FixtureDialogFunction = std::function<std::optional<std::int32_t>(QWidget* parent, const QString& fileName)>;
std::optional<std::int32_t> RunFixtureDialog(QWidget* parent, const QString& fileName);

} // namespace zemra
