// The relative path of a file inside an export, on arbitrary bytes. A path that passes never leads out of the
// export's folder: it has no empty component, no "." or "..", no leading "/", no backslash, colon or NUL, and
// joined to a folder and normalised lexically it stays below that folder; it is at most 1024 bytes long and at
// most 32 names deep. A path that breaks none of the rules passes, so that the check does not refuse ordinary
// names either.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "export/files.h"
#include "property.h"

namespace orvanto::fuzz {
namespace {

// The rules, written out component by component.
bool breaks_a_rule(std::string_view file) {
  if (file.empty() || file.size() > reports::MAX_RELATIVE_PATH_BYTES) return true;
  for (char c : file) {
    if (c == '\\' || c == ':' || c == '\0') return true;
  }
  std::string_view rest = file;
  size_t parts = 0;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return true;
    if (++parts > reports::MAX_RELATIVE_PATH_DEPTH) return true;
    if (slash == std::string_view::npos) return false;
    rest.remove_prefix(slash + 1);
  }
}

void check_stays_inside(std::string_view file) {
  const std::filesystem::path folder = "/export/.orvanto-0123456789ab-1";
  std::filesystem::path joined = (folder / std::filesystem::path(file)).lexically_normal();
  std::filesystem::path relative = joined.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") {
    property_failed("a valid path leaves its folder: " + printable(file));
  }
  // Every component of the file survives normalisation: none of them was a folder step in disguise.
  size_t components = 0;
  for (const auto& part : relative) {
    require(part != "." && part != ".." && !part.empty(), "a valid path normalises to a folder step");
    ++components;
  }
  size_t slashes = static_cast<size_t>(std::ranges::count(file, '/'));
  if (components != slashes + 1) property_failed("a valid path lost a component: " + printable(file));
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  std::string_view file(reinterpret_cast<const char*>(data), size);
  bool valid = orvanto::reports::validate_relative_path(file);
  if (valid == breaks_a_rule(file)) {
    property_failed((valid ? "a path that breaks a rule passes: " : "a path that breaks no rule is refused: ") +
                    printable(file));
  }
  if (!valid) return 0;
  require(!file.starts_with('/') && !file.ends_with('/'), "a valid path starts or ends with a slash");
  require(file.find("//") == std::string_view::npos, "a valid path has an empty component");
  check_stays_inside(file);
  return 0;
}
