#include "platform/paths/FolderMerge.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/appkit/SystemLog.h"

namespace {

// The words of the clear names under which the other of two differing copies is kept.
constexpr const char* kOlderCopy = "older copy";
constexpr const char* kFactoryCopy = "factory";
constexpr const char* kOtherKind = "other copy";  // a file where the other folder has a folder, or the reverse
constexpr const char* kClearTags[] = {kOlderCopy, kFactoryCopy, kOtherKind};

// How long seeding a preset folder from the shared one takes at most, in nanoseconds (a
// minute): a folder's files written within it of its first file are the seeded copies, and
// a folder changed no later was not touched since.
constexpr long long kSeedingNanoseconds = 60LL * 1000000000LL;

// Why an entry was not moved, where no errno says it.
constexpr int kChangedWhileCopied = -1;

std::string Joined(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string Below(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "/" + name;
}

std::string Parent(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool Look(const std::string& path, struct stat& info) { return lstat(path.c_str(), &info) == 0; }

bool Exists(const std::string& path) {
  struct stat info;
  return Look(path, info);
}

long long Nanoseconds(const struct timespec& time) { return time.tv_sec * 1000000000LL + time.tv_nsec; }

std::string Reason(int error) {
  return error == kChangedWhileCopied ? std::string("it changed while it was copied") : std::strerror(error);
}

// The names in folder; 0, or the errno where it cannot be listed (no right to read it).
int ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* listing = opendir(folder.c_str());
  if (!listing) return errno;
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  closedir(listing);
  return error;
}

// The names in folder, none where it cannot be listed: for what only looks (a folder's
// copies on their way, its factory presets, its links).
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  ListFolder(folder, names);
  return names;
}

// The first bytes of text, at most size of them, without splitting a UTF-8 character. Only a
// character the cut would split goes whole; bytes that make no character (a stray
// continuation byte, a lead byte without its continuations) are each one of their own, so a
// name of any bytes keeps as many as fit.
std::string CutToFit(const std::string& text, size_t size) {
  if (text.size() <= size) return text;
  auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  if ((byte(size) & 0xC0) != 0x80) return text.substr(0, size);
  for (size_t lead = size; lead > 0 && size - lead < 3;) {
    --lead;
    if ((byte(lead) & 0xC0) == 0x80) continue;
    const unsigned char first = byte(lead);
    const size_t length = first >= 0xF8 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead + length <= size || lead + length > text.size()) break;
    for (size_t at = size; at < lead + length; ++at)
      if ((byte(at) & 0xC0) != 0x80) return text.substr(0, size);
    return text.substr(0, lead);
  }
  return text.substr(0, size);
}

// "Name (older copy).ext", "Name (older copy 2).ext", ... beside path, within the longest
// name a folder takes: the name before the extension is cut to make room (the whole name
// where the extension leaves none).
std::string ClearName(const std::string& path, const char* tag, int number) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = path.substr(0, slash + 1), name = path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  const std::string label = std::string(" (") + tag + (number > 1 ? " " + std::to_string(number) : std::string()) + ")";
  std::string stem = name, extension;
  if (dot != std::string::npos && dot > 0 && name.size() - dot + label.size() < NAME_MAX) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  return folder + CutToFit(stem, NAME_MAX - label.size() - extension.size()) + label + extension;
}

std::string FreeClearName(const std::string& path, const char* tag) {
  for (int number = 1;; ++number) {
    std::string name = ClearName(path, tag, number);
    if (!Exists(name)) return name;
  }
}

// ---- Copies on their way ---------------------------------------------------------------
// A copy on its way to its name, ".<name>.moving-<pid>-<n>", is always the copy of a source
// that is still in its place: a source goes only once its copy has its name. A merge that was
// stopped (killed, crashed, a power cut) leaves its copies so; the merges after it take them
// away where no process of that pid is at work any more, and never move them as files of the
// user's. A pid that a process has now is taken as at work, unless that process started
// after the copy was last written (the pid was given again); so a copy of a merge at work is
// never taken. A merge in a pid namespace of its own (a sandboxed host) is not seen: its
// copy may be taken away, and that merge then leaves the source where it is, with a log line,
// for its next start.

constexpr const char* kPassingWord = ".moving-";
// How much earlier than a process's real start its start may read (whole seconds of the
// boot time, clock ticks), in nanoseconds.
constexpr long long kStartReadingNanoseconds = 2LL * 1000000000LL;

// A name that a merge gives a copy on its way, and the pid in it.
bool IsPassingName(const std::string& name, pid_t& pid) {
  const size_t word = name.rfind(kPassingWord);
  if (name.empty() || name[0] != '.' || word == std::string::npos || word == 0) return false;
  const size_t digits = word + std::strlen(kPassingWord), dash = name.find('-', digits);
  if (dash == std::string::npos || dash == digits || dash - digits > 9 || dash + 1 == name.size()) return false;
  for (size_t i = digits; i < name.size(); ++i)
    if (i != dash && (name[i] < '0' || name[i] > '9')) return false;
  pid = static_cast<pid_t>(std::stol(name.substr(digits, dash - digits)));
  return pid > 0;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

// When the process of pid started, in nanoseconds since 1970; -1 where it cannot be told.
long long StartOf(pid_t pid) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(')');  // the process's name may hold anything
  if (name == std::string::npos) return -1;
  // After the name: the state, the third field, ...; the start is the 22nd, in clock ticks
  // since the boot.
  size_t at = name + 1;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return -1;
  const long long ticks = std::atoll(stat.c_str() + at + 1);
  const std::string system = ReadSmallFile("/proc/stat");
  const size_t boot = system.find("\nbtime ");
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (boot == std::string::npos || ticksPerSecond <= 0 || ticks <= 0) return -1;
  const long long booted = std::atoll(system.c_str() + boot + 7);
  return booted * 1000000000LL + ticks * (1000000000LL / ticksPerSecond);
}

// The merge that made the copy on its way at path, with pid, is at work no more.
bool MakerIsGone(const std::string& path, pid_t pid) {
  if (pid == getpid()) return false;
  struct stat copy;
  if (!Look(path, copy) || !(S_ISREG(copy.st_mode) || S_ISLNK(copy.st_mode))) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const long long started = StartOf(pid);
  return started >= 0 && started > Nanoseconds(copy.st_ctim) + kStartReadingNanoseconds;
}

// Takes away the copies in folder that merges no longer at work left on their way.
void SweepLeftCopies(const std::string& folder) {
  pid_t pid = 0;
  for (const std::string& name : NamesIn(folder))
    if (IsPassingName(name, pid) && MakerIsGone(Joined(folder, name), pid)) unlink(Joined(folder, name).c_str());
}

// ---- Links -----------------------------------------------------------------------------

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string result = real;
  free(real);
  return result;
}

bool Inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0);
}

// source is one of the copies an earlier merge kept beside target.
bool KeptBefore(const std::string& source, const std::string& target) {
  for (const char* tag : kClearTags)
    for (int number = 1;; ++number) {
      const std::string kept = ClearName(target, tag, number);
      if (!Exists(kept)) break;
      if (PlatformSameBytes(source, kept)) return true;
    }
  return false;
}

std::string LinkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), text, sizeof text);
  return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

// What stopped a copy: an errno (or kChangedWhileCopied), and whether it came from writing,
// that is from the receiving folder, or from reading the source.
struct CopyFailure {
  int error = 0;
  bool writing = false;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The folders that move with the links in them (real paths): the one merged, and the
// folders named by links that the merge follows.
using Roots = std::vector<std::string>;

// The text the link at source is to have once it is moved out of the folders below roots: a
// relative text that names something outside them, which stays where it is, becomes the
// absolute path of what it named; one that names something inside moves along with it and
// stays as it is.
std::string MovedLinkText(const std::string& source, const Roots& roots) {
  const std::string text = LinkText(source);
  if (text.empty() || text[0] == '/') return text;
  const std::string folder = RealPath(Parent(source));
  if (folder.empty()) return text;
  const std::string named = std::filesystem::path(folder + "/" + text).lexically_normal().string();
  for (const std::string& root : roots)
    if (Inside(named, root)) return text;
  return named;
}

// A fresh name beside target for the copy on its way there: hidden, this process's own, and
// within the longest name a folder takes (the target's name is cut to make room).
std::string PassingName(const std::string& target, int attempt) {
  const std::string suffix = kPassingWord + std::to_string(getpid()) + "-" + std::to_string(attempt);
  return Joined(Parent(target), "." + CutToFit(NameOf(target), NAME_MAX - 1 - suffix.size()) + suffix);
}

// Makes a link of text beside target (the copy of a link).
CopyFailure CopyLink(const std::string& target, const std::string& text, std::string& passing) {
  if (text.empty()) return {errno ? errno : EINVAL, false};
  for (int attempt = 0;; ++attempt) {
    passing = PassingName(target, attempt);
    if (symlink(text.c_str(), passing.c_str()) == 0) break;
    if (errno != EEXIST) return {errno, true};
  }
  if (LinkText(passing) == text) return {};
  unlink(passing.c_str());
  return {kChangedWhileCopied, false};
}

// Copies the regular file source to a passing name beside target, checked against the source.
CopyFailure CopyFile(const std::string& source, const std::string& target, const struct stat& read,
                     std::string& passing) {
  const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return {errno, false};
  int out = -1;
  for (int attempt = 0; out < 0; ++attempt) {
    passing = PassingName(target, attempt);
    out = open(passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) {
      const int error = errno;
      close(in);
      return {error, true};
    }
  }
  CopyFailure failure;
  std::vector<char> block(65536);  // off the stack: any thread of a host may settle the folders
  for (;;) {
    const ssize_t count = ::read(in, block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failure = {errno, false};
    if (count <= 0) break;
    if (!WriteAll(out, block.data(), static_cast<size_t>(count))) {
      failure = {errno, true};
      break;
    }
  }
  if (!failure.error) {
    fchmod(out, read.st_mode & 07777);
    const struct timespec times[2] = {read.st_atim, read.st_mtim};
    futimens(out, times);
    // Written through before the source goes: a power cut must not leave neither.
    if (fsync(out) != 0) failure = {errno, true};
  }
  if (close(out) != 0 && !failure.error) failure = {errno, true};
  close(in);
  if (!failure.error && !PlatformSameBytes(source, passing)) failure = {kChangedWhileCopied, false};
  if (failure.error) unlink(passing.c_str());
  return failure;
}

// Copies a file or a link to a passing name beside target (CopyFile, CopyLink; the link
// naming what it named, MovedLinkText of roots); a socket, pipe or device is no file of a
// user's and is not copied.
CopyFailure CopyBeside(const std::string& source, const std::string& target, const Roots& roots,
                       struct stat& read, std::string& passing) {
  if (!Look(source, read)) return {errno, false};
  if (S_ISLNK(read.st_mode)) return CopyLink(target, MovedLinkText(source, roots), passing);
  if (!S_ISREG(read.st_mode)) return {EOPNOTSUPP, false};
  return CopyFile(source, target, read, passing);
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Removes a source whose copy is in place, unless it is no longer what was copied.
void RemoveIfUnchanged(const std::string& source, const struct stat& read) {
  struct stat now;
  if (Look(source, now) && now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
      Nanoseconds(now.st_mtim) == Nanoseconds(read.st_mtim))
    unlink(source.c_str());
}

void Log(const std::string& line) { appkit::SystemLog(line.c_str()); }

std::string NotMoved(const std::string& source, const std::string& reason) {
  return "Not moved: " + source + ": " + reason;
}

// The links below folder (relative to it) whose text is to change once folder moves out of
// roots (MovedLinkText), with their new texts.
void LinksToRewrite(const std::string& folder, const std::string& below, const Roots& roots,
                    std::vector<std::pair<std::string, std::string>>& links) {
  for (const std::string& name : NamesIn(Joined(folder, below))) {
    const std::string relative = below.empty() ? name : below + "/" + name, path = Joined(folder, relative);
    struct stat info;
    if (!Look(path, info)) continue;
    if (S_ISDIR(info.st_mode)) {
      LinksToRewrite(folder, relative, roots, links);
    } else if (S_ISLNK(info.st_mode)) {
      std::string text = MovedLinkText(path, roots);
      if (text != LinkText(path)) links.emplace_back(relative, std::move(text));
    }
  }
}

// Puts a link of the new text in place of the moved link at path, where it still holds the
// text it had.
void RewriteLink(const std::string& path, const std::string& text, const std::string& old) {
  if (LinkText(path) != old) return;
  for (int attempt = 0;; ++attempt) {
    const std::string passing = PassingName(path, attempt);
    if (symlink(text.c_str(), passing.c_str()) == 0) {
      if (rename(passing.c_str(), path.c_str()) != 0) unlink(passing.c_str());
      return;
    }
    if (errno != EEXIST) return;
  }
}

int MoveFolderKeepingLinks(const std::string& from, const std::string& to, const Roots& roots) {
  std::vector<std::pair<std::string, std::string>> links;
  LinksToRewrite(from, std::string(), roots, links);
  std::vector<std::string> before;
  for (const auto& link : links) before.push_back(LinkText(Joined(from, link.first)));
  const int refused = PlatformRenameWithoutReplacing(from, to);
  if (refused != 0) return refused;
  for (size_t i = 0; i < links.size(); ++i) RewriteLink(Joined(to, links[i].first), links[i].second, before[i]);
  return 0;
}

}  // namespace

int PlatformMoveFolderKeepingLinks(const std::string& from, const std::string& to, const std::string& root) {
  return MoveFolderKeepingLinks(from, to, {RealPath(root)});
}

int PlatformRenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat info;
  if (Look(from, info) && S_ISDIR(info.st_mode)) return EINVAL;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // Failing, the file keeps both names, which a later merge finds to be one file.
  unlink(from.c_str());
  return 0;
}

bool PlatformSameBytes(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_size != second.st_size) return false;
  if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  char x[4096], y[4096];
  while (left && right) {
    left.read(x, sizeof x);
    right.read(y, sizeof y);
    if (left.gcount() != right.gcount() || std::char_traits<char>::compare(x, y, static_cast<size_t>(left.gcount())))
      return false;
  }
  return !left && !right;
}

PlatformFolderMerge::Action PlatformFolderMerge::Removal(const std::string& source, const std::string& target,
                                                         const struct stat& found) {
  Action action(Step::kRemove, source, target);
  action.read = found;
  return action;
}

PlatformFolderMerge::PlatformFolderMerge(std::string from, std::string into, std::string shared, std::string home,
                                         bool made)
    : m_From(std::move(from)), m_Into(std::move(into)), m_Shared(std::move(shared)), m_Home(std::move(home)),
      m_Made(made) {}

bool PlatformFolderMerge::Run() {
  m_RealFrom = RealPath(m_From);
  m_RealInto = RealPath(m_Into);
  m_RealHome = m_Home.empty() ? std::string() : RealPath(m_Home);
  if (m_LinkRoots.empty()) m_LinkRoots.push_back(m_RealFrom);
  // First the plan, which copies ahead of time what cannot be renamed (another file
  // system): where the receiving folder takes nothing, nothing has moved yet, and the
  // caller can use the files where they are.
  Plan(m_From, m_Into, std::string(), m_Made);
  if (m_Failed) {
    for (const Action& action : m_Actions)
      if (!action.passing.empty()) unlink(action.passing.c_str());
    for (auto folder = m_MadeFolders.rbegin(); folder != m_MadeFolders.rend(); ++folder) rmdir(folder->c_str());
    return false;
  }
  for (const std::string& note : m_Notes) Log(note);
  for (Action& action : m_Actions) Execute(action);
  for (const std::string& folder : m_Emptied) {
    struct stat link, named;
    // A link followed as the folder it names goes once that folder is empty; the folder, the
    // user's, stays.
    if (Look(folder, link) && S_ISLNK(link.st_mode)) {
      std::vector<std::string> left;
      if (stat(folder.c_str(), &named) == 0 && S_ISDIR(named.st_mode) && ListFolder(folder, left) == 0 && left.empty())
        unlink(folder.c_str());
    } else {
      rmdir(folder.c_str());
    }
  }
  return true;
}

void PlatformFolderMerge::Plan(const std::string& from, const std::string& into, const std::string& relative,
                               bool made) {
  struct stat folder;
  if (stat(into.c_str(), &folder) != 0) return Fail(errno, into);
  SweepLeftCopies(into);
  SweepLeftCopies(from);
  // Asked before anything is made in the folder, which would change its time.
  const bool factoryComes = made || m_Shared.empty() || BringsFactoryCopies(into, relative);
  std::vector<std::string> names;
  if (const int error = ListFolder(from, names)) {
    // A folder that cannot be read (no right to) stays with what it holds, and is told.
    m_Notes.push_back(NotMoved(from, Reason(error)));
    return;
  }
  for (const std::string& name : names) {
    if (m_Failed) return;
    pid_t maker = 0;
    if (IsPassingName(name, maker)) continue;  // another merge's, at work
    const std::string source = Joined(from, name), target = Joined(into, name), below = Below(relative, name);
    struct stat theirs, ours;
    if (!Look(source, theirs)) continue;  // another process moved it a moment ago
    bool held = Look(target, ours);
    const bool across = theirs.st_dev != folder.st_dev;
    struct stat named {}, naming {};
    if (held && (S_ISLNK(theirs.st_mode) || S_ISLNK(ours.st_mode)) && stat(target.c_str(), &named) == 0 &&
        S_ISDIR(named.st_mode) && stat(source.c_str(), &naming) == 0 && S_ISDIR(naming.st_mode)) {
      if (naming.st_dev == named.st_dev && naming.st_ino == named.st_ino) {
        // Both name one folder: a link of the source's to it goes, and a folder that a link
        // of the target's names stays where it is.
        if (S_ISLNK(theirs.st_mode)) Add(Removal(source, target, theirs), false);
        continue;
      }
      // A link of the source's to another folder of the user's: the files of the folder it
      // names join the target's, as the files of a folder do (else the link would be kept
      // aside, where nothing reads it). One that is not followed is a link on both sides.
      const std::string followed = S_ISLNK(theirs.st_mode) ? FollowedFolder(source, naming) : std::string();
      if (!S_ISLNK(theirs.st_mode) || !followed.empty()) {
        if (S_ISLNK(ours.st_mode)) {
          // A link to a folder (a user's preset folder on a data disk) is that folder, where
          // it is the user's own and apart from the folder merged; else the source stays.
          const std::string real = RealPath(target);
          if (named.st_uid != geteuid() || real.empty() || Inside(real, m_RealFrom) || Inside(m_RealFrom, real)) {
            Left(source, target + " is a link to " +
                             (named.st_uid != geteuid() ? "a folder of another user"
                                                        : "a folder that holds it or lies in it"));
            continue;
          }
          ours = named;
        }
        if (!followed.empty()) {
          theirs = naming;
          m_LinkRoots.push_back(followed);
        }
      }
    }
    if (S_ISDIR(theirs.st_mode)) {
      if (held && S_ISDIR(ours.st_mode)) {
        Plan(source, target, below, made);
      } else if (!held && !factoryComes && HoldsOnlyFactoryCopies(source, below)) {
        DropFactoryCopies(source, below);
      } else {
        const std::string to = held ? FreeClearName(target, kOtherKind) : target;
        if (held) m_Notes.push_back(source + " is of another kind than " + target + ": it is kept as " + to);
        PlanFolder(source, to, below, across);
      }
      continue;
    }
    if (!held) {
      if (!factoryComes && IsFactoryCopy(source, below)) Add(Removal(source, target, theirs), false);
      else Add(Action(Step::kBring, source, target), across);
    } else if (S_ISREG(theirs.st_mode) && S_ISREG(ours.st_mode)) {
      if (PlatformSameBytes(source, target) || KeptBefore(source, target)) Add(Removal(source, target, theirs), false);
      else PlanClash(source, target, below, theirs, ours, across);
    } else if (S_ISLNK(theirs.st_mode) && S_ISLNK(ours.st_mode) &&
               (LinkText(source) == LinkText(target) || MovedLinkText(source, m_LinkRoots) == LinkText(target))) {
      Add(Removal(source, target, theirs), false);
    } else if (!KeptBefore(source, target)) {
      Add(Action(Step::kBringAside, source, target, kOtherKind), across);
    } else {
      Add(Removal(source, target, theirs), false);
    }
  }
  m_Emptied.push_back(from);
}

std::string PlatformFolderMerge::FollowedFolder(const std::string& link, const struct stat& named) const {
  if (named.st_uid != geteuid()) return std::string();
  // Below the home folder only: a folder elsewhere (a data disk, or the system's own, which
  // the superuser owns) is never emptied into the plug-in's.
  const std::string real = RealPath(link);
  if (real.empty() || real == m_RealHome || !Inside(real, m_RealHome)) return std::string();
  if (Inside(real, m_RealInto) || Inside(m_RealInto, real)) return std::string();
  // Apart from every folder the merge already goes through, `from` among them: a link to
  // itself ("sub -> .") or to a folder another link brings would bring its files again.
  if (Inside(real, m_RealFrom) || Inside(m_RealFrom, real)) return std::string();
  for (const std::string& root : m_LinkRoots)
    if (Inside(real, root) || Inside(root, real)) return std::string();
  return real;
}

void PlatformFolderMerge::PlanFolder(const std::string& source, const std::string& target,
                                     const std::string& relative, bool across) {
  if (!across) {
    Action action(Step::kBring, source, target);
    action.isFolder = true;
    return Add(std::move(action), false);
  }
  // A folder that cannot be read stays, and no empty one is made for it.
  if (DIR* listing = opendir(source.c_str())) {
    closedir(listing);
  } else {
    m_Notes.push_back(NotMoved(source, Reason(errno)));
    return;
  }
  if (mkdir(target.c_str(), 0777) != 0) return Fail(errno, target);
  m_MadeFolders.push_back(target);
  Plan(source, target, relative, true);
}

void PlatformFolderMerge::PlanClash(const std::string& source, const std::string& target,
                                    const std::string& relative, const struct stat& from, const struct stat& into,
                                    bool across) {
  const char* tag = kOlderCopy;
  bool sourceWins = Nanoseconds(from.st_mtim) > Nanoseconds(into.st_mtim);
  if (!m_Shared.empty()) {
    const bool sourceFactory = IsFactoryCopy(source, relative), targetFactory = IsFactoryCopy(target, relative);
    if (sourceFactory != targetFactory) {
      tag = kFactoryCopy;
      sourceWins = targetFactory;
    }
  }
  Add({sourceWins ? Step::kSwapIn : Step::kBringAside, source, target, tag}, across);
}

void PlatformFolderMerge::Add(Action action, bool across) {
  // A folder that takes nothing (read-only, immutable, not the user's) is found before
  // anything moves, so that the caller can use the files where they are.
  const std::string folder = Parent(action.target);
  if (action.step != Step::kRemove && folder != m_Writable) {
    if (access(folder.c_str(), W_OK) != 0) return Fail(errno, folder);
    m_Writable = folder;
  }
  // A link whose text is to change is made anew beside its target, as a copy is.
  struct stat link;
  if (across || (action.step != Step::kRemove && !action.isFolder && Look(action.source, link) &&
                 S_ISLNK(link.st_mode) && MovedLinkText(action.source, m_LinkRoots) != LinkText(action.source))) {
    const CopyFailure failure = CopyBeside(action.source, action.target, m_LinkRoots, action.read, action.passing);
    if (failure.writing) return Fail(failure.error, folder);
    if (failure.error) return Left(action.source, Reason(failure.error));
  }
  m_Actions.push_back(std::move(action));
}

void PlatformFolderMerge::DropFactoryCopies(const std::string& folder, const std::string& relative) {
  for (const std::string& name : NamesIn(folder)) {
    const std::string path = Joined(folder, name);
    struct stat info;
    if (!Look(path, info)) continue;
    if (S_ISDIR(info.st_mode)) DropFactoryCopies(path, Below(relative, name));
    else m_Actions.push_back(Removal(path, std::string(), info));
  }
  m_Emptied.push_back(folder);
}

bool PlatformFolderMerge::BringsFactoryCopies(const std::string& folder, const std::string& relative) const {
  struct stat info;
  if (!Look(folder, info)) return true;
  std::vector<std::pair<std::string, long long>> files;
  long long first = LLONG_MAX;
  for (const std::string& name : NamesIn(folder)) {
    struct stat file;
    pid_t maker = 0;
    if (IsPassingName(name, maker)) continue;  // another merge's copy, with its source's time
    if (!Look(Joined(folder, name), file) || !S_ISREG(file.st_mode)) continue;
    files.emplace_back(name, Nanoseconds(file.st_mtim));
    if (files.back().second < first) first = files.back().second;
  }
  // A folder without files: the user emptied it.
  if (files.empty()) return false;
  // Nothing came or went since the folder was seeded: nothing was deleted.
  const long long seeded = first + kSeedingNanoseconds;
  if (Nanoseconds(info.st_mtim) <= seeded) return true;
  // A preset left as it was seeded, and unlike today's shared one: the folder was seeded
  // with an older factory set, and today's presets it lacks may never have been in it.
  for (const auto& [name, time] : files) {
    const std::string shared = Joined(m_Shared, Below(relative, name));
    if (time <= seeded && Exists(shared) && !PlatformSameBytes(Joined(folder, name), shared)) return true;
  }
  return false;
}

bool PlatformFolderMerge::HoldsOnlyFactoryCopies(const std::string& folder, const std::string& relative) const {
  std::vector<std::string> names;
  if (ListFolder(folder, names) != 0) return false;  // unread: not known to be the factory's
  for (const std::string& name : names) {
    const std::string path = Joined(folder, name);
    struct stat info;
    if (!Look(path, info)) continue;
    const bool factory = S_ISDIR(info.st_mode) ? HoldsOnlyFactoryCopies(path, Below(relative, name))
                                               : IsFactoryCopy(path, Below(relative, name));
    if (!factory) return false;
  }
  return true;
}

bool PlatformFolderMerge::IsFactoryCopy(const std::string& path, const std::string& relative) const {
  return !m_Shared.empty() && PlatformSameBytes(path, Joined(m_Shared, relative));
}

void PlatformFolderMerge::Execute(Action& action) {
  std::string kept;  // where the other of two copies went
  switch (action.step) {
    case Step::kRemove:
      // Changed since the plan found it (a user's edit while the plan copied): it stays.
      RemoveIfUnchanged(action.source, action.read);
      return;
    case Step::kBring:
      kept = Place(action, action.tag, 0);
      if (kept == action.target) return;
      break;
    case Step::kBringAside:
      kept = Place(action, action.tag, 1);
      break;
    case Step::kSwapIn: {
      std::string aside;
      int moved = 0;
      for (int number = 1;; ++number) {
        // Another merge of the same folders (another host's) put the same in place meanwhile.
        if (PlatformSameBytes(action.passing.empty() ? action.source : action.passing, action.target))
          return Drop(action);
        aside = ClearName(action.target, action.tag, number);
        moved = PlatformRenameWithoutReplacing(action.target, aside);
        if (moved != EEXIST) break;
      }
      if (moved == ENOENT) {
        kept = Place(action, action.tag, 0);
        if (kept == action.target) return;
      } else if (moved != 0) {
        // The target cannot make way: it keeps its name, and the source goes beside it.
        kept = Place(action, kOtherKind, 1);
        if (!kept.empty())
          Log(action.target + " could not be moved aside (" + Reason(moved) + "): " + action.source + " is kept as " + kept);
        return;
      } else {
        const std::string placed = Place(action, action.tag, 0);
        // The source stayed or went (another process took it): the target takes its name back.
        if (placed.empty() && PlatformRenameWithoutReplacing(aside, action.target) == 0) return;
        kept = placed == action.target ? aside : placed;
      }
      break;
    }
  }
  if (kept.empty()) return;
  if (action.tag == kOtherKind) return Log(action.source + " is of another kind than " + action.target + ": it is kept as " + kept);
  const bool factory = action.tag == kFactoryCopy;
  Log(action.source + " and " + action.target + " differed: " + (factory ? "the user's preset" : "the newer") +
      " is kept as " + action.target + ", " + (factory ? "the factory one" : "the other") + " as " + kept);
}

// The action's entry goes as the same as one in place: its copy, and the source unless it
// changed since it was copied.
void PlatformFolderMerge::Drop(Action& action) {
  if (action.passing.empty()) {
    unlink(action.source.c_str());
    return;
  }
  unlink(action.passing.c_str());
  action.passing.clear();
  RemoveIfUnchanged(action.source, action.read);
}

// Puts the action's entry (its copy made ahead of time, else the source itself) at the
// target's name (number 0) or its clear name of tag and number, never over an existing name:
// where something is there (another process put it there meanwhile, or an earlier merge kept
// it so), the entry goes as the same, or under the next clear name. Returns where it went, ""
// where it stayed or went as the same.
std::string PlatformFolderMerge::Place(Action& action, const char* tag, int number) {
  if (!tag) tag = kOlderCopy;
  const std::string to = number ? ClearName(action.target, tag, number) : action.target;
  if (action.isFolder) return PlaceFolder(action, to);
  std::string place = to;
  for (;;) {
    const bool copied = !action.passing.empty();
    const std::string& entry = copied ? action.passing : action.source;
    const int refused = PlatformRenameWithoutReplacing(entry, place);
    if (refused == 0) {
      if (copied) {
        // The copy's new name written through before the source goes: a power cut must not
        // leave it under the passing name alone.
        SyncFolder(Parent(place));
        RemoveIfUnchanged(action.source, action.read);
      }
      return place;
    }
    if (refused == EEXIST) {
      if (PlatformSameBytes(entry, place)) {
        Drop(action);
        return std::string();
      }
      place = ClearName(action.target, tag, ++number);
      continue;
    }
    if (refused == ENOENT && !copied) return std::string();  // another process moved it
    if (copied) {
      unlink(action.passing.c_str());
      action.passing.clear();
      Left(action.source, Reason(refused));
      return std::string();
    }
    // The file system refuses the move: the file is copied across.
    const CopyFailure failure = CopyBeside(action.source, place, m_LinkRoots, action.read, action.passing);
    if (failure.error) {
      Left(action.source, Reason(failure.error));
      return std::string();
    }
  }
}

std::string PlatformFolderMerge::PlaceFolder(Action& action, const std::string& to) {
  const int refused = MoveFolderKeepingLinks(action.source, to, m_LinkRoots);
  if (refused == 0) return to;
  if (refused == ENOENT) return std::string();
  // Made a moment ago by another process, or not to be moved whole (no RENAME_NOREPLACE,
  // another file system after all): the folder is merged entry by entry.
  struct stat info;
  const bool made = !(Look(to, info) && S_ISDIR(info.st_mode));
  if (made && mkdir(to.c_str(), 0777) != 0) {
    Left(action.source, Reason(errno));
    return std::string();
  }
  PlatformFolderMerge inner(action.source, to, std::string(), m_Home, made);
  inner.m_LinkRoots = m_LinkRoots;
  if (!inner.Run()) {
    if (made) rmdir(to.c_str());
    Left(action.source, inner.Failure());
    return std::string();
  }
  // The folder stayed (unread, told by the inner merge): the one made for it goes if empty.
  if (made && Exists(action.source) && rmdir(to.c_str()) == 0) return std::string();
  return to;
}

void PlatformFolderMerge::Fail(int error, const std::string& path) {
  if (m_Failed) return;
  m_Failed = true;
  m_Failure = path + ": " + Reason(error);
}

void PlatformFolderMerge::Left(const std::string& source, const std::string& reason) { Log(NotMoved(source, reason)); }
