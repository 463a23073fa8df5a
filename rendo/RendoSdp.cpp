/*
 * Parses SDP text line by line through string_view slices, never copying the text.
 * ReadFirstVideoSection gathers the rtpmap, fmtp and framesize attributes of the first "m=video"
 * section per payload type, plus its x-dimensions, into a VideoSection. Parse then walks the
 * formats in m-line order and takes the first one mapped to H.264 or JPEG, counting static type 26
 * as JPEG when no rtpmap names it. For H.264, the base64 sprop-parameter-sets are decoded, each
 * behind a start code, within kMaxParameterSets bytes.
 */
#include "RendoSdp.h"

#include <string_view>

namespace {

using Text = std::string_view;

constexpr int kPayloadTypes = 128;
constexpr int kStaticJpeg = 26;  // static payload type of JPEG/90000
constexpr unsigned int kVideoClock = 90000;
constexpr int kMaxSide = 65535;
const unsigned char kStartCode[] = {0, 0, 0, 1};

// Blanks around values, and the NUL a header may end with.
bool IsBlank(char c)
{
    // Trimming '\r' makes CRLF lines read like LF lines.
    return c == ' ' || c == '\t' || c == '\r' || c == '\0';
}

Text Trim(Text t)
{
    while (!t.empty() && IsBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back()))
        t.remove_suffix(1);
    return t;
}

// The part of `t` before the first `separator` (all of it when there is
// none); `t` keeps what follows the separator.
Text Cut(Text& t, char separator)
{
    size_t at = t.find(separator);
    Text head = t.substr(0, at);
    // Without a separator, t becomes empty, which ends the loops that cut it: Cut("a b c", ' ')
    // returns "a" and leaves "b c".
    t = at == Text::npos ? Text() : t.substr(at + 1);
    return head;
}

char Lower(char c)
{
    // Only ASCII letters are folded.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(Text a, Text b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// A decimal number from 0 to `max`, digits only.
bool Number(Text t, unsigned int max, unsigned int* value)
{
    // More than 10 digits is refused before the sum is built, so v stays below 10^10 and fits;
    // "0026" reads as 26.
    if (t.empty() || t.size() > 10)
        return false;
    unsigned long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max)
        return false;
    *value = static_cast<unsigned int>(v);
    return true;
}

// Reads a leading "<payload type> " and leaves the rest in `t`.
bool PayloadType(Text& t, int* type)
{
    unsigned int pt = 0;
    // A payload type above 127 fails.
    if (!Number(Trim(Cut(t, ' ')), kPayloadTypes - 1, &pt))
        return false;
    *type = static_cast<int>(pt);
    t = Trim(t);
    return true;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Appends the decoded bytes of `t` to `out` after a start code, within
// `limit` bytes in all; false (out unchanged) for bad text or no room.
bool AppendBase64(Text t, std::vector<unsigned char>& out, size_t limit)
{
    size_t start = out.size();
    out.insert(out.end(), kStartCode, kStartCode + sizeof(kStartCode));
    unsigned int bits = 0;
    int count = 0;
    size_t i = 0;
    for (; i < t.size() && t[i] != '='; ++i) {
        int v = Base64Value(t[i]);
        // Decoding stops at the first character that is not base64, or when the limit is reached.
        if (v < 0 || out.size() >= limit)
            break;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // For example, "QQ==" gathers 12 bits from two 'Q's and emits (bits >> 4) = 0x41,
            // keeping 4 bits unused.
            out.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    // Decoding must end at the text's end or at trailing '=' only, so a stray character or a cut
    // by the limit fails, and the start code and partial bytes are removed.
    bool padded = i == t.size() || t.substr(i).find_first_not_of('=') == Text::npos;
    // A set that yields no bytes is refused too.
    if (!padded || out.size() == start + sizeof(kStartCode)) {
        out.resize(start);
        return false;
    }
    return true;
}

// What the attributes of the first video section say per payload type.
struct VideoSection {
    // Only the first formatCount entries are ever read.
    int formats[kPayloadTypes];
    int formatCount = 0;
    RendoCodec codec[kPayloadTypes] = {};
    unsigned int clock[kPayloadTypes] = {};
    Text fmtp[kPayloadTypes];
    int width[kPayloadTypes] = {};
    int height[kPayloadTypes] = {};
    int anyWidth = 0;  // a=x-dimensions, for every format
    int anyHeight = 0;
};

// "m=video <port> <proto> <fmt> ...": the formats in their order.
void ReadFormats(Text value, VideoSection& s)
{
    // Drops "video", the port and the protocol, leaving the format list.
    Cut(value, ' ');
    Cut(value, ' ');
    Cut(value, ' ');
    while (!value.empty() && s.formatCount < kPayloadTypes) {
        unsigned int pt = 0;
        // Tokens that are not numbers are skipped.
        if (Number(Trim(Cut(value, ' ')), kPayloadTypes - 1, &pt))
            s.formats[s.formatCount++] = static_cast<int>(pt);
    }
}

// "<pt> <encoding>/<clock rate>[/<channels>]"
void ReadRtpmap(Text value, VideoSection& s)
{
    int pt = 0;
    if (!PayloadType(value, &pt))
        return;
    Text encoding = Cut(value, '/');
    unsigned int clock = 0;
    // The clock rate must be within 1..10,000,000; the channel count is ignored.
    if (!Number(Trim(Cut(value, '/')), 10000000, &clock) || clock == 0)
        return;
    // Encoding names match case-insensitively, and other encodings leave the type unmapped.
    if (SameNoCase(encoding, "H264"))
        s.codec[pt] = kRendoCodecH264;
    else if (SameNoCase(encoding, "JPEG"))
        s.codec[pt] = kRendoCodecJpeg;
    else
        return;
    s.clock[pt] = clock;
}

// "<w><separator><h>"
bool ReadSize(Text value, char separator, int* width, int* height)
{
    unsigned int w = 0, h = 0;
    // Each side must be within 0..65535, as in "a=framesize:96 640-480".
    if (!Number(Trim(Cut(value, separator)), kMaxSide, &w) || !Number(Trim(value), kMaxSide, &h))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

void ReadAttribute(Text value, VideoSection& s)
{
    // Attribute names match case-sensitively.
    Text name = Cut(value, ':');
    int pt = 0;
    if (name == "rtpmap") {
        ReadRtpmap(value, s);
    } else if (name == "fmtp") {
        if (PayloadType(value, &pt))
            s.fmtp[pt] = value;
    } else if (name == "framesize") {
        if (PayloadType(value, &pt))
            ReadSize(value, '-', &s.width[pt], &s.height[pt]);
    } else if (name == "x-dimensions") {
        ReadSize(value, ',', &s.anyWidth, &s.anyHeight);
    }
}

// The parameter sets of "sprop-parameter-sets=<base64>,<base64>,..." in a
// format's parameters ("name=value; name=value").
void ReadParameterSets(Text fmtp, std::vector<unsigned char>& out)
{
    // Every sprop-parameter-sets parameter found is appended.
    while (!fmtp.empty()) {
        Text parameter = Trim(Cut(fmtp, ';'));
        Text name = Trim(Cut(parameter, '='));
        if (!SameNoCase(name, "sprop-parameter-sets"))
            continue;
        Text sets = Trim(parameter);
        while (!sets.empty())
            AppendBase64(Trim(Cut(sets, ',')), out, CRendoSdp::kMaxParameterSets);
    }
}

// Reads the attributes of the first video section; false when there is none.
bool ReadFirstVideoSection(Text text, VideoSection& s)
{
    bool inVideo = false;
    while (!text.empty()) {
        Text line = Trim(Cut(text, '\n'));
        if (line.size() < 2 || line[1] != '=')
            continue;
        Text value = line.substr(2);
        if (line[0] == 'm') {
            // The next m= line ends the first video section, and later ones are ignored.
            if (inVideo)
                break;
            inVideo = value.substr(0, 6) == "video ";
            if (inVideo)
                ReadFormats(value, s);
        } else if (line[0] == 'a' && inVideo) {
            ReadAttribute(value, s);
        }
    }
    return inVideo;
}

}  // namespace

bool CRendoSdp::IsSdp(const unsigned char* header, size_t length)
{
    if (header == nullptr || length < 4 || length > kMaxText)
        return false;
    Text text(reinterpret_cast<const char*>(header), length);
    // text[3] exists because the length was checked to be at least 4.
    return text.substr(0, 3) == "v=0" && (text[3] == '\r' || text[3] == '\n');
}

bool CRendoSdp::Parse(const unsigned char* header, size_t length, RendoStreamDesc* desc)
{
    if (!IsSdp(header, length))
        return false;
    VideoSection s;
    if (!ReadFirstVideoSection(Text(reinterpret_cast<const char*>(header), length), s))
        return false;
    for (int i = 0; i < s.formatCount; ++i) {
        int pt = s.formats[i];
        // Type 26 is used only when no rtpmap already gave it a codec.
        if (s.codec[pt] == kRendoCodecNone && pt == kStaticJpeg) {
            s.codec[pt] = kRendoCodecJpeg;
            s.clock[pt] = kVideoClock;
        }
        if (s.codec[pt] == kRendoCodecNone)
            continue;
        RendoStreamDesc found;
        found.codec = s.codec[pt];
        found.payloadType = pt;
        found.clockRate = s.clock[pt];
        if (found.codec == kRendoCodecH264)
            ReadParameterSets(s.fmtp[pt], found.parameterSets);
        // A type's own framesize wins over x-dimensions, and 0 falls back to it.
        found.width = s.width[pt] > 0 ? s.width[pt] : s.anyWidth;
        found.height = s.height[pt] > 0 ? s.height[pt] : s.anyHeight;
        *desc = std::move(found);
        return true;
    }
    // Formats with no known codec fall through to here, leaving desc untouched.
    return false;
}
