// Named character references: the five predefined XML entities and the HTML
// named entities.
#ifndef SC_XML_ENTITIES_H
#define SC_XML_ENTITIES_H

// Code point of the entity `name` (`len` bytes, without '&' and ';'), or 0.
// An exact match wins; otherwise the name is compared ignoring ASCII case.
int XmlEntityCode(const char* name, int len);

#endif
