/*
 * Checks CMd5 against known digests in two ways: the static Hex helper on whole strings, and a
 * CMd5 object fed by repeated Update calls and then Final. The raw bytes from Final are turned
 * into lowercase hex and must match Hex of the same input.
 */
#include <gtest/gtest.h>

#include <string>

#include "rtspmsg/Md5.h"

namespace {

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321Vectors)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMd5::Hex(c.text), c.digest) << '"' << c.text << '"';
}

// Lengths around the 56- and 64-byte padding edges, and input fed in
// pieces of every size, give the digest of the whole.
TEST(Md5, PaddingEdgesAndPieces)
{
    // The buffer is 130 bytes long, so every tested length, up to 128, is a prefix of one buffer.
    const std::string text(130, 'x');
    // 55 leaves room for the padding byte and the 8-byte length in one 64-byte block; 56 to 63
    // push the length into a second block; 64, 119, 120 and 128 sit at the next edges.
    for (size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        const std::string whole = CMd5::Hex(text.substr(0, len));
        // Piece sizes step by 7 (1, 8, 15, ...) up to len; the min below shortens the last piece
        // of a pass.
        for (size_t piece = 1; piece <= len; piece += 7) {
            CMd5 md5;
            for (size_t at = 0; at < len; at += piece)
                md5.Update(text.data() + at, std::min(piece, len - at));
            uint8_t digest[CMd5::kDigestSize];
            md5.Final(digest);
            // Two hex digits plus the terminator that snprintf writes.
            char hex[3];
            std::string got;
            for (uint8_t b : digest) {
                snprintf(hex, sizeof(hex), "%02x", b);
                got += hex;
            }
            EXPECT_EQ(got, whole) << len << " in pieces of " << piece;
        }
    }
    // A million-byte input checks the digest over many full 64-byte blocks.
    EXPECT_EQ(CMd5::Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
