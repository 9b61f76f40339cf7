/*
 * Holds the checks the command-line tools share between reading an argument and using it.
 * LoadToolModel comes first and leaves the resolved name and the stored state in a ToolModel;
 * PortModelProblem and PortElementsProblem then judge one port of that state, the second also
 * handing back the part data it read. Refusals travel as returned text, while warnings are written
 * to the reading's error stream as they arise. A lenient reading moves unusable values and skipped
 * part files from the first way to the second.
 */
#include "cli/CommandSupport.h"

#include "FastIni/TFastIni.h"
#include "cli/CommandLine.h"
#include "fileio/FileNames.h"
#include "fileio/ReadFile.h"
#include "model/ElementScales.h"
#include "model/ValueRanges.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "settings/ModelFileEdit.h"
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

void Warn(const ToolReading& reading, const std::string& text) {
    WriteText(reading.Err, std::string(reading.Tool) + ": warning: " + EscapeControlCharacters(text) + "\n");
}

// The problem lines so far, and one more.
void AddLine(std::string& problem, const std::string& line) {
    problem += (problem.empty() ? "" : "\n") + line;
}

} // namespace

std::string ResolveToolModelName(const std::string& name) {
    const std::string current = std::string(".") + static_cast<char>(fs::path::preferred_separator);
    return ResolveModelFileName(name, current);
}

std::string LoadToolModel(const std::string& name, ModelFileUse use, const ToolReading& reading,
                          ToolModel& model, bool createSection) {
    model.Resolved = ResolveToolModelName(name);
    const std::string shown = ShownPath(model.Resolved);
    std::error_code error;
    const fs::file_status status = fs::status(PathFromNative(model.Resolved), error);
    // A missing file has a type of its own and needs no system text. The type none is left for a
    // status the system would not give, and there `error` holds the reason.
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
    if (!report.HasSection) {
        const std::string lacks = "the model file " + shown + " has no [" + std::string(ModelFileSection) +
                                  "] section: it is not a settings or model file";
        if (use == ModelFileUse::Read)
            return lacks;
        // The report tells only that the section is absent, so the file is read again as raw text
        // to tell an empty file from one with other content. This second read can fail although
        // the first worked, hence its own catch.
        if (!createSection) {
            try {
                if (!HoldsNoText(ReadFile(model.Resolved, TFastIni::MaxFileSize)))
                    return lacks + " (--create-section adds one)";
            } catch (const ReadFileError& e) {
                return "cannot read the model file " + shown + ": " + e.Detail;
            }
        }
    }
    // Unusable values are gathered before returning, so one run names them all. Warnings and notes
    // are written only after the file has been accepted.
    std::string problem;
    if (!reading.Lenient)
        for (const UnusableValue& value : report.Unusable)
            AddLine(problem, "the model file " + shown + ": " + value.Key + "=" + Quoted(value.Text) + " " +
                                 value.Why);
    if (!problem.empty())
        return problem;
    if (reading.Lenient)
        for (const std::string& warning : report.Warnings)
            Warn(reading, warning);
    for (const std::string& note : report.Notes)
        Warn(reading, note);
    std::fflush(reading.Err);
    return {};
}

std::string OutputDirectoryProblem(const std::string& directory) {
    const std::string shown = ShownPath(directory);
    // The name is judged before the disk is asked, so a refused name is reported as such even when
    // the folder exists.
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
    // The footprint's code lies outside the range tested below and has checks of its own, so it
    // must be handled first; otherwise a footprint port would be refused as an unknown circuit.
    if (ported.Circuit == FootprintCircuit) {
        // The message counts ports from 1 and the key name from 0: for port 1 it speaks of "port
        // 2" and of a key ending in 1.
        if (ported.Pads.empty())
            return which + ": the circuit is the footprint (code " + std::to_string(FootprintCircuit) +
                   "), but the port has none (" + std::string(FootprintKey) + std::to_string(port) + ")";
        if (std::string problem = FootprintProblem(ported.Pads); !problem.empty())
            return which + ": " + problem;
        if (std::string problem = FreePadProblem(ported.Pads); !problem.empty())
            return which + ": " + problem;
        return {};
    }
    if (ported.Circuit < 0 || ported.Circuit >= TopologyCount)
        return which + ": the circuit code " + std::to_string(ported.Circuit) + " is not one of 0-" +
               std::to_string(TopologyCount - 1);
    // The values are judged with the slider applied, so a base value inside its range can still be
    // refused.
    if (std::string problem = PortComputationProblem(ported.Circuit, EffectiveValues(ported), {});
        !problem.empty())
        return which + ": " + problem + " (with its slider position)";
    return {};
}

std::string PortElementsProblem(const LoadedState& model, int port, const ToolReading& reading,
                                std::shared_ptr<const ElementModels>& elements, bool toleranceUsed) {
    const std::string which = "port " + std::to_string(port + 1) + ": ";
    try {
        elements = ResolvePortElements(model.Parts[static_cast<std::size_t>(port)], model.Models.Port(port));
    } catch (const std::exception& e) {
        return which + e.what();
    }
    if (!elements)
        return {};
    std::string problem;
    // Several elements can share one library. Remembering those already handled keeps its skipped
    // files and warnings from being named twice for the port.
    std::vector<const PartLibrary*> seen;
    std::vector<const ElementModel*> used;
    for (const ElementModel& slot : elements->Slots)
        used.push_back(&slot);
    for (const ElementModel& pad : elements->PadModels)
        used.push_back(&pad);
    for (const ElementModel* element : used) {
        const PartLibrary* library = element->Library.get();
        if (library == nullptr || std::find(seen.begin(), seen.end(), library) != seen.end())
            continue;
        seen.push_back(library);
        const std::string named = "the part library " + ShownPath(library->Folder());
        for (const SkippedPart& skipped : library->SkippedParts()) {
            if (reading.Lenient)
                Warn(reading,
                     which + named + " leaves out " + ShownPath(skipped.File) + ": " + skipped.Reason);
            else
                AddLine(problem, which + named + " cannot take " + ShownPath(skipped.File) + ": " +
                                     EscapeControlCharacters(skipped.Reason));
        }
        for (const std::string& warning : library->Warnings())
            Warn(reading, which + warning);
        // Called only for the exception it may throw; the figure itself is dropped here.
        try {
            library->Tolerance();
        } catch (const FileReadError& e) {
            if (toleranceUsed)
                AddLine(problem, which + e.what());
            else
                Warn(reading, which + e.what());
        }
    }
    std::fflush(reading.Err);
    return problem;
}

std::string PortListProblem(std::string_view list, std::vector<int>& ports) {
    ports.clear();
    // "3,1" gives {3, 1}, while "2,2" stops at its second item. The numbers stay counted from 1,
    // unlike the 0-3 the port checks take, and `ports` may hold the items read before a refusal.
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
