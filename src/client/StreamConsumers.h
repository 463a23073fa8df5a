// Who takes a stream's blocks. The player chooses once, from the host's
// initialisation (playback with one of the two data callbacks, or a
// download), and the record goes down unchanged through the stream source to
// the transport wrapper; the named initialisations of each layer are thin
// entries that fill it.
#ifndef SC_STREAM_CONSUMERS_H
#define SC_STREAM_CONSUMERS_H

#include "StreamClient.h"

enum consumer_kind {
    CONSUME_PLAY = 0,      // DataCallBack and the renderer
    CONSUME_PLAY_NW = 1,   // DataCallBackNW and the renderer
    CONSUME_DOWNLOAD = 2,  // a file, with progress reports
};

struct stream_consumers {
    consumer_kind kind = CONSUME_PLAY;
    int index = -1;                       // the player's handle
    int user = 0;                         // the host's user value
    void* hWnd = nullptr;                 // playback: the window (null: none)
    DataCallBack data = nullptr;          // CONSUME_PLAY
    DataCallBackNW dataNW = nullptr;      // CONSUME_PLAY_NW
    ProgressCallBack progress = nullptr;  // CONSUME_DOWNLOAD
    int* percent = nullptr;               // CONSUME_DOWNLOAD: the host's percentage integer
    int delay = 0;                        // CONSUME_DOWNLOAD: the SETUP's Delay value
};

// The records of the three initialisations.
inline stream_consumers PlayConsumers(int index, int user, void* hWnd, DataCallBack data)
{
    stream_consumers who;
    who.index = index;
    who.user = user;
    who.hWnd = hWnd;
    who.data = data;
    return who;
}

inline stream_consumers PlayConsumersNW(int index, int user, void* hWnd, DataCallBackNW dataNW)
{
    stream_consumers who = PlayConsumers(index, user, hWnd, nullptr);
    who.kind = CONSUME_PLAY_NW;
    who.dataNW = dataNW;
    return who;
}

inline stream_consumers DownloadConsumers(int index, int user, ProgressCallBack progress, int* percent, int delay)
{
    stream_consumers who = PlayConsumers(index, user, nullptr, nullptr);
    who.kind = CONSUME_DOWNLOAD;
    who.progress = progress;
    who.percent = percent;
    who.delay = delay;
    return who;
}

#endif
