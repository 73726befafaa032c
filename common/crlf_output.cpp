#include "crlf_output.h"

#include <utility>

#include "lines.h"
#include "platform/code_page.h"

namespace zv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsCrLfOnly(std::string_view text) {
  const TextSurvey survey = SurveyText(text, Breaks::Checked);
  return survey.size == text.size() && survey.crLfOnly;
}

}  // namespace

CrLfOutput::CrLfOutput(TextEncoding encoding, Sink sink)
    : encoding_(encoding), sink_(std::move(sink)) {
  if (!ByteOrderMark(encoding_).empty()) sink_(ByteOrderMark(encoding_));
}

// Text whose breaks are all CR LF already (its reader or one pass tells) goes out whole.
void CrLfOutput::PutText(std::string_view text) {
  if (text.empty()) return;
  lineOpen_ = !IsLineBreak(text.back());
  if (knownCrLfOnly_ || IsCrLfOnly(text)) {
    Put(text);
    return;
  }
  std::size_t unwritten = 0;
  for (std::size_t at = 0; at < text.size();) {
    const LineEnd end = FindLineEnd(text, at);
    if (end.breakAt < text.size() && !end.IsCrLf()) {
      Put(text.substr(unwritten, end.breakAt - unwritten));
      Put(kCrLf);
      unwritten = end.next;
    }
    at = end.next;
  }
  Put(text.substr(unwritten));
}

void CrLfOutput::PutInLine(std::string_view bytes) {
  lineOpen_ = true;
  Put(bytes);
}

void CrLfOutput::EndText() {
  if (std::exchange(lineOpen_, false)) Put(kCrLf);
}

void CrLfOutput::PutLine(std::string_view line) {
  EndText();
  Put(line);
  Put(kCrLf);
}

void CrLfOutput::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (StoredAsBytes(encoding_)) {
    sink_(bytes);
    return;
  }
  if (encoding_ == TextEncoding::MultiByte) {
    sink_(platform::EightBitFromTextExactly(bytes, platform::CodePage::Ansi));
    return;
  }
  encoded_.clear();
  AppendUtf16(bytes, encoding_, encoded_);
  sink_(encoded_);
}

}  // namespace zv
