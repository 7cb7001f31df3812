// The background task: one piece of work at a time, on a worker thread or inline.
#include "shell/background_task.h"

#include <algorithm>
#include <cassert>
#include <system_error>
#include <utility>

namespace pixveil {

void TaskControl::report_progress(float fraction) {
    progress_.store(std::clamp(fraction, 0.0f, 1.0f), std::memory_order_relaxed);
}

BackgroundTask::~BackgroundTask() {
    request_cancel();
    wait();
}

void BackgroundTask::run_on_worker_thread(std::function<void()> wake) {
    assert(!busy() && "the way work runs is chosen before any is started");
    worker_thread_ = true;
    wake_ = std::move(wake);
}

void BackgroundTask::run_work(Run& run, const TaskWork& work) {
    try {
        run.finish = work(run.control);
    } catch (...) {
        // Handed to the main thread, which sees it as if the work had run there.
        run.failure = std::current_exception();
    }
    run.ended.store(true, std::memory_order_release);
}

void BackgroundTask::start(std::string label, TaskWork work) {
    assert(!busy() && "one piece of work at a time");
    current_ = std::make_unique<Run>();
    current_->label = std::move(label);
    launch(*current_, work);
}

void BackgroundTask::start_waiting(std::string label) {
    assert(!busy() && "one piece of work at a time");
    current_ = std::make_unique<Run>();
    current_->label = std::move(label);
    current_->work_given = false;
}

void BackgroundTask::continue_with(TaskWork work) {
    assert(waiting() && "only a waiting task is given its work later");
    current_->work_given = true;
    launch(*current_, work);
}

void BackgroundTask::launch(Run& run, const TaskWork& work) {
    if (!worker_thread_) {
        run_work(run, work);
        return;
    }
    try {
        run.thread = std::thread([&run, work, wake = wake_] {
            run_work(run, work);
            if (wake) wake();
        });
    } catch (const std::system_error&) {
        // No thread to be had (out of memory or of threads): the work runs here instead,
        // which only costs the window its drawing meanwhile.
        run_work(run, work);
    }
}

void BackgroundTask::request_cancel() {
    if (current_) current_->control.cancel_.store(true, std::memory_order_relaxed);
}

const std::string& BackgroundTask::label() const {
    static const std::string kNone;
    return current_ ? current_->label : kNone;
}

std::optional<float> BackgroundTask::progress() const {
    if (!current_) return std::nullopt;
    const float fraction = current_->control.progress_.load(std::memory_order_relaxed);
    if (fraction < 0.0f) return std::nullopt;
    return fraction;
}

bool BackgroundTask::apply_finished() {
    if (!current_ || !current_->ended.load(std::memory_order_acquire)) return false;
    if (current_->thread.joinable()) current_->thread.join();
    // Idle before the outcome is applied, so that applying it may start the next work.
    const std::unique_ptr<Run> run = std::move(current_);
    if (run->failure) std::rethrow_exception(run->failure);
    if (run->finish) run->finish();
    return true;
}

void BackgroundTask::wait() {
    if (current_ && current_->thread.joinable()) current_->thread.join();
}

}  // namespace pixveil
