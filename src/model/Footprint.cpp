/*
 * Translates a footprint between its text, pads parted by semicolons, and a list of FootprintPad,
 * and checks such a list. ParseFootprint cuts the text into pads and ParsePad cuts a pad into
 * words; ReadElement and its helpers then judge the form of the words, and PadProblem judges the
 * values they gave. FootprintText goes the other way and writes the words the readers take.
 * Problems travel as text: functions that return a string give an empty one for success, and the
 * bool readers return false with `why` set. Nothing is kept between calls.
 */
#include "model/Footprint.h"

#include "model/Topology.h"
#include "model/ValueRanges.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

namespace zemra {

namespace {

using Words = std::span<const std::string_view>;

// The pieces of a text between the separators outside double quotes (a doubled quote inside them is
// one quote). With `words` a run of separators is one and gives no empty piece. False when a quote
// is left open.
template <class IsSeparator>
bool SplitOutsideQuotes(std::string_view text, IsSeparator isSeparator, bool words,
                        std::vector<std::string_view>& pieces) {
    // The pieces are views into the text and keep their quotes, so the text must outlive them and
    // the name reader still has to strip the quotes.
    pieces.clear();
    bool quoted = false;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the end of the text closes the last
    // piece as a separator would. Hence "a;;b" split without `words` gives "a", "" and "b", and an
    // empty text gives one empty piece.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // A doubled quote flips the state twice and so leaves it as it was; it needs no case of
        // its own here.
        if (i < text.size() && text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (i == text.size() || (!quoted && isSeparator(text[i]))) {
            // With `words`, a piece of no length comes from two separators in a row, or from one
            // at either end, and is dropped.
            if (!words || i > start)
                pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The unfinished piece has been pushed even when a quote is open, so the number of pieces then
    // tells the caller which pad holds the quote.
    return !quoted;
}

bool IsPadSeparator(char c) {
    return c == ';';
}

// The text after a prefix named in any case, or nothing.
std::optional<std::string_view> After(std::string_view word, std::string_view prefix) {
    // The size is compared first, though substr would cope with a short word: a word shorter than
    // the prefix cannot start with it. "R=" after the prefix "R=" gives an empty view, which
    // differs from nothing and leads to a message about the missing number rather than about an
    // unknown word.
    if (word.size() < prefix.size() || !EqualsNoCase(word.substr(0, prefix.size()), prefix))
        return std::nullopt;
    return word.substr(prefix.size());
}

const char* const NumberForm = "a number that may end in a multiplier letter (3.3n, 1.5p, 2k)";

// A value; on failure `why` says whose text is not one.
std::optional<double> ReadNumber(std::string_view text, const std::string& what, std::string& why) {
    // This judges the form alone. Whether the number suits its slot is left to PadProblem, so a
    // negative inductance passes here and is refused there.
    const std::optional<double> value = ParseLetterNumber(text);
    if (!value)
        why = what + " " + Quoted(text) + " is not " + NumberForm;
    return value;
}

// "<number>@<frequency>", as a Q and a line's loss are given.
bool ReadAtFrequency(std::string_view text, const std::string& what, double& number, double& frequency,
                     std::string& why) {
    // For "Q=40@2k" the callers pass "40@2k" with the key as `what`; the number is then read from
    // "40" and the frequency from "2k".
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) {
        why = what + " needs the frequency it holds at: " + what + "<number>@<frequency>";
        return false;
    }
    const std::optional<double> n = ReadNumber(text.substr(0, at), what, why);
    // The frequency is read after the number has succeeded, so `why` keeps the first problem, and
    // testing `f` covers both failures.
    const std::optional<double> f = n ? ReadNumber(text.substr(at + 1), "its frequency", why) : std::nullopt;
    if (!f)
        return false;
    // The outputs are written once both parts are read; a failure leaves them as they were.
    number = *n;
    frequency = *f;
    return true;
}

// A file or folder name after "part:" or "library:", quoted or not, then "@" and the fixture.
bool ReadNameAndFixture(std::string_view text, std::string_view element, FootprintPad& pad,
                        std::string& why) {
    std::string name;
    std::string_view fixture;
    // Takes the quoted form character by character: "a""b.s2p"@shunt gives the name a"b.s2p and
    // the fixture shunt. The @ is looked for behind the closing quote, so one inside the quotes
    // belongs to the name.
    if (!text.empty() && text.front() == '"') {
        std::size_t i = 1;
        for (; i < text.size(); ++i) {
            if (text[i] == '"') {
                // Two quotes in a row stand for one in the name; the extra step of `i` passes the
                // second, which would otherwise end the name.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    name += '"';
                    ++i;
                    continue;
                }
                break;
            }
            name += text[i];
        }
        // If the name is never closed, `i` equals the size, and the min keeps substr from throwing
        // for a start beyond the end. The test of `i` below then reports it together with a
        // missing @.
        const std::string_view rest = text.substr(std::min(i + 1, text.size()));
        if (i == text.size() || rest.empty() || rest.front() != '@') {
            why = "the quoted name after " + std::string(element) + " is not followed by @series or @shunt";
            return false;
        }
        fixture = rest.substr(1);
    } else {
        // The last @ parts name and fixture, so an unquoted name may hold one itself: a@b@series
        // is the name a@b in a series-thru fixture.
        const std::size_t at = text.rfind('@');
        if (at == std::string_view::npos) {
            why = std::string(element) +
                  " needs the fixture its parts were measured in: " + std::string(element) +
                  "<name>@series or @shunt";
            return false;
        }
        if (text.substr(0, at).find('"') != std::string_view::npos) {
            why = "a name with a double quote in it is written in double quotes, the quote doubled";
            return false;
        }
        name = text.substr(0, at);
        fixture = text.substr(at + 1);
    }
    if (EqualsNoCase(fixture, "series")) {
        pad.Fixture = PartFixture::SeriesThru;
    } else if (EqualsNoCase(fixture, "shunt")) {
        pad.Fixture = PartFixture::ShuntThru;
    } else {
        why = Quoted(fixture) + " is not a fixture: series (series-thru) or shunt (shunt-thru)";
        return false;
    }
    // An empty name, as in "part:@series", gets this far and is refused by NameProblem.
    pad.File = std::move(name);
    return true;
}

// The loss word of an inductor or a capacitor: R=, G= or Q=.
bool ReadLoss(std::string_view word, FootprintPad& pad, std::string& why) {
    // The element must be set before this call, because it decides which of R= and G= is the pad's
    // own loss and which earns the message about the other.
    const bool inductor = pad.Element == PadElement::Inductor;
    const std::string own = inductor ? "R=" : "G=";
    const std::string other = inductor ? "G=" : "R=";
    if (const std::optional<std::string_view> q = After(word, "Q=")) {
        std::string_view value = *q;
        pad.Law = LossLaw::ConstantQ;
        // The law is cut off before the number is read: "40@2k,skin" sets the skin effect law and
        // leaves "40@2k" for ReadAtFrequency. Without a comma the law stays the constant Q set
        // above.
        if (const std::size_t comma = value.find(','); comma != std::string_view::npos) {
            if (!EqualsNoCase(value.substr(comma + 1), "skin")) {
                why = Quoted(value.substr(comma + 1)) +
                      " is not a loss law: ,skin gives the skin effect's, nothing the constant Q";
                return false;
            }
            pad.Law = LossLaw::SkinEffect;
            value = value.substr(0, comma);
        }
        if (!ReadAtFrequency(value, "Q=", pad.Q, pad.QFrequency, why))
            return false;
        // A Q of 0 would read as no Q at all.
        if (!(pad.Q > 0)) {
            why = "Q= of " + NumberText(pad.Q) + " is not a number above 0";
            return false;
        }
        return true;
    }
    if (const std::optional<std::string_view> loss = After(word, own)) {
        const std::optional<double> value = ReadNumber(*loss, own, why);
        if (value)
            pad.Loss = *value;
        return value.has_value();
    }
    // The other element's loss word is told apart from an unknown one so that the message can name
    // the right key and what it means.
    if (After(word, other))
        why = std::string(inductor ? "an inductor's loss is R=, its series resistance"
                                   : "a capacitor's loss is G=, its parallel conductance") +
              ", or Q=";
    else
        why = Quoted(word) + " is not a loss: " + own + " or Q=";
    return false;
}

bool ReadLine(Words keys, FootprintPad& pad, std::string& why) {
    // The table below points into this line, so each number lands in the pad as it is read. After
    // a failure the pad may be half filled, which does no harm because ParseFootprint reads into a
    // list of its own.
    TransmissionLine& line = pad.Line;
    struct Key {
        std::string_view Name;
        double* Value;
        bool Given = false;
    };
    // The keys may come in any order in the text, but their order here matters: the first three
    // are required and the optional loss stands last, as the check after the loop relies on.
    std::array<Key, 4> known{
        {{"Z0=", &line.Z0}, {"len=", &line.Length}, {"eeff=", &line.Eeff}, {"loss=", &line.LossDb}}};
    for (const std::string_view word : keys) {
        const auto key = std::find_if(known.begin(), known.end(),
                                      [&](const Key& k) { return After(word, k.Name).has_value(); });
        if (key == known.end()) {
            why = Quoted(word) + " is not a key of a line: Z0=, len=, eeff= or loss=";
            return false;
        }
        const std::string name(key->Name);
        // A repeated key is refused rather than letting the later value replace the earlier one.
        if (key->Given) {
            why = name + " is given twice";
            return false;
        }
        key->Given = true;
        const std::string_view value = word.substr(key->Name.size());
        // The loss is recognised by the address its entry points to. It is the one key whose value
        // carries a frequency, so it fills two fields and skips the plain number below.
        if (key->Value == &line.LossDb) {
            if (!ReadAtFrequency(value, name, line.LossDb, line.LossFrequency, why))
                return false;
            continue;
        }
        const std::optional<double> number = ReadNumber(value, name, why);
        if (!number)
            return false;
        *key->Value = *number;
    }
    // Checks the three required keys in table order, so with several missing the message names the
    // first of them.
    for (const Key& key : std::span(known).first(3))
        if (!key.Given) {
            why = "the line needs " + std::string(key.Name) +
                  " (line Z0=<ohm> len=<m> eeff=<x> [loss=<dB/m>@<f>])";
            return false;
        }
    // A lossless line keeps no frequency for its loss.
    if (line.LossDb == 0)
        line.LossFrequency = 0;
    return true;
}

// What follows the element word; false with `why` set when it does not fit.
bool ReadElement(std::string_view word, Words rest, FootprintPad& pad, std::string& why) {
    // `rest` does not count the element word itself, so `expected` is the number of words allowed
    // after it, and rest[expected] is the first one too many.
    const auto noMore = [&](std::size_t expected) {
        if (rest.size() <= expected)
            return true;
        why = Quoted(rest[expected]) + " is more than " + std::string(word) + " takes";
        return false;
    };
    struct Plain {
        std::string_view Word;
        PadElement Element;
    };
    static constexpr Plain Plains[] = {{"thru", PadElement::Thru},
                                       {"open", PadElement::Open},
                                       {"?", PadElement::Free},
                                       {"?L", PadElement::FreeInductor},
                                       {"?C", PadElement::FreeCapacitor}};
    // Whole words are compared here, not prefixes, so "?" does not swallow "?L" or "?C".
    for (const Plain& plain : Plains)
        if (EqualsNoCase(word, plain.Word)) {
            pad.Element = plain.Element;
            return noMore(0);
        }
    if (EqualsNoCase(word, "L") || EqualsNoCase(word, "C") || EqualsNoCase(word, "R")) {
        // Brings the word to upper case for the messages, so that "l" and "L" report alike; the
        // element is then chosen from this one name.
        const std::string name = AsciiLower(word) == "l" ? "L" : AsciiLower(word) == "c" ? "C" : "R";
        pad.Element = name == "L"   ? PadElement::Inductor
                      : name == "C" ? PadElement::Capacitor
                                    : PadElement::Resistor;
        if (rest.empty()) {
            why = name + " needs its value";
            return false;
        }
        const std::optional<double> value = ReadNumber(rest[0], "the value", why);
        if (!value)
            return false;
        pad.Value = *value;
        // "L 3.3n R=0.2" leaves two words in `rest`, the value and the loss. A resistor has no
        // loss, so a second word after its value is already too many; an inductor or capacitor
        // with the value alone is lossless.
        if (pad.Element == PadElement::Resistor || rest.size() == 1)
            return noMore(1);
        // The loss word is judged before the count, so a bad loss is reported ahead of any words
        // that follow it.
        return ReadLoss(rest[1], pad, why) && noMore(2);
    }
    if (const std::optional<std::string_view> file = After(word, "part:")) {
        pad.Element = PadElement::Part;
        return ReadNameAndFixture(*file, "part:", pad, why) && noMore(0);
    }
    if (const std::optional<std::string_view> folder = After(word, "library:")) {
        pad.Element = PadElement::Library;
        if (!ReadNameAndFixture(*folder, "library:", pad, why))
            return false;
        // The size is tested first because rest[0] and rest[1] are read on the strength of it. In
        // "library:parts@shunt C 1.5p" they are "C", the kind, and "1.5p", the value to pick by.
        if (rest.size() < 2 || !(EqualsNoCase(rest[0], "L") || EqualsNoCase(rest[0], "C"))) {
            why = "a library's pad names the kind of its parts and the value to pick: "
                  "library:<folder>@<fixture> "
                  "L <value> or C <value>";
            return false;
        }
        pad.Kind = EqualsNoCase(rest[0], "L") ? ElementKind::Inductor : ElementKind::Capacitor;
        const std::optional<double> value = ReadNumber(rest[1], "the value", why);
        if (!value)
            return false;
        pad.Value = *value;
        return noMore(2);
    }
    if (EqualsNoCase(word, "line")) {
        pad.Element = PadElement::Line;
        return ReadLine(rest, pad, why);
    }
    why = Quoted(word) + " is not an element: L, C, R, thru, open, part:, library:, line or ?";
    return false;
}

// Fills the pad from its words and returns the problem, or an empty text. The pad may be partly
// written when a problem is returned, and its values are not yet checked against their ranges.
std::string ParsePad(std::string_view text, FootprintPad& pad) {
    std::vector<std::string_view> words;
    // Spaces inside quotes do not part words, so part:"my parts/x.s2p"@series arrives at
    // ReadElement as one word.
    SplitOutsideQuotes(text, IsSpace, true, words);
    if (words.empty())
        return "the pad is empty";
    if (EqualsNoCase(words[0], "series"))
        pad.Where = Position::Series;
    else if (EqualsNoCase(words[0], "shunt"))
        pad.Where = Position::Shunt;
    else
        return Quoted(words[0]) + " is not a position: a pad starts with series or shunt";
    if (words.size() == 1)
        return "no element after " + std::string(words[0]);
    std::string why;
    // At least two words are certain here, so subspan(2) is valid and is empty for an element with
    // nothing after it, such as "series thru".
    if (!ReadElement(words[1], Words(words).subspan(2), pad, why))
        return why;
    return {};
}

// Why an element value or loss is not one: outside its slot kind's range, or below 0.
std::string ValueProblem(const std::string& name, ElementSlot slot, double value) {
    // The slot's range is asked first and its message wins; the test below zero catches negative
    // values that the range lets through.
    if (std::string problem = ElementRangeProblem(name, slot, value); !problem.empty())
        return problem;
    if (value < 0)
        return name + " of " + NumberText(value) + " is below 0";
    return {};
}

std::string FrequencyProblem(const std::string& name, double frequency) {
    // The condition is a negated "in range" rather than "out of range", so that a value that is
    // not a number, for which every comparison is false, is refused too.
    if (!(frequency > 0 && frequency <= LargestFrequency))
        return name + " of " + NumberText(frequency) + " Hz is not above 0 Hz and at most " +
               NumberText(LargestFrequency) + " Hz";
    return {};
}

std::string NameProblem(const std::string& name) {
    if (name.empty())
        return "the name is empty";
    if (std::any_of(name.begin(), name.end(), IsControl))
        return "the name " + Quoted(name) + " holds a control character";
    return {};
}

// Refuses an element in the position it has no meaning in: thru and a line belong in series, open
// belongs in shunt. `only` is the position allowed.
std::string PlaceProblem(const char* element, Position where, Position only) {
    if (where == only)
        return {};
    return std::string(element) + " is a " + (only == Position::Series ? "series" : "shunt") +
           " element, not a " + (only == Position::Series ? "shunt" : "series") + " one";
}

std::string LossProblem(const FootprintPad& pad, ElementSlot loss) {
    // A Q of exactly 0 means that the loss is given directly, so the loss slot is checked. Any
    // other Q takes the place of that loss, and Q, law and frequency are checked instead; a
    // negative Q or one that is not a number falls to the next test.
    if (pad.Q == 0)
        return ValueProblem(std::string(SlotNames[CodeOf(loss)]) + "=", loss, pad.Loss);
    if (!(pad.Q > 0) || !std::isfinite(pad.Q))
        return "Q= of " + NumberText(pad.Q) + " is not a number above 0";
    if (pad.Law != LossLaw::ConstantQ && pad.Law != LossLaw::SkinEffect)
        return "the loss law is not 1 or 2";
    return FrequencyProblem("the frequency of Q=", pad.QFrequency);
}

// Checks one pad's values whatever their source: ParseFootprint calls it for pads just read,
// FootprintProblem for a list it is handed. Every return is the first problem found, or an empty
// text. The return behind the switch answers an element code that is none of the enumerators.
std::string PadProblem(const FootprintPad& pad) {
    switch (pad.Element) {
    case PadElement::Inductor:
        if (std::string problem = ValueProblem("L", ElementSlot::L, pad.Value); !problem.empty())
            return problem;
        return LossProblem(pad, ElementSlot::R);
    case PadElement::Capacitor:
        if (std::string problem = ValueProblem("C", ElementSlot::C, pad.Value); !problem.empty())
            return problem;
        return LossProblem(pad, ElementSlot::G);
    case PadElement::Resistor:
        return ValueProblem("R", ElementSlot::R, pad.Value);
    case PadElement::Thru:
        return PlaceProblem("thru", pad.Where, Position::Series);
    case PadElement::Open:
        return PlaceProblem("open", pad.Where, Position::Shunt);
    case PadElement::Part:
        return NameProblem(pad.File);
    case PadElement::Library:
        if (std::string problem = NameProblem(pad.File); !problem.empty())
            return problem;
        // The value of a library's pad is the one to pick a part by, so it is held to the range of
        // the slot its kind would fill.
        return ValueProblem(pad.Kind == ElementKind::Inductor ? "L" : "C",
                            pad.Kind == ElementKind::Inductor ? ElementSlot::L : ElementSlot::C, pad.Value);
    case PadElement::Line: {
        if (std::string problem = PlaceProblem("a line", pad.Where, Position::Series); !problem.empty())
            return problem;
        const TransmissionLine& line = pad.Line;
        // The impedance borrows its upper limit from the resistance slot, but unlike a resistance
        // it must not be 0.
        if (!(line.Z0 > 0) || !ElementValueInRange(ElementSlot::R, line.Z0))
            return "Z0= of " + NumberText(line.Z0) + " Ohm is not above 0 and at most " +
                   NumberText(LargestElementValue(SlotKind::Resistance)) + " Ohm";
        if (!(line.Length >= 0) || !std::isfinite(line.Length))
            return "len= of " + NumberText(line.Length) + " m is not a length of 0 or more";
        // The negated comparison refuses a value that is not a number, and isfinite refuses
        // infinity, which would pass the comparison. The length and the loss are tested in the
        // same way.
        if (!(line.Eeff >= 1) || !std::isfinite(line.Eeff))
            return "eeff= of " + NumberText(line.Eeff) + " is not an effective permittivity of 1 or more";
        if (!(line.LossDb >= 0) || !std::isfinite(line.LossDb))
            return "loss= of " + NumberText(line.LossDb) + " dB/m is not a loss of 0 or more";
        // A lossless line has one valid form, with both loss fields 0. ReadLine brings "loss=0@2k"
        // to that form by clearing the frequency, so such a text is accepted.
        if (line.LossDb == 0)
            return line.LossFrequency == 0 ? std::string() : "a lossless line has no frequency for its loss";
        return FrequencyProblem("the frequency of loss=", line.LossFrequency);
    }
    // A free pad has no value yet, so it is valid in either position; FreePadProblem is the check
    // for callers that need the elements chosen.
    case PadElement::Free:
    case PadElement::FreeInductor:
    case PadElement::FreeCapacitor:
        return {};
    }
    return "the pad's element is not one of the footprint's";
}

// A name as the text writes it: in double quotes where it must be.
std::string NameText(const std::string& name) {
    // Whitespace would end the word, a semicolon the pad, and a quote would open a quoted stretch,
    // so names with these are quoted, as are those with an @ and the empty name. a"b is written
    // "a""b", which ReadNameAndFixture turns back into a"b.
    if (!name.empty() && std::none_of(name.begin(), name.end(),
                                      [](char c) { return IsSpace(c) || c == ';' || c == '@' || c == '"'; }))
        return name;
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + "\"";
}

std::string FixtureText(PartFixture fixture) {
    return fixture == PartFixture::ShuntThru ? "@shunt" : "@series";
}

// The text starts with a space so that it can be appended straight to the value, and it is empty
// for a lossless element. A Q comes before a loss, matching LossProblem, which looks at the loss
// when Q is 0.
std::string LossText(const FootprintPad& pad, const char* loss) {
    if (pad.Q > 0)
        return " Q=" + LetterNumberText(pad.Q) + "@" + LetterNumberText(pad.QFrequency) +
               (pad.Law == LossLaw::SkinEffect ? ",skin" : "");
    if (pad.Loss != 0)
        return std::string(" ") + loss + "=" + LetterNumberText(pad.Loss);
    return {};
}

// Writes the words ReadElement takes, so a new element or key must be added to both. Without a
// matching case the text is empty.
std::string ElementText(const FootprintPad& pad) {
    switch (pad.Element) {
    case PadElement::Inductor:
        return "L " + LetterNumberText(pad.Value) + LossText(pad, "R");
    case PadElement::Capacitor:
        return "C " + LetterNumberText(pad.Value) + LossText(pad, "G");
    case PadElement::Resistor:
        return "R " + LetterNumberText(pad.Value);
    case PadElement::Thru:
        return "thru";
    case PadElement::Open:
        return "open";
    case PadElement::Part:
        return "part:" + NameText(pad.File) + FixtureText(pad.Fixture);
    case PadElement::Library:
        return "library:" + NameText(pad.File) + FixtureText(pad.Fixture) +
               (pad.Kind == ElementKind::Inductor ? " L " : " C ") + LetterNumberText(pad.Value);
    case PadElement::Line: {
        const TransmissionLine& line = pad.Line;
        std::string text = "line Z0=" + LetterNumberText(line.Z0) + " len=" + LetterNumberText(line.Length) +
                           " eeff=" + LetterNumberText(line.Eeff);
        // The loss is left out at 0, since reading a line without the key gives the same lossless
        // line.
        if (line.LossDb != 0)
            text += " loss=" + LetterNumberText(line.LossDb) + "@" + LetterNumberText(line.LossFrequency);
        return text;
    }
    case PadElement::Free:
        return "?";
    case PadElement::FreeInductor:
        return "?L";
    case PadElement::FreeCapacitor:
        return "?C";
    }
    return {};
}

} // namespace

bool IsFree(const FootprintPad& pad) {
    return pad.Element == PadElement::Free || pad.Element == PadElement::FreeInductor ||
           pad.Element == PadElement::FreeCapacitor;
}

// Names the first free pad, counted from 1, or gives an empty text when there is none. The pad is
// wrapped in a footprint of its own so that FootprintText can show it, as in "pad 2 (shunt ?C) is
// free for the search".
std::string FreePadProblem(const Footprint& footprint) {
    for (std::size_t k = 0; k < footprint.size(); ++k)
        if (IsFree(footprint[k]))
            return "pad " + std::to_string(k + 1) + " (" + FootprintText({footprint[k]}) +
                   ") is free for the search: its element must be chosen first";
    return {};
}

std::string ParseFootprint(std::string_view text, Footprint& footprint) {
    std::vector<std::string_view> pads;
    // Empty pieces are kept here, so "series thru;" has two pads and is refused with "pad 2: the
    // pad is empty" instead of the last semicolon passing unnoticed.
    const bool closed = SplitOutsideQuotes(text, IsPadSeparator, false, pads);
    if (!closed)
        return "pad " + std::to_string(pads.size()) + ": a double quote is not closed";
    // An empty or blank text still gives one piece, so the missing footprint shows as a single
    // blank pad and not as an empty list.
    if (pads.size() == 1 && Trim(pads[0]).empty())
        return "the footprint has no pad";
    if (pads.size() > MostPads)
        return "the footprint has " + std::to_string(pads.size()) + " pads; it may have at most " +
               std::to_string(MostPads);
    // The pads are read into a list of their own and moved over at the end, so the caller's
    // footprint is unchanged whenever a problem is returned.
    Footprint read(pads.size());
    for (std::size_t k = 0; k < pads.size(); ++k) {
        // Form comes before values: PadProblem is asked once the words have been understood, since
        // after a failed read the pad is incomplete.
        std::string problem = ParsePad(pads[k], read[k]);
        if (problem.empty())
            problem = PadProblem(read[k]);
        if (!problem.empty())
            return "pad " + std::to_string(k + 1) + ": " + problem;
    }
    footprint = std::move(read);
    return {};
}

// Holds a footprint that need not come from text to the same rules as ParseFootprint: at least one
// pad, at most MostPads, and each pad valid. Free pads pass.
std::string FootprintProblem(const Footprint& footprint) {
    if (footprint.empty())
        return "the footprint has no pad";
    if (footprint.size() > MostPads)
        return "the footprint has " + std::to_string(footprint.size()) + " pads; it may have at most " +
               std::to_string(MostPads);
    for (std::size_t k = 0; k < footprint.size(); ++k)
        if (const std::string problem = PadProblem(footprint[k]); !problem.empty())
            return "pad " + std::to_string(k + 1) + ": " + problem;
    return {};
}

std::string FootprintText(const Footprint& footprint) {
    std::string text;
    for (const FootprintPad& pad : footprint) {
        // A pad's text starts with its position and so is never empty, which makes an empty `text`
        // a sure sign of the first pad. Two pads give, for example, "series thru; shunt ?C", and
        // an empty footprint gives an empty text, which ParseFootprint refuses.
        if (!text.empty())
            text += "; ";
        text += (pad.Where == Position::Series ? "series " : "shunt ") + ElementText(pad);
    }
    return text;
}

} // namespace zemra
