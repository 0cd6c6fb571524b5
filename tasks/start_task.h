// SPDX-License-Identifier: GPL-3.0-or-later
// Starting background tasks.
#pragma once

#include <functional>

namespace linkmill {

using Task = std::function<void()>;

// Starts a task and says whether it started; the window's starter runs it on a
// detached thread of its own, the command-line tool's starter also lets it
// wait for the tasks to end.
using TaskStarter = std::function<bool(Task)>;

// Runs task on a new detached thread and returns at once; false when the
// thread cannot be created, which nobody is told of but the caller.
bool StartTask(Task task);

}  // namespace linkmill
