// Resource numbers of the Colour Balance dialog, shared by the resource script and the code
// (so this header holds nothing the resource compiler cannot read).
#ifndef FILTERHOST_PLUGINS_COLOURBALANCE_DIALOGIDS_H
#define FILTERHOST_PLUGINS_COLOURBALANCE_DIALOGIDS_H

#define COLOUR_BALANCE_DIALOG 200
#define COLOUR_BALANCE_RED 1001
#define COLOUR_BALANCE_GREEN 1002
#define COLOUR_BALANCE_BLUE 1003

#endif
