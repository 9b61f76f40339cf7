/*
 * Makes text fit for one-line messages, either by escaping control characters or by putting "?" in
 * their place. Quoted builds on EscapeControlCharacters; SanitizedText does its own replacement,
 * one byte for one.
 */
#include "text/Quoting.h"

#include "text/Strings.h"

namespace zemra {

std::string EscapeControlCharacters(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (!IsControl(c)) {
            escaped += c;
            continue;
        }
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default: {
            // The unsigned value keeps the table index from going negative. Two hex digits cover
            // every byte: code 27 becomes \x1b.
            const auto u = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += Hex[u >> 4];
            escaped += Hex[u & 15];
        }
        }
    }
    return escaped;
}

std::string Quoted(std::string_view text, std::size_t longest) {
    // The cut comes before the escaping, so no escape is split, and the result may be longer than
    // `longest`.
    std::string shown = "\"" + EscapeControlCharacters(text.substr(0, longest));
    if (text.size() > longest)
        shown += "...";
    return shown + "\"";
}

std::string SanitizedText(std::string_view text, std::size_t longest) {
    std::string shown;
    for (const char c : text.substr(0, longest))
        shown += IsControl(c) ? '?' : c;
    if (text.size() > longest)
        shown += "...";
    return shown;
}

} // namespace zemra
