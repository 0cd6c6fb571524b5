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
  // Adds the links of text, handed over from elsewhere, to the list as new
  // rows, leaving the input box and a running conversion alone; after the
  // rows of a filter that still fills the list.
  virtual void AddLinks(Text text) = 0;
  // Fetches address, handed over from elsewhere, and adds the links of what
  // carries them as AddLinks does, leaving the input box alone.
  virtual void AddPageLinks(Text address) = 0;
  // Converts every row.
  virtual void Convert() = 0;
  // Stops the conversion that runs and those asked for before this call.
  virtual void StopConverting() = 0;
  // Whether a conversion asked for has not yet ended.
  virtual bool Converting() const = 0;
  // Whether the filter asked for last has not yet ended.
  virtual bool Filling() const = 0;
};

// The controls must outlive every task started.
class TaskRunner : public ButtonTasks {
 public:
  // With no start, the tasks run on threads of the runner's own; with one,
  // on whatever it runs them (the caller then waits for them). start_services,
  // when given, is what a conversion calls before its first request for each
  // loopback service host; parallel, the requests it keeps in flight to each
  // host (see ConvertOptions).
  TaskRunner(Controls& controls, TaskStarter start, ServiceHosts hosts,
             StartServices start_services = {}, int parallel = kDefaultParallel,
             int lookup_timeout = kDefaultLookupTimeout);
  // Tells every task to stop (conversions and page fetches drop what is in
  // flight, filters and additions end before their next step) and, for the
  // runner's own threads, waits until they have ended. Tasks waiting on the
  // controls must be let go first (the window closes its calls).
  ~TaskRunner() override;

  void Filter() override;
  void AnalysePage() override;
  void AddLinks(Text text) override;
  void AddPageLinks(Text address) override;
  void Convert() override;
  void StopConverting() override;
  bool Converting() const override;
  bool Filling() const override;

 private:
  void FilterText(Text text);

  Controls& controls_;
  // Declared before start_, which may start on it.
  TaskThreads threads_;
  TaskStarter start_;
  ServiceHosts hosts_;
  StartServices start_services_;
  int parallel_;
  int lookup_timeout_;
  LatestOnly filters_;
  InOrder conversions_;
  // What the conversions asked for since the last stop share; touched only
  // by the thread that calls Convert and StopConverting.
  std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
  // Raised once, when the runner ends: page fetches drop what is in flight.
  StopSignal closing_;
  std::atomic<int> converting_{0};
};

}  // namespace linkmill
