#include "window/window_steps.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "convert/geotiff_output.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/settings_location.h"

namespace quorvel {

const ControlDesign& DesignOf(const char* name) {
  for (const ControlDesign& control : kControls) {
    if (std::strcmp(control.name, name) == 0) return control;
  }
  throw std::out_of_range(std::string("no control ") + name);
}

DialogStart DialogStartOf(const std::string& box_path, const std::string& last_chosen) {
  std::string folder;
  if (!box_path.empty() && FileNameOf(box_path) != box_path) {  // the box names a folder
    folder = EndsInSeparator(box_path) ? box_path : FolderOf(box_path);
    while (!IsFolder(folder)) {
      const std::string above = FolderOf(WithoutTrailingSeparators(folder));
      if (above == folder) break;
      folder = above;
    }
    if (!IsFolder(folder)) folder.clear();
  }
  const bool chosen_there = !last_chosen.empty() && WithoutTrailingSeparators(FolderOf(last_chosen)) ==
                                                        WithoutTrailingSeparators(folder);
  if (folder.empty() || chosen_there) return {"", last_chosen};
  return {folder, ""};
}

std::string WithFilterExtension(const std::string& chosen, const std::string& pattern) {
  const std::string name = FileNameOf(chosen);
  if (name.empty() || !ExtensionOf(name).empty() || !pattern.starts_with("*.")) return chosen;
  const std::string extension = pattern.substr(1);
  if (extension.find_first_of("*?;") != std::string::npos) return chosen;
  return chosen + extension;
}

std::string ExecutableStem(const std::string& executable_path) {
  const std::string name = FileNameOf(executable_path);
  return name.substr(0, name.find('.'));
}

std::string WindowSettingsPath(const std::string& executable_folder) {
  return SettingsFilePath(executable_folder, "quorvel.ini");
}

StoredChoices ReadStoredChoices(const TIniFile& settings) {
  StoredChoices choices;
  choices.input = settings.ReadString("files", "input", "");
  choices.output = settings.ReadString("files", "output", "");
  // Ticked on a first start: the legacy form places pixels up to 1000 km off. A choice made stays.
  choices.georeference = settings.ReadString("options", "georeference", "1") == "1";
  return choices;
}

void StoreGeoreference(TIniFile& settings, bool georeference) {
  CreateSettingsFolders(settings.FileName());
  settings.WriteString("options", "georeference", georeference ? "1" : "0");
}

OutputForm ChosenOutputForm(const std::string& output, bool georeference) {
  if (NamesGeoTiff(output)) return GeoTiffForm();
  return georeference ? StandardBilForm() : LegacyBilForm();
}

void RunConversion(TIniFile& settings, const std::string& input, const std::string& output, bool georeference,
                   TIdaImg& image, const std::function<void(const std::string& formula)>& on_formula) {
  CreateSettingsFolders(settings.FileName());
  settings.WriteString("files", "input", input);
  settings.WriteString("files", "output", output);
  ConversionHooks hooks;
  hooks.on_formula = on_formula;
  const OutputForm form = ChosenOutputForm(output, georeference);
  if (!form.WholeOrNothing()) {
    form.Convert(input, output, image, hooks);
    return;
  }
  // A signal that would end the program during the conversion waits until its temporary files are gone.
  const InterruptionGuard guard;
  hooks.check_interrupted = [&guard] { guard.Check(); };
  form.Convert(input, output, image, hooks);
}

namespace {

// The second line of an error box: the file the error is about (its own, or the image of the conversion)
// and the operating system's reason, leaving out what the message already says.
std::string ErrorFileLine(const std::exception& error, const std::string& image) {
  const std::string message = error.what();
  std::string file = image, reason;
  if (const auto* io = dynamic_cast<const InOutError*>(&error)) {
    if (!io->path().empty()) file = io->path();
    reason = io->SystemReason();
  } else if (const auto* create = dynamic_cast<const CreateFileError*>(&error)) {
    reason = create->reason();
    file.clear();  // the message names it
  } else if (dynamic_cast<const WriteFileError*>(&error) != nullptr) {
    file.clear();  // the settings file, which the message names
  }
  if (!file.empty() && message.find(file) != std::string::npos) file.clear();
  if (file.empty()) return reason;
  return reason.empty() ? file : file + ": " + reason;
}

}  // namespace

std::string ErrorBoxText(const std::exception& error, const std::string& image) {
  const std::string file = ErrorFileLine(error, image);
  return WithFullStop(error.what()) + (file.empty() ? "" : "\n" + file);
}

}  // namespace quorvel
