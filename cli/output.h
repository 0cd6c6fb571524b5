// What linkmill-cli prints of the controls after a task.
#pragma once

#include <string>

#include "cli/options.h"
#include "tasks/memory_controls.h"

namespace linkmill {

// A field of --rows and --state: backslash, TAB, CR and LF escaped.
Text EscapeField(std::string_view field);

// The whole output of a command, in GBK.
Text RenderOutput(MemoryControls& controls, Command command, OutputForm form);

}  // namespace linkmill
