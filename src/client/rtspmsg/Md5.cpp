/*
 * Computes MD5 digests incrementally. Update gathers bytes into a 64-byte block and runs Transform
 * on each full one. Final pads the tail, appends the bit length and reads the four state words out
 * little-endian. m_length counts every byte taken, so the fill of m_block is always m_length % 64.
 * Hex is one whole Update and Final pass on a fresh object.
 */
#include "rtspmsg/Md5.h"

#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Every kShift entry lies in 4..23, so neither shift reaches 32, which would be undefined for a
// 32-bit value.
uint32_t RotateLeft(uint32_t x, uint32_t n)
{
    return (x << n) | (x >> (32 - n));
}

// Assembles the word from single bytes, so the result does not depend on the host's byte order.
uint32_t LoadLE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The round function and message word of step i.
uint32_t Mix(int i, uint32_t b, uint32_t c, uint32_t d, int& word)
{
    if (i < 16) {
        word = i;
        return (b & c) | (~b & d);
    }
    if (i < 32) {
        // Example: step 17 reads word (5 * 17 + 1) % 16 = 6; each group of 16 steps visits all 16
        // words in its own order.
        word = (5 * i + 1) % 16;
        return (d & b) | (~d & c);
    }
    if (i < 48) {
        word = (3 * i + 5) % 16;
        return b ^ c ^ d;
    }
    word = (7 * i) % 16;
    return c ^ (b | ~d);
}

}  // namespace

CMd5::CMd5()
{
    Reset();
}

void CMd5::Reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    // Zeroing the length also empties the pending block, since its fill level is derived from
    // m_length.
    m_length = 0;
}

void CMd5::Transform(const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        int word = 0;
        const uint32_t f = Mix(i, b, c, d, word) + a + kSine[i] + x[word];
        // The registers rotate one place per step (a takes d, d takes c, c takes b), and only b
        // gets the new mixed value.
        a = d;
        d = c;
        c = b;
        b += RotateLeft(f, kShift[i]);
    }
    // The block's result is added to the state it started from, not stored in place of it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* data, size_t len)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The fill level is read before the length grows; it is the number of bytes already waiting in
    // m_block.
    size_t used = static_cast<size_t>(m_length % 64);
    m_length += len;
    while (len > 0) {
        // Example: with 10 bytes waiting and 100 offered, 54 are taken to finish the block, then
        // 46 start the next one.
        const size_t take = len < 64 - used ? len : 64 - used;
        memcpy(m_block + used, p, take);
        used += take;
        p += take;
        len -= take;
        if (used == 64) {
            Transform(m_block);
            used = 0;
        }
    }
}

void CMd5::Final(uint8_t digest[kDigestSize])
{
    // The bit count is taken before padding, because the padding's own Update calls raise
    // m_length.
    const uint64_t bits = m_length * 8;
    static const uint8_t kPad[64] = {0x80};
    const size_t used = static_cast<size_t>(m_length % 64);
    // Pads to 56 bytes past a block boundary, leaving 8 for the length. Example: 10 bytes waiting
    // give 46 pad bytes; 60 waiting give 60, reaching 56 in the next block. At most 64 are needed,
    // which is the size of kPad.
    Update(kPad, used < 56 ? 56 - used : 120 - used);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(tail, sizeof(tail));
    // Each state word goes out low byte first, word 0 first.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<uint8_t>(m_state[i] >> (8 * k));
    }
}

std::string CMd5::Hex(std::string_view text)
{
    static const char kDigits[] = "0123456789abcdef";
    CMd5 md5;
    md5.Update(text);
    uint8_t digest[kDigestSize];
    md5.Final(digest);
    std::string hex;
    // Two digits per byte, high nibble first, giving 32 characters for the 16 bytes.
    for (uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}
