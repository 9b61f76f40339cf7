#pragma once

#include "settings/ModelFile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// What the command-line tools check alike. Each returns why its input cannot be used, or an empty
// text when it can; the tool turns the text into its own error.

// What a tool does with a model file.
enum class ModelFileUse {
    // Takes its values: a file without the model section is refused, not read as all defaults, and
    // each key whose value was not taken is printed on the tool's standard error as a warning line
    // ("zemra-s2p: warning: L0=4.7n cannot be read as a number; the default 1e-09 is used").
    Read,
    // Stores keys into it: a file without the section gets one.
    WriteInto,
};

// A model file as a tool loaded it.
struct ToolModel {
    std::string Resolved; // the name as resolved, which the tool reads and writes
    LoadedState State;
};

// Loads the model file a MODEL argument names into `model`: resolved against the current directory
// as the window resolves names ("name" gives "./name.ini"), checked to be a regular file, and read
// for `use`; warnings go to `err` after `tool`. A file that cannot be read is a problem too.
std::string LoadToolModel(const std::string& name, ModelFileUse use, const char* tool, std::FILE* err,
                          ToolModel& model);

// Why a tool cannot put its files into `directory`: a name the settings refuse, or no folder there.
std::string OutputDirectoryProblem(const std::string& directory);

// Why a port (0-3) of a loaded model cannot be written: a circuit code outside 0-8, or an element
// value, as computed with, outside its range.
std::string PortModelProblem(const LoadedState& model, int port);

// Reads the part files of a port (0-3) of a loaded model into `elements` (nullptr when the port
// needs none), or says why one cannot be read: the port, the file and the reason.
std::string PortElementsProblem(const LoadedState& model, int port, std::shared_ptr<const ElementModels>& elements);

// Reads "3,1" into `ports` in the order given: port numbers 1-4, each once.
std::string PortListProblem(std::string_view list, std::vector<int>& ports);

} // namespace zemra
