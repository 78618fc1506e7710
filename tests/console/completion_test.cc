// File name completion against a real directory.
#include "console/completion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

struct Expected {
  std::string typed;  // after the directory's path and '/'
  std::string insert;
  std::vector<std::string> shown;
};

// A directory of tape images, a subdirectory, a link to it, hidden names and a name no key can
// type.
struct CompletionDir {
  TempDir dir;
  CompletionDir() {
    if (mkdir((dir / "sub").c_str(), 0755) != 0) throw std::runtime_error("mkdir");
    for (const char* name : {"abc1.abs", "abc2.abs", "tape.abs", ".hidden", "sub/inner.abs",
                             "caf\xc3\xa9.abs", "caf\xc3\xa8.lst", "new\nline",
                             "z\xc2\x9b"
                             "2Jz.abs",
                             "z\x9b"
                             "2Jy.abs",
                             "\xc4\x81.abs"})
      dir.write(name, "");
    if (symlink((dir / "sub").c_str(), (dir / "link").c_str()) != 0)
      throw std::runtime_error("symlink");
  }
};

TEST(CompletePath, AddsWhatTheCandidatesShareAndListsThemInOrder) {
  CompletionDir d;
  const Expected cases[] = {
      {"ta", "pe.abs", {"tape.abs"}},
      {"a", "bc", {"abc1.abs", "abc2.abs"}},
      {"abc", "", {"abc1.abs", "abc2.abs"}},
      {"su", "b/", {"sub/"}},
      {"li", "nk/", {"link/"}},  // a link to a directory is one
      {"sub/i", "nner.abs", {"inner.abs"}},
      {"sub/", "inner.abs", {"inner.abs"}},
      {"caf", "", {"caf\xc3\xa8.lst", "caf\xc3\xa9.abs"}},  // never half a character
      {".h", "idden", {".hidden"}},
      {"x", "", {}},
      {"nothere/a", "", {}},
      {"ne", "", {}},  // a name with a line end in it is no candidate
      {"z", "", {}},   // nor one with a C1 control, UTF-8 encoded or a lone byte
  };
  for (const Expected& e : cases) {
    auto completion = console::completePath(d.dir.path() + "/" + e.typed);
    EXPECT_EQ(completion.insert, e.insert) << e.typed;
    EXPECT_EQ(completion.shown, e.shown) << e.typed;
    EXPECT_EQ(completion.count, e.shown.size()) << e.typed;
  }
  auto all = console::completePath(d.dir.path() + "/");
  EXPECT_EQ(all.shown, (std::vector<std::string>{"abc1.abs", "abc2.abs", "caf\xc3\xa8.lst",
                                                 "caf\xc3\xa9.abs", "link/", "sub/", "tape.abs",
                                                 "\xc4\x81.abs"}));  // its second byte is 0x81
}

TEST(CompletePath, AWordWithoutASlashIsInTheCurrentDirectory) {
  CompletionDir d;
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(d.dir.path().c_str()), 0);
  auto completion = console::completePath("tap");
  auto inside = console::completePath("sub/in");
  EXPECT_EQ(chdir(previous), 0);
  free(previous);
  EXPECT_EQ(completion.insert, "e.abs");
  EXPECT_EQ(inside.insert, "ner.abs");
}

std::string numbered(std::size_t i) {
  std::string name = "f";
  name += std::to_string(1000 + i);
  return name;
}

TEST(CompletePath, ShowsAtMostALimitedNumberButCountsThemAll) {
  TempDir dir;
  for (std::size_t i = 0; i < console::kShownCandidates + 20; ++i)
    dir.write(numbered(i), "");
  auto completion = console::completePath(dir.path() + "/f");
  EXPECT_EQ(completion.count, console::kShownCandidates + 20);
  ASSERT_EQ(completion.shown.size(), console::kShownCandidates);
  EXPECT_EQ(completion.shown.front(), "f1000");
  EXPECT_EQ(completion.shown.back(), numbered(console::kShownCandidates - 1));
  EXPECT_EQ(completion.insert, "1");
}

}  // namespace
