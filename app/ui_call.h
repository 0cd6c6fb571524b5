// SPDX-License-Identifier: GPL-3.0-or-later
// Running one operation on the UI thread while the calling task waits, in a
// way a closing window can end.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace linkmill {

// The tasks' calls onto the UI thread of one object. A call runs whole on
// that thread, between two of its events, and the calling thread blocks until
// then; the UI thread serves such calls also while a modal message box runs
// its own event loop. Called on the UI thread itself, it runs at once.
//
// Once Close has been called, a call waiting and every later call returns at
// once with a value-initialised result, without running: the window that
// closes lets its tasks go before it waits for them, and none of them ever
// reaches a widget that is being destroyed.
class UiCalls {
 public:
  explicit UiCalls(QObject* ui) : ui_(ui), state_(std::make_shared<State>()) {}
  // Not while a call runs: the UI thread calls it, and runs the calls itself.
  ~UiCalls() { Close(); }
  UiCalls(const UiCalls&) = delete;
  UiCalls& operator=(const UiCalls&) = delete;

  template <typename Operation>
  std::invoke_result_t<Operation> Call(Operation&& operation) {
    using Result = std::invoke_result_t<Operation>;
    if (QThread::currentThread() == ui_->thread()) return std::forward<Operation>(operation)();
    if constexpr (std::is_void_v<Result>) {
      Run([&operation] { operation(); });
    } else {
      Result result{};
      Run([&operation, &result] { result = operation(); });
      return result;
    }
  }

  // Lets every waiting call go and refuses later ones; on the UI thread,
  // before ui is destroyed.
  void Close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->answered.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable answered;
    bool closed = false;
  };
  // One call on its way: run is the caller's, valid while it waits.
  struct Pending {
    const std::function<void()>* run = nullptr;
    bool done = false;
  };

  void Run(const std::function<void()>& run) {
    auto pending = std::make_shared<Pending>();
    pending->run = &run;
    std::unique_lock lock(state_->mutex);
    if (state_->closed) return;
    // Posted while the lock is held: Close, which comes before ui is gone,
    // cannot slip in between the look at closed and the post.
    QMetaObject::invokeMethod(
        ui_,
        [state = state_, pending] {
          {
            std::lock_guard look(state->mutex);
            // Closed: the caller has gone on, and run with it.
            if (state->closed) return;
          }
          // Only the UI thread closes, and it is here: the caller still waits.
          (*pending->run)();
          std::lock_guard done(state->mutex);
          pending->done = true;
          state->answered.notify_all();
        },
        Qt::QueuedConnection);
    state_->answered.wait(lock, [&] { return pending->done || state_->closed; });
  }

  QObject* ui_;
  std::shared_ptr<State> state_;
};

}  // namespace linkmill
