// The parts of a path, as this system reads them: on Linux "/" separates folders ("\" and ":" are characters
// of a name: "10:30.bil"); on Windows "\" and "/" do, and a drive's ":" ends what comes before a name
// ("C:ndvi.bil" is "ndvi.bil" on drive C). Paths are UTF-8 text; nothing here asks the file system.
//
// What Quorvel adds to a path the user typed uses the separator the user typed: JoinPath("Z:\out", "x.bil")
// is "Z:\out\x.bil", JoinPath("Z:/out", "x.bil") "Z:/out/x.bil".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

// The characters that separate folders in a path on this system: "/", on Windows "\\/".
extern const char* const kPathSeparators;
// The characters that end what comes before a file's own name: kPathSeparators, on Windows with a drive's
// ":".
extern const char* const kFileNameSeparators;
// The separator this system writes where the path gives none to follow: "/", on Windows "\\".
extern const char kPreferredSeparator;

// Whether `c` separates folders (on Windows also a drive's ":").
bool EndsFolderPart(char c);

// The file's own name: what follows the last separator; the path itself when it has none, "" when it ends in
// one ("out/").
std::string FileNameOf(const std::string& path);

// The folder a path's file is in, as a path: "." when it names none ("x.img"), the root itself for a file in
// the root ("/" for "/x.img", "C:\" for "C:\x.img"), the drive for a name on a drive ("C:" for "C:x.img").
std::string FolderOf(const std::string& path);

// The extension of the file's own name with its dot, in the case given (".IMG"), or "" when it has none: on
// every system an extension is what follows the last full stop when no "\", "/" or ":" follows it, and a
// name that starts with its only full stop (".hidden") has none.
std::string ExtensionOf(const std::string& path);

// The path with the extension of its file's own name replaced by `extension` (".hdr"), or with `extension`
// added when it has none; a name that is only an extension (".bil") becomes `extension`.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// `name` in `folder`: the two joined by the separator `folder` last uses, or by kPreferredSeparator when it
// uses none; nothing is added after a folder that ends in a separator ("out/", "C:"). An empty folder gives
// `name` itself.
std::string JoinPath(const std::string& folder, const std::string& name);

// Whether the path ends in a separator (on Windows also a drive's ":"): it names a folder, not a file.
bool EndsInSeparator(const std::string& path);

// The path without the separators at its end, but a root stays a root ("/", "C:\", "\").
std::string WithoutTrailingSeparators(std::string path);

// The names that lead from `folder` to `path` when `path` is `folder` joined with more (as JoinPath joins):
// {"2024", "x.tif"} for "out/2024/x.tif" in "out" or "out/"; empty when it is not (another folder, or the
// folder itself). By the text alone; repeated separators make no empty name.
std::vector<std::string> NamesUnder(const std::string& folder, const std::string& path);
// The longest file's own name the file systems take (NAME_MAX; on Windows in UTF-16 units), and how much of
// it `name` takes: its bytes, on Windows its UTF-16 units (a character beyond U+FFFF takes two).
constexpr std::size_t kLongestFileName = 255;
std::size_t FileNameLength(const std::string& name);

// The longest start of `name` that takes at most `length` (as FileNameLength counts), never cut inside a
// UTF-8 character.
std::string FileNameStart(const std::string& name, std::size_t length);

}  // namespace quorvel
