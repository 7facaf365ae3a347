// Placeholder: the tile exchange.
#include "engine/TileExchange.h"

OSErr advanceState() noexcept { return noErr; }
bool tilesFinished() { return true; }
