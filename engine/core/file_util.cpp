/*
 * Replaces and reads whole files and tests whether one path lies under another. The functions
 * share no state, and the reader and writer report failure through the return value, with a reason
 * only if the caller passed a string for it. The folder test works on names alone, so neither path
 * has to exist.
 */
#include "engine/core/file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace engine {

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::filesystem::path target(path);
  std::error_code ec;
  // An error here is not reported itself; the open below then fails and gives the reason.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // The temporary file stays in the target's folder because rename cannot cross file systems; the
  // process id keeps two processes off the same name.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close and unlink may overwrite errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("cannot write " + tmp + ": " + why);
    }
    // A write may be partial: 10 bytes with 4 taken leaves the next pass to send 6 from offset 4.
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail("cannot flush " + tmp + ": " + why);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail("cannot replace " + path + ": " + why);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  return out.str();
}

namespace {

std::filesystem::path Resolved(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return {};
  return p.lexically_normal();
}

}  // namespace

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  // A NUL would end the path early in system calls, while this comparison would see all of it.
  if (path.empty() || folder.empty() || path.find('\0') != std::string::npos) return false;
  const std::filesystem::path p = Resolved(path), root = Resolved(folder);
  if (p.empty() || root.empty()) return false;
  // A trailing "/" of the folder is an empty last element.
  auto r = root.begin(), e = p.begin();
  for (; r != root.end(); ++r, ++e) {
    if (r->empty() && std::next(r) == root.end()) break;
    // A path that runs out first is outside: "/data" against "/data/app".
    if (e == p.end() || *e != *r) return false;
  }
  return true;
}

}  // namespace engine
