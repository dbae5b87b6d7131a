// Line-end conventions: which ones a text uses, and the one it uses alone.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brix::textfile {

// Declared in name order, so members compare by name.
enum class NewlineType { Mac, Universal, Unix, Windows };

// "\r" (Mac), "\n" (Unix), "\r\n" (Windows); nothing for Universal.
std::optional<std::string_view> newline_text(NewlineType type);
// "CR", "LF", "CR-LF"; nothing for Universal.
std::optional<std::string_view> newline_description(NewlineType type);
// The member's name with its description: "Unix (LF)", "Windows (CR-LF)",
// "Mac (CR)", and the bare "Universal".
std::string to_string(NewlineType type);
// "NewlineType.Unix".
std::string repr(NewlineType type);

// The conventions that occur in `text` (text or raw bytes alike): a line feed
// with no carriage return on either side is Unix, a carriage return with no
// line feed on either side is Mac, the pair CR LF is Windows. (LF CR is none.)
std::set<NewlineType> detect_newline_types(std::string_view text);

// The one member of `types`, Universal for none. Throws UnambiguousNewlines
// "Unambiguous newlines{ in filename}: Mac (CR), Unix (LF) and Windows (CR-LF)"
// for more than one.
NewlineType unique_newline_type(const std::set<NewlineType>& types,
                                std::optional<std::string_view> filename = std::nullopt);

// The line end `text` uses (nothing when it has none). Throws
// UnambiguousNewlines as above.
std::optional<std::string_view> detect_newline(
    std::string_view text, std::optional<std::string_view> filename = std::nullopt);

}  // namespace brix::textfile
