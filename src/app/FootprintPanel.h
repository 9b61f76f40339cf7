#pragma once

#include "app/Dialogs.h"
#include "app/PortSession.h"
#include "model/Footprint.h"

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class TValuePanel;

namespace zemra {

// The footprint of the session's selected port, pad by pad: each row a position, an element, the
// value (typed in the in-place editor or moved by its slider, both snapped to the port's value mode)
// and the loss; pads added and removed, and "Save BOM..." for the fitted parts. Every edit is a step
// of the session, and the panel shows the session as it changes.
class TFootprintPanel : public QWidget {
    Q_OBJECT
public:
    TFootprintPanel(PortSession& session, FileDialogFunction fileDialog, MessageBoxFunction messageBox,
                    QString directory, QWidget* parent = nullptr);

    // The selected port's footprint as the session holds it.
    void ShowFootprint();
    // What the panel last said: a refused edit, a BOM written.
    QString StatusText() const;

    // "Save BOM...": asks for the file, then writes it through the session's saver. False when the
    // port has no bill of materials to write or the user cancelled.
    bool SaveBom();

private:
    struct PadRow {
        QLabel* Number = nullptr;
        QComboBox* Where = nullptr;
        QComboBox* Element = nullptr;
        TValuePanel* Value = nullptr;
        QSlider* Slider = nullptr;
        QLineEdit* Loss = nullptr;
        QToolButton* Remove = nullptr;
    };

    const Footprint* Pads() const;
    std::int32_t Mode() const;
    // Stores the footprint with pad `row` replaced; says why when it is refused.
    void StorePad(int row, const FootprintPad& pad, const QString& what, std::uint64_t drag = 0);
    void Store(const Footprint& pads, const QString& what, std::uint64_t drag = 0);
    void ChoosePosition(int row);
    void ChooseElement(int row);
    void EditValue(int row);
    void MoveSlider(int row);
    void EditLoss(int row);
    void AddPad();
    void RemovePad(int row);
    void ShowStatus(const QString& text);

    PortSession& session_;
    FileDialogFunction fileDialog_;
    MessageBoxFunction messageBox_;
    QString directory_;
    std::array<PadRow, MostPads> rows_{};
    QPushButton* add_ = nullptr;
    QPushButton* saveBom_ = nullptr;
    QLabel* status_ = nullptr;
    // Showing the session brings the controls in line, which runs their handlers: nothing is stored.
    int showing_ = 0;
    // The slider drag in progress: its moves are one step, each from the value the drag began at.
    std::uint64_t dragSerial_ = 0;
    std::optional<double> dragBase_;
};

} // namespace zemra
