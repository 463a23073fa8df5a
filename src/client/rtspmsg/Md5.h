// MD5 message digest (RFC 1321), for Digest authentication.
#ifndef SC_RTSPMSG_MD5_H
#define SC_RTSPMSG_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CMd5 {
public:
    static constexpr size_t kDigestSize = 16;

    CMd5();
    void Update(const void* data, size_t len);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // Writes the digest; the object is then spent until Reset.
    void Final(uint8_t digest[kDigestSize]);
    void Reset();

    // The digest of `text` as 32 lower-case hex digits.
    static std::string Hex(std::string_view text);

private:
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4] = {};
    uint64_t m_length = 0;  // bytes taken so far
    uint8_t m_block[64] = {};
};

#endif
