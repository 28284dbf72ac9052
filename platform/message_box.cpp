#include "platform/message_box.h"

#include <cstdio>
#include <utility>

namespace quorvel {

namespace {

void WriteToStandardError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

ErrorBoxHook& CurrentHook() {
  static ErrorBoxHook hook;
  return hook;
}

}  // namespace

void ShowErrorBox(const std::string& text) {
  const ErrorBoxHook& hook = CurrentHook();
  if (hook) {
    hook(text);
  } else {
    WriteToStandardError(text);
  }
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook) {
  return std::exchange(CurrentHook(), std::move(hook));
}

std::string WithFullStop(const std::string& message) {
  if (!message.empty() && message.back() == '.') return message;
  return message + ".";
}

}  // namespace quorvel
