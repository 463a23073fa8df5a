// Drives a depacketiser with an RTP packet sequence taken from the fuzz
// input, with loss, reordering and restarts. The input is a list of records:
//   flags (1 byte), length (2 bytes, big-endian), body (length bytes)
// flags: 0x01 the packet is lost; 0x02 it arrives after the next one;
// 0x04 the body is a whole packet as received, otherwise a payload behind a
// header made here (sequence +1 per record, timestamp +3600 with 0x08, marker
// with 0x10); 0x20 the stream restarts before it.
#ifndef RENDO_DEPAY_FUZZ_H
#define RENDO_DEPAY_FUZZ_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "RendoRtpDepacketizer.h"

namespace depayfuzz {

using Bytes = std::vector<unsigned char>;

// Reads every byte of every frame (so that ASan sees a read outside it) and
// checks the bounds and the zero padding.
class CheckingSink : public IRendoFrameSink {
public:
    void OnFrame(const unsigned char* data, size_t size, long long) override
    {
        if (size == 0 || size > CRendoRtpDepacketizer::kMaxFrame + 4096)
            abort();
        unsigned sum = 0;
        for (size_t i = 0; i < size; ++i)
            sum += data[i];
        for (size_t i = 0; i < CRendoRtpDepacketizer::kPadding; ++i) {
            if (data[size + i] != 0)
                abort();
        }
        m_sum += sum;
    }

private:
    unsigned m_sum = 0;
};

struct Record {
    int flags;
    Bytes packet;  // exact size, so that a read past its end is caught
};

inline std::vector<Record> ReadRecords(const uint8_t* data, size_t size, int payloadType)
{
    std::vector<Record> records;
    uint16_t sequence = 1000;
    uint32_t timestamp = 90000;
    size_t at = 0;
    while (at + 3 <= size && records.size() < 4096) {
        int flags = data[at];
        size_t length = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = length < size - at ? length : size - at;
        Record r{flags, {}};
        if ((flags & 0x04) == 0) {
            if (flags & 0x08)
                timestamp += 3600;
            r.packet = {0x80, static_cast<unsigned char>((flags & 0x10 ? 0x80 : 0) | payloadType),
                        static_cast<unsigned char>(sequence >> 8), static_cast<unsigned char>(sequence),
                        static_cast<unsigned char>(timestamp >> 24), static_cast<unsigned char>(timestamp >> 16),
                        static_cast<unsigned char>(timestamp >> 8), static_cast<unsigned char>(timestamp),
                        1, 2, 3, 4};
            ++sequence;
        }
        r.packet.insert(r.packet.end(), data + at, data + at + length);
        at += length;
        records.push_back(std::move(r));
    }
    return records;
}

template <class Depacketizer>
int Run(const uint8_t* data, size_t size, int payloadType)
{
    CheckingSink sink;
    Depacketizer depacketizer(payloadType, sink);
    std::vector<Record> records = ReadRecords(data, size, payloadType);
    for (size_t i = 0; i < records.size(); ++i) {
        if ((records[i].flags & 0x02) && i + 1 < records.size())
            std::swap(records[i], records[i + 1]);
    }
    for (const Record& r : records) {
        if (r.flags & 0x20)
            depacketizer.Restart();
        if ((r.flags & 0x01) == 0) {
            Bytes exact(r.packet);  // a copy of its own size for each push
            depacketizer.Push(exact.data(), exact.size());
        }
    }
    return 0;
}

}  // namespace depayfuzz

#endif
