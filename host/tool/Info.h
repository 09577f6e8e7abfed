#pragma once

#include <ostream>
#include <string>

namespace vst3host::tool
{

/** `vst3host info BUNDLE`: prints what a host sees of the module. */
void printInfo (const std::string& bundlePath, std::ostream& out);

} // namespace vst3host::tool
