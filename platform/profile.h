// The platform profile: the conventions in which the two targets differ.
//
// The core never tests the target itself; it reads these constants, and the
// text functions that must behave differently take a PathStyle argument so
// that the rules of both targets can be tested on either one.
#pragma once

#include <cstddef>

namespace ferrit::platform {

enum class PathStyle {
  Windows,
  Posix
};

#if defined(_WIN32)
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

// Separator of paths written by this tool.
constexpr char PathSeparatorOf(PathStyle style) {
  return style == PathStyle::Windows ? '\\' : '/';
}

// Separator of directory lists read from environment variables, as PATH is
// written on each platform.
constexpr char EnvironmentListSeparatorOf(PathStyle style) {
  return style == PathStyle::Windows ? ';' : ':';
}

// Characters that a search specification may not hold: a pattern names
// entries of one directory, never a path.
constexpr const char* IllegalSpecCharactersOf(PathStyle style) {
  return style == PathStyle::Windows ? ":\\" : ":\\/";
}

// Windows accepts '/' for '\' in root texts; on POSIX '\' is an ordinary
// character of a name, so texts stay as written.
constexpr bool ConvertsForwardSlashes(PathStyle style) {
  return style == PathStyle::Windows;
}

// Whether the tree search goes through links to directories. Windows
// descends junctions and directory links (guarded against loops); POSIX
// lists a symbolic link to a directory as an entry but never walks through
// it, as its own tools do: links there lead anywhere (every /proc/N/root
// leads back to /), and a walk through them would have no end.
constexpr bool DescendsDirectoryLinks(PathStyle style) {
  return style == PathStyle::Windows;
}

// Windows file names compare without regard to ASCII case.
constexpr bool PathsIgnoreCase(PathStyle style) {
  return style == PathStyle::Windows;
}

// Whether the system hands out a file's version block itself (Windows:
// GetFileVersionInfoA). Where it does not, the version layer finds the
// block in the file: a PE image's version resource, or the section in which
// a program built with this code carries its own.
constexpr bool HasVersionService(PathStyle style) {
  return style == PathStyle::Windows;
}

// How a line of text ends in what the program writes.
constexpr const char* TextLineEndOf(PathStyle style) {
  return style == PathStyle::Windows ? "\r\n" : "\n";
}

// Windows programs show their help for "/?", the first thing a user there
// types; on POSIX "/?" is a path like any other.
constexpr bool SlashQuestionMarkAsksForHelp(PathStyle style) {
  return style == PathStyle::Windows;
}

inline constexpr char kPathSeparator = PathSeparatorOf(kNativeStyle);
inline constexpr const char* kTextLineEnd = TextLineEndOf(kNativeStyle);
inline constexpr bool kDescendsDirectoryLinks =
    DescendsDirectoryLinks(kNativeStyle);
inline constexpr char kEnvironmentListSeparator =
    EnvironmentListSeparatorOf(kNativeStyle);
inline constexpr bool kHasVersionService = HasVersionService(kNativeStyle);

}  // namespace ferrit::platform
