/**
 * \file player/ZorPlayerEngine.h
 * \brief The exported registry of players, reached through
 * GetZorPlayerEngine().
 */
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

/**
 * \brief The process-wide registry of players.
 *
 * Hands out player indices (the flat API's handles) first in first out, maps
 * each index to its player, and owns the two port pools from which the
 * streams take their RTP/RTCP port pairs. There is one engine,
 * GetZorPlayerEngine() returns it; InitStreamClientLib() gives it its 100
 * players.
 *
 * Hosts use CreatePlayer(), GetPlayer() and DestroyPlayer(); the other
 * operations are the library's own steps. Every operation returns at once.
 */
class SC_EXPORT CZorPlayerEngine {
public:
    /** Empty, with capacity 0; the library's one engine is built when it is loaded. */
    CZorPlayerEngine();
    /** Players still registered are not deleted. */
    ~CZorPlayerEngine();

    CZorPlayerEngine(const CZorPlayerEngine&) = delete;
    CZorPlayerEngine& operator=(const CZorPlayerEngine&) = delete;

    /**
     * \brief Sets the capacity and fills the port pools; InitStreamClientLib()
     * calls it with (100, 10000).
     *
     * Indices 0..maxPlayer-1 become free in ascending order; both pools get
     * the pairs basePort, basePort + 2, ... below basePort + 2 * maxPlayer
     * (16-bit arithmetic, so the end may wrap). A pool is filled only once:
     * a host that wants its media ports elsewhere calls Init(100, base), base
     * even, before InitStreamClientLib(), which then keeps those pools. Never
     * call it once players exist: it makes every handle free again.
     * \param maxPlayer the number of players
     * \param basePort  the first port of both pools
     * \return 0
     */
    int Init(int maxPlayer, unsigned short basePort);
    /**
     * \brief Takes the front free index (a step of CreatePlayer()).
     * \return the index; -1 when none is free
     */
    int AcquireIndex();
    /**
     * \brief Puts an index back at the end of the free queue (a step of
     * DestroyPlayer()).
     * \param index the index; one outside the capacity is ignored
     * \return 0
     */
    int ReleaseIndex(int index);
    /**
     * \brief Registers a player under an index (a step of CreatePlayer()).
     * \param index  the index
     * \param player the player
     * \return 0
     */
    int InsertPlayer(int index, CZorPlayer* player);
    /**
     * \brief Clears the entry of `index` if it still holds `player` (a step
     * of DestroyPlayer()).
     * \param index  the index
     * \param player the player expected there
     * \return 0
     */
    int RemovePlayer(int index, CZorPlayer* player);
    /**
     * \brief The player behind a handle.
     *
     * The pointer stays valid until the handle is freed (StreamClient_Stop(),
     * StreamClient_Destroy() or DestroyPlayer()); do not use it once another
     * thread may free it.
     * \param index the handle
     * \return the player; null when the handle has none
     */
    CZorPlayer* GetPlayer(int index);
    /**
     * \brief Creates a closed player with no callbacks on the next free
     * handle (its CZorPlayer::m_index).
     *
     * The flat functions work on that handle as well. Give the player its
     * callbacks with CZorPlayer::InitPlayer(), InitPlayerNW() or
     * InitDownload() before opening it.
     * \return the player; null when all 100 players exist or before
     *         InitStreamClientLib()
     */
    CZorPlayer* CreatePlayer();
    /**
     * \brief Unregisters and deletes a player and frees its handle.
     *
     * Stop or destroy its stream first (CZorPlayer::Stop() or
     * CZorPlayer::Destroy()); the engine does not. StreamClient_Stop() and
     * StreamClient_Destroy() do both steps under the handle's lock.
     * \param player the player
     * \return 0; -1 for null
     */
    int DestroyPlayer(CZorPlayer* player);
    /** \brief The number of handles in use. \return the count */
    int GetPlayerNum();
    /**
     * \brief Empties the free-handle queue: no player can be created after
     * it. The library never calls it; hosts should not.
     * \return 0
     */
    int Release();

    /**
     * \brief Takes a port pair from the TCP pool (used by the streams; a pair
     * taken here is missing for them until given back).
     * \return the even base port P of the pair P, P + 1; 0 when the pool is
     *         empty
     */
    unsigned short GetTcpPort();
    /**
     * \brief Takes a port pair from the UDP pool (used by the streams).
     * \return the even base port P of the pair; 0 when the pool is empty
     */
    unsigned short GetUdpPort();
    /**
     * \brief Gives a pair back to the TCP pool (no check is made).
     * \param port the base port of the pair
     * \return 0
     */
    int ReleaseTcpPort(unsigned short port);
    /**
     * \brief Gives a pair back to the UDP pool (no check is made).
     * \param port the base port of the pair
     * \return 0
     */
    int ReleaseUdpPort(unsigned short port);

    int m_playerNum;                      ///< handles in use
    int m_maxPlayer;                      ///< capacity: handles are 0..m_maxPlayer-1
    std::map<int, CZorPlayer*> m_players; ///< handle to player; an entry may hold null
    std::deque<int> m_freeIndex;          ///< free handles, taken at the front, returned at the back
    CUdpPortPool m_udpPorts;              ///< port pairs of streams over UDP
    CTcpPortPool m_tcpPorts;              ///< port pairs of streams over TCP
    /// Recursive; guards m_playerNum, m_maxPlayer, m_players and m_freeIndex.
    /// Innermost: taken only inside the engine's own operations, never while
    /// calling out (player construction and deletion happen outside it).
    pthread_mutex_t m_lock;
};

/// The singleton, constructed when the library is loaded; GetZorPlayerEngine()
/// (StreamClient.h) returns its address.
extern SC_EXPORT CZorPlayerEngine ZorPlayerEngine;

#endif
