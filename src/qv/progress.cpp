#include "qv/progress.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "brix/runmode/debug_ctx.h"
#include "brix/term/console.h"
#include "brix/text/strip_ansi.h"
#include "brix/text/utf8.h"
#include "qv/echo_indent.h"
#include "qv/output.h"
#include "qv/terminal.h"

namespace qv {
namespace {

constexpr double DEFAULT_REFRESH_PER_SECOND = 10;
constexpr double SPINNER_FRAME_SECONDS = 0.08;
constexpr std::array<std::string_view, 10> SPINNER_FRAMES = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                             "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr int MIN_BAR_WIDTH = 10;
constexpr std::string_view BAR_DONE = "━";
constexpr std::string_view BAR_HALF_DONE = "╸";
constexpr std::string_view BAR_BACK_STYLED = "━";  // told apart from the done part by colour
constexpr std::string_view BAR_BACK_PLAIN = "─";   // told apart by shape

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// "H:MM:SS".
std::string clock_text(double seconds) {
    auto total = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

std::string_view spinner_frame(double elapsed) {
    auto frame = static_cast<std::size_t>(elapsed / SPINNER_FRAME_SECONDS);
    return SPINNER_FRAMES[frame % SPINNER_FRAMES.size()];
}

std::string apply(const brix::text::Style& style, bool styled, std::string_view text) {
    return styled && style ? style(text) : std::string(text);
}

}  // namespace

void dummy_progress_update(std::int64_t /*advance*/) {}

ProgressConsole standard_console() {
    return {.write = print_chunk,
            .cursor_control = stdout_supports_cursor_control(),
            .styles = brix::os::escape_policy(brix::os::StandardStream::Output).styles,
            .columns = stdout_columns};
}

Progress::Progress(ProgressOptions options) : options_(std::move(options)) {
    if (!(options_.refresh_per_second > 0))
        options_.refresh_per_second = DEFAULT_REFRESH_PER_SECOND;
}

Progress::~Progress() {
    stop();
}

double Progress::now() const {
    if (options_.get_time) return options_.get_time();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Progress::start(std::string description, std::int64_t total) {
    if (started_) return;
    description_ = std::move(description);
    total_ = total;
    if (options_.disable) {
        stopped_ = true;
        return;
    }
    console_ = options_.console ? *options_.console : standard_console();
    on_terminal_ = console_.cursor_control;
    // The width is read here whatever the terminal can do: a bad override is
    // then reported as the display opens, before anything is drawn, and not
    // lost in stop(), where a display that is not redrawn renders its only line.
    console_.columns();
    started_ = true;
    start_time_ = now();
    if (on_terminal_) {
        console_.write(brix::term::CURSOR_HIDE);
        draw(start_time_);
        if (options_.auto_refresh) refresher_ = std::thread([this] { refresh_until_stopped(); });
    }
}

void Progress::advance(std::int64_t amount) {
    std::lock_guard lock(mutex_);
    if (!started_ || stopped_) return;
    const bool completes = completed_ < total_ && completed_ + amount >= total_;
    completed_ += amount;
    // Only a terminal shows the states in between; the clock is read only there.
    if (!on_terminal_) return;
    double time = now();
    if (completes || time >= next_draw_time_) draw(time);
}

void Progress::stop() noexcept {
    {
        std::lock_guard lock(mutex_);
        if (!started_ || stopped_) return;
        stopped_ = true;
    }
    wake_.notify_all();
    if (refresher_.joinable()) refresher_.join();
    bool transient = options_.transient.value_or(false);
    try {
        if (on_terminal_) {
            std::string chunk =
                transient ? "\r" + brix::term::erase_in_line({.entire = true})
                          : "\r" + render(now()) +
                                brix::term::erase_in_line({.from_current_position = true}) + "\n";
            console_.write(chunk + std::string(brix::term::CURSOR_SHOW));
        } else if (!transient) {
            console_.write(render(now()) + "\n");
        }
    } catch (...) {
        // Stopping runs while errors unwind; a failure to draw must not replace them.
    }
}

void Progress::draw(double time) {
    next_draw_time_ = time + 1.0 / options_.refresh_per_second;
    console_.write("\r" + render(time) +
                   brix::term::erase_in_line({.from_current_position = true}));
}

void Progress::refresh_until_stopped() {
    const auto interval = std::chrono::duration<double>(1.0 / options_.refresh_per_second);
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval, [this] { return stopped_; })) {
        try {
            draw(now());
        } catch (...) {
            // The console could not take this redraw; the next one may succeed.
        }
    }
}

std::string Progress::render(double time) const {
    const bool finished = completed_ >= total_;
    const double fraction =
        total_ > 0
            ? std::clamp(static_cast<double>(completed_) / static_cast<double>(total_), 0.0, 1.0)
            : 1.0;
    const double elapsed = std::max(0.0, time - start_time_);

    std::string spinner(finished ? std::string_view(" ") : spinner_frame(elapsed));
    char percentage[8];
    std::snprintf(percentage, sizeof percentage, "%3d%%", static_cast<int>(fraction * 100));
    std::string time_text = time_column(finished, elapsed);

    // On a terminal the line stays one column narrower than the screen, so it
    // never wraps and the carriage return of the next redraw stays on it; a
    // caption too long for that is cut. Elsewhere nothing is redrawn, and the
    // caption is kept whole.
    const int line_width = console_.columns() - 1;
    const int fixed_width =
        1 + 1 + 1 + 1 + 4 + 1 +
        static_cast<int>(brix::text::code_point_count(brix::text::strip_ansi(time_text)));
    std::string description = brix::text::strip_ansi(description_);
    const int description_width = static_cast<int>(brix::text::code_point_count(description));
    const int bar_width =
        std::max(1, options_.width.value_or(
                        std::max(MIN_BAR_WIDTH, line_width - fixed_width - description_width)));
    const int room_for_description = std::max(0, line_width - fixed_width - bar_width);
    if (on_terminal_ && description_width > room_for_description) {
        description = room_for_description > 0
                          ? std::string(brix::text::code_point_prefix(
                                description, static_cast<std::size_t>(room_for_description - 1))) +
                                "…"
                          : std::string();
    }

    return description + " " + spinner + " " + bar_column(fraction, finished, bar_width) + " " +
           apply(brix::text::magenta, console_.styles, percentage) + " " + time_text;
}

std::string Progress::time_column(bool finished, double elapsed) const {
    const bool styled = console_.styles;
    if (finished) return apply(brix::text::yellow, styled, clock_text(elapsed));
    if (completed_ <= 0 || elapsed <= 0) return apply(brix::text::cyan, styled, "-:--:--");
    double speed = static_cast<double>(completed_) / elapsed;
    double remaining = std::ceil(static_cast<double>(total_ - completed_) / speed);
    return apply(brix::text::cyan, styled, clock_text(remaining));
}

std::string Progress::bar_column(double fraction, bool finished, int width) const {
    // The bar's background takes another shape where colour cannot tell it apart.
    const bool styled = console_.styles;
    int half_cells = static_cast<int>(fraction * width * 2);
    int full_cells = half_cells / 2;
    bool half_cell = half_cells % 2 == 1;
    std::string done =
        repeated(BAR_DONE, full_cells) + (half_cell ? std::string(BAR_HALF_DONE) : "");
    std::string back = repeated(styled ? BAR_BACK_STYLED : BAR_BACK_PLAIN,
                                width - full_cells - (half_cell ? 1 : 0));
    std::string bar;
    if (!done.empty())
        bar = apply(finished ? options_.finished_style : options_.complete_style, styled, done);
    if (!back.empty()) bar += apply(options_.style, styled, back);
    return bar;
}

ProgressCtx::ProgressCtx(std::string_view caption, std::int64_t total, ProgressOptions options) {
    if (!options.transient) options.transient = true;
    if (brix::debug_ctx.quiet()) {
        advance_ = dummy_progress_update;
        return;
    }
    display_ = std::make_shared<Progress>(std::move(options));
    // The caption is indented like echo output even where echo indentation is off.
    display_->start(echo_indent.str() + std::string(caption), total);
    advance_ = [display = display_](std::int64_t amount) { display->advance(amount); };
}

ProgressCtx::~ProgressCtx() {
    if (display_) display_->stop();
}

}  // namespace qv
