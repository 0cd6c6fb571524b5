// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/task_runner.h"

#include "tasks/add_links_task.h"
#include "tasks/convert_task.h"
#include "tasks/filter_task.h"
#include "tasks/page_analysis_task.h"

namespace linkmill {

TaskRunner::TaskRunner(Controls& controls, TaskStarter start, ServiceHosts hosts,
                       StartServices start_services, int parallel, int lookup_timeout)
    : controls_(controls),
      start_(start ? std::move(start) : threads_.Starter()),
      hosts_(std::move(hosts)),
      start_services_(std::move(start_services)),
      parallel_(parallel),
      lookup_timeout_(lookup_timeout) {}

TaskRunner::~TaskRunner() {
  closing_.Raise();
  stop_->Raise();
  // A filter begun now supersedes every filter and addition, which end
  // before their next step on the list; ended at once, it lets go the
  // additions that wait for a filter.
  filters_.End(filters_.Begin());
  threads_.Close();
  threads_.Join();
}

void TaskRunner::Filter() {
  // The turn is taken at the press, so that the last press wins whatever
  // order the threads happen to start in.
  const LatestOnly::Turn turn = filters_.Begin();
  if (!start_([this, turn] {
        RunFilter(controls_, turn);
        filters_.End(turn);
      })) {
    filters_.End(turn);
  }
}

void TaskRunner::FilterText(Text text) {
  const LatestOnly::Turn turn = filters_.Begin();
  if (!start_([this, turn, text = std::move(text)] {
        RunFilter(controls_, turn, text);
        filters_.End(turn);
      })) {
    filters_.End(turn);
  }
}

void TaskRunner::AnalysePage() {
  start_([this] {
    RunPageAnalysis(
        controls_, [this](Text text) { FilterText(std::move(text)); }, &closing_);
  });
}

void TaskRunner::AddLinks(Text text) {
  // A watch, not a turn of its own: the add supersedes no filter, and a
  // conversion in progress goes on over the rows it walks. A filter that
  // still fills the list is waited for: the new rows go below its rows.
  start_([this, list = filters_.Watch(), converting = Converting(), text = std::move(text)] {
    RunAddLinks(controls_, list, text, converting);
  });
}

void TaskRunner::AddPageLinks(Text address) {
  start_([this, address = std::move(address)] {
    RunHandedPageAnalysis(
        controls_, address, [this](Text text) { AddLinks(std::move(text)); }, &closing_);
  });
}

void TaskRunner::Convert() {
  const auto ticket = conversions_.Take();
  ++converting_;
  const bool started = start_([this, ticket, stop = stop_] {
    conversions_.Run(ticket, [this, &stop] {
      // The list the conversion walks is the one no filter has begun to replace.
      ConvertOptions options;
      options.parallel = parallel_;
      options.limits = LookupLimits(lookup_timeout_);
      options.list = filters_.Watch();
      options.start_services = start_services_;
      options.stop = stop.get();
      RunConvert(controls_, hosts_, options);
    });
    --converting_;
  });
  if (!started) {
    conversions_.Done(ticket);
    --converting_;
  }
}

void TaskRunner::StopConverting() {
  stop_->Raise();
  stop_ = std::make_shared<StopSignal>();
}

bool TaskRunner::Converting() const { return converting_.load() > 0; }

bool TaskRunner::Filling() const { return filters_.Running(); }

}  // namespace linkmill
