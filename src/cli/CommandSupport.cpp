#include "cli/CommandSupport.h"

#include "cli/CommandLine.h"
#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "model/ValueRanges.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"
#include "touchstone/PartFiles.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace zemra {

namespace fs = std::filesystem;

namespace {

// A path in a message: whole, control characters escaped.
std::string ShownPath(std::string_view path) {
    return Quoted(path, path.size());
}

} // namespace

std::string LoadToolModel(const std::string& name, ModelFileUse use, const char* tool, std::FILE* err,
                          ToolModel& model) {
    const std::string current = std::string(".") + static_cast<char>(fs::path::preferred_separator);
    model.Resolved = ResolveModelFileName(name, current);
    const std::string shown = ShownPath(model.Resolved);
    std::error_code error;
    const fs::file_status status = fs::status(PathFromNative(model.Resolved), error);
    if (status.type() == fs::file_type::not_found)
        return "the model file " + shown + " does not exist";
    if (status.type() == fs::file_type::none)
        return "cannot read the model file " + shown + ": " + error.message();
    if (!fs::is_regular_file(status))
        return "the model file " + shown + " is not a regular file";
    ModelFileReport report;
    try {
        model.State = LoadModelFile(model.Resolved, report);
    } catch (const SettingsFileError& e) {
        return "cannot read the model file " + shown + ": " + e.Reason();
    }
    if (use == ModelFileUse::WriteInto)
        return {};
    if (!report.HasSection)
        return "the model file " + shown + " has no [" + std::string(ModelFileSection) +
               "] section: it is not a settings or model file";
    for (const std::string& warning : report.Warnings)
        WriteText(err, std::string(tool) + ": warning: " + EscapeControlCharacters(warning) + "\n");
    std::fflush(err);
    return {};
}

std::string OutputDirectoryProblem(const std::string& directory) {
    const std::string shown = ShownPath(directory);
    if (const std::string problem = DirectoryProblem(directory); !problem.empty())
        return "the output directory " + shown + " is refused: " + problem;
    std::error_code error;
    const fs::file_status status = fs::status(PathFromNative(directory), error);
    if (status.type() == fs::file_type::not_found)
        return "the output directory " + shown + " does not exist";
    if (status.type() == fs::file_type::none)
        return "cannot use the output directory " + shown + ": " + error.message();
    if (!fs::is_directory(status))
        return "the output directory " + shown + " is not a directory";
    return {};
}

std::string PortModelProblem(const LoadedState& model, int port) {
    const PortModel ported = model.Models.Port(port);
    const std::string which = "port " + std::to_string(port + 1);
    if (ported.Circuit < 0 || ported.Circuit >= TopologyCount)
        return which + ": the circuit code " + std::to_string(ported.Circuit) + " is not one of 0-" +
               std::to_string(TopologyCount - 1);
    if (std::string problem = PortComputationProblem(ported.Circuit, EffectiveValues(ported), {});
        !problem.empty())
        return which + ": " + problem + " (with its slider position)";
    return {};
}

std::string PortElementsProblem(const LoadedState& model, int port, std::shared_ptr<const ElementModels>& elements) {
    try {
        elements = ResolvePortElements(model.Parts[static_cast<std::size_t>(port)], model.Models.Port(port));
    } catch (const std::exception& e) {
        return "port " + std::to_string(port + 1) + ": " + e.what();
    }
    return {};
}

std::string PortListProblem(std::string_view list, std::vector<int>& ports) {
    ports.clear();
    for (const std::string_view item : Split(list, ',')) {
        const std::optional<int> port = ParseInteger<int>(item);
        if (!port || *port < 1 || *port > PortCount)
            return "--ports: " + Quoted(item) + " is not a port number 1-4";
        if (std::find(ports.begin(), ports.end(), *port) != ports.end())
            return "--ports: port " + std::to_string(*port) + " is given twice";
        ports.push_back(*port);
    }
    return {};
}

} // namespace zemra
