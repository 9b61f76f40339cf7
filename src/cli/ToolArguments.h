#pragma once

#include <cstddef>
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
class ToolArguments {
public:
    ToolArguments();
    ~ToolArguments();
    ToolArguments(const ToolArguments&) = delete;
    ToolArguments& operator=(const ToolArguments&) = delete;

    // The positional argument, stored in `value` when given; without this call there is none.
    void Positional(const std::string& name, std::optional<std::string>& value);
    // An option with one value; `needs` says what is missing when it has none ("a value", "a FILE").
    void Option(const std::string& name, const std::string& needs, std::optional<std::string>& value);
    // An option with `count` values.
    void Option(const std::string& name, std::size_t count, const std::string& needs,
                std::optional<std::vector<std::string>>& values);
    // An option with one value that may be given more than once: its values in the order given.
    void Repeated(const std::string& name, const std::string& needs, std::vector<std::string>& values);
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
