// What quorvel-cli says on standard error: every line names the program and the image, and a file that
// could not be created or opened is named with the operating system's reason, the system's own message text
// kept inside ("quorvel-cli: in/x.img: Cannot create file out/x.hdr: No such file or directory").
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "image/image_header.h"
#include "image/image_reasons.h"
#include "platform/message_box.h"

namespace quorvel {

constexpr char kProgramName[] = "quorvel-cli";

// "quorvel-cli: IMAGE: TEXT" (without IMAGE and its colon when `image` is empty).
std::string MessageLine(const std::string& image, const std::string& text);

// The text of an error that ended the work on `image`: the system's message, then the file it happened to
// when that is not the image itself, then the operating system's reason when there is one.
std::string ErrorText(const std::exception& error, const std::string& image);

// The warning for an image file that holds more bytes than its header's pixels, or nothing when it holds
// no more (a file too short fails when its pixels are read). The size is the file's as `image` names it.
std::optional<std::string> ExtraBytesWarning(const std::string& image, int rows, int cols);

// `text` as the user's locale can show it: "\u00d7" becomes "*" unless its character set is UTF-8.
std::string ForTheLocale(std::string text);

// Routes the component's error boxes to an error stream, as messages about `image`, for its lifetime; the
// hook that was there before comes back after it.
class BoxesToStream {
 public:
  BoxesToStream(std::ostream& err, const std::string& image) {
    previous_ =
        SetErrorBoxHook([&err, image](const std::string& text) { err << MessageLine(image, text) << '\n'; });
  }
  ~BoxesToStream() { SetErrorBoxHook(std::move(previous_)); }
  BoxesToStream(const BoxesToStream&) = delete;
  BoxesToStream& operator=(const BoxesToStream&) = delete;

 private:
  ErrorBoxHook previous_;
};

}  // namespace quorvel
