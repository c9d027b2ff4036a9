// vim32's own BER of the sort and Virtual List View controls, byte for byte
// as OpenLDAP's libldap makes them (vim32 sends its own on Windows, where
// wldap32's VLV functions crash), the answers read back as libldap writes
// them, and filter values escaped so that no typed text changes a filter.
#include <gtest/gtest.h>
#include <lber.h>
#include <ldap.h>

#include <cstring>
#include <string>

#include "directory/ldap_codec.h"

namespace {

using vim32::VlvRequest;

std::string Bytes(const berval& v) { return std::string(v.bv_val, v.bv_len); }

class LdapCodec : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ldap_initialize(&ld, "ldap://127.0.0.1:1"), LDAP_SUCCESS); }
    void TearDown() override { ldap_unbind_ext_s(ld, nullptr, nullptr); }

    std::string LibldapVlv(const VlvRequest& r) {
        berval value{r.value.size(), const_cast<char*>(r.value.data())};
        berval context{r.contextId.size(), const_cast<char*>(r.contextId.data())};
        LDAPVLVInfo info{};
        info.ldvlv_version = 1;
        info.ldvlv_before_count = r.before;
        info.ldvlv_after_count = r.after;
        info.ldvlv_offset = r.offset;
        info.ldvlv_count = r.contentCount;
        info.ldvlv_attrvalue = r.byValue ? &value : nullptr;
        info.ldvlv_context = r.contextId.empty() ? nullptr : &context;
        LDAPControl* control = nullptr;
        EXPECT_EQ(ldap_create_vlv_control(ld, &info, &control), LDAP_SUCCESS);
        std::string bytes = control ? Bytes(control->ldctl_value) : std::string();
        ldap_control_free(control);
        return bytes;
    }

    LDAP* ld = nullptr;
};

TEST_F(LdapCodec, SortAndVlvRequestsAreLibldapsBytes) {
    for (const char* rule : {"caseIgnoreOrderingMatch", ""}) {
        LDAPSortKey key{const_cast<char*>("displayName"), *rule ? const_cast<char*>(rule) : nullptr, 0};
        LDAPSortKey* keys[] = {&key, nullptr};
        LDAPControl* control = nullptr;
        ASSERT_EQ(ldap_create_sort_control(ld, keys, 1, &control), LDAP_SUCCESS);
        EXPECT_EQ(vim32::EncodeSortRequest("displayName", rule), Bytes(control->ldctl_value)) << rule;
        ldap_control_free(control);
    }
    const std::string context("\x30\x2a\x00\x04\xad\x7f\x00\x00", 8);  // as slapd gives one
    const std::string longValue(300, 'x');                              // a long form length
    struct Row {
        const char* what;
        VlvRequest request;
    } rows[] = {
        {"first window by offset", {0, 80, false, 1, 0, "", ""}},
        {"by offset with the count and context", {0, 80, false, 70001, 100000, "", context}},
        {"backwards, the largest numbers", {80, 0, false, 0x7FFFFFFF, 0x7FFFFFFF, "", context}},
        {"by value", {0, 80, true, 0, 0, "Smith", ""}},
        {"by value, UTF-8 and context", {5, 75, true, 0, 0, "J\xc3\xbcrgen", context}},
        {"by a long value", {0, 0, true, 0, 0, longValue, ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(vim32::EncodeVlvRequest(row.request), LibldapVlv(row.request));
    }
    // A number beyond maxInt (2^31 - 1) is sent as maxInt, never as a negative one.
    VlvRequest beyond{0, 0x80000000u, false, 0xFFFFFFFFu, 0x80000000u, "", ""};
    VlvRequest largest{0, 0x7FFFFFFF, false, 0x7FFFFFFF, 0x7FFFFFFF, "", ""};
    EXPECT_EQ(vim32::EncodeVlvRequest(beyond), LibldapVlv(largest));
}

TEST_F(LdapCodec, VlvAndSortResponsesReadAsLibldapWritesThem) {
    struct Row {
        int target, count, result;
        const char* context;  // null: none
    } rows[] = {{1, 242, 0, nullptr}, {2000, 2001, 0, "ctx-8byt"}, {2000, 2001, 77, "ctx"}, {0, 0, 0, nullptr},
                {70000, 100000, 0, "\x80\x81"}};
    for (const Row& row : rows) {
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        ASSERT_NE(ber, nullptr);
        if (row.context) {
            berval context{std::strlen(row.context), const_cast<char*>(row.context)};
            ber_printf(ber, "{iieO}", row.target, row.count, row.result, &context);
        } else {
            ber_printf(ber, "{iie}", row.target, row.count, row.result);
        }
        berval* flat = nullptr;
        ASSERT_EQ(ber_flatten(ber, &flat), 0);
        vim32::VlvResponse response;
        ASSERT_TRUE(vim32::DecodeVlvResponse(Bytes(*flat), response)) << row.target;
        EXPECT_EQ(response.targetPosition, static_cast<uint32_t>(row.target));
        EXPECT_EQ(response.contentCount, static_cast<uint32_t>(row.count));
        EXPECT_EQ(response.result, static_cast<uint32_t>(row.result));
        EXPECT_EQ(response.contextId, row.context ? row.context : "");
        // Cut anywhere, it is no answer.
        for (size_t cut = 0; cut < flat->bv_len; ++cut)
            EXPECT_FALSE(vim32::DecodeVlvResponse(std::string(flat->bv_val, cut), response)) << cut;
        ber_bvfree(flat);
        ber_free(ber, 1);
    }
    vim32::VlvResponse response;
    EXPECT_FALSE(vim32::DecodeVlvResponse(std::string("\x30\x09\x02\x01\xff\x02\x01\x05\x0a\x01\x00", 11), response))
        << "a negative position";
    EXPECT_FALSE(vim32::DecodeVlvResponse(std::string("\x31\x09\x02\x01\x01\x02\x01\x05\x0a\x01\x00", 11), response))
        << "not a SEQUENCE";
    struct Malformed {
        std::string bytes;
        const char* what;
    } malformed[] = {
        {std::string("\x30\x0d\x02\x01\x01\x02\x05\x00\x80\x00\x00\x00\x0a\x01\x00", 15), "a count beyond maxInt"},
        {std::string("\x30\x0d\x02\x05\x00\x80\x00\x00\x00\x02\x01\x05\x0a\x01\x00", 15), "a position beyond maxInt"},
        {std::string("\x30\x09\x02\x01\x01\x02\x01\x05\x0a\x01\x00\x00", 12), "a byte after it"},
        {std::string("\x30\x10\x02\x01\x01\x02\x01\x05\x0a\x01\x00\x04\x02\x63\x78\x02\x01\x07", 18),
         "an element after the context"},
    };
    for (const Malformed& m : malformed) EXPECT_FALSE(vim32::DecodeVlvResponse(m.bytes, response)) << m.what;
    EXPECT_TRUE(vim32::DecodeVlvResponse(std::string("\x30\x0c\x02\x01\x01\x02\x04\x7f\xff\xff\xff\x0a\x01\x00", 14),
                                         response))
        << "a count of maxInt";

    uint32_t result = 99;
    EXPECT_TRUE(vim32::DecodeSortResponse(std::string("\x30\x03\x0a\x01\x00", 5), result));
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(vim32::DecodeSortResponse(std::string("\x30\x07\x0a\x01\x12\x80\x02\x63\x6e", 9), result));
    EXPECT_EQ(result, 18u) << "inappropriate matching, with the attribute";
    EXPECT_FALSE(vim32::DecodeSortResponse(std::string("\x30\x03\x02\x01\x00", 5), result)) << "not ENUMERATED";
    EXPECT_FALSE(vim32::DecodeSortResponse(std::string("\x30\x03\x0a\x01\x00\x00", 6), result)) << "a byte after it";
    EXPECT_FALSE(vim32::DecodeSortResponse(std::string("\x30\x06\x0a\x01\x00\x02\x01\x01", 8), result))
        << "an element that is no attributeType";
}

TEST(LdapFilterValue, EveryFilterCharacterIsEscaped) {
    struct Row {
        std::string typed, escaped;
    } rows[] = {
        {"Smith", "Smith"},
        {"*", "\\2a"},
        {"*)(|(cn=*", "\\2a\\29\\28|\\28cn=\\2a"},
        {"a\\2a", "a\\5c2a"},
        {std::string("a\0b", 3), "a\\00b"},
        {"J\xc3\xbcrgen", "J\\c3\\bcrgen"},
        {"tab\there", "tab\\09here"},
    };
    for (const Row& row : rows) EXPECT_EQ(vim32::EscapeFilterValue(row.typed), row.escaped);
}

}  // namespace
