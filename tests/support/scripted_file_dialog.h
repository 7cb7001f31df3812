// A file dialog that answers with scripted paths and remembers what it was asked.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/file_dialog.h"

namespace pixveil::test {

class ScriptedFileDialog final : public FileDialog {
  public:
    // Answers, in order; an empty optional stands for a cancelled dialog. With no answer left
    // the dialog is cancelled.
    std::deque<std::optional<std::filesystem::path>> open_answers;
    std::deque<std::optional<std::filesystem::path>> save_answers;
    int open_calls = 0;
    std::vector<SaveDialogOptions> save_requests;

    std::optional<std::filesystem::path> pick_file_to_open() override {
        open_calls++;
        return next(open_answers);
    }
    std::optional<std::filesystem::path> pick_file_to_save(
        const SaveDialogOptions& options) override {
        save_requests.push_back(options);
        return next(save_answers);
    }

  private:
    static std::optional<std::filesystem::path> next(
        std::deque<std::optional<std::filesystem::path>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace pixveil::test
