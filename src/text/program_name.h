// How the program names itself: at the head of every line it writes to standard error, and its
// version, which the build gives (the project's VERSION in CMakeLists.txt).
#pragma once

#include <string_view>

#ifndef QX_VERSION
#error "the build defines QX_VERSION, the version of the program"
#endif

namespace text {

inline constexpr char kProgramPrefix[] = "qxvorn: ";

inline constexpr std::string_view kProgramVersion = QX_VERSION;
// The welcome screen, the progress panel and the bulletins leave it three cells.
static_assert(kProgramVersion.size() == 3, "the screens and the bulletins show a version of 3");

}  // namespace text
