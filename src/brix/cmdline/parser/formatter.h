// Lays out help pages: the usage line, wrapped paragraphs, headings and
// two-column definition lists, at a width taken from the terminal and capped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brix::cmdline::parser {

// Wraps `text` to `width` columns. With `preserve_paragraphs`, paragraphs
// (separated by empty lines) are wrapped one by one, keep the indentation of
// their first line, and a paragraph whose first line is "\b" is kept as
// written, line by line.
std::string wrap_text(std::string_view text, int width, std::string_view initial_indent = "",
                      std::string_view subsequent_indent = "", bool preserve_paragraphs = false);

// The first sentence of the first paragraph of `help`, cut with "..." to
// at most `max_length` characters: the short help of a command.
std::string make_default_short_help(std::string_view help, int max_length = 45);

class HelpFormatter {
  public:
    // The width is min(`terminal_width`, `max_width`) - 2, but at least 50;
    // both default to 80.
    explicit HelpFormatter(std::optional<int> terminal_width = std::nullopt,
                           std::optional<int> max_width = std::nullopt, int indent_increment = 2);
    virtual ~HelpFormatter() = default;

    // Columns available for help text, the current indentation included.
    int width() const { return width_; }
    int current_indent() const { return current_indent_; }

    // Appends `text` as it is.
    void write(std::string_view text) { buffer_ += text; }
    // "Usage: PROG ARGS", the arguments wrapped under themselves.
    void write_usage(std::string_view prog, std::string_view args,
                     std::string_view prefix = "Usage: ");
    // "HEADING:" on a line of its own at the current indentation.
    virtual void write_heading(std::string_view heading);
    // An empty line, unless nothing was written yet.
    void write_paragraph();
    // `text` wrapped at the current indentation, paragraphs preserved.
    void write_text(std::string_view text);
    // Rows of (first column, second column); the first column is at most
    // `col_max` wide, longer entries push their text to the next line.
    virtual void write_dl(const std::vector<std::pair<std::string, std::string>>& rows,
                          int col_max = 30, int col_spacing = 2);
    void indent() { current_indent_ += indent_increment_; }
    void dedent() { current_indent_ -= indent_increment_; }
    // Everything written so far.
    virtual std::string getvalue() const { return buffer_; }

    // One more level of indentation for the life of the object.
    class Indentation {
      public:
        explicit Indentation(HelpFormatter& f) : f_(f) { f_.indent(); }
        ~Indentation() { f_.dedent(); }
        Indentation(const Indentation&) = delete;
        Indentation& operator=(const Indentation&) = delete;

      private:
        HelpFormatter& f_;
    };

    // An empty line, the heading, and indented content for the life of the object.
    class Section {
      public:
        Section(HelpFormatter& f, std::string_view heading);
        ~Section() { f_.dedent(); }
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

      private:
        HelpFormatter& f_;
    };

  protected:
    // A help text (the command author's) in the form to lay out; formatters
    // that understand markup in help texts render it here, before wrapping.
    virtual std::string render_help_text(std::string_view text) const { return std::string(text); }

  private:
    int indent_increment_;
    int width_;
    int current_indent_ = 0;
    std::string buffer_;
};

}  // namespace brix::cmdline::parser
