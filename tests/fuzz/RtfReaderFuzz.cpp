// Feeds arbitrary bytes to the RTF reader, which reads clipboard copies and note bodies from
// outside. Besides not crashing or running out of bounds, whatever it reads must write out
// and read back as the same document, with the same text.
#include "text/RtfReader.h"
#include "text/RtfWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velmo;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RtfReadLimits limits;
    limits.maximumGroupDepth = 64;
    const std::optional<RtfDocument> document = RtfReader::read(bytes, limits);
    if (!document)
        return 0;
    if (document->paragraphs.empty())
        fail("a document read has at least one paragraph");
    const std::optional<RtfDocument> again = RtfReader::read(RtfWriter::write(*document));
    if (!again)
        fail("what the writer writes reads back");
    if (!(*again == *document))
        fail("a written document reads back unchanged");
    if (again->plainText() != document->plainText())
        fail("the text survives writing");
    return 0;
}
