#pragma once

#include "settings/ModelFile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// What the command-line tools check alike. Each returns why its input cannot be used, or an empty
// text when it can; the tool turns the text into its own error. A problem of several lines (one per
// key or file that cannot be used) holds them separated by '\n', and the tools print each line after
// their name (see PrintToolError).

// How a tool reads what it is given: its name and where its warning lines go
// ("zemra-s2p: warning: ..."), and whether a value or a part that cannot be used refuses the run
// (the default: a test station takes exit 0 for "applied what I gave you") or, with --lenient, is
// named in a warning and replaced as the window replaces it (the default value, a library without
// that part).
struct ToolReading {
    const char* Tool;
    std::FILE* Err;
    bool Lenient = false;
};

// What a tool does with a model file.
enum class ModelFileUse {
    // Takes its values: a file without the model section is refused, not read as all defaults.
    Read,
    // Takes its values and stores keys into it: a file without the section gets one when it holds no
    // text yet, or when `createSection` is asked for; another file without it (the DUT file typed by
    // mistake) is refused.
    WriteInto,
};

// A model file as a tool loaded it.
struct ToolModel {
    std::string Resolved; // the name as resolved, which the tool reads and writes
    LoadedState State;
};

// A MODEL argument resolved against the current directory as the window resolves names ("name"
// gives "./name.ini").
std::string ResolveToolModelName(const std::string& name);

// Loads the model file a MODEL argument names into `model`: resolved by ResolveToolModelName, checked
// to be a regular file, and read for `use`. A key whose value cannot be used is a problem line of its
// own ("the model file \"./m.ini\": L0=\"4.7n\" cannot be read as a number"), or with a lenient reading
// a warning with the default taken. A code stored as read although it names nothing (Action0=7) is
// named in a warning. A file that cannot be read is a problem too.
std::string LoadToolModel(const std::string& name, ModelFileUse use, const ToolReading& reading,
                          ToolModel& model, bool createSection = false);

// Why a tool cannot put its files into `directory`: a name the settings refuse, or no folder there.
std::string OutputDirectoryProblem(const std::string& directory);

// Why a port (0-3) of a loaded model cannot be written: a circuit code outside 0-8 that is not the
// footprint's, a footprint port without a footprint or with a pad free for the search, or an element
// value, as computed with, outside its range.
std::string PortModelProblem(const LoadedState& model, int port);

// Reads the part files and libraries of a port (0-3) of a loaded model into `elements` (nullptr when
// the port needs none), or says why one cannot be read: the port, the file and the reason. A library
// member that cannot be read is a problem line of its own, or with a lenient reading a warning that
// it is left out. What a library's settings file holds that is not read is named in a warning, and so
// is a tolerance figure that cannot be used, unless `toleranceUsed`, where it is a problem.
std::string PortElementsProblem(const LoadedState& model, int port, const ToolReading& reading,
                                std::shared_ptr<const ElementModels>& elements, bool toleranceUsed = false);

// Reads "3,1" into `ports` in the order given: port numbers 1-4, each once.
std::string PortListProblem(std::string_view list, std::vector<int>& ports);

} // namespace zemra
