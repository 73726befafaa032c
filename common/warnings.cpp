/*
 * Keeps one process-wide warning sink, and Warn hands each text to it.
 */
#include "warnings.h"

namespace zv {
namespace {

WarningSink& Sink() {
  static WarningSink sink = nullptr;
  return sink;
}

}  // namespace

void SetWarningSink(WarningSink sink) {
  Sink() = sink;
}

void Warn(std::string_view text) {
  // Before any SetWarningSink, or after a null sink, the text is dropped.
  if (Sink() != nullptr) Sink()(text);
}

}  // namespace zv
