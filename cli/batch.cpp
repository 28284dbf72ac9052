#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "cli/messages.h"
#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/georeference.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/thread.h"

namespace quorvel {

namespace {

// What one image came to, ready to print.
struct Outcome {
  ImageRecord record;
  std::vector<std::string> messages;  // whole lines for standard error
  std::string out_line;               // the formula line, empty unless converted
};

// Routes the image component's own error boxes ("No valid image attached", "Cannot perform this action on a
// closed image"), shown on any job's thread, to the image that job is converting.
class BoxRouter {
 public:
  // The hook captures `this`, so the router must not be copied or moved and must outlive every
  // conversion that may show a box.
  explicit BoxRouter(std::ostream& err) : err_(err) {
    previous_ = SetErrorBoxHook([this](const std::string& text) { Show(text); });
  }
  ~BoxRouter() { SetErrorBoxHook(std::move(previous_)); }
  BoxRouter(const BoxRouter&) = delete;
  BoxRouter& operator=(const BoxRouter&) = delete;

  // The boxes this thread shows go to `sink` until it is routed elsewhere; nullptr ends the routing.
  void Route(std::vector<std::string>* sink) {
    // The lock guards the map. A sink needs none of its own, because Show looks it up by the
    // calling thread and so only the thread that routed it appends to it.
    const std::lock_guard lock(mutex_);
    if (sink == nullptr) {
      sinks_.erase(std::this_thread::get_id());
    } else {
      sinks_[std::this_thread::get_id()] = sink;
    }
  }

 private:
  void Show(const std::string& text) {
    const std::lock_guard lock(mutex_);
    const auto found = sinks_.find(std::this_thread::get_id());
    // A box from a thread without a route is not lost: it is printed at once, without an image
    // name.
    if (found != sinks_.end()) {
      found->second->push_back(text);
    } else {
      err_ << MessageLine("", text) << '\n';
    }
  }

  std::ostream& err_;
  std::mutex mutex_;
  std::map<std::thread::id, std::vector<std::string>*> sinks_;
  ErrorBoxHook previous_;
};

// What became of one image, or nothing when it was abandoned after an interruption.
std::optional<Outcome> Process(const BatchItem& item, TIdaImg& image, const BatchForm& form,
                               const BatchOptions& options, BoxRouter& router,
                               const std::function<bool()>& stopped, EdgeBounds& edge_bounds) {
  Outcome o;
  ImageRecord& r = o.record;
  r.input = item.input;
  const auto fail = [&](const std::string& text) {
    r.status = ImageStatus::kFailed;
    r.outputs.clear();  // a failure leaves no file
    r.error = text;
    o.messages.push_back(MessageLine(item.input, text));
  };
  const auto skip = [&](const std::string& why) {
    r.status = ImageStatus::kSkipped;
    r.error = why;
    o.messages.push_back(MessageLine(item.input, "skipped: " + why));
  };
  if (!item.refused.empty()) {
    fail(item.refused);
    return o;
  }
  if (!item.skipped.empty()) {  // not an image: it has no files
    skip(item.skipped);
    return o;
  }
  r.outputs = form.form.Files(item.output);

  std::vector<std::string> warnings;
  const auto warnings_to_messages = [&] {
    for (const std::string& text : warnings) o.messages.push_back(MessageLine(item.input, text));
    warnings.clear();
  };
  std::vector<std::string> boxes;
  const auto boxes_to_messages = [&] {
    for (const std::string& text : boxes) o.messages.push_back(MessageLine(item.input, text));
    boxes.clear();
  };
  router.Route(&boxes);
  try {
    const HeaderLoad load = LoadImageHeader(item.input);
    if (const auto refusal = RefusalOf(load)) {
      router.Route(nullptr);
      fail(refusal->message);
      return o;
    }
    if (load.valid) {
      r.outputs = form.form.FilesFor(item.output, load.header, form.crs_cache.get());
      r.facts = FactsOf(load.header);
      r.crs_name = CrsNameOf(load.header).value_or("");
      if (auto warning = ExtraBytesWarning(item.input, load.header.Rows, load.header.Cols)) {
        o.messages.push_back(MessageLine(item.input, *warning));
      }
      if (options.skip_existing &&
          form.form.Complete(item.input, item.output, load.header, form.crs_cache.get())) {
        try {  // the bounds for the report, when they can be had
          if (options.bounds && form.form.PlacesPixelsThroughCrs()) {
            r.bounds = edge_bounds(load.header);
          } else if (options.bounds) {
            image.SetFileName(item.input);
            r.bounds = Bounds{image.West(), image.East(), image.South(), image.North()};
          }
        } catch (const Error&) {
        }
        boxes.clear();
        if (options.on_complete) options.on_complete(item, load.header, edge_bounds);
        skip("its files exist and are complete");
        router.Route(nullptr);
        return o;
      }
    }
    std::vector<std::string> unwritten;  // additions not drawn: no file of this image
    const std::optional<std::string> formula =
        form.convert(item.input, item.output, image, stopped, warnings, unwritten);
    std::erase_if(r.outputs, [&](const std::string& file) {
      return std::find(unwritten.begin(), unwritten.end(), file) != unwritten.end();
    });
    warnings_to_messages();
    std::string shown;
    for (const std::string& text : boxes) shown += (shown.empty() ? "" : "; ") + text;
    boxes_to_messages();
    if (formula) {
      if (options.on_complete) options.on_complete(item, load.header, edge_bounds);
      r.status = ImageStatus::kConverted;
      // The report's numbers have a full stop whatever the locale; the line printed has the locale's symbol.
      r.formula = ForTheLocale(
          r.facts ? form.form.Formula(item.output, r.facts->slope, r.facts->intercept, ".") : *formula);
      if (options.bounds && form.form.PlacesPixelsThroughCrs()) {
        try {
          r.bounds = edge_bounds(load.header);
        } catch (const Error&) {  // PROJ cannot invert it: no bounds
        }
      } else if (image.BoundsAreCurrent()) {
        r.bounds = Bounds{image.West(), image.East(), image.South(), image.North()};
      }
      o.out_line = (options.name_lines ? item.input + ": " : "") + ForTheLocale(*formula);
    } else {  // the component has said why
      r.status = ImageStatus::kFailed;
      r.outputs.clear();
      r.error = shown.empty() ? "No valid image attached" : shown;
    }
  } catch (const std::exception& error) {
    router.Route(nullptr);
    if (stopped()) return std::nullopt;  // abandoned: its files are gone, and it is not done
    warnings_to_messages();
    boxes_to_messages();
    std::string text = ErrorText(error, item.input);
    const auto* io = dynamic_cast<const InOutError*>(&error);
    if (r.facts && io != nullptr && io->code() == kReadBeyondEnd) {
      if (auto missing = MissingPixelsReason(item.input, r.facts->rows, r.facts->cols))
        text += ": " + *missing;
    }
    fail(text);
  }
  router.Route(nullptr);
  return o;
}

// The characters of UTF-8 text, as a terminal counts its columns near enough.
std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Prints the outcomes in the order of the items, each as soon as all before it are printed.
class OrderedPrinter {
 public:
  OrderedPrinter(const std::vector<BatchItem>& items, std::ostream& out, std::ostream& err, bool progress,
                 LineRedraw redraw)
      : items_(items), outcomes_(items.size()), out_(out), err_(err), progress_(progress), redraw_(redraw) {}

  void Done(std::size_t index, Outcome outcome) {
    const std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    while (next_ < outcomes_.size() && outcomes_[next_]) Print(*outcomes_[next_++]);
    if (progress_ && next_ < outcomes_.size()) {
      DrawProgress("image " + std::to_string(next_ + 1) + " of " + std::to_string(outcomes_.size()) + ": " +
                   items_[next_].input);
    }
  }

  // Prints what is finished but waits behind an image that never finished (an interrupted run), and gives
  // the records of every finished image in order.
  std::vector<ImageRecord> Finish() {
    const std::lock_guard lock(mutex_);
    std::vector<ImageRecord> records;
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
      if (!outcomes_[i]) continue;
      if (i >= next_) Print(*outcomes_[i]);
      records.push_back(std::move(outcomes_[i]->record));
    }
    ClearProgress();
    err_ << std::flush;
    return records;
  }

 private:
  void Print(const Outcome& o) {
    ClearProgress();
    for (const std::string& line : o.messages) err_ << line << '\n';
    err_ << std::flush;
    if (!o.out_line.empty()) out_ << o.out_line << '\n' << std::flush;
  }

  // The progress line in place of the one before (the same text, or none: it changes only after a clear).
  void DrawProgress(const std::string& text) {
    err_ << (redraw_ == LineRedraw::kBlanks ? "\r" : "\r\x1b[K") << text << std::flush;
    shown_ = Characters(text);
  }

  // The line cleared: by its escape code, or where the terminal takes none, overwritten with blanks.
  void ClearProgress() {
    if (!progress_) return;
    if (redraw_ == LineRedraw::kBlanks) {
      if (shown_ > 0) err_ << '\r' << std::string(shown_, ' ') << '\r';
    } else {
      err_ << "\r\x1b[K";
    }
    shown_ = 0;
  }

  const std::vector<BatchItem>& items_;
  std::vector<std::optional<Outcome>> outcomes_;
  std::ostream& out_;
  std::ostream& err_;
  bool progress_;
  LineRedraw redraw_;
  std::size_t shown_ = 0;  // the characters of the progress line drawn, 0 when it is clear
  std::mutex mutex_;
  // Every slot below this index is filled and printed.
  std::size_t next_ = 0;
};

}  // namespace

BatchResult RunBatch(const std::vector<BatchItem>& items, const BatchForm& form, const BatchOptions& options,
                     std::ostream& out, std::ostream& err) {
  const InterruptionWatch* const watch = options.interruptions;
  const auto interrupted = [watch] { return watch != nullptr && watch->count() > 0; };
  const int abandon_at = options.abandon_at_first ? 1 : 2;
  const std::function<bool()> abandoned = [watch, abandon_at] {
    return watch != nullptr && watch->count() >= abandon_at;
  };

  OrderedPrinter printer(items, out, err, options.progress, options.progress_redraw);
  BoxRouter router(err);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    TIdaImg image(nullptr);  // one component per job: nothing mutable is shared between jobs
    EdgeBounds edge_bounds(form.crs_cache.get());
    for (;;) {
      if (interrupted()) return;
      const std::size_t index = next.fetch_add(1);
      if (index >= items.size()) return;
      std::optional<Outcome> outcome =
          Process(items[index], image, form, options, router, abandoned, edge_bounds);
      if (outcome) printer.Done(index, std::move(*outcome));
    }
  };
  const std::size_t jobs = std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(items.size(), 1));
  {
    std::vector<std::jthread> helpers;
    for (std::size_t j = 1; j < jobs; ++j) {
      try {
        helpers.push_back(StartThread(work));
      } catch (const std::system_error&) {  // fewer threads to be had: fewer jobs
        break;
      }
    }
    work();
  }
  BatchResult result;
  result.records = printer.Finish();
  result.unfinished = items.size() - result.records.size();
  return result;
}

// Whatever is neither converted nor failed is counted as skipped.
std::string Summary(const std::vector<ImageRecord>& records) {
  std::size_t converted = 0, failed = 0, skipped = 0;
  for (const ImageRecord& r : records) {
    (r.status == ImageStatus::kConverted ? converted : r.status == ImageStatus::kFailed ? failed : skipped)++;
  }
  return std::to_string(converted) + " converted, " + std::to_string(failed) + " failed, " +
         std::to_string(skipped) + " skipped";
}

}  // namespace quorvel
