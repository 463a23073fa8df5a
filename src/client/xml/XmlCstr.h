// Thin wrapper around a NUL-terminated string pointer (null allowed), built
// implicitly from char const* so that name arguments may be omitted.
#ifndef SC_XML_CSTR_H
#define SC_XML_CSTR_H

struct XML_CSTR {
    XML_CSTR(const char* text = nullptr) : m_text(text) {}
    const char* c_str() const { return m_text; }
    bool empty() const { return m_text == nullptr || m_text[0] == '\0'; }

    const char* m_text;
};

#endif
