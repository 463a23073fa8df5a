/*
 * Links a player's draw callback to a FrameMailbox. The callback receives only an int, so the
 * constructor stores the mailbox in a per-handle atomic slot and registers OnDraw with the handle
 * as that int. OnDraw looks up the mailbox and passes RGB24 pictures to Put. The destructor
 * unregisters the callback before it clears the slot.
 */
#include "DrawFeed.h"

#include <atomic>

#include "FrameMailbox.h"
#include "StreamClient.h"
#include "render/RendoApi.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

const int kMaxPlayers = 100;
const int kRgb24 = 1;  // RendoDrawContext::type of packed RGB

// The callback carries the handle only: the handle's mailbox.
std::atomic<FrameMailbox*> g_mailboxes[kMaxPlayers];

CZorPlayer* Player(int handle)
{
    // Handles outside 0..99 have no slot in g_mailboxes, so they get no player and the feed stays
    // inactive.
    return handle >= 0 && handle < kMaxPlayers ? GetZorPlayerEngine()->GetPlayer(handle) : nullptr;
}

}  // namespace

DrawFeed::DrawFeed(int handle, FrameMailbox& mailbox) : m_handle(handle)
{
    CZorPlayer* player = Player(handle);
    if (player == nullptr)
        return;
    // The slot is filled before registering, so the very first callback already finds the mailbox.
    g_mailboxes[handle].store(&mailbox);
    m_active = player->RegisterDrawFun(OnDraw, handle) == 0;
    if (!m_active)
        g_mailboxes[handle].store(nullptr);
}

DrawFeed::~DrawFeed()
{
    if (!m_active)
        return;
    // Once the decoder has the callback replaced, it no longer runs.
    if (CZorPlayer* player = Player(m_handle))
        player->RegisterDrawFun(nullptr, 0);
    g_mailboxes[m_handle].store(nullptr);
}

void DrawFeed::OnDraw(int, void* dc, int user)
{
    const RendoDrawContext* picture = static_cast<const RendoDrawContext*>(dc);
    // The user value is checked again before indexing, and other picture types are dropped.
    FrameMailbox* mailbox = user >= 0 && user < kMaxPlayers ? g_mailboxes[user].load() : nullptr;
    if (mailbox != nullptr && picture != nullptr && picture->type == kRgb24)
        mailbox->Put(picture->pixels, picture->size, picture->width, picture->height);
}
