// Any UTF-16 text must come back unit for unit after the trip through UTF-8 that the editors take,
// in both byte orders, and its lines written back and read again must be the same lines.

#include <cstdlib>
#include <string>
#include <string_view>

#include "crlf_output.h"
#include "encoding.h"
#include "lines.h"
#include "text_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size & ~std::size_t{1});
  for (const zv::TextEncoding encoding : {zv::TextEncoding::Utf16Le, zv::TextEncoding::Utf16Be}) {
    const zv::DecodedText text = zv::DecodeUtf16(bytes, encoding);
    std::string again;
    zv::AppendUtf16(text.utf8, encoding, again);
    if (!text.exact || again != bytes) std::abort();
    const std::string file = std::string(zv::ByteOrderMark(encoding)) + std::string(bytes);
    const zv::FileText decoded = zv::DecodeFileText(zv::ByteBuffer::CopyOf(file));
    if (decoded.encoding != encoding) std::abort();
    std::string written;
    zv::CrLfOutput output(encoding, [&](std::string_view piece) { written += piece; });
    output.PutText(decoded.text);
    output.EndText();
    const zv::FileText reread = zv::DecodeFileText(zv::ByteBuffer::CopyOf(written));
    if (zv::SplitLines(reread.text) != zv::SplitLines(decoded.text)) std::abort();
  }
  return 0;
}
