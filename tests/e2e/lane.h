#pragma once

// What the case runner asks of the lane (lane.cpp): the native executables, or the Windows ones
// under Wine.

#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace e2e {

// The name of each case's temporary folder, which the lengths of Wine paths are sized by.
inline constexpr std::string_view kCaseFolderPattern = "zv-e2e-XXXXXX";

// Whether the run takes the cases of `locale` ("" for those of the lane's own).
bool RunsInLocale(const std::string& locale);

// Puts the case's registry value in place, in `registryFolder` or in Wine's registry. Returns the
// environment the tool then reads it through.
std::vector<std::string> PrepareRegistry(const Case& c, const fs::path& registryFolder);

}  // namespace e2e
