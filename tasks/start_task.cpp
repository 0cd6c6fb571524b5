// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/start_task.h"

#include <system_error>
#include <thread>

namespace linkmill {

bool StartTask(Task task) {
  try {
    std::thread(std::move(task)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace linkmill
