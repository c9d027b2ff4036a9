#include "tests/resources/module_files.h"

#include <span>

#include "platform/resmgr/resource_data.h"
#include "tests/common/test_support.h"

namespace module_files {

#ifdef _WIN32
Bytes ResourceBytes(WORD locale, uint16_t type, const char *name,
                    uint16_t ordinal) {
  std::filesystem::path file =
      testing_support::BinDir() / ("qolra" + std::to_string(locale) + ".dll");
  HMODULE module =
      LoadLibraryExW(file.wstring().c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Bytes bytes;
  HRSRC info =
      module ? FindResourceA(module, name ? name : MAKEINTRESOURCEA(ordinal),
                             MAKEINTRESOURCEA(type))
             : nullptr;
  if (info) {
    const std::byte *data = static_cast<const std::byte *>(
        LockResource(LoadResource(module, info)));
    if (data)
      bytes.assign(data, data + SizeofResource(module, info));
  }
  if (module)
    FreeLibrary(module);
  return bytes;
}
#else
Bytes ResourceBytes(WORD locale, uint16_t type, const char *name,
                    uint16_t ordinal) {
  std::string file = testing_support::ReadFile(
      testing_support::BinDir() / ("qolra" + std::to_string(locale) + ".res"));
  std::span<const std::byte> all(
      reinterpret_cast<const std::byte *>(file.data()), file.size());
  std::vector<qolrm::ResEntry> entries;
  if (!qolrm::ParseResFile(all, entries))
    return {};
  std::u16string wide =
      name ? std::u16string(name, name + std::char_traits<char>::length(name))
           : u"";
  for (const qolrm::ResEntry &e : entries) {
    if (!e.type.Matches(type) ||
        !(name ? e.name.Matches(wide) : e.name.Matches(ordinal)))
      continue;
    if (e.language != locale)
      return {}; // every resource of a module is in its language
    return Bytes(e.data.begin(), e.data.end());
  }
  return {};
}
#endif

Bytes DialogBytes(WORD locale, const char *name) {
  return ResourceBytes(locale, 5 /* RT_DIALOG */, name);
}
Bytes VersionBytes(WORD locale) {
  return ResourceBytes(locale, 16 /* RT_VERSION */, nullptr, 1);
}

std::string StringOf(WORD locale, UINT id) {
  Bytes block = ResourceBytes(locale, 6 /* RT_STRING */, nullptr,
                              static_cast<uint16_t>(id / 16 + 1));
  std::u16string text;
  if (!qolrm::FindStringInBlock(block, id % 16, text) || text.empty())
    return "<missing>";
  return Utf8(text);
}

std::string Utf8(const std::u16string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

} // namespace module_files
