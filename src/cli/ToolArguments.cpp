/*
 * Turns a tool's arguments into the caller's variables with CLI11, and words each problem itself
 * in one line. A tool first declares its options, each of which adds an entry tying a library
 * option to a function that stores into the caller's variable. Parse then runs the library, checks
 * what it collected, and stores only once nothing is left to refuse. The declarations keep
 * references, so the variables must outlive the Parse call.
 */
#include "cli/ToolArguments.h"

#include "cli/CommandLine.h"
#include "text/Quoting.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <utility>

namespace zemra {

namespace {

// No argument holds a NUL. Put after the last argument, NULs fill in the values an option at the
// end lacks, so the parser takes the option as complete and the NULs show which one it was.
const std::string Missing(1, '\0');

// "true" is what the parser records for a flag given as it is.
const std::string FlagGiven = "true";

// A lone "-" passes as a plain argument, while "-1" counts as an option. This matters only for
// arguments that no option has taken as its value.
bool LooksLikeOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

std::string UnknownOption(const std::string& argument) {
    return "unknown option " + Quoted(ShownArgument(argument)) + " (--help shows the usage)";
}

std::vector<std::filesystem::path> PathsFromArguments(const std::vector<std::string>& arguments) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& argument : arguments)
        paths.push_back(PathFromArgument(argument));
    return paths;
}

} // namespace

// Defined here so that users of the class need no library header. Entries stay in the order
// declared, which decides what is reported first when several options have the same kind of
// problem.
struct ToolArguments::Parser {
    struct Entry {
        // Owned by App, as is Positional below.
        CLI::Option* Option;
        std::string Name;
        std::size_t Count; // 0 for a flag
        bool Repeats;
        bool FileName; // taken as a path, not as text
        std::string Needs;
        // Parse calls it only for an option that was given, so the list is never empty and front()
        // needs no check.
        std::function<void(const std::vector<std::string>&)> Store;
    };

    CLI::App App;
    std::vector<Entry> Entries;
    CLI::Option* Positional = nullptr;
    std::optional<std::filesystem::path>* PositionalValue = nullptr;
};

ToolArguments::ToolArguments() : parser_(std::make_unique<Parser>()) {
    CLI::App& app = parser_->App;
    // The tools print their own usage, and say themselves what was not expected.
    app.set_help_flag();
    // Leftovers then collect in remaining() for Parse to name, where parse() would otherwise
    // throw.
    app.allow_extras();
    // Options have long names only: "/data/m.ini" is a file name on every system, not an option.
    app.allow_windows_style_options(false);
}

// Destroying the parser needs its complete type, which the header lacks.
ToolArguments::~ToolArguments() = default;

void ToolArguments::Positional(const std::string& name, std::optional<std::filesystem::path>& value) {
    parser_->Positional = parser_->App.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    parser_->PositionalValue = &value;
}

void ToolArguments::Option(const std::string& name, const std::string& needs, std::optional<std::string>& value) {
    // TakeAll keeps the values of a repeated option in results(), where Parse finds them; the
    // library's default policy would throw.
    CLI::Option* option = parser_->App.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    parser_->Entries.push_back({option, name, 1, false, false, needs,
                                [&value](const std::vector<std::string>& taken) { value = taken.front(); }});
}

void ToolArguments::Option(const std::string& name, const std::string& needs,
                           std::optional<std::filesystem::path>& value) {
    CLI::Option* option = parser_->App.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    parser_->Entries.push_back(
        {option, name, 1, false, true, needs,
         [&value](const std::vector<std::string>& taken) { value = PathFromArgument(taken.front()); }});
}

void ToolArguments::Option(const std::string& name, std::size_t count, const std::string& needs,
                           std::optional<std::vector<std::string>>& values) {
    // One item of `count` strings: the parser then takes that many whatever they look like, where
    // `count` items would end at the first that looks like an option.
    CLI::Option* option = parser_->App.add_option(name)
                              ->type_size(static_cast<int>(count))
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    parser_->Entries.push_back({option, name, count, false, false, needs,
                                [&values](const std::vector<std::string>& taken) { values = taken; }});
}

void ToolArguments::Repeated(const std::string& name, const std::string& needs,
                             std::vector<std::filesystem::path>& values) {
    CLI::Option* option = parser_->App.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    parser_->Entries.push_back(
        {option, name, 1, true, true, needs,
         [&values](const std::vector<std::string>& taken) { values = PathsFromArguments(taken); }});
}

// Nothing here sets `given` to false, so the caller must start it that way.
void ToolArguments::Flag(const std::string& name, bool& given) {
    CLI::Option* option = parser_->App.add_flag(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    parser_->Entries.push_back(
        {option, name, 0, false, false, {}, [&given](const std::vector<std::string>&) { given = true; }});
}

std::string ToolArguments::Parse(const std::vector<std::string>& arguments) {
    // The filler must cover the option with the most values. With a count of 3, "--sweep 1 2"
    // becomes {NUL, NUL, NUL, "2", "1", "--sweep"}, read from the back: the option takes "1", "2"
    // and one NUL. The other two can end up as the positional or among the extras, which is why
    // both are compared with Missing below.
    std::size_t most = 1;
    for (const Parser::Entry& entry : parser_->Entries)
        most = std::max(most, entry.Count);
    // The parser takes the arguments last first.
    std::vector<std::string> reversed(most, Missing);
    reversed.insert(reversed.end(), arguments.rbegin(), arguments.rend());
    parser_->App.parse(reversed);

    for (const Parser::Entry& entry : parser_->Entries) {
        const std::vector<std::string>& taken = entry.Option->results();
        // One use leaves `Count` results, or one for a flag: with a count of 3, six results mean
        // the option came twice.
        const std::size_t each = std::max<std::size_t>(entry.Count, 1);
        if (taken.size() > each && !entry.Repeats)
            return entry.Name + " is given twice";
        if (entry.Count == 0 && !taken.empty() && taken.front() != FlagGiven)
            return UnknownOption(entry.Name + "=" + taken.front());
    }
    std::optional<std::string> positional;
    if (parser_->Positional != nullptr && !parser_->Positional->results().empty() &&
        parser_->Positional->results().front() != Missing) {
        positional = parser_->Positional->results().front();
        if (LooksLikeOption(*positional))
            return UnknownOption(*positional);
    }
    for (const std::string& extra : parser_->App.remaining())
        if (extra != Missing)
            return LooksLikeOption(extra)
                       ? UnknownOption(extra)
                       : "unexpected argument " + Quoted(ShownArgument(extra)) + " (--help shows the usage)";
    // Missing values are checked last, so an unknown option or a surplus argument is reported
    // ahead of them.
    for (const Parser::Entry& entry : parser_->Entries) {
        const std::vector<std::string>& taken = entry.Option->results();
        if (std::find(taken.begin(), taken.end(), Missing) != taken.end())
            return entry.Name + " needs " + entry.Needs;
    }

    // Everything is converted before anything is stored, so a value the code page cannot hold
    // leaves the caller's variables as they were. File names skip this step and reach their
    // setters unconverted.
    std::vector<std::vector<std::string>> values;
    for (const Parser::Entry& entry : parser_->Entries) {
        std::vector<std::string> taken = entry.Option->results();
        if (!entry.FileName)
            for (std::string& value : taken) {
                std::optional<std::string> text = TextFromArgument(value);
                if (!text)
                    return entry.Name + " " + UnheldArgumentText();
                value = std::move(*text);
            }
        values.push_back(std::move(taken));
    }
    // values[i] belongs to Entries[i], since the loop above adds one item per entry. An option not
    // given keeps the caller's value, unlike the positional, which is reset to nullopt.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].empty())
            parser_->Entries[i].Store(values[i]);
    if (parser_->PositionalValue != nullptr)
        *parser_->PositionalValue =
            positional ? std::optional<std::filesystem::path>(PathFromArgument(*positional)) : std::nullopt;
    return {};
}

} // namespace zemra
