// The catalogue of destinations: one static template, localized copies of it
// per locale, kept until the library is unloaded.
#include <cstring>

#include "plugin/catalogue.h"
#include "base/memory.h"
#include "base/owned.h"
#include "base/module_state.h"
#include "contracts/uxd.h"
#include "resources/resource.h"

namespace {
constexpr int kNameMax = static_cast<int>(kLoadedStringSize) - 1;
constexpr int kDescriptionMax = 1020;

// The one destination this plug-in offers. Its name and description are the
// default texts, present from the first UXDInitialize to the last UXDTerminate.
DestinationEntry templateEntry = {sizeof(DestinationEntry), {}, nullptr, 0, {}, nullptr};
DestinationEntry* templateEntries[] = {&templateEntry};
const DestinationCatalogue catalogueTemplate = {
    sizeof(DestinationCatalogue), 1, {}, templateEntries, {'v', 'e', 'r', 'u', 0, 0, 0, 0}};

// Catalogues handed out, in two growable arrays of equal length: entry i of
// `locales` belongs to entry i of `catalogues`.
struct CatalogueList {
    uint32_t* locales = nullptr;
    DestinationCatalogue** catalogues = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};
// The per-locale cache, walked by every request.
CatalogueList cache;
// Catalogues for locale 0: never looked up (each request builds a new one), but
// kept so that unloading frees them too; apart from the cache, so that a host
// asking for locale 0 again and again does not lengthen every lookup.
CatalogueList locale0Catalogues;

bool ReserveSlot(CatalogueList& list) {
    if (list.count < list.capacity) return true;
    size_t capacity = list.capacity ? list.capacity * 2 : 4;
    // Both are asked for before either is checked; the one had goes again
    // when the other failed.
    OwnedBytes<uint32_t> locales(static_cast<uint32_t*>(AllocateBytes(capacity * sizeof(uint32_t))));
    OwnedBytes<DestinationCatalogue*> catalogues(
        static_cast<DestinationCatalogue**>(AllocateBytes(capacity * sizeof(DestinationCatalogue*))));
    if (!locales || !catalogues) return false;
    if (list.count) {
        std::memcpy(locales.get(), list.locales, list.count * sizeof(uint32_t));
        std::memcpy(catalogues.get(), list.catalogues, list.count * sizeof(DestinationCatalogue*));
    }
    FreeBytes(list.locales);
    FreeBytes(list.catalogues);
    list.locales = locales.release();
    list.catalogues = catalogues.release();
    list.capacity = capacity;
    return true;
}

void FreeCatalogue(DestinationCatalogue* catalogue) {
    if (!catalogue) return;
    if (catalogue->destinations) {
        for (uint16_t i = 0; i < catalogue->destinationCount; ++i) {
            DestinationEntry* entry = catalogue->destinations[i];
            if (!entry) continue;
            FreeBytes(entry->name);
            FreeBytes(entry->description);
            FreeBytes(entry);
        }
        FreeBytes(catalogue->destinations);
    }
    FreeBytes(catalogue);
}

// A text buffer of maxCount + 1 bytes holding the string of `locale`, or the
// empty text when it does not load: the host reads it as a text either way.
char* LoadedText(uint32_t locale, UINT id, int maxCount) {
    char* text = static_cast<char*>(AllocateBytes(maxCount + 1));
    if (text) LoadLocalizedString(locale, id, text, maxCount);
    return text;
}

// A copy of the template whose entries each get their own name and description
// in `locale` (the template's texts would be replaced at once, so they are not
// copied first). Null when an allocation fails, with nothing left behind.
DestinationCatalogue* BuildCatalogue(uint32_t locale) {
    auto catalogue = static_cast<DestinationCatalogue*>(AllocateBytes(sizeof(DestinationCatalogue)));
    if (!catalogue) return nullptr;
    catalogue->structSize = catalogueTemplate.structSize;
    std::memcpy(catalogue->destinationId, catalogueTemplate.destinationId, sizeof catalogue->destinationId);
    const uint16_t count = catalogueTemplate.destinationCount;
    catalogue->destinations = static_cast<DestinationEntry**>(AllocateBytes(count * sizeof(DestinationEntry*)));
    if (!catalogue->destinations) {
        FreeCatalogue(catalogue);
        return nullptr;
    }
    catalogue->destinationCount = count;
    for (uint16_t i = 0; i < count; ++i) {
        const DestinationEntry* source = catalogueTemplate.destinations[i];
        if (!source) continue;
        auto entry = static_cast<DestinationEntry*>(AllocateBytes(sizeof(DestinationEntry)));
        catalogue->destinations[i] = entry;
        if (!entry) {
            FreeCatalogue(catalogue);
            return nullptr;
        }
        entry->structSize = source->structSize;
        entry->entryFlags = source->entryFlags;
        entry->name = LoadedText(locale, IDS_DESTINATION_NAME, kNameMax);
        entry->description = LoadedText(locale, IDS_DESTINATION_DESCRIPTION, kDescriptionMax);
        if (!entry->name || !entry->description) {
            FreeCatalogue(catalogue);
            return nullptr;
        }
    }
    return catalogue;
}
}  // namespace

ResultCode LoadDefaultDestinationTexts() {
    char name[kNameMax + 1];
    char description[kDescriptionMax + 4];  // 1024 bytes, as the loader is given
    if (!LoadLocalizedString(kDefaultLocaleId, IDS_DESTINATION_NAME, name) ||
        !LoadLocalizedString(kDefaultLocaleId, IDS_DESTINATION_DESCRIPTION, description, kDescriptionMax))
        return UXD_STRING_NOT_LOADED;
    FreeDefaultDestinationTexts();
    templateEntry.name = CopyText(name);
    templateEntry.description = CopyText(description);
    if (!templateEntry.name || !templateEntry.description) {
        FreeDefaultDestinationTexts();
        return UXD_OUT_OF_MEMORY;
    }
    return UXD_OK;
}

void FreeDefaultDestinationTexts() {
    FreeBytes(templateEntry.name);
    FreeBytes(templateEntry.description);
    templateEntry.name = nullptr;
    templateEntry.description = nullptr;
}

const char* DefaultDestinationName() { return templateEntry.name; }
const char* DefaultDestinationDescription() { return templateEntry.description; }

void FreeCatalogueCache() {
    for (CatalogueList* list : {&cache, &locale0Catalogues}) {
        for (size_t i = 0; i < list->count; ++i) FreeCatalogue(list->catalogues[i]);
        FreeBytes(list->locales);
        FreeBytes(list->catalogues);
        *list = CatalogueList{};
    }
}

extern "C" {

DestinationCatalogue* UXDGetExportDestinationsEx(uint32_t localeId) {
    if (localeId != 0)
        for (size_t i = 0; i < cache.count; ++i)
            if (cache.locales[i] == localeId) return cache.catalogues[i];
    // The slot comes first: a catalogue that could not be kept would never be freed.
    CatalogueList& list = localeId != 0 ? cache : locale0Catalogues;
    if (!ReserveSlot(list)) return nullptr;
    DestinationCatalogue* catalogue = BuildCatalogue(localeId);
    if (!catalogue) return nullptr;
    list.locales[list.count] = localeId;
    list.catalogues[list.count] = catalogue;
    ++list.count;
    return catalogue;
}

DestinationCatalogue* UXDGetExportDestinations() { return UXDGetExportDestinationsEx(GetProductLocale()); }

}  // extern "C"
