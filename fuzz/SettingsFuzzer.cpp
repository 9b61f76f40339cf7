// The settings and model file loader on any bytes; what it loaded saves, and saving that again gives
// the same file.
#include "FuzzSupport.h"
#include "ModelFile.h"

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
    try {
        SaveModelFile(first.string(), Persistent(loaded));
    } catch (const SettingsFileError&) {
        return 0; // text the store refuses to write, a NUL in the prefix
    }
    SaveModelFile(second.string(), Persistent(LoadModelFile(first.string())));
    Check(fuzz::ReadFile(first) == fuzz::ReadFile(second), "a saved file saves again unchanged");
    return 0;
}
