// Feeds arbitrary bytes to the compound RTCP processing, to each packet view
// on its own and to its unpack operations, and to the receive statistics.
#include <stdint.h>
#include <string.h>

#include <memory>

#include "transport/NetOrder.h"
#include "transport/RtcpAppPacket.h"
#include "transport/RtcpByePacket.h"
#include "transport/RtcpPacket.h"
#include "transport/RtcpRRPacket.h"
#include "transport/RtcpSRPacket.h"
#include "transport/RtcpSdesPacket.h"
#include "transport/RtcpSession.h"

namespace {

// An exact-size copy of the input, so that any read past the end is caught.
std::unique_ptr<unsigned char[]> Copy(const uint8_t* data, size_t size)
{
    std::unique_ptr<unsigned char[]> buf(new unsigned char[size > 0 ? size : 1]);
    memcpy(buf.get(), data, size);
    return buf;
}

template <class View>
void ProcessView(CRtcpSession& session, const uint8_t* data, size_t size)
{
    std::unique_ptr<unsigned char[]> buf = Copy(data, size);
    View view(buf.get(), static_cast<int>(size));
    session.ProcessRTCPPacket(&view);
}

// Each unpack operation called directly, whatever the packet's type and
// whether or not the buffer holds all of it.
void UnpackDirectly(const uint8_t* data, size_t size)
{
    std::unique_ptr<unsigned char[]> buf = Copy(data, size);
    CRtcpPacket view(buf.get(), static_cast<int>(size));
    view.unpack_sr();
    view.unpack_rr();
    view.unpack_sdes();
    view.unpack_bye();
    view.unpack_app();
    view.ReportBlocks(8);
}

void FeedSequence(CRtcpSession& session, const uint8_t* data, size_t size)
{
    rtcp_participant* p = session.InsertParticipant(0xFEEDu);
    for (size_t i = 0; p != nullptr && i + 6 <= size; i += 6) {
        unsigned short seq = static_cast<unsigned short>(data[i] << 8 | data[i + 1]);
        unsigned int ts = LoadWord(data + i + 2);
        session.update_seq(&p->source, seq, ts, ts ^ 0x5A5A5A5Au);
        if (data[i] & 1)
            session.get_lost(&p->source);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    static CRtcpSession session(TRANS_MODE_UDP);
    session.m_participantCount = 0;
    {
        std::unique_ptr<unsigned char[]> buf = Copy(data, size);
        session.ProcessCompoundRTCPPacket(buf.get(), static_cast<int>(size));
    }
    ProcessView<CRtcpSRPacket>(session, data, size);
    ProcessView<CRtcpRRPacket>(session, data, size);
    ProcessView<CRtcpSdesPacket>(session, data, size);
    ProcessView<CRtcpByePacket>(session, data, size);
    ProcessView<CRtcpAppPacket>(session, data, size);
    UnpackDirectly(data, size);
    FeedSequence(session, data, size);
    return 0;
}
