#include "brix/yaml/style_yaml.h"

#include <array>
#include <optional>
#include <vector>

#include "brix/text/colored.h"
#include "brix/yaml/core_schema.h"

namespace brix::yaml {

namespace {

using text::Color;

// Raw text stays uncoloured; every other kind has a colour in the scheme.
enum class Kind { Raw, Key, Text, Number, Constant, Comment, Indicator, Tag };

// The colour of each kind but Raw, indexed by the kind, for a dark background.
constexpr std::array<Color, 8> DARK_SCHEME = {
    Color::Gray,      // Raw (not used)
    Color::Blue,      // Key
    Color::Green,     // Text
    Color::Cyan,      // Number
    Color::Magenta,   // Constant
    Color::DarkGray,  // Comment
    Color::White,     // Indicator
    Color::DarkCyan,  // Tag
};

struct Token {
    Kind kind;
    std::string_view text;
    bool scalar = false;  // a scalar that a following ':' makes a key
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Splits lines into tokens, carrying what spans lines (flow collections,
// quoted texts, block texts) from one line to the next.
class Lexer {
  public:
    std::vector<Token> line(std::string_view line) {
        tokens_.clear();
        line_ = line;
        pos_ = 0;
        if (in_block_text(line)) return tokens_;
        if (quote_) {
            quoted(*quote_);
        } else if (flow_depth_ == 0 && (line.starts_with("---") || line.starts_with("...")) &&
                   (line.size() == 3 || is_blank(line[3]))) {
            add(Kind::Indicator, 3);
        } else if (flow_depth_ == 0 && line.starts_with('%')) {
            add(Kind::Tag, line.size());
        }
        while (pos_ < line_.size()) next_token();
        return tokens_;
    }

  private:
    // A line of a literal or folded block text ("key: |"): blank, or indented
    // more than the line that started it.
    bool in_block_text(std::string_view line) {
        if (!block_parent_indent_) return false;
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent != std::string_view::npos && indent <= *block_parent_indent_) {
            block_parent_indent_.reset();
            return false;
        }
        const std::size_t start = indent == std::string_view::npos ? line.size() : indent;
        add(Kind::Raw, start);
        add(Kind::Text, line.size() - start);
        return true;
    }

    void add(Kind kind, std::size_t length, bool scalar = false) {
        if (length > 0) tokens_.push_back({kind, line_.substr(pos_, length), scalar});
        pos_ += length;
    }

    bool ends_token(std::size_t at) const { return at >= line_.size() || is_blank(line_[at]); }

    bool is_flow_end(char c) const {
        return flow_depth_ > 0 && (c == ',' || c == ']' || c == '}' || c == '[' || c == '{');
    }

    void next_token() {
        const char c = line_[pos_];
        if (is_blank(c)) {
            add(Kind::Raw, std::min(line_.find_first_not_of(" \t", pos_), line_.size()) - pos_);
        } else if (c == '#' && (pos_ == 0 || is_blank(line_[pos_ - 1]))) {
            add(Kind::Comment, line_.size() - pos_);
        } else if (c == ':' && (ends_token(pos_ + 1) || is_flow_end(line_[pos_ + 1]))) {
            make_key();
            add(Kind::Indicator, 1);
        } else if ((c == '-' || c == '?') && flow_depth_ == 0 && ends_token(pos_ + 1)) {
            add(Kind::Indicator, 1);
        } else if (c == '[' || c == '{') {
            ++flow_depth_;
            add(Kind::Indicator, 1);
        } else if (c == ']' || c == '}') {
            if (flow_depth_ > 0) --flow_depth_;
            add(Kind::Indicator, 1);
        } else if (c == ',' && flow_depth_ > 0) {
            add(Kind::Indicator, 1);
        } else if (c == '\'' || c == '"') {
            quoted(c);
        } else if (c == '&' || c == '*' || c == '!') {
            std::size_t end = pos_;
            while (!ends_token(end) && !is_flow_end(line_[end])) ++end;
            add(Kind::Tag, end - pos_);
        } else if ((c == '|' || c == '>') && flow_depth_ == 0) {
            block_parent_indent_ = line_.find_first_not_of(' ');
            std::size_t end = pos_ + 1;
            while (end < line_.size() &&
                   std::string_view("+-0123456789").find(line_[end]) != std::string_view::npos)
                ++end;
            add(Kind::Indicator, end - pos_);
        } else {
            plain();
        }
    }

    // A quoted text from pos_ (at its opening quote, or at the line's start
    // when it goes on from the line before) to its closing quote or the
    // line's end.
    void quoted(char quote) {
        std::size_t end = pos_ + (quote_ ? 0 : 1);
        quote_.reset();
        for (;; ++end) {
            if (end >= line_.size()) {
                quote_ = quote;
                break;
            }
            if (quote == '"' && line_[end] == '\\') {
                ++end;
            } else if (line_[end] == quote) {
                if (quote == '\'' && end + 1 < line_.size() && line_[end + 1] == '\'') {
                    ++end;
                } else {
                    ++end;
                    break;
                }
            }
        }
        add(Kind::Text, std::min(end, line_.size()) - pos_, true);
    }

    // A plain scalar: up to a comment, a ": ", or (in a flow collection) a
    // flow indicator.
    void plain() {
        std::size_t end = pos_;
        while (end < line_.size()) {
            const char c = line_[end];
            if (c == ':' && (ends_token(end + 1) || is_flow_end(line_[end + 1]))) break;
            if (c == '#' && end > pos_ && is_blank(line_[end - 1])) break;
            if (is_flow_end(c)) break;
            ++end;
        }
        while (end > pos_ && is_blank(line_[end - 1])) --end;
        const std::string_view text = line_.substr(pos_, end - pos_);
        Kind kind = Kind::Text;
        if (auto typed = resolve_plain_scalar(text); !typed || typed->is_int() || typed->is_real())
            kind = Kind::Number;
        else if (!typed->is_text())
            kind = Kind::Constant;
        add(kind, end - pos_, true);
    }

    // The scalar just before a ':' indicator is a mapping key.
    void make_key() {
        for (auto it = tokens_.rbegin(); it != tokens_.rend(); ++it) {
            if (it->kind == Kind::Raw) continue;
            if (it->scalar) it->kind = Kind::Key;
            return;
        }
    }

    std::vector<Token> tokens_;
    std::string_view line_;
    std::size_t pos_ = 0;
    int flow_depth_ = 0;
    std::optional<char> quote_;
    std::optional<std::size_t> block_parent_indent_;
};

std::string_view trim_end(std::string_view text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

std::string style_yaml(std::string_view yaml_text) {
    std::string out;
    out.reserve(yaml_text.size() * 2);
    Lexer lexer;
    std::string_view rest = trim_end(yaml_text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const bool cr = line.ends_with('\r');
        if (cr) line.remove_suffix(1);
        for (const Token& token : lexer.line(line))
            out += token.kind == Kind::Raw
                       ? std::string(token.text)
                       : text::colored_text(DARK_SCHEME[static_cast<std::size_t>(token.kind)],
                                            token.text);
        if (cr) out += '\r';
        if (end != std::string_view::npos) out += '\n';
    }
    return out;
}

}  // namespace brix::yaml
