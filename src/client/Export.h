// Symbol visibility of the library: everything is hidden unless marked.
#ifndef SC_EXPORT_H
#define SC_EXPORT_H

#define SC_EXPORT __attribute__((visibility("default")))

#endif
