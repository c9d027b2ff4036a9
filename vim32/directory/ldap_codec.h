// The bytes and texts vim32 hands a directory beside the platform library's
// own requests: the values of the server-side sort control (RFC 2891) and of
// the Virtual List View controls (draft-ietf-ldapext-ldapv3-vlv) in BER, and
// search filters whose every typed value is escaped (RFC 4515).
//
// vim32 encodes and decodes these controls itself on both platforms: Wine's
// wldap32 crashes in ldap_create_vlv_control when the target value or the
// context is missing (every first request, every request by offset), and in
// ldap_parse_vlv_control when an answer carries no context. The tests compare
// these bytes with libldap's.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vim32 {

inline constexpr const char* kSortRequestOid = "1.2.840.113556.1.4.473";
inline constexpr const char* kSortResponseOid = "1.2.840.113556.1.4.474";
inline constexpr const char* kVlvRequestOid = "2.16.840.1.113730.3.4.9";
inline constexpr const char* kVlvResponseOid = "2.16.840.1.113730.3.4.10";

// SortKeyList with one key: the attribute and, when not empty, its ordering rule.
std::string EncodeSortRequest(std::string_view attribute, std::string_view orderingRule);

struct VlvRequest {
    uint32_t before = 0;
    uint32_t after = 0;
    bool byValue = false;    // greaterThanOrEqual `value`; else byOffset
    uint32_t offset = 0;     // 1-based
    uint32_t contentCount = 0;  // the server's last count, or 0
    std::string value;       // UTF-8
    std::string contextId;   // the server's last context, or empty
};
// Numbers beyond maxInt (2^31 - 1), which the request cannot carry, are sent as maxInt.
std::string EncodeVlvRequest(const VlvRequest& request);

struct VlvResponse {
    uint32_t targetPosition = 0;  // 1-based
    uint32_t contentCount = 0;
    uint32_t result = 0;          // an LDAP result code
    std::string contextId;
};
// False for bytes that are not a VirtualListViewResponse: a position or count
// beyond maxInt, anything after its elements or after it.
bool DecodeVlvResponse(std::string_view bytes, VlvResponse& out);
// The sortResult of a SortResult; false for bytes that are not one (anything
// but the optional attributeType after the result, or after it).
bool DecodeSortResponse(std::string_view bytes, uint32_t& result);

// A filter value with '*', '(', ')', '\' and NUL (and every byte outside
// printable ASCII) written as \XX, so that no typed text changes the filter.
std::string EscapeFilterValue(std::string_view value);

}  // namespace vim32
