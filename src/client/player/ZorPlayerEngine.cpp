/*
 * Implements the process-wide player registry: a spin-locked FIFO queue of free handles, a map
 * from handle to player, and two port pools that every stream borrows from. CreatePlayer() takes a
 * handle, builds the player outside the lock, then registers it, undoing each step if a later one
 * fails. DestroyPlayer() unregisters the player, returns its handle and deletes it. Init() must
 * run first: with capacity 0, every AcquireIndex() call is refused.
 */
#include "player/ZorPlayerEngine.h"

#include <new>

#include "Syn.h"
#include "player/LibraryPorts.h"
#include "player/ZorPlayer.h"

CZorPlayerEngine ZorPlayerEngine;

namespace {

// The library's engine lends its pools to every player's stream.
[[maybe_unused]] const bool kPortsRegistered = (SetLibraryPorts(&ZorPlayerEngine), true);

}  // namespace

CZorPlayerEngine* GetZorPlayerEngine()
{
    return &ZorPlayerEngine;
}

CZorPlayerEngine::CZorPlayerEngine() : m_playerNum(0), m_maxPlayer(0)
{
    SpinLockInit(&m_lock, 4000);
}

// Players still registered are left alone: the host owns their lifetime
// through Stop and Destroy.
CZorPlayerEngine::~CZorPlayerEngine()
{
    SpinFini(&m_lock);
    m_freeIndex.clear();
}

int CZorPlayerEngine::Init(int maxPlayer, unsigned short basePort)
{
    {
        CSpinGuard guard(&m_lock);
        m_maxPlayer = maxPlayer;
        m_freeIndex.clear();
        try {
            for (int i = 0; i < maxPlayer; ++i)
                m_freeIndex.push_back(i);
        } catch (const std::bad_alloc&) {
            // Allocation failure leaves no free handle at all, and the port pools stay unfilled.
            m_freeIndex.clear();
            return -1;
        }
    }
    // With (100, 10000), high is 10200; the cast keeps the sum in 16 bits, so a large base wraps
    // around.
    unsigned short high = static_cast<unsigned short>(basePort + 2 * maxPlayer);
    m_udpPorts.CreatePortPairs(basePort, high);
    m_tcpPorts.CreatePortPairs(basePort, high);
    return 0;
}

int CZorPlayerEngine::AcquireIndex()
{
    CSpinGuard guard(&m_lock);
    // The empty-queue check also refuses after Release() or a failed Init(), even while the count
    // is below capacity.
    if (m_playerNum >= m_maxPlayer || m_freeIndex.empty())
        return -1;
    int index = m_freeIndex.front();
    m_freeIndex.pop_front();
    ++m_playerNum;
    return index;
}

int CZorPlayerEngine::ReleaseIndex(int index)
{
    CSpinGuard guard(&m_lock);
    // An index outside the capacity changes neither the queue nor the count.
    if (index < 0 || index >= m_maxPlayer)
        return 0;
    try {
        m_freeIndex.push_back(index);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    --m_playerNum;
    return 0;
}

int CZorPlayerEngine::InsertPlayer(int index, CZorPlayer* player)
{
    CSpinGuard guard(&m_lock);
    try {
        m_players[index] = player;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int CZorPlayerEngine::RemovePlayer(int index, CZorPlayer* player)
{
    CSpinGuard guard(&m_lock);
    auto it = m_players.find(index);
    // The entry stays in the map holding null, so GetPlayer() then returns null for this handle.
    if (it != m_players.end() && it->second == player)
        it->second = nullptr;
    return 0;
}

CZorPlayer* CZorPlayerEngine::GetPlayer(int index)
{
    CSpinGuard guard(&m_lock);
    auto it = m_players.find(index);
    return it == m_players.end() ? nullptr : it->second;
}

CZorPlayer* CZorPlayerEngine::CreatePlayer()
{
    int index = AcquireIndex();
    if (index < 0)
        return nullptr;
    // Construction happens without the engine lock. A failed registration deletes the player, and
    // both failure paths return the handle.
    CZorPlayer* player = new (std::nothrow) CZorPlayer(index);
    if (player != nullptr && InsertPlayer(index, player) != 0) {
        delete player;
        player = nullptr;
    }
    if (player == nullptr)
        ReleaseIndex(index);
    return player;
}

int CZorPlayerEngine::DestroyPlayer(CZorPlayer* player)
{
    if (player == nullptr)
        return -1;
    // The handle is read before the delete, because the player's memory is gone afterwards.
    int index = player->m_index;
    RemovePlayer(index, player);
    ReleaseIndex(index);
    delete player;
    return 0;
}

int CZorPlayerEngine::GetPlayerNum()
{
    CSpinGuard guard(&m_lock);
    return m_playerNum;
}

int CZorPlayerEngine::Release()
{
    CSpinGuard guard(&m_lock);
    m_freeIndex.clear();
    return 0;
}

unsigned short CZorPlayerEngine::GetTcpPort()
{
    return m_tcpPorts.GetPortPair();
}

unsigned short CZorPlayerEngine::GetUdpPort()
{
    return m_udpPorts.GetPortPair();
}

int CZorPlayerEngine::ReleaseTcpPort(unsigned short port)
{
    m_tcpPorts.ResusePortPair(port);
    return 0;
}

int CZorPlayerEngine::ReleaseUdpPort(unsigned short port)
{
    m_udpPorts.ResusePortPair(port);
    return 0;
}
