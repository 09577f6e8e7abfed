#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <string>

namespace vst3host
{

/** Converts a zero-terminated UTF-16 string from the plug-in (String128 etc.) to UTF-8. */
std::string toUtf8 (const Steinberg::Vst::TChar* text, std::size_t maxLength = 128);

/** Converts UTF-8 text to UTF-16 for the plug-in. */
std::u16string toUtf16 (const std::string& text);

/** Copies text into a fixed String128, truncating if needed and always terminating it. */
void copyToString128 (const std::string& text, Steinberg::Vst::String128 destination);

/** Reads a fixed-size char array that may lack a terminating zero. */
std::string fromCharArray (const char* text, std::size_t capacity);

/** The 16 bytes of a class identifier as they lie in memory, in hex. */
std::string toHex (const Steinberg::TUID id);

/** A tresult as its SDK name (kResultOk, kResultFalse, ...). */
std::string resultName (Steinberg::tresult result);

} // namespace vst3host
