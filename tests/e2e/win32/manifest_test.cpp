// The application manifest that ferrit.exe carries as resource RT_MANIFEST 1,
// the one Windows reads when it starts the program.
#include <windows.h>

#include <string>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Reads the manifest out of ferrit.exe as text and looks for the exact spellings it must and must
// not contain. The program is loaded as a data file, so none of its code runs. A failed load
// yields a message and a missing resource an empty text; neither contains "<assembly", so the test
// stops at its first check and prints what it got.
std::string ProgramManifest() {
  HMODULE image = LoadLibraryExA(FerritProgram().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
  if (image == nullptr) return "(ferrit.exe cannot be loaded)";
  std::string text;
  if (HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    const void* bytes = LockResource(LoadResource(image, found));
    // The bytes belong to the loaded image, so they are copied before FreeLibrary. The length
    // comes from the resource, which need not end in NUL.
    if (bytes != nullptr)
      text.assign(static_cast<const char*>(bytes), SizeofResource(image, found));
  }
  FreeLibrary(image);
  return text;
}

TEST(ApplicationManifest, DeclaresWindowsVersionsRunsAsInvokerInUtf8) {
  const std::string manifest = ProgramManifest();
  ASSERT_NE(std::string::npos, manifest.find("<assembly")) << manifest;

  const char* const supported_systems[] = {
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  // The match is literal: even a blank before "/>" in the manifest would fail it.
  for (const char* id : supported_systems)
    EXPECT_NE(std::string::npos,
              manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"))
        << id;
  EXPECT_NE(std::string::npos,
            manifest.find("<requestedExecutionLevel level=\"asInvoker\""));

  // UTF-8 as the process's code page; paths stay within 260 characters.
  EXPECT_NE(std::string::npos,
            manifest.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/"
                          "SMI/2019/WindowsSettings\">UTF-8</activeCodePage>"));
  // The tag is left open, so the element is found whatever its attributes or value.
  EXPECT_EQ(std::string::npos, manifest.find("<longPathAware"));
}

}  // namespace
}  // namespace ferrit::test
