// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping tasks of one kind apart without ever making the UI thread wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace linkmill {

// Only the latest task of a kind acts: a task begun later supersedes the
// earlier ones, which stop before their next operation. Begin never blocks, so
// the UI thread may call it; Act serialises the tasks' operations among
// themselves, so that a superseded task cannot slip one in after its successor
// has begun.
class LatestOnly {
 public:
  class Turn {
   public:
    // Runs operation unless a later turn has begun; false when superseded.
    template <typename Operation>
    bool Act(Operation&& operation) const {
      std::lock_guard lock(owner_->acting_);
      if (!Current()) return false;
      operation();
      return true;
    }
    bool Current() const { return owner_->latest_.load() == number_; }
    // As Act, but first waits until the task of this turn's number has
    // ended (End), for a watch that must not act among the operations of the
    // task that fills the list: a hand-over's rows go below all of a filter's.
    // Returns false at once when superseded, or once the wait is.
    template <typename Operation>
    bool ActAfterItsTask(Operation&& operation) const {
      std::unique_lock lock(owner_->acting_);
      owner_->ended_changed_.wait(
          lock, [this] { return !Current() || owner_->ended_.load() >= number_; });
      if (!Current()) return false;
      operation();
      return true;
    }

   private:
    friend class LatestOnly;
    Turn(LatestOnly* owner, std::uint64_t number) : owner_(owner), number_(number) {}
    LatestOnly* owner_;
    std::uint64_t number_;
  };

  Turn Begin() { return Turn(this, ++latest_); }
  // A turn that supersedes nothing: its Act runs only as long as no task of
  // the kind begins after this call, for a task of another kind that must not
  // act once such a task has begun.
  Turn Watch() { return Turn(this, latest_.load()); }

  // The task of turn has ended (or never started): the watches waiting for
  // it go on. A superseded watch waits until a later turn's task ends, or
  // until the owner, which supersedes and ends a turn of its own, goes.
  void End(const Turn& turn) {
    std::lock_guard lock(acting_);
    if (turn.number_ > ended_.load()) ended_.store(turn.number_);
    ended_changed_.notify_all();
  }
  // Whether the task of the latest turn has not yet ended.
  bool Running() const { return ended_.load() < latest_.load(); }

 private:
  std::atomic<std::uint64_t> latest_{0};
  // The latest turn whose task has ended; written with acting_ held.
  std::atomic<std::uint64_t> ended_{0};
  std::mutex acting_;
  std::condition_variable ended_changed_;
};

// Tasks of a kind run one at a time, in the order they were started. Take
// never blocks, so the UI thread may call it; the task waits on its own thread.
class InOrder {
 public:
  std::uint64_t Take() { return next_++; }

  template <typename Work>
  void Run(std::uint64_t ticket, Work&& work) {
    {
      std::unique_lock lock(mutex_);
      turn_.wait(lock, [&] { return serving_ == ticket; });
    }
    work();
    Done(ticket);
  }

  // A ticket whose task never started: the tasks after it need not wait for it.
  void Done(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    done_.insert(ticket);
    while (done_.erase(serving_) != 0) ++serving_;
    turn_.notify_all();
  }

 private:
  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t serving_ = 0;
  std::set<std::uint64_t> done_;
};

}  // namespace linkmill
