#pragma once

#include "tuning/MatchFinder.h"

#include <QGroupBox>
#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace zemra {

// What a list of match solutions was found for. A list belongs to one set of inputs: once any of
// them changes, its values would go to the wrong port or circuit, so it is cleared.
struct MatchInputs {
    int Port = -1;
    std::string DutFile;
    int DutPort = 1;
    // Counts the port's DUTs: a new measurement keeps the file's name.
    std::uint64_t DutVersion = 0;
    double F0 = 0;
    std::int32_t Circuit = 0;
    std::int32_t Mode = 0;
    MatchLosses Losses = MatchLosses::AsStored;
    std::array<double, SlotCount> LossValues{}; // the loss slots the finder uses, the others 0
    friend bool operator==(const MatchInputs&, const MatchInputs&) = default;
};

// The match panel: f0, the losses the finder uses, "Find values" and the list of solutions, each
// with its snapped and exact values, return loss, circuit loss and the losses it was found with.
class TMatchPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TMatchPanel(QWidget* parent = nullptr);

    void SetF0(double frequency);
    MatchLosses Losses() const;
    // Chooses the losses as the user does: the choice stays whatever port is shown.
    void SetLosses(MatchLosses losses);
    // Shows the losses that suit the port's own, unless the user has chosen some.
    void SetDefaultLosses(MatchLosses losses);

    // Starts a new list for these inputs.
    void Begin(const MatchInputs& inputs);
    void AddMessage(const QString& text);
    // The solutions of a topology, found with these values; `own` marks the port's circuit.
    void AddSolutions(std::int32_t topology, bool own, const std::vector<MatchSolution>& solutions,
                      const std::array<double, SlotCount>& values);
    // Clears the list unless it was found for these inputs.
    void Follow(const MatchInputs& inputs);
    QTreeWidget* Solutions() const { return solutions_; }

signals:
    void F0Edited(double frequency);
    void FindClicked();
    void LossesChanged();
    void SolutionChosen(int topology, double first, double second);

private:
    void ItemClicked(QTreeWidgetItem* item);

    QDoubleSpinBox* f0_ = nullptr;
    QComboBox* losses_ = nullptr;
    bool lossesChosen_ = false;
    QTreeWidget* solutions_ = nullptr;
    std::optional<MatchInputs> inputs_;
};

} // namespace zemra
