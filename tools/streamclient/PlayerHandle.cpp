/*
 * Wraps one library player handle: the constructor creates the player and sets its profile and
 * audio, Open and Play report failures with the library's collected lines, and Stop ends the
 * stream once. The data and message callbacks get only the handle, so g_players maps each handle
 * back to its PlayerHandle; the slot is filled once creation succeeds and cleared in the
 * destructor. Session loss is kept in an atomic flag for the playing thread to read.
 */
#include "PlayerHandle.h"

#include <chrono>

#include "CliError.h"
#include "Console.h"
#include "FailureReason.h"
#include "LibrarySession.h"
#include "PlayerEvents.h"
#include "SessionMessage.h"
#include "StreamClient.h"
#include "StreamProtocol.h"
#include "StreamUrl.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

// Handles outside [0, 100) are rejected when the player is created, which keeps every index into
// g_players in range.
const int kMaxPlayers = 100;

// The callbacks carry the handle only: the handle's PlayerHandle.
std::atomic<PlayerHandle*> g_players[kMaxPlayers];

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PlayerHandle::PlayerHandle(LibrarySession& library, Console& console, bool tcp, void* window, PlayerEvents* events,
                           const StreamProtocol& protocol)
    : m_library(library), m_console(console), m_events(events), m_tcp(tcp)
{
    // The last argument picks the transport: 0 for TCP, 1 for UDP.
    m_handle = StreamClient_CreatePlayer(nullptr, window, OnData, OnMessage, tcp ? 0 : 1);
    if (m_handle < 0 || m_handle >= kMaxPlayers)
        throw FailureReason::Explain("cannot create a player", m_library.TakeFailures(), 0, ExitCode::kLibrary);
    // The audio choice is an option of the exported player class.
    CZorPlayer* player = GetZorPlayerEngine()->GetPlayer(m_handle);
    // On failure the player is destroyed here, because a constructor that throws never runs its
    // destructor.
    if (StreamClient_SetProtocol(m_handle, protocol.Profile()) != 0 || player == nullptr ||
        player->SetAudio(protocol.Audio()) != 0) {
        StreamClient_Destroy(m_handle);
        throw FailureReason::Explain("cannot choose the RTSP profile", m_library.TakeFailures(), 0, ExitCode::kLibrary);
    }
    // The slot is filled only after every check passed, so callbacks never reach a half-built
    // object.
    g_players[m_handle].store(this);
}

PlayerHandle::~PlayerHandle()
{
    // An opened player is ended through Stop, which does nothing if it already ran. A player that
    // was never opened is destroyed instead.
    if (m_opened) {
        Stop();
    } else if (!m_ended) {
        StreamClient_Destroy(m_handle);
    }
    g_players[m_handle].store(nullptr);
}

PlayerHandle* PlayerHandle::Find(int handle)
{
    return handle >= 0 && handle < kMaxPlayers ? g_players[handle].load() : nullptr;
}

void PlayerHandle::Open(const StreamUrl& url)
{
    m_url = url.Text();
    m_shown = url.Shown();
    // Earlier failure lines are dropped, so the explanation covers only this open.
    m_library.TakeFailures();
    auto start = std::chrono::steady_clock::now();
    // &m_url[0] hands the library a writable buffer; the handle goes in as the user value, and 1
    // means success.
    if (StreamClient_OpenURL(m_handle, &m_url[0], m_handle) != 1) {
        throw FailureReason::Explain("cannot open " + m_shown + " over " + Transport(), m_library.TakeFailures(),
                                     SecondsSince(start), ExitCode::kServer);
    }
    m_opened = true;
}

void PlayerHandle::Play()
{
    m_library.TakeFailures();
    auto start = std::chrono::steady_clock::now();
    if (StreamClient_Play(m_handle) != 1)
        throw FailureReason::Explain("cannot play " + m_shown, m_library.TakeFailures(), SecondsSince(start),
                                     ExitCode::kServer);
}

void PlayerHandle::Stop()
{
    if (!m_opened || m_ended)
        return;
    // m_ended is set before the call, so a second Stop, such as the one from the destructor, does
    // nothing.
    m_ended = true;
    // Returns once the stream's threads have made their last callback.
    StreamClient_Stop(m_handle);
}

int PlayerHandle::OnData(int handle, int, int dataType, char* data, int length)
{
    PlayerHandle* self = Find(handle);
    if (self == nullptr || self->m_events == nullptr)
        return 0;
    // Data type 0 is the stream header; every other type is passed on as a block.
    if (dataType == 0)
        self->m_events->OnHeader(data, length);
    else
        self->m_events->OnBlock(data, length);
    return 0;
}

int PlayerHandle::OnMessage(int handle, int message, int param, int)
{
    PlayerHandle* self = Find(handle);
    if (self == nullptr)
        return 0;
    // The flag is set before printing, so PlayFor sees the loss even if the print fails.
    if (message == SessionMessage::kSessionLost)
        self->m_sessionLost.store(true);
    try {
        self->m_console.Result(SessionMessage::Text(message, param));
    } catch (const std::exception&) {
        // Nothing goes back into the library's thread.
    }
    return 0;
}
