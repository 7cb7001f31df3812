// Long work off the main thread, one piece at a time. A piece of work (decoding a file,
// encoding a save, reading the clipboard, looking for faces) runs on a worker thread and
// returns what the main thread should do with its outcome; the frame after the work ends
// applies it, so every change of the state still happens on the main thread, in order.
//
// While work runs the window keeps drawing: the status line shows the work's label and its
// progress, and nothing else acts on the picture (AppState::tasks.busy()). The work may read
// the picture it was started with, since nothing changes it meanwhile.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace pixveil {

// What a piece of work sees of its task while it runs, from the worker thread.
class TaskControl {
  public:
    // Set when the program no longer wants the outcome (the window is closing, the user
    // cancelled); work that takes long should look at it now and then and stop early.
    bool cancel_requested() const { return cancel_.load(std::memory_order_relaxed); }
    // How far the work has come, 0 to 1; shown as a bar. Work that never reports is shown
    // with a moving indicator instead.
    void report_progress(float fraction);

  private:
    friend class BackgroundTask;
    std::atomic<bool> cancel_{false};
    std::atomic<float> progress_{-1.0f};  // below 0: not reported
};

// What the main thread does with the outcome; empty for nothing.
using TaskFinish = std::function<void()>;
// The work itself. It must not touch the application's state, only what it was given.
using TaskWork = std::function<TaskFinish(TaskControl&)>;

class BackgroundTask {
  public:
    // Work runs inline, inside start(): the result is still applied by the next
    // apply_finished(), as on a worker thread. Tests and tools without a window use this.
    BackgroundTask() = default;
    // Asks running work to stop and waits for it; its outcome is dropped.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // From now on work runs on a worker thread of its own, and `wake` (callable from any
    // thread) is called when it has ended, so an event loop waiting for input runs the frame
    // that applies the outcome.
    void run_on_worker_thread(std::function<void()> wake);

    // Whether work was started and its outcome is not applied yet.
    bool busy() const { return current_ != nullptr; }
    // Whether work was given and has not ended yet; callable only on the main thread, as the
    // others are.
    bool working() const {
        return current_ && current_->work_given && !current_->ended.load(std::memory_order_acquire);
    }

    // Starts `work` under `label` (shown in the status line). Only one piece of work runs at
    // a time: the caller checks busy() first.
    void start(std::string label, TaskWork work);

    // Starts a task under `label` whose work cannot begin yet: it needs something that only
    // the main thread's event handling brings (the clipboard's answer, from GTK). The task is
    // busy from now on, exactly as with start(), until the work later given to continue_with()
    // has ended and its outcome is applied.
    void start_waiting(std::string label);
    // Whether the task is one of start_waiting() that has not been given its work yet.
    bool waiting() const { return current_ && !current_->work_given; }
    // Gives the waiting task its work, on the main thread; it runs as work given to start().
    void continue_with(TaskWork work);

    // Asks the running work to stop early. Its outcome is still applied when it ends.
    void request_cancel();

    // The running work's label; empty when idle.
    const std::string& label() const;
    // The running work's reported progress, 0 to 1; none when idle or never reported.
    std::optional<float> progress() const;

    // On the main thread, once per frame: when the work has ended, runs its TaskFinish and
    // returns true; the task is idle again afterwards. An exception the work threw is thrown
    // here, on the main thread.
    bool apply_finished();

    // Blocks until the running work has ended (its outcome is not applied). For tests and
    // for shutting down.
    void wait();

  private:
    struct Run {
        std::string label;
        TaskControl control;
        TaskFinish finish;
        std::exception_ptr failure;
        std::atomic<bool> ended{false};
        std::thread thread;
        bool work_given = true;  // false while start_waiting()'s task waits for its work
    };
    static void run_work(Run& run, const TaskWork& work);
    void launch(Run& run, const TaskWork& work);

    std::unique_ptr<Run> current_;
    bool worker_thread_ = false;
    std::function<void()> wake_;
};

}  // namespace pixveil
