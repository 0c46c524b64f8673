// Trees that real disks hold: links that loop or dangle, directories that
// deny access or vanish during the walk, paths as long as the system allows.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/e2e.h"
#include "tests/support/pe_builder.h"

namespace ferrit::test {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HostileTree, LinksAreEntriesNeverWalkedThrough) {
  TempTree tree;
  tree.File("root/a/f.txt");
  tree.File("other/g.txt");
  ASSERT_EQ(0, symlink("..", tree.Path("root/a/up").c_str()));
  ASSERT_EQ(0, symlink(".", tree.Path("root/a/self").c_str()));
  ASSERT_EQ(0, symlink(tree.Path("root").c_str(), tree.Path("root/a/top").c_str()));
  ASSERT_EQ(0, symlink(tree.Path("other").c_str(), tree.Path("root/ext").c_str()));
  ASSERT_EQ(0, symlink("/no/such/target", tree.Path("root/dangle").c_str()));
  // Every entry exactly once: links are reported as entries of their
  // directory, whether they lead up the tree or out of it, and never
  // entered.
  ExpectRun(Ferrit({"-s", "--dirs", "--files", tree.Path("root"), "*"}),
            Lines({tree.Path("root/a"), tree.Path("root/dangle"), tree.Path("root/ext"),
                   tree.Path("root/a/f.txt"), tree.Path("root/a/self"),
                   tree.Path("root/a/top"), tree.Path("root/a/up")}));
}

TEST(HostileTree, MutualLinksBetweenTwoTreesEnd) {
  TempTree tree;
  tree.File("x/fx");
  tree.File("y/fy");
  ASSERT_EQ(0, symlink(tree.Path("y").c_str(), tree.Path("x/to_y").c_str()));
  ASSERT_EQ(0, symlink(tree.Path("x").c_str(), tree.Path("y/to_x").c_str()));
  ProcessResult result = Ferrit({"-s", "--dirs", "--files", tree.Path("x"), "*"});
  EXPECT_EQ(0, result.exit_code);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(Lines({tree.Path("x/fx"), tree.Path("x/to_y")}), result.out);
}

TEST(HostileTree, UnreadableDirectoryContributesNothing) {
  TempTree tree;
  tree.File("root/locked/secret.txt");
  tree.File("root/open/x.txt");
  ASSERT_EQ(0, chmod(tree.Path("root/locked").c_str(), 0));
  // The program must be reachable by the unprivileged user.
  std::string program = tree.Path("ferrit");
  std::filesystem::copy_file(FerritProgram(), program);
  chmod(program.c_str(), 0755);
  ProcessOptions options;
  options.unprivileged = true;
  ProcessResult result =
      RunProcess(program, {"-s", "--dirs", "--files", tree.Path("root"), "*"}, options);
  EXPECT_EQ(Lines({tree.Path("root/locked"), tree.Path("root/open"),
                   tree.Path("root/open/x.txt")}),
            result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_code);
  // Unreadable, it still names itself, by its own level's ".".
  result = RunProcess(program, {"-s", "--dirs", tree.Path("root"), "."}, options);
  EXPECT_EQ(Lines({tree.Path("root"), tree.Path("root/locked"), tree.Path("root/open")}),
            result.out);
  EXPECT_EQ(0, result.exit_code);
}

TEST(HostileTree, DirectoriesRemovedDuringTheWalkAreSilent) {
  TempTree tree;
  // Enough output from "a" that the program blocks on the pipe while it is
  // inside "a"; then "a/sub" and "b" go away.
  std::set<std::string> a_files;
  std::string long_name(180, 'n');
  for (int i = 0; i < 8000; ++i) {
    std::string relative = "root/a/" + long_name + std::to_string(i) + ".txt";
    tree.File(relative);
    a_files.insert(tree.Path(relative));
  }
  tree.File("root/a/sub/gone1.txt");
  tree.File("root/b/gone2.txt");

  int out[2];
  int err[2];
  ASSERT_EQ(0, pipe(out));
  ASSERT_EQ(0, pipe(err));
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::string program = FerritProgram();
    std::string root = tree.Path("root");
    execl(program.c_str(), program.c_str(), "-s", root.c_str(), "*.txt",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  std::string output;
  char buffer[65536];
  ssize_t got = read(out[0], buffer, sizeof buffer);  // it is inside "a" now
  ASSERT_GT(got, 0);
  output.append(buffer, static_cast<std::size_t>(got));
  std::filesystem::remove_all(tree.Path("root/a/sub"));
  std::filesystem::remove_all(tree.Path("root/b"));
  while ((got = read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(got));
  std::string errors;
  while ((got = read(err[0], buffer, sizeof buffer)) > 0)
    errors.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  close(out[0]);
  close(err[0]);

  std::vector<std::string> lines = SplitLines(output);
  EXPECT_EQ(a_files, std::set<std::string>(lines.begin(), lines.end()));
  EXPECT_EQ(a_files.size(), lines.size());
  EXPECT_EQ("", errors);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Trees far deeper than PATH_MAX are made one component at a time, each
// directory from its parent's descriptor, as no path of them can be passed
// to the system whole.
class DescriptorTree {
 public:
  explicit DescriptorTree(const std::string& base)
      : top_(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DescriptorTree() {
    for (int descriptor : path_) close(descriptor);
    if (top_ >= 0) close(top_);
  }
  DescriptorTree(const DescriptorTree&) = delete;
  DescriptorTree& operator=(const DescriptorTree&) = delete;

  bool ok() const { return top_ >= 0 && ok_; }
  // Makes the directory `name` in the one the tree is in, and goes in.
  void Enter(const std::string& name) {
    int here = path_.empty() ? top_ : path_.back();
    int made = mkdirat(here, name.c_str(), 0755);
    int next = openat(here, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok_ = ok_ && made == 0 && next >= 0;
    path_.push_back(next);
  }
  void Leave() {
    close(path_.back());
    path_.pop_back();
  }
  void File(const std::string& name, const std::string& content = "") {
    int here = path_.empty() ? top_ : path_.back();
    int file = openat(here, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ok_ = ok_ && file >= 0 &&
          write(file, content.data(), content.size()) ==
              static_cast<ssize_t>(content.size());
    if (file >= 0) close(file);
    // The fixtures' time, kFixedFileTime: 2005-12-31 23:59:59 UTC.
    const struct timespec times[2] = {{1136073599, 0}, {1136073599, 0}};
    ok_ = ok_ && utimensat(here, name.c_str(), times, 0) == 0;
  }

 private:
  int top_;
  std::vector<int> path_;
  bool ok_ = true;
};

// Removes a tree whose paths pass PATH_MAX, which the standard library's
// removal does not reach.
void RemoveDeepTree(const std::string& path) {
  std::system(("rm -rf '" + path + "'").c_str());
}

// The test's `levels` directory names: 250 bytes each, told apart by their
// first byte.
std::string LongName(int level) {
  return std::string(1, static_cast<char>('a' + level % 26)) + std::string(249, 'n');
}

// 24 levels of 250-byte names, each holding "file": its deepest files lie
// beyond PATH_MAX (4096) from the root.
class LongPathTree : public ::testing::Test {
 protected:
  static constexpr int kLevels = 24;

  void SetUp() override {
    root = tree.Path("root");
    tree.Dir("root");
    DescriptorTree made(root);
    std::string path = root;
    for (int level = 0; level < kLevels; ++level) {
      made.Enter(LongName(level));
      path += "/" + LongName(level);
      made.File("file");
      directories.push_back(path);
    }
    VersionBlockOptions versioned;
    versioned.file_version = {5, 1, 2600, 2180};
    PeOptions options;
    options.version_block = BuildVersionBlock(versioned);
    app = BuildPeImage(options).bytes;
    made.File("app.exe", app);
    ASSERT_TRUE(made.ok());
    ASSERT_GT(directories[16].size(), 4096u);
  }
  void TearDown() override { RemoveDeepTree(root); }

  // The files of levels [from, kLevels), each as `form` shows the level
  // and its path.
  template <typename Form>
  std::string Files(Form form, int from = 0) const {
    std::vector<std::string> lines;
    for (int level = from; level < kLevels; ++level)
      lines.push_back(form(level, directories[level] + "/file"));
    return Lines(lines);
  }
  // The part of `path` below `directory`.
  static std::string Below(const std::string& directory, const std::string& path) {
    return path.substr(directory.size() + 1);
  }

  TempTree tree;
  std::string root;
  std::vector<std::string> directories;  // full paths, top down
  std::string app;                       // a program with a version, in the deepest directory
};

TEST_F(LongPathTree, EveryFileAndDirectoryInEveryDisplayMode) {
  auto full = [](int, const std::string& path) { return path; };
  ExpectRun(Ferrit({"-s", root, "file"}), Files(full));
  ExpectRun(Ferrit({"-s", "-T", root, "file"}),
            Files([&](int, const std::string& path) { return Below(root, path); }));
  ExpectRun(Ferrit({"-s", "-f", root, "file"}),
            Files([](int, const std::string&) { return std::string("file"); }));
  ExpectRun(Ferrit({root, "file"}), Files([](int, const std::string& path) {
              return VerboseLine("-----A--", 0, path);
            }));
  ExpectRun(Ferrit({"-s", "--dirs", root, "*"}), Lines(directories));
  std::vector<std::string> marked;
  for (const std::string& directory : directories) marked.push_back(directory + "/");
  ExpectRun(Ferrit({"-s", "-m", "--dirs", root, "*"}), Lines(marked));
  // Relative to a current directory halfway down: the files above it are
  // reached through "..".
  constexpr int kHere = 8;
  ProcessOptions inside;
  inside.working_directory = directories[kHere];
  ExpectRun(Ferrit({"-s", "-t", root, "file"}, inside),
            Files([&](int level, const std::string& path) {
              if (level >= kHere) return Below(directories[kHere], path);
              std::string up;
              for (int i = level; i < kHere; ++i) up += "../";
              return up + "file";
            }));
}

TEST_F(LongPathTree, RootsAndCurrentDirectoriesBeyondThePathLimit) {
  // A root longer than PATH_MAX, named on the command line and shown by -d.
  const std::string& deep = directories[20];
  ASSERT_GT(deep.size(), 4096u);
  ExpectRun(Ferrit({"-d", "-s", deep, "file"}),
            "Search roots:\n " + deep + "\n" +
                Files([](int, const std::string& path) { return path; }, 20));
  // The current directory that deep is the default root, and the base of -t.
  ProcessOptions inside;
  inside.working_directory = deep;
  auto below_deep = [&](int, const std::string& path) { return Below(deep, path); };
  ExpectRun(Ferrit({"-s", "-t", "file"}, inside), Files(below_deep, 20));
  ExpectRun(Ferrit({"-s", "-t", "-r", directories[18], "file"}, inside),
            Lines({"../../file", "../file"}) + Files(below_deep, 20));
}

TEST_F(LongPathTree, VersionOfAProgramBeyondThePathLimit) {
  // Read relative to its directory's descriptor: no path to it would do.
  ExpectRun(Ferrit({"-V", root, "*.exe"}),
            Lines({VerboseVersionLine("5.1.2600.2180", "-----A--", app.size(),
                                      directories.back() + "/app.exe")}));
}

// 16 branches of 16 levels of 255-byte names, the last holding a file
// of that name too: 288 entries, every path beyond PATH_MAX (a peer's
// standard deep tree).
TEST(HostileTree, SixteenBranchesOfLongestNamesBeyondThePathLimit) {
  TempTree tree;
  const std::string root = tree.Path("deep");
  tree.Dir("deep");
  std::string name;
  while (name.size() < 255) name += "0123456789ABCDEF";
  name.resize(255);
  // The top's own entries first, then each branch, top down.
  std::vector<std::string> expected;
  const char* const branches[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                  "8", "9", "A", "B", "C", "D", "E", "F"};
  for (const char* branch : branches) expected.push_back(root + "/" + branch);
  {
    DescriptorTree made(root);
    for (const char* branch : branches) {
      made.Enter(branch);
      std::string path = root + "/" + branch;
      for (int level = 0; level < 16; ++level) {
        made.Enter(name);
        path += "/" + name;
        expected.push_back(path);
      }
      made.File(name);
      expected.push_back(path + "/" + name);
      for (int level = 0; level < 17; ++level) made.Leave();
    }
    ASSERT_TRUE(made.ok());
  }
  ASSERT_EQ(288u, expected.size());
  ExpectRun(Ferrit({"-s", "--dirs", "--files", root, "*"}), Lines(expected));
  RemoveDeepTree(root);
}

TEST(HostileTree, EveryLevelOfATreeOfShortNamesBeyondThePathLimit) {
  // Twice PATH_MAX of "d/" levels, each with its file "f", every one found,
  // in order, none cut short.
  TempTree tree;
  const std::string root = tree.Path("deep");
  tree.Dir("deep");
  constexpr int kLevels = 4096;
  std::string expected;
  {
    DescriptorTree made(root);
    std::string path = root;
    for (int level = 0; level < kLevels; ++level) {
      made.Enter("d");
      made.File("f");
      path += "/d";
      expected += path + "/f\n";
    }
    ASSERT_TRUE(made.ok());
  }
  ExpectRun(Ferrit({"-s", root, "f"}), expected);
  RemoveDeepTree(root);
}

}  // namespace
}  // namespace ferrit::test
