// The settings and model file loader on any bytes; what it loaded saves, and saving that again gives
// the same file. Every element value loaded is a finite number within its range, and every port file
// the program would write from it has finite numbers, or the port is refused before.
#include "FuzzSupport.h"
#include "model/ElementScales.h"
#include "model/SParameters.h"
#include "model/ValueRanges.h"
#include "settings/ModelFile.h"

#include <cmath>
#include <cstdint>

using namespace zemra;
using zemra::fuzz::Check;

namespace {

PersistentState Persistent(const LoadedState& loaded) {
    PersistentState state;
    state.SelectedPort = loaded.SelectedPort;
    state.NamePrefix = loaded.NamePrefix;
    state.FixturePath = loaded.FixturePath.value_or("");
    state.Models = loaded.Models;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::WorkDirectory() / "input.ini";
    const auto first = fuzz::WorkDirectory() / "first.ini";
    const auto second = fuzz::WorkDirectory() / "second.ini";
    fuzz::WriteFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
    LoadedState loaded;
    try {
        loaded = LoadModelFile(input.string());
    } catch (const SettingsFileError&) {
        return 0;
    }
    for (int slot = 0; slot < SlotCount; ++slot)
        for (int port = 0; port < PortCount; ++port)
            Check(ElementValueInRange(SlotAt(slot), loaded.Models.BaseValue(SlotAt(slot), port)),
                  "a loaded element value is finite and within its range");
    // The frequencies of a wide sweep, and the extremes the ranges allow.
    static const std::vector<double> frequencies = {0, 1, 1e6, 3e9, 1e12, LargestFrequency};
    for (int port = 0; port < PortCount; ++port) {
        const PortModel model = loaded.Models.Port(port);
        const auto values = EffectiveValues(model);
        if (!PortComputationProblem(model.Circuit, values, frequencies).empty())
            continue; // refused before any file is made
        PortSParameters s;
        ComputePortSParameters(model.Circuit, values, frequencies, s);
        for (std::size_t k = 0; k < frequencies.size(); ++k)
            for (const auto* column : {&s.S11, &s.S21, &s.S12, &s.S22})
                Check(std::isfinite((*column)[k].real()) && std::isfinite((*column)[k].imag()),
                      "a port that is not refused has finite S-parameters");
    }
    try {
        SaveModelFile(first.string(), Persistent(loaded));
    } catch (const SettingsFileError&) {
        return 0; // text the store refuses to write, a NUL in the prefix
    }
    SaveModelFile(second.string(), Persistent(LoadModelFile(first.string())));
    Check(fuzz::ReadFile(first) == fuzz::ReadFile(second), "a saved file saves again unchanged");
    return 0;
}
