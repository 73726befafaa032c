#pragma once

#include <string_view>

namespace zv {

// The warnings of the shared rooms (a lock waited for, a backup that an earlier run left), handed
// up to whatever shows them: the tools' runner gives its sink at the start of a run, and only it
// writes to the console. Without a sink a warning goes nowhere.
using WarningSink = void (*)(std::string_view text);

void SetWarningSink(WarningSink sink);

// Hands `text` to the sink.
void Warn(std::string_view text);

}  // namespace zv
