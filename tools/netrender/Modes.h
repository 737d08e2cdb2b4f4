#pragma once

#include <string>
#include <vector>

// quorvane-netrender runs one network kind per mode ("--nam", "--ir", "--aida", ...). Each mode
// lives in its own file and registers itself with a static NetrenderMode object.
struct NetrenderMode
{
    using Run = int (*)(const std::vector<std::string>& args); // args after the mode flag

    NetrenderMode(const char* flag, const char* usage, Run run);

    const char* flag;
    const char* usage;
    Run run;
};

const std::vector<const NetrenderMode*>& netrenderModes();
