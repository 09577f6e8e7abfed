#include "PluginProcessor.h"

#include <cmath>
#include <set>
#include <string_view>
#include <vector>

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, float minimum, float maximum, float defaultValue, const char* label)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                                 name,
                                                                 juce::NormalisableRange<float> (minimum, maximum, 0.1f),
                                                                 defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (label)));
    };

    // clang-format off
    addFloat ("input",   "Input",               -24.0f,   24.0f,   0.0f, " dB");
    addFloat ("carrier", "Carrier",              20.0f, 1000.0f, 220.0f, " Hz");
    addFloat ("beat",    "Binaural Difference",   0.5f,   40.0f,   8.0f, " Hz");
    addFloat ("tone",    "Tone Level",          -60.0f,    0.0f, -24.0f, " dB");
    addFloat ("mix",     "Wet Mix",               0.0f,  100.0f, 100.0f, " %");
    addFloat ("output",  "Output",              -24.0f,   12.0f,   0.0f, " dB");
    // clang-format on

    return layout;
}

//==============================================================================
TovrinAudioProcessor::TovrinAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

TovrinAudioProcessor::~TovrinAudioProcessor() = default;

//==============================================================================
const juce::String TovrinAudioProcessor::getName() const { return "Sonavel Studio FX"; }

bool TovrinAudioProcessor::acceptsMidi() const { return false; }
bool TovrinAudioProcessor::producesMidi() const { return false; }
double TovrinAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int TovrinAudioProcessor::getNumPrograms() { return 1; }
int TovrinAudioProcessor::getCurrentProgram() { return 0; }
void TovrinAudioProcessor::setCurrentProgram (int) {}
const juce::String TovrinAudioProcessor::getProgramName (int) { return {}; }
void TovrinAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TovrinAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // "! (rate > 0)" also catches a NaN rate.
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    leftPhase = 0.0;
    rightPhase = 0.0;
}

void TovrinAudioProcessor::releaseResources() {}

void TovrinAudioProcessor::setSinePath (FloatSinePath path) noexcept
{
    sinePath = isAvailable (path) ? path : FloatSinePath::scalar;
}

bool TovrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TovrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();

    auto read = [] (const std::atomic<float>* value, float fallback)
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    };

    const auto inputDb = read (inputValue, 0.0f);
    const auto outputDb = read (outputValue, 0.0f);
    const auto mix = read (mixValue, 100.0f);
    const auto toneDb = read (toneValue, -24.0f);
    const auto carrier = read (carrierValue, 220.0f);
    const auto beat = read (beatValue, 8.0f);

    const auto inGain = juce::Decibels::decibelsToGain (inputDb);
    const auto outGain = juce::Decibels::decibelsToGain (outputDb);
    const auto mixFraction = mix * 0.01f;
    const auto toneGain = juce::Decibels::decibelsToGain (toneDb);
    const auto half = beat * 0.5f;
    const auto lowFreq = juce::jmax (carrier - half, 1.0f);
    const auto highFreq = juce::jmax (carrier + half, 1.0f);

    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    const auto leftIncrement = (double) lowFreq * twoPi / currentSampleRate;
    const auto rightIncrement = (double) highFreq * twoPi / currentSampleRate;

    // Work through the block in chunks: the phases first, one after the other as
    // the oscillators run, then all their sines at once, then the mix.
    constexpr int chunkSize = 128;
    double leftPhases[chunkSize], rightPhases[chunkSize];
    float leftSines[chunkSize], rightSines[chunkSize];

    auto phaseL = leftPhase;
    auto phaseR = rightPhase;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = juce::jmin (chunkSize, numSamples - start);

        for (int i = 0; i < count; ++i)
        {
            leftPhases[i] = phaseL;
            rightPhases[i] = phaseR;

            phaseL += leftIncrement;
            phaseR += rightIncrement;

            if (phaseL >= twoPi)
                phaseL -= twoPi;

            if (phaseR >= twoPi)
                phaseR -= twoPi;
        }

        computeFloatSines (sinePath, leftPhases, leftSines, count);
        computeFloatSines (sinePath, rightPhases, rightSines, count);

        auto* l = left + start;
        auto* r = right + start;

        for (int i = 0; i < count; ++i)
        {
            // jlimit's comparisons are false for NaN, so a NaN sample stays NaN.
            l[i] = juce::jlimit (-1.0f, 1.0f, ((leftSines[i] * toneGain) * mixFraction + inGain * l[i]) * outGain);
            r[i] = juce::jlimit (-1.0f, 1.0f, ((rightSines[i] * toneGain) * mixFraction + inGain * r[i]) * outGain);
        }
    }

    leftPhase = phaseL;
    rightPhase = phaseR;
}

//==============================================================================
bool TovrinAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TovrinAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void TovrinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

// Saved state comes from anywhere, but JUCE's XML parser recurses once per
// nesting level (a few kilobytes of "<a><a><a>..." overflow the stack), goes on
// parsing after most errors, loops forever on text after a processing
// instruction inside an element, expands entities from a document type
// declaration, and turns many distinct names into quadratic work. The plug-in
// itself writes a few hundred bytes: one root, one level of PARAM children, no
// declarations. So before parsing, refuse text larger than 64 KiB or not valid
// UTF-8, and scan the characters exactly as the parser will decode them with a
// strict subset of its grammar: elements nested at most 64 deep; attributes as
// name="value" or name='value', each name once per element; only the five
// predefined and the numeric character references; comments and CDATA
// sections; processing instructions outside the root element only. Anything
// else (a <!DOCTYPE or <!ENTITY declaration, stray characters inside a tag, ...)
// is refused. The scan takes time linear in the length of the text, apart from
// a set of each element's attribute names.
static bool isStateTextSafeToParse (const void* data, int sizeInBytes)
{
    constexpr int maxTextBytes = 64 * 1024;
    constexpr int maxDepth = 64;

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356) // "VC2!"
        return true; // getXmlFromBinary refuses it

    const auto* blob = static_cast<const char*> (data);
    const auto textBytes = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (blob + 4));

    if (textBytes <= 0)
        return true; // getXmlFromBinary refuses it

    // Malformed UTF-8 is refused too: the parser steps back over continuation
    // bytes, so after a stray one it rereads text it had already passed.
    if (textBytes > maxTextBytes || ! juce::CharPointer_UTF8::isValidString (blob + 8, textBytes))
        return false;

    // The characters as getXmlFromBinary and the parser decode them (an overlong
    // UTF-8 form of '<' is a '<' to them), up to the first zero character. Not
    // through String::toUTF32, which overruns its buffer on malformed UTF-8.
    const auto decoded = juce::String::fromUTF8 (blob + 8, textBytes);
    std::vector<juce::juce_wchar> characters;
    characters.reserve ((size_t) textBytes);

    for (auto p = decoded.getCharPointer(); ! p.isEmpty();)
        characters.push_back (p.getAndAdvance());

    const std::basic_string_view<juce::juce_wchar> text (characters.data(), characters.size());
    const auto npos = text.npos;

    auto startsWith = [&text] (size_t at, const char* prefix)
    {
        for (; *prefix != 0; ++prefix, ++at)
            if (at >= text.size() || text[at] != (juce::juce_wchar) *prefix)
                return false;

        return true;
    };

    auto find = [&text] (size_t from, const char* terminator) -> size_t
    {
        for (auto at = from; at < text.size(); ++at)
        {
            size_t k = 0;
            while (terminator[k] != 0 && at + k < text.size() && text[at + k] == (juce::juce_wchar) terminator[k])
                ++k;

            if (terminator[k] == 0)
                return at + k;
        }

        return text.npos;
    };

    auto isSpace = [] (juce::juce_wchar c)
    { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto isNameChar = [] (juce::juce_wchar c)
    { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.'; };

    // Past a character reference at `at` (its '&'), or npos if it is not one of ours.
    auto skipReference = [&] (size_t at) -> size_t
    {
        for (auto* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (startsWith (at, name))
                return at + std::char_traits<char>::length (name);

        const bool hex = startsWith (at, "&#x");
        const size_t first = at + (hex ? 3 : 2), maxDigits = hex ? 8 : 12;

        if (! hex && ! startsWith (at, "&#"))
            return npos;

        size_t end = first;
        while (end < text.size() && end - first < maxDigits && (juce::CharacterFunctions::isDigit (text[end]) || (hex && juce::CharacterFunctions::getHexDigitValue (text[end]) >= 0)))
            ++end;

        return end > first && end < text.size() && text[end] == ';' ? end + 1 : npos;
    };

    auto skipSpace = [&] (size_t at)
    {
        while (at < text.size() && isSpace (text[at]))
            ++at;

        return at;
    };

    int depth = 0;
    size_t i = 0;

    while (i < text.size())
    {
        if (text[i] == '&')
            i = skipReference (i);
        else if (text[i] != '<')
            ++i;
        else if (startsWith (i, "<!--"))
            i = find (i + 4, "-->");
        else if (startsWith (i, "<?"))
            i = depth > 0 ? npos : find (i + 2, "?>"); // inside an element, text after one hangs the parser
        else if (startsWith (i, "<![CDATA["))
            i = find (i + 9, "]]>");
        else if (startsWith (i, "</"))
            i = --depth < 0 ? npos : find (i + 2, ">");
        else
        {
            // An element: "<name", attributes, then ">" or "/>".
            if (++depth > maxDepth || ! (i + 1 < text.size() && isNameChar (text[i + 1])))
                return false;

            for (++i; i < text.size() && isNameChar (text[i]);)
                ++i;

            std::set<std::basic_string_view<juce::juce_wchar>> attributeNames;

            for (;;)
            {
                i = skipSpace (i);

                if (startsWith (i, "/>"))
                {
                    --depth;
                    i += 2;
                    break;
                }

                if (startsWith (i, ">"))
                {
                    ++i;
                    break;
                }

                if (i >= text.size() || ! isNameChar (text[i]))
                    return false;

                const auto nameStart = i;
                while (i < text.size() && isNameChar (text[i]))
                    ++i;

                // A repeated name: the tree would keep both, its save only one.
                if (! attributeNames.insert (text.substr (nameStart, i - nameStart)).second)
                    return false;

                i = skipSpace (i);
                if (! startsWith (i, "="))
                    return false;

                i = skipSpace (i + 1);
                if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                    return false;

                const auto quote = text[i++];
                while (i < text.size() && text[i] != quote)
                    if ((i = text[i] == '&' ? skipReference (i) : i + 1) == npos)
                        return false;

                if (i++ >= text.size())
                    return false;
            }
        }

        if (i == npos)
            return false;
    }

    return true;
}

void TovrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isStateTextSafeToParse (data, sizeInBytes))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    // A value that reads as NaN ("nan", "-NaN", ...) would survive the parameter's
    // clamping and turn every output sample into NaN. Treat it like any other text
    // without a number: as 0, which the parameter then clamps into its range.
    static const juce::Identifier valueProperty ("value");

    for (auto child : state)
        if (const auto* value = child.getPropertyPointer (valueProperty))
            if (std::isnan ((float) *value))
                child.setProperty (valueProperty, 0.0, nullptr);

    parameters.replaceState (state);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrinAudioProcessor();
}
