// CopyDestinationOptions on flat blocks of arbitrary bytes: nothing is read
// outside the block, nothing is copied past a buffer, and what is accepted can
// be encoded again and gives the same seven buffers back.
#include <cstring>

#include "fuzz/fuzz_block.h"
#include "destination/destination.h"

namespace {
ExportJobInfo EmptyJob() {
    ExportJobInfo job{};
    job.structSize = sizeof job;
    return job;
}

const char* Buffer(const VIMDestination& d, int f) { return d.Text(OptionField(f)).Text(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> block = fuzzing::FlatBlockFrom(data, size);
    static const ExportJobInfo job = EmptyJob();
    VIMDestination first(nullptr, &job);
    if (first.AllocateTextBuffers() != UXD_OK) std::abort();
    if (CopyDestinationOptions(&first, reinterpret_cast<const VIMMailOptions*>(block.data())) != UXD_OK)
        return 0;
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (std::strlen(Buffer(first, f)) > kFieldLimit[f]) std::abort();

    VIMMailOptions* encoded = nullptr;
    uint16_t encodedSize = 0;
    if (UXDEncodeDestinationOptions(&first, &encoded, &encodedSize) != UXD_OK) std::abort();
    fuzzing::CheckWrittenBlock(encoded, encodedSize, 1);
    VIMDestination second(nullptr, &job);
    if (second.AllocateTextBuffers() != UXD_OK || CopyDestinationOptions(&second, encoded) != UXD_OK)
        std::abort();
    for (int f = 0; f < kOptionFieldCount; ++f)
        if (std::strcmp(Buffer(first, f), Buffer(second, f)) != 0) std::abort();
    UXDFreeDestinationOptions(0, encoded);
    return 0;
}
