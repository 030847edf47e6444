// The folder scan: walk, select, sort, register the first file of each key.
#include "nimbus/texture_replacement/scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "nimbus/config.h"
#include "nimbus/io.h"
#include "nimbus/log.h"
#include "nimbus/texture_replacement/texture_log.h"
#include "nimbus/texture_replacement/registrations.h"

namespace nimbus::texture_replacement {

namespace fs = std::filesystem;

namespace {


struct Candidate {
  fs::path path;
  std::vector<std::string> components;  // relative to the root, UTF-8
};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

// Case-blind first, raw bytes to break ties, both as unsigned bytes; a leading part sorts first.
int compare_element(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(lower_ascii(a[i]));
    const auto y = static_cast<unsigned char>(lower_ascii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool candidate_less(const Candidate& a, const Candidate& b) {
  const size_t n = std::min(a.components.size(), b.components.size());
  for (size_t i = 0; i < n; ++i) {
    const int c = compare_element(a.components[i], b.components[i]);
    if (c != 0) return c < 0;
  }
  return a.components.size() < b.components.size();
}

std::vector<std::string> elements_of(const fs::path& path) {
  std::vector<std::string> out;
  for (const fs::path& element : path) out.push_back(io::path_to_utf8(element));
  return out;
}

fs::path normal_absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  fs::path normal = absolute.lexically_normal();
  // "a/b/" and "a/b" name the same folder; the trailing empty element would never match.
  if (!normal.empty() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

// The device and inode of a folder, following links; what tells a cycle.
using FolderId = std::pair<uint64_t, uint64_t>;
std::optional<FolderId> folder_id(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FolderId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

class Walk {
 public:
  Walk(const fs::path& root, const fs::path& dumpFolder)
      : mRoot(root), mDumpElements(elements_of(normal_absolute(dumpFolder))) {}

  std::vector<Candidate> run() {
    const std::optional<FolderId> rootId = folder_id(mRoot);
    if (rootId) {
      mAncestors.push_back(*rootId);
      mEntered[*rootId] = 0;
    }
    walk_folder(mRoot, 0);
    return std::move(mCandidates);
  }

 private:
  bool inside_dump_folder(const fs::path& path) const {
    const std::vector<std::string> elements = elements_of(normal_absolute(path));
    if (mDumpElements.empty() || elements.size() < mDumpElements.size()) return false;
    for (size_t i = 0; i < mDumpElements.size(); ++i) {
      if (!equal_ignoring_case(mDumpElements[i], elements[i])) return false;
    }
    return true;
  }

  void enter_folder(const fs::path& path, uint32_t depth) {
    if (inside_dump_folder(path)) return;  // nothing in it could be kept
    if (depth > kMaxScanDepth) {
      if (!mDepthWarned) {
        log(kTextureLog, LogLevel::Warning, "texture_replacement: not scanning {}: more than {} folders deep",
            io::path_to_utf8(path), kMaxScanDepth);
        mDepthWarned = true;
      }
      return;
    }
    const std::optional<FolderId> id = folder_id(path);
    if (!id) return;
    if (std::find(mAncestors.begin(), mAncestors.end(), *id) != mAncestors.end()) {
      log(kTextureLog, LogLevel::Warning, "texture_replacement: not scanning {} again: a link leads back into it",
          io::path_to_utf8(path));
      return;
    }
    // Folders are walked in sort order, so the first path into a folder sorts before every later
    // one, and everything below a later path is found below the first one too, under a path that
    // sorts first. A later path is walked again only when it is shallower (the depth limit may
    // have cut the first walk short): links that join again cost one walk per depth, not per path.
    const auto [entered, first] = mEntered.try_emplace(*id, depth);
    if (!first) {
      if (entered->second <= depth) return;
      entered->second = depth;
    }
    mAncestors.push_back(*id);
    walk_folder(path, depth);
    mAncestors.pop_back();
  }

  void walk_folder(const fs::path& folder, uint32_t depth) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      mEnded = true;
      return;
    }
    // The folder's listing first, in sort order; a listing that fails part-way ends the walk once
    // what was listed has been walked.
    std::vector<std::pair<std::string, fs::directory_entry>> entries;
    for (; it != fs::directory_iterator();) {
      entries.emplace_back(io::path_to_utf8(it->path().filename()), *it);
      it.increment(ec);
      if (ec) break;
    }
    const bool listingFailed = static_cast<bool>(ec);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return compare_element(a.first, b.first) < 0; });
    for (const auto& [name, entry] : entries) {
      if (mEnded) break;
      std::error_code statusError;
      const fs::file_status status = entry.status(statusError);
      if (statusError) {
        // Vanished, a link to a name that cannot exist (through a plain file, or past the file
        // system's name length), or a link chain that never ends (its type cannot be determined):
        // skipped.
        if (statusError != std::errc::no_such_file_or_directory && statusError != std::errc::not_a_directory &&
            statusError != std::errc::filename_too_long &&
            statusError != std::errc::too_many_symbolic_link_levels) {
          throw fs::filesystem_error("directory_entry::status", entry.path(), statusError);
        }
      } else if (fs::is_directory(status)) {
        enter_folder(entry.path(), depth + 1);
      } else if (fs::is_regular_file(status)) {
        consider_file(entry.path());
      }
    }
    if (listingFailed) mEnded = true;
  }

  void consider_file(const fs::path& path) {
    if (inside_dump_folder(path)) return;
    const std::string name = io::path_to_utf8(path.filename());
    if (!has_dds_extension(name) && !has_png_extension(name)) return;
    if (is_mip_file_stem(std::string_view(name).substr(0, name.rfind('.')))) return;
    Candidate candidate;
    candidate.path = path;
    const fs::path relative = path.lexically_relative(mRoot);
    if (relative.empty()) {
      candidate.components.push_back(name);
    } else {
      candidate.components = elements_of(relative);
    }
    mCandidates.push_back(std::move(candidate));
  }

  fs::path mRoot;
  std::vector<std::string> mDumpElements;
  std::vector<FolderId> mAncestors;
  absl::flat_hash_map<FolderId, uint32_t> mEntered;  // the smallest depth each folder was entered at
  std::vector<Candidate> mCandidates;
  bool mEnded = false;
  bool mDepthWarned = false;
};

}  // namespace

fs::path dump_folder() { return io::path_from_utf8(cache_path()) / "texture_dumps"; }

std::vector<RegistrationHandle> load_registrations(const fs::path& root, int32_t priority) {
  std::vector<RegistrationHandle> handles;
  if (root.empty()) return handles;
  if (!io::create_directory(root)) return handles;
  const fs::path dumps = dump_folder();
  if (config().dumpTextures && !io::create_directory(dumps)) return handles;

  std::vector<Candidate> candidates = Walk(root, dumps).run();
  std::sort(candidates.begin(), candidates.end(), candidate_less);

  absl::flat_hash_set<TextureKey> seen;
  for (const Candidate& candidate : candidates) {
    const std::optional<TextureKey> key = parse_replacement_file_name(candidate.components.back());
    if (!key || !seen.insert(*key).second) continue;
    handles.push_back(register_scanned_file(*key, candidate.path, priority));
  }

  if (log_enabled(LogLevel::Info)) {
    log(kTextureLog, LogLevel::Info, "Loaded {} texture replacement registrations from {}", handles.size(),
        io::path_to_utf8(root));
  }
  return handles;
}

}  // namespace nimbus::texture_replacement
