#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace quorvel::testing {

// Records the texts of error boxes instead of showing them, for the life of the recorder.
class ErrorBoxRecorder {
 public:
  ErrorBoxRecorder() {
    previous_ = SetErrorBoxHook([this](const std::string& text) { texts_.push_back(text); });
  }
  ~ErrorBoxRecorder() { SetErrorBoxHook(std::move(previous_)); }
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  const std::vector<std::string>& texts() const { return texts_; }
  void clear() { texts_.clear(); }

 private:
  ErrorBoxHook previous_;
  std::vector<std::string> texts_;
};

}  // namespace quorvel::testing
