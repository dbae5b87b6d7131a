// Progress display: one task with a caption and a total, drawn as one line of
// five columns (caption, spinner, bar, percentage, time remaining or, once
// finished, time taken) on a console, standard output by default. On a
// terminal the line is redrawn in place, at most `refresh_per_second` times a
// second, and at once when an advance completes the task; elsewhere, and on
// a terminal that cannot move its cursor (TERM=dumb), only the final state of
// a non-transient display is printed, once. Drawn on the caller's thread,
// unless `auto_refresh` asks for a thread that redraws it on its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "brix/text/colored.h"

namespace qv {

// Called with the amount of work just done, in the unit of the total.
using AdvanceProgressFunction = std::function<void(std::int64_t advance)>;

// An advance function that does nothing (the display of quiet mode).
void dummy_progress_update(std::int64_t advance);

// Where a display draws, and what that place can show.
struct ProgressConsole {
    std::function<void(std::string_view chunk)> write;  // takes each piece of the display
    bool cursor_control = false;   // redraws in place; else only the final state is printed
    bool styles = false;           // colour tells the bar's parts apart; else their shapes do
    std::function<int()> columns;  // the line's width, asked at every redraw
};

// Standard output, as its terminal override, its terminal and the console
// layer's escape policy say. Throws brix::UserError for a bad
// QV_STDOUT_IS_TERMINAL or QV_STDOUT_WIDTH.
ProgressConsole standard_console();

struct ProgressOptions {
    // Not given: standard_console(), asked when the display starts.
    std::optional<ProgressConsole> console = std::nullopt;
    // Also redraw on a thread of the display's own, `refresh_per_second`
    // times a second, so that spinner and times move while no advance comes.
    bool auto_refresh = false;
    // Whether the display vanishes when it stops; not given: kept by Progress,
    // removed by ProgressCtx.
    std::optional<bool> transient = std::nullopt;
    double refresh_per_second = 10;              // at most this many redraws a second; 0 means 10
    std::optional<int> width = std::nullopt;     // bar width; not given: as wide as the line allows
    bool disable = false;                        // draw nothing at all
    std::function<double()> get_time = nullptr;  // seconds of a steady clock; empty: the system's
    brix::text::Style style = brix::text::dark_gray;         // bar background
    brix::text::Style complete_style = brix::text::magenta;  // done part of the bar
    brix::text::Style finished_style = brix::text::green;    // bar of a finished task
};

// A display of one task.
class Progress {
  public:
    explicit Progress(ProgressOptions options = {});
    // Stops the display.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shows the task `description` with `total` units of work, none done yet.
    void start(std::string description, std::int64_t total);
    // Adds `amount` to the work done; redraws only when a redraw is due.
    void advance(std::int64_t amount);
    // Draws the final state, or removes the display when it is transient, and
    // shows the cursor again; later calls and advances do nothing.
    void stop() noexcept;

  private:
    double now() const;
    // The display's one line, styled when the console shows styles.
    std::string render(double now) const;
    std::string time_column(bool finished, double elapsed) const;
    std::string bar_column(double fraction, bool finished, int width) const;
    void draw(double now);
    void refresh_until_stopped();

    ProgressOptions options_;
    ProgressConsole console_;
    std::string description_;
    std::int64_t total_ = 0;
    std::int64_t completed_ = 0;
    double start_time_ = 0;
    double next_draw_time_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    bool on_terminal_ = false;
    // Held while the state changes or the display draws; the refresher
    // sleeps on `wake_` between its redraws.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread refresher_;
};

// A progress display for the life of the scope: its caption is indented like
// echo output, and it is stopped when the scope ends, also when an error
// passes. In quiet mode nothing is drawn and the advance function does nothing.
class [[nodiscard]] ProgressCtx {
  public:
    ProgressCtx(std::string_view caption, std::int64_t total, ProgressOptions options = {});
    ~ProgressCtx();
    ProgressCtx(const ProgressCtx&) = delete;
    ProgressCtx& operator=(const ProgressCtx&) = delete;

    // Advances the display; harmless to call after the scope has ended.
    const AdvanceProgressFunction& advance() const { return advance_; }

  private:
    std::shared_ptr<Progress> display_;
    AdvanceProgressFunction advance_;
};

}  // namespace qv
