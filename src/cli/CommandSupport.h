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

// Resolves a MODEL argument against the current directory as the window resolves names ("name" gives
// "./name.ini") into `resolved`, and checks that it names a regular file.
std::string ModelFileProblem(const std::string& name, std::string& resolved);

// Loads a resolved MODEL file for a tool into `model`. A file without the model section is refused,
// not read as all defaults; each key whose value was not taken is printed on `err` as a warning line
// after `tool` ("zemra-s2p: warning: L0=4.7n cannot be read as a number; the default 1e-09 is used").
// A file that cannot be read is a problem too.
std::string LoadToolModel(const std::string& resolved, const char* tool, std::FILE* err, LoadedState& model);

// Why a port (0-3) of a loaded model cannot be written: a circuit code outside 0-8, or an element
// value, as computed with, outside its range.
std::string PortModelProblem(const LoadedState& model, int port);

// Reads the part files of a port (0-3) of a loaded model into `elements` (nullptr when the port
// needs none), or says why one cannot be read: the port, the file and the reason.
std::string PortElementsProblem(const LoadedState& model, int port, std::shared_ptr<const ElementModels>& elements);

// Reads "3,1" into `ports` in the order given: port numbers 1-4, each once.
std::string PortListProblem(std::string_view list, std::vector<int>& ports);

} // namespace zemra
