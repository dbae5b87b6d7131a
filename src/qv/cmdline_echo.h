// Showing what a tool does as the Windows batch commands that would do it:
// command lines, directory changes and file writes. The echo calls print
// nothing in quiet mode; confidential values are always shown masked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "brix/text/colored.h"
#include "brix/value/value.h"
#include "qv/diagnostics.h"
#include "qv/echo.h"
#include "qv/styled_arg.h"

namespace qv {

// Echoes `cmd_line` quoted as a Windows command line. With a `style`, every
// argument is shown in it; with an empty style each keeps its own. The
// result gets no further style (options.style is ignored).
void echo_cmdline(const CmdlineArgs& cmd_line, const Style& style = cmdline_style,
                  EchoOptions options = {});
// echo_cmdline of `args`, in blue by default.
void echo_qv_call(const CmdlineArgs& args, const Style& style = brix::text::blue,
                  const EchoOptions& options = {});

// A scope that shows a change of working directory: with a `wd` (not null)
// it echoes "pushd {wd}" when made and "popd" when it goes, also when an
// error passes. It does not change the working directory.
class [[nodiscard]] EchoCwd {
  public:
    explicit EchoCwd(brix::Value wd, EchoOptions options = {});
    ~EchoCwd();
    EchoCwd(const EchoCwd&) = delete;
    EchoCwd& operator=(const EchoCwd&) = delete;

  private:
    bool pushed_ = false;
    EchoOptions options_;
};

// Echoes the batch commands that write `contents` to `filename`, one "echo"
// line per line of text ("echo a> f", "echo.>> f" for an empty line, ">>"
// from the second line on or when appending). Without `contents`, shows the
// current text of `filename` as written anew (brix::UserError naming the
// file when it can't be read). Confidential contents show masked.
void echo_write_file(const brix::Value& filename, const std::optional<brix::Value>& contents,
                     bool append = false, const EchoOptions& options = {});

// Logs "Calling command\n    {command line}" through `log`, confidential
// arguments masked, styles left out.
void log_cmd_line_call(const LogFunction& log, const CmdlineArgs& cmdline);

}  // namespace qv
