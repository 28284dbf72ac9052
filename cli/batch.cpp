#include "cli/batch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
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
#include "platform/message_box.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

std::string FileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Under(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

class Finder {
 public:
  Finder(std::string out_dir, bool recursive, bool mirror_folders)
      : out_dir_(WithoutTrailingSlashes(std::move(out_dir))),
        out_identity_(File::IdentityOf(out_dir_)),
        recursive_(recursive),
        mirror_folders_(mirror_folders) {}

  void AddPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      Walk(WithoutTrailingSlashes(path), "");
    } else {
      AddFile(BatchItem{path, Under(out_dir_, ReplaceExtension(FileNameOf(path), ".bil"))});
    }
  }

  std::vector<BatchItem> Take() { return std::move(items_); }

 private:
  void Walk(const std::string& folder, const std::string& relative) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    if (error) {
      BatchItem item{folder, ""};
      item.refused = "Cannot read folder: " + error.message();
      items_.push_back(std::move(item));
      return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = Under(folder, name);
      struct stat link {};
      struct stat target {};
      const bool is_link = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
      const bool reached = ::stat(path.c_str(), &target) == 0;
      if (reached && S_ISDIR(target.st_mode)) {
        // Links to folders are not followed: a link back up the tree would never end.
        const File::Identity identity{static_cast<std::uint64_t>(target.st_dev),
                                      static_cast<std::uint64_t>(target.st_ino)};
        if (recursive_ && !is_link && identity != out_identity_) Walk(path, relative + name + "/");
        continue;
      }
      BatchItem item{path, Under(out_dir_, relative + ReplaceExtension(name, ".bil")), true};
      if (!reached || !S_ISREG(target.st_mode)) item.skipped = "not a regular file";
      AddFile(std::move(item));
    }
  }

  void AddFile(BatchItem item) {
    if (item.walked && item.skipped.empty()) {
      // Only a valid image takes its place under the output folder: a note "ndvi.txt" beside "ndvi.img" must
      // not take the image's files. A file that cannot be read fails later, when it is converted.
      try {
        if (!LoadImageHeader(item.input).valid) item.skipped = "not a Windisp image";
      } catch (const Error&) {
      }
    }
    if (item.refused.empty() && item.skipped.empty()) {
      const std::string raster = ReplaceExtension(item.output, ".bil");
      if (!outputs_.insert(raster).second) {
        item.refused = CreateFileError(raster, "another image of this batch was converted there").what();
      } else if (item.walked && mirror_folders_) {
        std::error_code error;
        const std::string folder = fs::path(item.output).parent_path().string();
        fs::create_directories(folder, error);
        if (error) item.refused = "Cannot create folder " + folder + ": " + error.message();
      }
    }
    items_.push_back(std::move(item));
  }

  std::string out_dir_;
  std::optional<File::Identity> out_identity_;
  bool recursive_;
  bool mirror_folders_;
  std::vector<BatchItem> items_;
  std::set<std::string> outputs_;
};

// What one image came to, ready to print.
struct Outcome {
  ImageRecord record;
  std::vector<std::string> messages;  // whole lines for standard error
  std::string out_line;               // the formula line, empty unless converted
};

// Routes the component's error boxes, shown on any job's thread, to the image that job is converting.
class BoxRouter {
 public:
  explicit BoxRouter(std::ostream& err) : err_(err) {
    previous_ = SetErrorBoxHook([this](const std::string& text) { Show(text); });
  }
  ~BoxRouter() { SetErrorBoxHook(std::move(previous_)); }
  BoxRouter(const BoxRouter&) = delete;
  BoxRouter& operator=(const BoxRouter&) = delete;

  // The boxes this thread shows go to `sink` until it is routed elsewhere; nullptr ends the routing.
  void Route(std::vector<std::string>* sink) {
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

Outcome Process(const BatchItem& item, TIdaImg& image, const OutputForm& form, const BatchOptions& options,
                BoxRouter& router, const std::function<bool()>& stopped) {
  Outcome o;
  ImageRecord& r = o.record;
  r.input = item.input;
  const auto fail = [&](const std::string& text) {
    r.status = ImageStatus::kFailed;
    r.error = text;
    o.messages.push_back(MessageLine(item.input, text));
  };
  const auto skip = [&](const std::string& why) {
    r.status = ImageStatus::kSkipped;
    r.error = why;
    o.messages.push_back(MessageLine(item.input, "skipped: " + why));
  };
  if (!item.refused.empty()) {
    if (!item.output.empty()) r.outputs = form.files(item.output);
    fail(item.refused);
    return o;
  }
  if (!item.skipped.empty()) {  // not an image: it has no files
    skip(item.skipped);
    return o;
  }
  r.outputs = form.files(item.output);

  std::vector<std::string> boxes;
  const auto boxes_to_messages = [&] {
    for (const std::string& text : boxes) o.messages.push_back(MessageLine(item.input, text));
    boxes.clear();
  };
  router.Route(&boxes);
  try {
    const HeaderLoad load = LoadImageHeader(item.input);
    if (load.valid) {
      r.facts = FactsOf(load.header);
      r.crs_name = CrsNameOf(load.header).value_or("");
      if (auto warning = ExtraBytesWarning(item.input, load.header.Rows, load.header.Cols)) {
        o.messages.push_back(MessageLine(item.input, *warning));
      }
      if (options.skip_existing && form.complete(item.input, item.output, load.header)) {
        try {  // the bounds for the report, when they can be had
          image.SetFileName(item.input);
          r.bounds = Bounds{image.West(), image.East(), image.South(), image.North()};
        } catch (const Error&) {
        }
        boxes.clear();
        skip("its files exist and are complete");
        router.Route(nullptr);
        return o;
      }
    }
    const std::optional<std::string> formula = form.convert(item.input, item.output, image, stopped);
    std::string shown;
    for (const std::string& text : boxes) shown += (shown.empty() ? "" : "; ") + text;
    boxes_to_messages();
    if (formula) {
      r.status = ImageStatus::kConverted;
      r.formula = *formula;
      // The standard form converts no corner: then there are no bounds of this image to report.
      if (image.BoundsAreCurrent())
        r.bounds = Bounds{image.West(), image.East(), image.South(), image.North()};
      o.out_line = (options.name_lines ? item.input + ": " : "") + *formula;
    } else {  // the component has said why
      r.status = ImageStatus::kFailed;
      r.error = shown.empty() ? "No valid image attached" : shown;
    }
  } catch (const std::exception& error) {
    boxes_to_messages();
    fail(ErrorText(error, item.input));
  }
  router.Route(nullptr);
  return o;
}

// Prints the outcomes in the order of the items, each as soon as all before it are printed.
class OrderedPrinter {
 public:
  OrderedPrinter(const std::vector<BatchItem>& items, std::ostream& out, std::ostream& err, bool progress)
      : items_(items), outcomes_(items.size()), out_(out), err_(err), progress_(progress) {}

  void Done(std::size_t index, Outcome outcome) {
    const std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    while (next_ < outcomes_.size() && outcomes_[next_]) Print(*outcomes_[next_++]);
    if (progress_ && next_ < outcomes_.size()) {
      err_ << "\r\x1b[Kimage " << next_ + 1 << " of " << outcomes_.size() << ": " << items_[next_].input
           << std::flush;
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
    if (progress_) err_ << "\r\x1b[K" << std::flush;
    return records;
  }

 private:
  void Print(const Outcome& o) {
    if (progress_) err_ << "\r\x1b[K";
    for (const std::string& line : o.messages) err_ << line << '\n';
    err_ << std::flush;
    if (!o.out_line.empty()) out_ << o.out_line << '\n' << std::flush;
  }

  const std::vector<BatchItem>& items_;
  std::vector<std::optional<Outcome>> outcomes_;
  std::ostream& out_;
  std::ostream& err_;
  bool progress_;
  std::mutex mutex_;
  std::size_t next_ = 0;
};

// While it lives, SIGINT, SIGTERM and SIGHUP do not end the process: the first one is noted (the run then
// starts no new image), a second one ends the process as the signal normally would. The signals are blocked
// in every thread started meanwhile and taken by one watching thread, so no handler and no global are needed.
class InterruptWatch {
 public:
  InterruptWatch() {
    sigemptyset(&signals_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_mask_);
    watcher_ = std::thread([this] { Watch(); });
  }
  ~InterruptWatch() {
    done_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  int signal() const { return signal_.load(); }

 private:
  void Watch() {
    const timespec wait{1, 0};
    while (!done_) {
      const int s = sigtimedwait(&signals_, nullptr, &wait);
      if (done_ || s <= 0) continue;
      if (signal_.exchange(s) != 0) {
        ::signal(s, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
        ::raise(s);
      }
    }
  }

  sigset_t signals_{};
  sigset_t previous_mask_{};
  std::atomic<bool> done_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
};

}  // namespace

std::vector<BatchItem> FindImages(const std::vector<std::string>& paths, const std::string& out_dir,
                                  bool recursive, bool mirror_folders) {
  Finder finder(out_dir, recursive, mirror_folders);
  for (const std::string& path : paths) finder.AddPath(path);
  return finder.Take();
}

BatchResult RunBatch(const std::vector<BatchItem>& items, const OutputForm& form, const BatchOptions& options,
                     std::ostream& out, std::ostream& err) {
  std::optional<InterruptWatch> interrupts;
  if (options.watch_interrupts) interrupts.emplace();
  const auto interrupted = [&] { return interrupts && interrupts->signal() != 0; };
  const std::function<bool()> interrupted_check = interrupted;

  OrderedPrinter printer(items, out, err, options.progress);
  BoxRouter router(err);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    TIdaImg image(nullptr);  // one component per job: nothing mutable is shared between jobs
    for (;;) {
      if (interrupted()) return;
      const std::size_t index = next.fetch_add(1);
      if (index >= items.size()) return;
      printer.Done(index, Process(items[index], image, form, options, router, interrupted_check));
    }
  };
  const std::size_t jobs = std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(items.size(), 1));
  {
    std::vector<std::jthread> helpers;
    for (std::size_t j = 1; j < jobs; ++j) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {  // fewer threads to be had: fewer jobs
        break;
      }
    }
    work();
  }
  BatchResult result;
  result.records = printer.Finish();
  if (interrupts) result.interrupted_by = interrupts->signal();
  return result;
}

std::string Summary(const std::vector<ImageRecord>& records) {
  std::size_t converted = 0, failed = 0, skipped = 0;
  for (const ImageRecord& r : records) {
    (r.status == ImageStatus::kConverted ? converted : r.status == ImageStatus::kFailed ? failed : skipped)++;
  }
  return std::to_string(converted) + " converted, " + std::to_string(failed) + " failed, " +
         std::to_string(skipped) + " skipped";
}

}  // namespace quorvel
