// The texts that describe apply-filter, all made from the command table of CommandLine.h: the
// help of the tool and of each command, the man page and the bash completion.
#ifndef APPLY_FILTER_HELPTEXT_H
#define APPLY_FILTER_HELPTEXT_H

#include <string>

// topic: empty for the tool's help, a command word for that command's, "--man-page" or
// "--bash-completion".
std::string helpText(const std::string& topic);

#endif
