#include "brix/os/escape_filter.h"

namespace brix::os {
namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr std::string_view HYPERLINK_START = "\x1b]8;";

enum class Kind {
    Unfinished,  // the text ends before it is decided
    Text,        // not a sequence of a kind this filter knows: the ESC is text
    Style,
    Control,
};

struct Sequence {
    Kind kind;
    std::size_t length = 0;  // from the ESC on
};

bool between(char c, unsigned char low, unsigned char high) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// ESC "[", parameter bytes, intermediate bytes, one final byte.
Sequence control_sequence(std::string_view s, std::size_t at) {
    std::size_t i = at + 2;
    while (i < s.size() && between(s[i], 0x30, 0x3F)) ++i;
    const std::size_t parameters_end = i;
    while (i < s.size() && between(s[i], 0x20, 0x2F)) ++i;
    if (i == s.size()) return {Kind::Unfinished};
    if (!between(s[i], 0x40, 0x7E)) return {Kind::Text};
    const bool sgr = s[i] == 'm' && i == parameters_end;
    return {sgr ? Kind::Style : Kind::Control, i + 1 - at};
}

// ESC "]8;" parameters ";" URI and a terminator (BEL or ESC "\"), all on one line.
Sequence hyperlink(std::string_view s, std::size_t at) {
    const std::string_view rest = s.substr(at);
    if (!rest.starts_with(HYPERLINK_START))
        return {HYPERLINK_START.starts_with(rest) ? Kind::Unfinished : Kind::Text};
    std::size_t i = at + HYPERLINK_START.size();
    for (; i < s.size() && s[i] != ';'; ++i)
        if (is_line_end(s[i])) return {Kind::Text};
    for (++i; i < s.size(); ++i) {
        if (is_line_end(s[i])) return {Kind::Text};
        if (s[i] == BEL) return {Kind::Style, i + 1 - at};
        if (s[i] == ESC) {
            if (i + 1 == s.size()) return {Kind::Unfinished};
            if (s[i + 1] == '\\') return {Kind::Style, i + 2 - at};
        }
    }
    return {Kind::Unfinished};
}

Sequence sequence_at(std::string_view s, std::size_t at) {
    if (at + 1 == s.size()) return {Kind::Unfinished};
    switch (s[at + 1]) {
        case '[':
            return control_sequence(s, at);
        case ']':
            return hyperlink(s, at);
        case '7':
        case '8':
            return {Kind::Control, 2};
        default:
            return {Kind::Text};
    }
}

// Appends what of `s` passes to `out`. Returns where an unfinished sequence
// at the end of `s` begins, to be held back, or npos; with `last`, nothing
// comes after `s` and an unfinished sequence is text.
std::size_t scan(std::string_view s, EscapePolicy policy, bool last, std::string& out) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t esc = s.find(ESC, pos);
        if (esc == std::string_view::npos) {
            out.append(s, pos);
            return std::string_view::npos;
        }
        out.append(s, pos, esc - pos);
        Sequence sequence = sequence_at(s, esc);
        if (sequence.kind == Kind::Unfinished) {
            if (!last && s.size() - esc <= EscapeFilter::MAX_HELD) return esc;
            sequence.kind = Kind::Text;
        }
        if (sequence.kind == Kind::Text) {
            out += ESC;
            pos = esc + 1;
            continue;
        }
        const bool passes = sequence.kind == Kind::Style ? policy.styles : policy.cursor_control;
        if (passes) out.append(s, esc, sequence.length);
        pos = esc + sequence.length;
    }
}

}  // namespace

void EscapeFilter::filter(std::string_view text, std::string& out) {
    if (policy_.passes_everything()) {
        out += held_;
        held_.clear();
        out += text;
        return;
    }
    if (held_.empty()) {
        const std::size_t cut = scan(text, policy_, false, out);
        if (cut != std::string_view::npos) held_.assign(text.substr(cut));
        return;
    }
    std::string joined = std::move(held_);
    held_.clear();
    joined += text;
    const std::size_t cut = scan(joined, policy_, false, out);
    if (cut != std::string_view::npos) held_.assign(joined, cut);
}

void EscapeFilter::finish(std::string& out) {
    if (held_.empty()) return;
    const std::string held = std::move(held_);
    held_.clear();
    scan(held, policy_, true, out);
}

std::string filter_escapes(std::string_view text, EscapePolicy policy) {
    if (policy.passes_everything()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    scan(text, policy, true, out);
    return out;
}

}  // namespace brix::os
