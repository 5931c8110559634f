#pragma once
// Bringing a user's files from one folder into another without losing or replacing any:
// what PlatformSettleUserData and PlatformSettleDocumentsFolder (Folders.h) do with the
// folders older releases left.
//
// An entry moves by rename where the file system allows it. Where it refuses (another file
// system, no right to take the entry out of its folder, a read-only source), the entry is
// copied instead: written beside its new name under a passing hidden name, its permissions
// and modification time kept, flushed to the disk, checked byte for byte against the
// source, put in place, and only then is the source removed (a source that changed since it
// was read stays). Nothing is ever put in place over an existing name.
//
// A copy on its way has a hidden name, ".<name>.moving-<pid>-<n>". A merge that was stopped
// before putting its copies in place (killed, crashed) leaves them; the next merge through
// those folders takes away the ones whose process is at work no more, and never moves one as
// a file of the user's.
//
// Links: a link moves as a link, naming what it named (a relative one that names something
// outside the folder merged is made absolute). A link in `into` to a folder that the user
// owns counts as that folder, and what `from` holds of that name joins the folder it names
// (a preset folder kept on a data disk); a link in `from` to the folder that `into` holds or
// names goes. A link in `into` to a folder of another user, or to one that holds `from` or
// lies in it, is not followed: what would go into it stays in `from`, with a log line at each
// merge. A link in `from` to another folder that the user owns below the home folder, apart
// from both folders merged and from every folder the merge already goes through (the one a
// link "sub -> ." in it names, say), where `into` holds a folder of its name, is merged as
// that folder: its files join `into`'s, and the link goes once the folder it names is empty
// (the folder stays). Nothing moves out of a folder elsewhere (a data disk, the system's
// folders, whoever runs the merge): another link in `from` where `into` holds a folder is
// kept beside as an entry of another kind, still naming what it named, or goes where `into`
// holds the same link.
//
// A folder of `from` that cannot be read stays with everything in it, with a log line at
// each merge.
//
// Threads: [any-thread]; two processes of one user may merge the same folders at once, and a
// file that both move is kept once.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

// rename that never replaces: renameat2 with RENAME_NOREPLACE; where the file system lacks
// the flag (NFS answers EINVAL), a file or link is linked under its new name and then
// unlinked under the old one, which fails on an existing name as the flag does, and a
// folder is left to the caller (EINVAL), who makes it and moves what it holds. Returns 0 or
// the errno.
int PlatformRenameWithoutReplacing(const std::string& from, const std::string& to);

// Both are regular files of the same size and bytes (a file and itself too).
bool PlatformSameBytes(const std::string& a, const std::string& b);

// Moves the folder from to the name to as PlatformRenameWithoutReplacing does, and keeps its
// links naming what they named: a relative link that names something outside root (a real
// folder holding from, or from itself), which stays where it is, names it then by its
// absolute path. Returns 0 or the errno of the move (the folder stays where it is then).
int PlatformMoveFolderKeepingLinks(const std::string& from, const std::string& to, const std::string& root);

class PlatformFolderMerge {
 public:
  // Moves what `from` holds into `into`, both existing folders. shared names the folder
  // whose files seeded both as preset folders ("" where there is none); home is the user's
  // home folder, the only place whose folders a link of `from` brings files from ("" for
  // none); made says that the merge itself made `into` a moment ago.
  PlatformFolderMerge(std::string from, std::string into, std::string shared, std::string home, bool made = false);

  // Every entry of `from` that `into` lacks goes in, stepping into folders both hold; a file
  // both hold with the same bytes goes from `from`. Two files that differ are both kept: the
  // newer by modification time under the name and the other beside it, "Name (older
  // copy).ext", with one log line (SystemLog); a copy that an earlier merge kept so is not
  // kept twice. With a shared folder, a factory preset (a copy of the shared folder's file)
  // never takes the name from a preset that differs, whatever their times: the factory one
  // is kept as "Name (factory).ext". A factory preset that `into` lacks where `into` shows
  // that the user deleted presets since its folder was seeded stays out (and goes from
  // `from`); it comes in where that folder was not touched since its seeding (its time is
  // within a minute of its first file's), where a preset left as seeded there is of an older
  // factory set than the shared folder's, and in every folder the merge makes. An entry that
  // cannot be moved for another reason (an unreadable file or folder, one changed while
  // copied) stays in `from` with a log line naming the error. The folders emptied so go,
  // `from` too.
  // Returns false, with nothing moved, when a folder of `into` that is to take an entry
  // takes nothing (no right, a read-only file system, immutable) or a copy across file
  // systems finds no room: Failure() names the place and the error.
  bool Run();
  const std::string& Failure() const { return m_Failure; }

 private:
  enum class Step {
    kBring,       // source to target, a name `into` lacks
    kBringAside,  // source beside target under a clear name; target keeps the name
    kSwapIn,      // target beside itself under a clear name, source under the name
    kRemove,      // source goes: `into` holds the same, or it stays out
  };
  struct Action {
    Action(Step step, std::string source, std::string target, const char* tag = nullptr)
        : step(step), source(std::move(source)), target(std::move(target)), tag(tag) {}
    Step step;
    std::string source, target;
    const char* tag = nullptr;  // the clear name's word for a kept copy
    bool isFolder = false;
    std::string passing;  // the copy made beside the target ahead of time, "" where none
    struct stat read {};  // the source as the copy found it
  };

  // The removal of a source once the plan is carried out, provided it is still as found.
  static Action Removal(const std::string& source, const std::string& target, const struct stat& found);
  void Plan(const std::string& from, const std::string& into, const std::string& relative, bool made);
  // The real path of the folder that link names (named: its stat) where that folder's files
  // are to join the target's (Links, above); "" where the link is kept as a link.
  std::string FollowedFolder(const std::string& link, const struct stat& named) const;
  void PlanFolder(const std::string& source, const std::string& target, const std::string& relative, bool across);
  void PlanClash(const std::string& source, const std::string& target, const std::string& relative,
                 const struct stat& from, const struct stat& into, bool across);
  void Add(Action action, bool across);
  void DropFactoryCopies(const std::string& folder, const std::string& relative);
  bool BringsFactoryCopies(const std::string& folder, const std::string& relative) const;
  bool HoldsOnlyFactoryCopies(const std::string& folder, const std::string& relative) const;
  bool IsFactoryCopy(const std::string& path, const std::string& relative) const;
  void Execute(Action& action);
  void Drop(Action& action);
  std::string Place(Action& action, const char* tag, int number);
  std::string PlaceFolder(Action& action, const std::string& to);
  void Fail(int error, const std::string& path);
  void Left(const std::string& source, const std::string& reason);

  std::string m_From, m_Into, m_Shared, m_Home;
  // What moves with the links in it (real paths): the outermost merge's `from`, and the
  // folders named by the links of `from` that the merge follows.
  std::vector<std::string> m_LinkRoots;
  std::string m_RealFrom, m_RealInto, m_RealHome;  // the real paths of m_From, m_Into and m_Home
  bool m_Made;
  std::vector<Action> m_Actions;
  std::vector<std::string> m_MadeFolders;  // by the plan, in order
  std::vector<std::string> m_Emptied;      // folders of `from` to remove when empty, deepest first
  std::vector<std::string> m_Notes;        // lines the plan has to tell once the merge runs
  std::string m_Writable;  // the last folder found to take entries
  bool m_Failed = false;
  std::string m_Failure;
};
