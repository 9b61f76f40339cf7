#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zemra {

// A tool's command line as every tool reads it: options by their long names, each taking a fixed
// number of values, and at most one positional argument. An option's values are the arguments after
// it, whatever they look like ("--seed -1", "--out-dir -x"). Each option may be given once, unless it
// is declared as repeated.
//
// Each problem comes out as one line that names it: "--sweep needs START STOP POINTS", "--ports is
// given twice", "unknown option \"--bogus\" (--help shows the usage)", "unexpected argument
// \"b.ini\" (--help shows the usage)". --help is not an option here: the tools look for it first.
//
// The arguments are as CommandArguments gives them. A file name is taken as a path with every
// character it has; every other value becomes 8-bit text in the system's code page, and one that the
// code page cannot hold is a problem: "--resource has characters that code page 1252 cannot hold...".
class ToolArguments {
public:
    ToolArguments();
    ~ToolArguments();
    ToolArguments(const ToolArguments&) = delete;
    ToolArguments& operator=(const ToolArguments&) = delete;

    // The positional argument, a file name, stored in `value` when given; without this call there is
    // none.
    void Positional(const std::string& name, std::optional<std::filesystem::path>& value);
    // An option with one value; `needs` says what is missing when it has none ("a value", "a FILE").
    void Option(const std::string& name, const std::string& needs, std::optional<std::string>& value);
    // An option whose one value is a file name.
    void Option(const std::string& name, const std::string& needs,
                std::optional<std::filesystem::path>& value);
    // An option with `count` values.
    void Option(const std::string& name, std::size_t count, const std::string& needs,
                std::optional<std::vector<std::string>>& values);
    // An option with a file name that may be given more than once: the names in the order given.
    void Repeated(const std::string& name, const std::string& needs,
                  std::vector<std::filesystem::path>& values);
    // An option without a value: "--sync=1" is an unknown option.
    void Flag(const std::string& name, bool& given);

    // Reads `arguments` (after the program name) into the values given above: why they cannot be
    // read, or an empty text.
    std::string Parse(const std::vector<std::string>& arguments);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace zemra
