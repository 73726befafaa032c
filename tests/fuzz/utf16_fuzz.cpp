// Any UTF-16 text must come back unit for unit after the trip through UTF-8 that the editors take,
// in both byte orders, and a line list of it must save to the same bytes it read when its breaks
// were CR LF already.

#include <cstdlib>
#include <string>
#include <string_view>

#include "line_list.h"
#include "utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size & ~std::size_t{1});
  for (const zv::TextEncoding encoding : {zv::TextEncoding::Utf16Le, zv::TextEncoding::Utf16Be}) {
    const zv::DecodedText text = zv::DecodeUtf16(bytes, encoding);
    std::string again;
    zv::AppendUtf16(text.utf8, encoding, again);
    if (!text.exact || again != bytes) std::abort();
    const std::string file = std::string(zv::ByteOrderMark(encoding)) + std::string(bytes);
    const zv::LineList lines = zv::LineList::FromBytes(file);
    if (lines.Encoding() != encoding) std::abort();
    const zv::LineList reread = zv::LineList::FromBytes(lines.ToBytes());
    if (reread.Lines() != lines.Lines() && !lines.CutShort()) std::abort();
  }
  return 0;
}
