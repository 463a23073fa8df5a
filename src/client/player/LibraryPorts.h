// The port pairs a player's stream takes when nothing else is said: the
// library's player engine registers its pools here when the library loads,
// so that a player finds them without knowing the engine that made it.
#ifndef SC_LIBRARY_PORTS_H
#define SC_LIBRARY_PORTS_H

class IPortSource;

// The registered pools; null before the library's engine exists.
IPortSource* LibraryPorts();
void SetLibraryPorts(IPortSource* ports);

#endif
