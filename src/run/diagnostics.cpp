/*
 * Builds each message as a place or file prefix, a severity word and the text, and writes it to
 * one buffered writer. Translator text arrives already split into messages, and the prefix of each
 * decides its severity and place.
 */
#include "run/diagnostics.hpp"

#include "statements/operand.hpp"

namespace quelbrin::run {

namespace {

// The words include colon and space because translatorMessage also matches and strips them as
// prefixes.
constexpr std::string_view severityWord(Severity severity) {
    switch (severity) {
        case Severity::error: return "error: ";
        case Severity::warning: return "warning: ";
        case Severity::note: return "note: ";
    }
    return "";
}

std::string_view withoutLineFeed(std::string_view text) {
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

}  // namespace

std::string decimal(std::int64_t number) {
    DecimalText field;
    return std::string(formatDecimal(number, field));
}

LinePrefixed splitWarning(std::string_view message) {
    constexpr std::string_view prefix = "warning: line ";
    if (!message.starts_with(prefix)) return {0, message};
    const std::size_t colon = message.find(": ", prefix.size());
    if (colon == std::string_view::npos) return {0, message};
    const OperandValue line = operandValue(message.substr(prefix.size(), colon - prefix.size()));
    return {line.value, message.substr(colon + 2)};
}

void Diagnostics::start(Place place, Severity severity) {
    out_ << file_ << ":" << place.line << ":" << place.column << ": " << severityWord(severity);
}

void Diagnostics::at(Place place, Severity severity, std::string_view text) {
    start(place, severity);
    out_ << text << "\n";
}

void Diagnostics::inFile(Severity severity, std::string_view text) {
    out_ << file_ << ": " << severityWord(severity) << text << "\n";
}

void Diagnostics::usage(std::string_view text) { out_ << severityWord(Severity::error) << text << "\n"; }

// Numbered warnings are tested first, as they also match the plain warning prefix. Whatever is
// left counts as an error, with or without its prefix, which is cut so that it is not printed
// twice.
void Diagnostics::translatorMessage(std::string_view message, Place failing, Place warned) {
    const LinePrefixed line = splitWarning(message);
    if (line.line > 0) {
        at(warned, Severity::warning, withoutLineFeed(line.rest));
    } else if (message.starts_with(severityWord(Severity::warning))) {
        inFile(Severity::warning, withoutLineFeed(message.substr(severityWord(Severity::warning).size())));
    } else {
        const std::string_view error = severityWord(Severity::error);
        at(failing, Severity::error, withoutLineFeed(message.starts_with(error) ? message.substr(error.size()) : message));
    }
}

}  // namespace quelbrin::run
