// The process-wide registry of players: hands out player indices (the flat
// API's handles) first in first out, maps each index to its player, and owns
// the two port pools from which stream sources take their RTP/RTCP pairs.
#ifndef SC_ZOR_PLAYER_ENGINE_H
#define SC_ZOR_PLAYER_ENGINE_H

#include <pthread.h>

#include <deque>
#include <map>

#include "Export.h"
#include "StreamClient.h"
#include "player/TcpPortPool.h"
#include "player/UdpPortPool.h"

class CZorPlayer;

class SC_EXPORT CZorPlayerEngine {
public:
    CZorPlayerEngine();
    ~CZorPlayerEngine();

    CZorPlayerEngine(const CZorPlayerEngine&) = delete;
    CZorPlayerEngine& operator=(const CZorPlayerEngine&) = delete;

    // Capacity maxPlayer with indices 0..maxPlayer-1 free in ascending order;
    // both pools get the pairs basePort, basePort + 2, ... below
    // basePort + 2 * maxPlayer (16-bit arithmetic, so the end may wrap).
    int Init(int maxPlayer, unsigned short basePort);
    // The front free index, or -1 when none is free.
    int AcquireIndex();
    // Appends a valid index at the back of the free queue; others are ignored.
    int ReleaseIndex(int index);
    int InsertPlayer(int index, CZorPlayer* player);
    // Clears the entry of `index` if it still holds `player`.
    int RemovePlayer(int index, CZorPlayer* player);
    CZorPlayer* GetPlayer(int index);
    // A new closed player on a fresh index, or null.
    CZorPlayer* CreatePlayer();
    // Unregisters and deletes the player; its stream source must be handed
    // off before (Stop or Destroy of the player).
    int DestroyPlayer(CZorPlayer* player);
    int GetPlayerNum();
    int Release();

    unsigned short GetTcpPort();
    unsigned short GetUdpPort();
    int ReleaseTcpPort(unsigned short port);
    int ReleaseUdpPort(unsigned short port);

    int m_playerNum;
    int m_maxPlayer;
    std::map<int, CZorPlayer*> m_players;
    std::deque<int> m_freeIndex;
    CUdpPortPool m_udpPorts;
    CTcpPortPool m_tcpPorts;
    // Recursive; guards m_playerNum, m_maxPlayer, m_players and m_freeIndex.
    // Innermost: taken only inside the engine's own operations, never while
    // calling out (player construction and deletion happen outside it).
    pthread_mutex_t m_lock;
};

// The singleton, constructed when the library is loaded; GetZorPlayerEngine()
// (StreamClient.h) returns its address.
extern SC_EXPORT CZorPlayerEngine ZorPlayerEngine;

#endif
