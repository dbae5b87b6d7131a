// Dropping the escape sequences that a standard stream should not get, on
// their way out: styles (SGR sequences and OSC 8 hyperlinks) where the
// stream is no terminal or colours are turned off, control sequences where
// the terminal cannot take them (TERM=dumb). Text is produced with its
// escapes everywhere; only what reaches the stream is decided here, so log
// files and other streams are never affected by where standard output points.
#pragma once

#include <string>
#include <string_view>

namespace brix::os {

// Which kinds of escape sequence pass.
struct EscapePolicy {
    // SGR sequences (ESC "[" parameters "m") and OSC 8 hyperlinks (ESC "]8;"
    // parameters ";" URI, ended by BEL or ESC "\"; the link's opening and
    // closing sequences are each one of them, the link text stays).
    bool styles = true;
    // Every other control sequence (ESC "[" parameters, intermediates, final
    // byte: cursor movement, erasing, modes) and ESC "7", ESC "8" (saving and
    // restoring the cursor position).
    bool cursor_control = true;

    bool passes_everything() const { return styles && cursor_control; }
    bool operator==(const EscapePolicy&) const = default;
};

// A filter of text written in pieces. A sequence cut between two pieces is
// held back until the next piece shows whether it is one; `finish` hands on
// what is held back as text (it is not a sequence, as nothing completes it).
// Anything that is not a complete sequence of a dropped kind (a lone ESC, other
// escapes, other OSC strings) passes unchanged. Not thread-safe.
class EscapeFilter {
  public:
    // The most bytes held back between pieces: a longer unfinished sequence
    // is passed on as text. Within one piece, sequences have no length limit.
    static constexpr std::size_t MAX_HELD = 4096;

    explicit EscapeFilter(EscapePolicy policy = {}) : policy_(policy) {}

    EscapePolicy policy() const { return policy_; }
    void set_policy(EscapePolicy policy) { policy_ = policy; }

    // Appends to `out` what passes of the held bytes and `text`.
    void filter(std::string_view text, std::string& out);
    // Appends the held bytes, as text, to `out`.
    void finish(std::string& out);
    // Whether an unfinished sequence waits for the next piece.
    bool holding() const { return !held_.empty(); }

  private:
    EscapePolicy policy_;
    std::string held_;
};

// `text` filtered whole, as one piece.
std::string filter_escapes(std::string_view text, EscapePolicy policy);

}  // namespace brix::os
