// Picture-grab slots: one per decoder port number modulo 100, each with the
// target path, the picture type and a done flag. The display callback
// `grabpic` (declared in StreamClient.h) runs on the decoder's own thread and
// completes the grab pending on its port's slot.
#ifndef SC_GRAB_SLOTS_H
#define SC_GRAB_SLOTS_H

// Picture types of a grab.
enum {
    GRAB_PIC_BMP = 0,
    GRAB_PIC_JPEG = 1,
};

const int kGrabSlots = 100;
const int kGrabPathMax = 1024;

// Allocates every slot's path buffer and clears its type and done flag.
int InitGrabSlots();

// Grabs the next displayed frame of decoder port `channel` into `path`:
// fills the port's slot, registers `grabpic` on the port and waits for it up
// to 100 x 200 ms. 0 when the wait ended (done or not); -1 when the slot is
// not allocated, the path is longer than kGrabPathMax or the decoder refuses
// the callback.
int GrabFromChannel(int channel, const char* path, unsigned short type);

#endif
