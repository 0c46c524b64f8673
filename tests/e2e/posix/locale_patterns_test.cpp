// '?' takes one character of a name: in a UTF-8 locale a whole UTF-8
// character, in others one byte.
#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

const std::string kAUmlaut = "\xc3\xa4";  // two bytes
const std::string kWen = "\xe6\x96\x87";  // three bytes

class LocalePatterns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : {kAUmlaut + ".txt", kWen + ".txt",
                                    std::string("z.txt"), std::string("ab.txt"),
                                    std::string("\xff.txt")})
      tree.File(name);
  }
  ProcessResult Run(const char* locale, const std::string& pattern) {
    ProcessOptions options;
    options.environment = {{"LC_ALL", locale}};
    return Ferrit({"-s", "-f", "-R", tree.Path(), pattern}, options);
  }
  TempTree tree;
};

TEST_F(LocalePatterns, QuestionMarkIsOneCharacterInTheLocale) {
  // Names come in byte order; 0xff is no UTF-8 character, so one byte.
  ExpectRun(Run("C.UTF-8", "?.txt"),
            Lines({"z.txt", kAUmlaut + ".txt", kWen + ".txt", "\xff.txt"}));
  ExpectRun(Run("C.UTF-8", "??.txt"), Lines({"ab.txt"}));
  ExpectRun(Run("C", "?.txt"), Lines({"z.txt", "\xff.txt"}));
  ExpectRun(Run("C", "??.txt"), Lines({"ab.txt", kAUmlaut + ".txt"}));
  ExpectRun(Run("C", "???.txt"), Lines({kWen + ".txt"}));
}

}  // namespace
}  // namespace ferrit::test
