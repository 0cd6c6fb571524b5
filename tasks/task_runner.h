// SPDX-License-Identifier: GPL-3.0-or-later
// The tasks behind the buttons, started on one set of controls: a new filter
// supersedes the filters still running, and conversions run one at a time in
// the order they were asked for.
#pragma once

#include <atomic>
#include <memory>

#include "convert/converters.h"
#include "local/service_start.h"
#include "net/stop_signal.h"
#include "tasks/controls.h"
#include "tasks/convert_task.h"
#include "tasks/start_task.h"
#include "tasks/turns.h"

namespace linkmill {

// What the window's buttons start. Every method returns at once; none waits
// for a task.
class ButtonTasks {
 public:
  virtual ~ButtonTasks() = default;
  // Filters the input box's text.
  virtual void Filter() = 0;
  // Fetches the address in the input box and filters what carries links.
  virtual void AnalysePage() = 0;
  // Converts every row.
  virtual void Convert() = 0;
  // Stops the conversion that runs and those asked for before this call.
  virtual void StopConverting() = 0;
  // Whether a conversion asked for has not yet ended.
  virtual bool Converting() const = 0;
};

// The controls must outlive every task started.
class TaskRunner : public ButtonTasks {
 public:
  // start_services, when given, is what a conversion calls before its first
  // request for each loopback service host; parallel, the requests it keeps in
  // flight to each host (see ConvertOptions).
  TaskRunner(Controls& controls, TaskStarter start, ServiceHosts hosts,
             StartServices start_services = {}, int parallel = kDefaultParallel);

  void Filter() override;
  void AnalysePage() override;
  void Convert() override;
  void StopConverting() override;
  bool Converting() const override;

 private:
  void FilterText(Text text);

  Controls& controls_;
  TaskStarter start_;
  ServiceHosts hosts_;
  StartServices start_services_;
  int parallel_;
  LatestOnly filters_;
  InOrder conversions_;
  // What the conversions asked for since the last stop share; touched only
  // by the thread that calls Convert and StopConverting.
  std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
  std::atomic<int> converting_{0};
};

}  // namespace linkmill
