// Replacing a file on a real file system: symbolic links planted by other users, what the old
// file was (owner, group, mode, ACL, extended attributes), the temporary file while the article
// is written, and the folders where a rename cannot be done. Other users are made with setpriv
// and setresuid, so most of these need root (as in CI) and are skipped without it.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/files.h"

namespace {

using testing_support::Listing;

// Users of the tests' own; no account of the machine is needed for them.
constexpr uid_t kPlanter = 4242;  // plants links and owns files
constexpr uid_t kSaver = 4243;    // saves when root does not
constexpr gid_t kShared = 4300;   // a group of a folder

const std::string kSaved = "new\r\n";  // what Save() writes

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int Shell(const std::string& command) {
  return std::system(command.c_str());
}

// The command run as another user with one group and no others.
std::string As(uid_t user, gid_t group, const std::string& command) {
  return "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(group) +
         " --clear-groups sh -c '" + command + "'";
}

enum Outcome { kSavedOk = 0, kRefused = 1, kNotWritten = 2, kNoUser = 3 };

// Saves "new" under `path` through the console's file operations.
int Save(const std::string& path) {
  console::TextFile* file = console::OpenTextForWrite(path);
  if (file == nullptr) return kRefused;
  console::FilePutString("new\n", file);
  return console::CloseFile(file) ? kSavedOk : kNotWritten;
}

// Save() in a child process that runs as `user` with `groups` (root: as it is), so that the
// test itself keeps its own ids.
int SaveAs(uid_t user, const std::vector<gid_t>& groups, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (user != 0 &&
        (setgroups(groups.size(), groups.data()) != 0 ||
         setresgid(groups[0], groups[0], groups[0]) != 0 || setresuid(user, user, user) != 0)) {
      _exit(kNoUser);
    }
    _exit(Save(path));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "other users are needed, and only root can be them";
    if (Shell("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    char pattern[] = "/tmp/qw-save-XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // other users reach the folders inside
  }
  void TearDown() override {
    if (dir_.empty()) return;
    Shell("chattr -R -a '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'");
  }
  std::string operator/(const std::string& name) const { return dir_ + "/" + name; }
  // A folder of this mode and owners, made as root.
  std::string Folder(const std::string& name, mode_t mode, uid_t owner, gid_t group) {
    const std::string path = *this / name;
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(chown(path.c_str(), owner, group), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
  std::string dir_;
};

struct LinkCase {
  const char* what;
  mode_t folderMode;
  uid_t folderOwner;
  uid_t linkOwner;  // who plants the link (with setpriv)
  uid_t saver;
  bool followed;
};

// Links are followed as the kernel follows them where it protects shared folders: in a sticky
// folder everybody may write, only a link of the user's own or of the folder's owner. The folder
// belongs to the planter's group, so the planter may write it in every case.
const LinkCase kLinkCases[] = {
    {"another user's link in a shared sticky folder", 01777, 0, kPlanter, 0, false},
    {"another user's link there, saved by a third user", 01777, 0, kPlanter, kSaver, false},
    {"the saver's own link there", 01777, 0, kSaver, kSaver, true},
    {"the folder owner's link there", 01777, kPlanter, kPlanter, 0, true},
    {"another user's link, sticky folder only its group may write", 01775, 0, kPlanter, 0, true},
    {"another user's link, a folder everybody may write, not sticky", 0777, 0, kPlanter, 0, true},
};

void CheckLinkCase(const LinkCase& c, const std::string& folder, const std::string& victim,
                   const std::string& missing) {
  const std::string link = folder + "/article.txt", dangling = folder + "/dangling.txt";
  ASSERT_EQ(Shell(As(c.linkOwner, kShared,
                     "ln -s " + victim + " " + link + " && ln -s " + missing + " " + dangling)),
            0);
  const int saved = SaveAs(c.saver, {kShared}, link);
  const int created = SaveAs(c.saver, {kShared}, dangling);
  struct stat s {};
  EXPECT_TRUE(lstat(link.c_str(), &s) == 0 && S_ISLNK(s.st_mode)) << "the link is gone";
  EXPECT_EQ(Listing(folder), (std::vector<std::string>{"article.txt", "dangling.txt"}));
  if (c.followed) {
    EXPECT_EQ(saved, kSavedOk);
    EXPECT_EQ(ReadFile(victim), kSaved);
    EXPECT_EQ(created, kSavedOk);
    EXPECT_EQ(ReadFile(missing), kSaved);
  } else {
    EXPECT_EQ(saved, kRefused);
    EXPECT_EQ(ReadFile(victim), "KEEP");
    EXPECT_EQ(created, kRefused);
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "a file was made where the link points";
  }
}

TEST_F(SaveFile, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  // Where the links lead: a folder the saver may write, so that only the link can stop a save.
  const std::string victims = Folder("victims", 0775, 0, kShared);
  int n = 0;
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    const std::string at = std::to_string(++n);
    const std::string folder = Folder("shared" + at, c.folderMode, c.folderOwner, kShared);
    const std::string victim = victims + "/victim" + at + ".txt";
    WriteFile(victim, "KEEP");
    ASSERT_EQ(chmod(victim.c_str(), 0666), 0);  // a file the saver may write
    CheckLinkCase(c, folder, victim, victims + "/missing" + at + ".txt");
  }
}

// The access a file gives, as getfacl prints it (numeric ids, no header).
std::string Acl(const std::string& path) {
  std::string text;
  if (FILE* out = popen(("getfacl -cn '" + path + "' 2>/dev/null").c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, out) != nullptr) text += line;
    pclose(out);
  }
  return text;
}

// A file readable by one named user and not by its group keeps exactly that, and its user.*
// attribute: the named user still reads it, a member of its group still does not.
TEST_F(SaveFile, AReplacedFileKeepsItsAclAndItsExtendedAttributes) {
  const std::string file = *this / "article.txt";
  WriteFile(file, "old\n");
  ASSERT_EQ(chown(file.c_str(), 0, kShared), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  if (Shell("setfacl -m u:" + std::to_string(kPlanter) + ":r '" + file + "' 2>/dev/null") != 0 ||
      Shell("setfattr -n user.origin -v 'the desk' '" + file + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no setfacl or setfattr, or a file system without ACLs or user attributes";
  }
  const std::string acl = "user::rw-\nuser:4242:r--\ngroup::---\nmask::r--\nother::---\n\n";
  ASSERT_EQ(Acl(file), acl);
  ASSERT_EQ(SaveAs(0, {}, file), kSavedOk);
  EXPECT_EQ(ReadFile(file), kSaved);
  EXPECT_EQ(Acl(file), acl);
  EXPECT_EQ(Shell("test \"$(getfattr --only-values -n user.origin '" + file + "')\" = 'the desk'"),
            0);
  EXPECT_EQ(Shell(As(kPlanter, kPlanter, "cat " + file + " >/dev/null 2>&1")), 0)
      << "the named user lost access";
  EXPECT_NE(Shell(As(kSaver, kShared, "cat " + file + " >/dev/null 2>&1")), 0)
      << "the file's group gained access";
  struct stat s {};
  ASSERT_EQ(stat(file.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  EXPECT_EQ(s.st_gid, kShared);
}

struct OwnerCase {
  const char* what;
  uid_t saver;
  std::vector<gid_t> groups;  // the saver's, the first its own
  uid_t owner;                // the old file's
  gid_t group;
};

// In a setgid folder a new file takes the folder's group; a replaced one keeps its own where
// the saver may give it (root always; a user who is a member of it). Root keeps the owner too.
const OwnerCase kOwnerCases[] = {
    {"root replaces its own file", 0, {}, 0, 0},
    {"root replaces another user's file", 0, {}, kPlanter, kPlanter},
    {"a user replaces a file of its own group", kSaver, {kSaver, kShared}, kSaver, kSaver},
};

TEST_F(SaveFile, InASetgidFolderAReplacedFileKeepsItsOwnerAndGroup) {
  const std::string folder = Folder("setgid", 02775, 0, kShared);
  for (const OwnerCase& c : kOwnerCases) {
    SCOPED_TRACE(c.what);
    const std::string file = folder + "/article.txt";
    WriteFile(file, "old\n");
    ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    ASSERT_EQ(SaveAs(c.saver, c.groups, file), kSavedOk);
    struct stat s {};
    ASSERT_EQ(stat(file.c_str(), &s), 0);
    EXPECT_EQ(ReadFile(file), kSaved);
    EXPECT_EQ(s.st_uid, c.owner);
    EXPECT_EQ(s.st_gid, c.group);
    EXPECT_EQ(s.st_mode & 07777, 0664u);
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
}

// While the article is written, its temporary file is open to nobody but the saver, whatever
// the old file allows; it gets the old file's mode only once it is whole.
TEST_F(SaveFile, TheTemporaryFileIsPrivateUntilItTakesTheName) {
  const std::string file = *this / "article.txt";
  WriteFile(file, "old\n");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  const mode_t umaskBefore = umask(0);  // whatever the umask, the temporary file is private
  console::TextFile* open = console::OpenTextForWrite(file);
  umask(umaskBefore);
  ASSERT_NE(open, nullptr);
  console::FilePutString("new\n", open);
  const std::vector<std::string> names = Listing(dir_);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(names[0].rfind(".quillwire-", 0), 0u) << names[0];
  struct stat temporary {};
  ASSERT_EQ(stat((*this / names[0]).c_str(), &temporary), 0);
  EXPECT_TRUE(console::CloseFile(open));
  EXPECT_EQ(temporary.st_mode & 0777, 0600u);
  struct stat s {};
  ASSERT_EQ(stat(file.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0666u);
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"article.txt"});
}

// An append-only folder takes new names but lets none go: a save there could neither rename
// its temporary file nor remove it. It is refused before anything is made.
TEST_F(SaveFile, AnAppendOnlyFolderIsRefusedAndKeepsNoTemporaryFile) {
  const std::string folder = Folder("append-only", 0755, 0, 0);
  WriteFile(folder + "/article.txt", "KEEP");
  if (Shell("chattr +a '" + folder + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no chattr, or no right to make a folder append-only here";
  }
  EXPECT_EQ(SaveAs(0, {}, folder + "/article.txt"), kRefused);
  EXPECT_EQ(SaveAs(0, {}, folder + "/new.txt"), kRefused);
  EXPECT_EQ(ReadFile(folder + "/article.txt"), "KEEP");
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"article.txt"});
}

// A rename that fails at the end (the name became a folder meanwhile) removes the temporary
// file. A hard-linked target is replaced under the name saved to: its other names keep the old
// text, as the manual says.
TEST_F(SaveFile, AFailedRenameLeavesNothingAndOtherHardLinksKeepTheOldText) {
  const std::string file = *this / "article.txt", other = *this / "other-name.txt";
  WriteFile(file, "old\n");
  console::TextFile* open = console::OpenTextForWrite(file);
  ASSERT_NE(open, nullptr);
  console::FilePutString("new\n", open);
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  EXPECT_FALSE(console::CloseFile(open)) << "reported as saved";
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"article.txt"});
  ASSERT_EQ(rmdir(file.c_str()), 0);
  WriteFile(file, "old\n");
  ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
  EXPECT_EQ(SaveAs(0, {}, file), kSavedOk);
  EXPECT_EQ(ReadFile(file), kSaved);
  EXPECT_EQ(ReadFile(other), "old\n");
}

}  // namespace
