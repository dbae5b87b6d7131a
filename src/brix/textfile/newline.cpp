/*
 * Describes the four line-end conventions from one table indexed by the enumeration, and finds
 * which of them a text uses. detect_newline_types scans for CR and LF and reports a set.
 * unique_newline_type reduces that set to one member or throws, and detect_newline chains the two
 * to get the line-end string.
 */
#include "brix/textfile/newline.h"

#include <vector>

#include "brix/text/join.h"
#include "brix/textfile/errors.h"

namespace brix::textfile {

namespace {

struct Member {
    std::string_view name;
    std::optional<std::string_view> text;
    std::optional<std::string_view> description;
};

// Indexed by the enumeration's value, so in its order.
constexpr Member MEMBERS[] = {
    {"Mac", "\r", "CR"},
    {"Universal", std::nullopt, std::nullopt},
    {"Unix", "\n", "LF"},
    {"Windows", "\r\n", "CR-LF"},
};

// The lookup needs type to be one of the four declared members, and MEMBERS must follow the
// enumeration's order.
const Member& member(NewlineType type) {
    return MEMBERS[static_cast<std::size_t>(type)];
}

}  // namespace

std::optional<std::string_view> newline_text(NewlineType type) {
    return member(type).text;
}

std::optional<std::string_view> newline_description(NewlineType type) {
    return member(type).description;
}

std::string to_string(NewlineType type) {
    std::string text(member(type).name);
    if (auto description = newline_description(type))
        text += " (" + std::string(*description) + ")";
    return text;
}

std::string repr(NewlineType type) {
    return "NewlineType." + std::string(member(type).name);
}

std::set<NewlineType> detect_newline_types(std::string_view text) {
    // Most texts have no CR at all: two fast searches settle those.
    if (text.find('\r') == std::string_view::npos) {
        // With no CR, every LF is alone, so the text is either Unix or has no line ends.
        if (text.find('\n') == std::string_view::npos) return {};
        return {NewlineType::Unix};
    }
    // Flags while scanning (a set insertion per line would cost more than the scan).
    bool lf_alone = false, cr_alone = false, cr_lf = false;
    // Stops early once all three flags are set, since nothing later can change the result.
    for (std::size_t i = 0; i < text.size() && !(lf_alone && cr_alone && cr_lf); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        // Each CR or LF is judged by its neighbours. In "\r\r\n" the first CR has no LF beside it
        // (Mac) and the second starts a pair (Windows), giving {Mac, Windows}; the pair's LF sets
        // nothing.
        const bool cr_before = i > 0 && text[i - 1] == '\r';
        const bool lf_before = i > 0 && text[i - 1] == '\n';
        const bool cr_after = i + 1 < text.size() && text[i + 1] == '\r';
        const bool lf_after = i + 1 < text.size() && text[i + 1] == '\n';
        if (text[i] == '\n' && !cr_before && !cr_after) lf_alone = true;
        if (text[i] == '\r' && !lf_before && !lf_after) cr_alone = true;
        if (text[i] == '\r' && lf_after) cr_lf = true;
    }
    std::set<NewlineType> types;
    if (lf_alone) types.insert(NewlineType::Unix);
    if (cr_alone) types.insert(NewlineType::Mac);
    if (cr_lf) types.insert(NewlineType::Windows);
    return types;
}

NewlineType unique_newline_type(const std::set<NewlineType>& types,
                                std::optional<std::string_view> filename) {
    if (types.empty()) return NewlineType::Universal;
    if (types.size() == 1) return *types.begin();
    std::vector<std::string> names;
    // A std::set iterates in enum value order, so the names come as Mac, Unix, Windows whatever
    // their order in the text.
    for (NewlineType type : types) names.push_back(to_string(type));
    const std::string where = filename ? " in " + std::string(*filename) : "";
    throw UnambiguousNewlines("Unambiguous newlines" + where + ": " +
                              text::join(", ", names, " and "));
}

std::optional<std::string_view> detect_newline(std::string_view text,
                                               std::optional<std::string_view> filename) {
    // Universal, the result for a text with no line ends, has no text, so nothing is returned.
    return newline_text(unique_newline_type(detect_newline_types(text), filename));
}

}  // namespace brix::textfile
