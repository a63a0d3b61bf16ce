// The pool of helper threads: each waits for a search, searches the root of
// the main thread's game on a copy of its own, sharing the table, and
// reports nothing; the main thread listens, reports and plays.
#include "search/threads.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {

namespace {

struct Pool {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable wake;  // a search to run, or the end
  std::condition_variable done;  // a helper has stopped
  uint64_t search = 0;           // the number of the search to run
  int running = 0;
  bool quit = false;
  HelperWork work;
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> nodes[MAX_THREADS] = {};

  ~Pool() { resize(0); }

  void helper(int index, uint64_t seen) {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return quit || search != seen; });
      if (quit) return;
      seen = search;
      lock.unlock();
      helper_search(index, work, stop, nodes[index]);
      lock.lock();
      if (--running == 0) done.notify_all();
    }
  }

  void resize(int helpers) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
    quit = false;
    const uint64_t current = search;
    for (int i = 1; i <= helpers; ++i) threads.emplace_back([this, i, current] { helper(i, current); });
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

int helper_count() { return static_cast<int>(pool().threads.size()); }

void set_helper_count(int helpers) {
  if (helpers != helper_count()) pool().resize(helpers);
}

void start_helpers(const HelperWork& work) {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.work = work;
    p.stop = false;
    for (auto& n : p.nodes) n = 0;
    p.running = helper_count();
    ++p.search;
  }
  p.wake.notify_all();
}

void stop_helpers() {
  Pool& p = pool();
  p.stop = true;
  std::unique_lock<std::mutex> lock(p.mutex);
  p.done.wait(lock, [&] { return p.running == 0; });
}

uint32_t helper_nodes() {
  uint32_t total = 0;
  for (const auto& n : pool().nodes) total += n.load(std::memory_order_relaxed);
  return total;
}

}  // namespace kestrel
