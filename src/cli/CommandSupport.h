#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// What the command-line tools check alike. Each returns why its input cannot be used, or an empty
// text when it can; the tool turns the text into its own error.

// Resolves a MODEL argument against the current directory as the window resolves names ("name" gives
// "./name.ini") into `resolved`, and checks that it names a regular file.
std::string ModelFileProblem(const std::string& name, std::string& resolved);

// Reads "3,1" into `ports` in the order given: port numbers 1-4, each once.
std::string PortListProblem(std::string_view list, std::vector<int>& ports);

} // namespace zemra
