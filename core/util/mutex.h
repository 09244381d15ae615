#pragma once
// A mutex the thread-safety analysis understands, its scoped holder, and a condition
// variable that waits on it. Fields it protects are declared LUMO_GUARDED_BY(mu_).
//
//   Mutex mu_;
//   int count_ LUMO_GUARDED_BY(mu_) = 0;
//   void add() { MutexLock hold(mu_); ++count_; }
//
// Waiting: write the loop out (`while (!ready_) cv_.wait(mu_);` with a MutexLock on
// mu_ in scope) so the analysis sees the condition read under the lock.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "core/util/thread_annotations.h"

namespace lumo {

class LUMO_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() LUMO_ACQUIRE() { m_.lock(); }
  void unlock() LUMO_RELEASE() { m_.unlock(); }
  bool try_lock() LUMO_TRY_ACQUIRE(true) { return m_.try_lock(); }

 private:
  std::mutex m_;
};

class LUMO_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) LUMO_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~MutexLock() LUMO_RELEASE() { mu_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

// A readers-writer mutex: many readers at once, or one writer.
class LUMO_CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() LUMO_ACQUIRE() { m_.lock(); }
  void unlock() LUMO_RELEASE() { m_.unlock(); }
  void lock_shared() LUMO_ACQUIRE_SHARED() { m_.lock_shared(); }
  void unlock_shared() LUMO_RELEASE_SHARED() { m_.unlock_shared(); }

 private:
  std::shared_mutex m_;
};

class LUMO_SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mu) LUMO_ACQUIRE_SHARED(mu) : mu_(mu) { mu_.lock_shared(); }
  ~ReaderLock() LUMO_RELEASE() { mu_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mu_;
};

class LUMO_SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(SharedMutex& mu) LUMO_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~WriterLock() LUMO_RELEASE() { mu_.unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  SharedMutex& mu_;
};

// Waits release the mutex while blocked and hold it again when they return.
class CondVar {
 public:
  void wait(Mutex& mu) LUMO_REQUIRES(mu) { cv_.wait(mu); }
  // False when the time ran out.
  template <class Rep, class Period>
  bool wait_for(Mutex& mu, std::chrono::duration<Rep, Period> d) LUMO_REQUIRES(mu) {
    return cv_.wait_for(mu, d) == std::cv_status::no_timeout;
  }
  void notify_one() { cv_.notify_one(); }
  void notify_all() { cv_.notify_all(); }

 private:
  std::condition_variable_any cv_;
};

}  // namespace lumo
