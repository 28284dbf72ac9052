// Closes a file or an image component on every path out of a piece of work.
#pragma once

namespace quorvel {

// Finish() closes `Closable` and reports a failure to close; otherwise the destructor closes it silently, so
// that a failure while cleaning up after another error is not reported over it. `Closable` has Close().
template <typename Closable>
class Closer {
 public:
  explicit Closer(Closable& closable) : closable_(closable) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  void Finish() {
    finished_ = true;
    closable_.Close();
  }
  ~Closer() {
    if (finished_) return;
    try {
      closable_.Close();
    } catch (...) {
    }
  }

 private:
  Closable& closable_;
  bool finished_ = false;
};

}  // namespace quorvel
