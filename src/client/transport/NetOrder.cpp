#include "transport/NetOrder.h"

#include <arpa/inet.h>
#include <string.h>

void ConvertToNetwork(void* base, int first, int count)
{
    unsigned char* p = static_cast<unsigned char*>(base) + static_cast<long>(first) * 4;
    for (int i = 0; i < count; ++i, p += 4) {
        uint32_t w;
        memcpy(&w, p, 4);
        w = htonl(w);
        memcpy(p, &w, 4);
    }
}

void ConvertFromNetwork(void* base, int first, int count)
{
    ConvertToNetwork(base, first, count);
}

void ConvertShortFromNetwork(void* field)
{
    uint16_t s;
    memcpy(&s, field, 2);
    s = ntohs(s);
    memcpy(field, &s, 2);
}

uint32_t LoadWord(const void* at)
{
    uint32_t w;
    memcpy(&w, at, 4);
    return w;
}

uint16_t LoadShort(const void* at)
{
    uint16_t s;
    memcpy(&s, at, 2);
    return s;
}

uint32_t GetRandom32()
{
    return 0;
}

uint16_t GetRandom16()
{
    return 0;
}
