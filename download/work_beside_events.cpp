#include "download/work_beside_events.h"

#include <future>
#include <thread>

namespace modMain {

void RunBesideEvents(const Platform::WorkflowView& view, const std::function<void()>& work) {
  if (!view.events) {
    work();
    return;
  }
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  // Joined however this function is left, so the work never outlives what it refers to.
  const std::jthread worker(std::move(task));
  do {
    view.Events();
  } while (done.wait_for(kEventsGap) != std::future_status::ready);
  done.get();
}

}  // namespace modMain
