// libFuzzer target: the .res reader and the string-table block reader take
// files from disk. Any input must be refused or read within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resmgr/resource_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    std::vector<qolrm::ResEntry> entries;
    if (qolrm::ParseResFile(file, entries)) {
        std::u16string text;
        for (const qolrm::ResEntry& entry : entries) {
            entry.name.Matches(u"VIM_SPOOLER");
            if (entry.type.Matches(uint16_t{6}))
                for (unsigned i = 0; i < 16; ++i) qolrm::FindStringInBlock(entry.data, i, text);
        }
    }
    // The whole input as one block, too.
    std::u16string text;
    for (unsigned i = 0; i < 16; ++i) qolrm::FindStringInBlock(file, i, text);
    return 0;
}
