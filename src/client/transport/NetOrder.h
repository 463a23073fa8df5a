// Byte-order conversion of 32-bit words in place, and the random values of
// new RTP sessions.
#ifndef SC_NET_ORDER_H
#define SC_NET_ORDER_H

#include <stdint.h>

// Converts the 32-bit words first .. first + count - 1, counted from `base`,
// between network and host order. The two are the same operation; `base`
// needs no alignment.
void ConvertToNetwork(void* base, int first, int count);
void ConvertFromNetwork(void* base, int first, int count);

// Converts one 16-bit field in place.
void ConvertShortFromNetwork(void* field);

// Unaligned reads of a host-order word.
uint32_t LoadWord(const void* at);
uint16_t LoadShort(const void* at);

// Always 0: a new session's SSRC is 0.
uint32_t GetRandom32();
uint16_t GetRandom16();

#endif
