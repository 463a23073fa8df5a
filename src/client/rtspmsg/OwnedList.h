// Look-up in the owned lists of the message classes (headers of a message,
// parameters of a header value), whose items carry their name in m_name.
#ifndef SC_RTSPMSG_OWNED_LIST_H
#define SC_RTSPMSG_OWNED_LIST_H

#include <memory>
#include <vector>

namespace rtspmsg {

// The first item whose name equals `name` exactly (case-sensitive); null
// when none does or `name` is null. The list keeps owning it.
template <class Item>
Item* FindNamed(const std::vector<std::unique_ptr<Item>>& items, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const auto& item : items) {
        if (item->m_name == name)
            return item.get();
    }
    return nullptr;
}

}  // namespace rtspmsg

#endif
