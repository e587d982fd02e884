// write_lv2_bundle: the LV2 bundle's descriptions, generated from the parameter table and the
// factory bank, so that no fact of either is written twice: manifest.ttl, brumvex.ttl (the
// plug-in and its panel) and presets.ttl (the factory programs).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/factory_bank.h"
#include "instrument/program_chunk.h"
#include "lv2/port_mapping.h"
#include "lv2/uris.h"
#include "wavebank/builtin_waves.h"

namespace brumvex {

namespace {

// Every .ttl file written here begins with these prefixes; bvx: is the plug-in's own namespace,
// used for the Q unit, the UI and the program state key.
const char kPrefixes[] = "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
                         "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
                         "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
                         "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix midi:   <http://lv2plug.in/ns/ext/midi#> .\n"
                         "@prefix patch:  <http://lv2plug.in/ns/ext/patch#> .\n"
                         "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                         "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                         "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
                         "@prefix rsz:    <http://lv2plug.in/ns/ext/resize-port#> .\n"
                         "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
                         "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
                         "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
                         "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n"
                         "@prefix work:   <http://lv2plug.in/ns/ext/worker#> .\n"
                         "@prefix xsd:    <http://www.w3.org/2001/XMLSchema#> .\n"
                         "@prefix bvx:    <" BRUMVEX_LV2_PREFIX "> .\n\n";

// Room for the notify port's largest message, with some to spare.
constexpr int kNotifyBufferBytes = 4096;

// Formats one double into a 64-byte buffer; snprintf cuts any longer result short.
std::string printf1(const char *format, double x) {
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

// The shortest decimal that reads back as x, as a Turtle decimal or double literal.
std::string number(float x) {
    std::string text;
    // Nine significant digits always read a float back exactly, so the loop ends by then at the
    // latest; 0.1f stops at one digit with "0.1".
    for (int digits = 1; digits <= 9; ++digits) {
        text = printf1(("%." + std::to_string(digits) + "g").c_str(), static_cast<double>(x));
        if (std::strtof(text.c_str(), nullptr) == x)
            break;
    }
    // %g drops a trailing point, so 5.0f comes out as "5"; adding ".0" keeps the literal a decimal
    // rather than a Turtle integer.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// A port value as a typed float literal: hosts that restore presets through lilv take port
// values only as atom:Float, which xsd:float literals become.
std::string floatLiteral(float x) {
    return "\"" + number(x) + "\"^^xsd:float";
}

// Wraps text as a Turtle string literal, putting a backslash before each double quote and
// backslash.
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *c = text; *c != 0; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch == '\\')
            out += '\\';
        if (ch < 0x20)
            out += printf1("\\u%04.0f", ch);
        else
            out += static_cast<char>(ch);
    }
    return out + "\"";
}

// Base64 with "=" padding: each three bytes give four digits, and a short last group pads its
// missing positions, so the single byte 0x4D gives "TQ==". Empty input gives an empty string.
std::string base64(const std::vector<unsigned char> &bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t n = (a << 16) | (b << 8) | c;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The value a preset or a default writes for normalised v: the shortest decimal near the
// natural value that maps back to v exactly, else the port value of v.
float presetValue(int index, float v) {
    const float natural = kParameterTable[index].naturalValue(v);
    // Tries the natural value at one to nine significant digits. It keeps the first one that lies
    // in the port's range and whose normalised value equals v exactly, so a preset shows a round
    // number wherever one restores the same setting.
    for (int digits = 1; digits <= 9; ++digits) {
        const std::string text =
            printf1(("%." + std::to_string(digits) + "g").c_str(), static_cast<double>(natural));
        const float x = std::strtof(text.c_str(), nullptr);
        const PortRange range = portRange(index);
        if (x >= range.minimum && x <= range.maximum && normalisedFromPort(index, x) == v)
            return x;
    }
    // No printed natural value mapped back to v, so the port value of v is written as it is.
    return portValueOf(index, v);
}

std::string presetUri(int program) {
    // Presets are numbered from 1 with three digits, so program 0 gets the suffix "001".
    return std::string(kLv2PresetPrefix) + printf1("%03.0f", program + 1);
}

// Gives the units:unit a port declares. A choice port has none, and nullptr makes controlPort
// leave the line out; bvx:q is the unit that pluginDescription defines.
const char *unitOf(PortUnit unit) {
    switch (unit) {
    case PortUnit::Coefficient:
        return "units:coef";
    case PortUnit::Milliseconds:
        return "units:ms";
    case PortUnit::Hertz:
        return "units:hz";
    case PortUnit::Semitones:
        return "units:semitone12TET";
    case PortUnit::Cents:
        return "units:cent";
    case PortUnit::Q:
        return "bvx:q";
    case PortUnit::Choice:
        break;
    }
    return nullptr;
}

// One control port as a Turtle blank node; the parameter's index in kParameterTable is also its
// LV2 port index.
std::string controlPort(int index, const ProgramRecord &program0, const char *const *waveNames) {
    const ParameterInfo &info = kParameterTable[index];
    const PortRange range = portRange(index);
    char symbol[kPortSymbolBytes];
    portSymbol(index, symbol);
    std::string port = "\t\ta lv2:InputPort , lv2:ControlPort ;\n";
    port += "\t\tlv2:index " + std::to_string(index) + " ;\n";
    port += "\t\tlv2:symbol \"" + std::string(symbol) + "\" ;\n";
    port += "\t\tlv2:name " + quoted(info.name) + " ;\n";
    // A fresh instance holds program 0, not the row's init value: a host that sets every port
    // to its default before the first block must leave that program as it is.
    port += "\t\tlv2:default " + number(presetValue(index, program0.values[index])) + " ;\n";
    port += "\t\tlv2:minimum " + number(range.minimum) + " ;\n";
    port += "\t\tlv2:maximum " + number(range.maximum) + " ;\n";
    std::vector<std::string> properties;
    if (range.integer)
        properties.push_back("lv2:integer");
    if (range.enumeration)
        properties.push_back("lv2:enumeration");
    if (!info.automatable)
        properties.push_back("pprops:notAutomatic");
    // Properties are joined into one statement: an integer enumeration gives "lv2:portProperty
    // lv2:integer , lv2:enumeration ;".
    for (size_t p = 0; p < properties.size(); ++p)
        port += (p == 0 ? "\t\tlv2:portProperty " : " , ") + properties[p];
    if (!properties.empty())
        port += " ;\n";
    if (const char *unit = unitOf(range.unit))
        port += "\t\tunits:unit " + std::string(unit) + " ;\n";
    // Scale points label the choice values 0 to choices - 1 with the names from choiceName, which
    // is given waveNames to draw on.
    for (int c = 0; c < range.choices; ++c) {
        const std::string label = info.choiceName(c, waveNames);
        port += "\t\tlv2:scalePoint [ rdfs:label " + quoted(label.c_str()) + " ; rdf:value " +
                std::to_string(c) + " ] ;\n";
    }
    // lv2:maximum is always written, so the port text always ends in a " ;\n" to strip before the
    // node closes.
    port.erase(port.size() - 3); // the last " ;\n"
    return "\t[\n" + port + "\n\t]";
}

// Builds the Q unit, then the plug-in with one control port per parameter in table order, followed
// by the control input, notify output and two audio outputs, then the X11 UI. Port nodes are
// separated by " ,", and only the right audio port ends with ".".
std::string pluginDescription(int minor, int micro, const ProgramRecord &program0,
                              const char *const *waveNames) {
    std::string ttl = kPrefixes;
    ttl += "bvx:q\n\ta units:Unit ;\n\trdfs:label \"quality factor\" ;\n"
           "\tunits:symbol \"Q\" ;\n\tunits:render \"Q %f\" .\n\n";
    ttl += "<" BRUMVEX_LV2_URI ">\n";
    ttl += "\ta lv2:InstrumentPlugin ;\n";
    ttl += "\tdoap:name \"Brumvax\" ;\n";
    ttl += "\tdoap:maintainer [ foaf:name \"Quenfell Studios\" ] ;\n";
    ttl += "\trdfs:comment \"A monophonic wavetable synthesizer: three oscillators over eleven "
           "waveforms, FM, a wave shaper, two ADSR envelopes, a resonant low-pass filter, two "
           "LFOs and a stereo chorus.\" ;\n";
    ttl += "\tlv2:minorVersion " + std::to_string(minor) + " ;\n";
    ttl += "\tlv2:microVersion " + std::to_string(micro) + " ;\n";
    ttl += "\tlv2:requiredFeature urid:map ;\n";
    ttl += "\tlv2:optionalFeature lv2:hardRTCapable , work:schedule ;\n";
    ttl += "\tlv2:extensionData state:interface , work:interface ;\n";
    ttl += "\tui:ui bvx:ui ;\n";
    ttl += "\tlv2:port\n";
    for (int i = 0; i < kNumParams; ++i)
        ttl += controlPort(i, program0, waveNames) + " ,\n";
    // One atom sequence carries both MIDI and patch messages in; lv2:designation lv2:control marks
    // it as the plug-in's main control port.
    ttl += "\t[\n\t\ta lv2:InputPort , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports midi:MidiEvent , patch:Message ;\n"
           "\t\tlv2:designation lv2:control ;\n"
           "\t\tlv2:index " +
           std::to_string(kLv2ControlIn) +
           " ;\n"
           "\t\tlv2:symbol \"control\" ;\n"
           "\t\tlv2:name \"Control\"\n\t] ,\n";
    // rsz:minimumSize asks the host for a notify buffer of at least kNotifyBufferBytes.
    ttl += "\t[\n\t\ta lv2:OutputPort , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports patch:Message ;\n"
           "\t\tlv2:designation lv2:control ;\n"
           "\t\trsz:minimumSize " +
           std::to_string(kNotifyBufferBytes) +
           " ;\n"
           "\t\tlv2:index " +
           std::to_string(kLv2NotifyOut) +
           " ;\n"
           "\t\tlv2:symbol \"notify\" ;\n"
           "\t\tlv2:name \"Notify\"\n\t] ,\n";
    ttl += "\t[\n\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index " +
           std::to_string(kLv2AudioLeft) +
           " ;\n\t\tlv2:symbol \"out_l\" ;\n\t\tlv2:name \"Left\"\n\t] ,\n";
    ttl += "\t[\n\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index " +
           std::to_string(kLv2AudioRight) +
           " ;\n\t\tlv2:symbol \"out_r\" ;\n\t\tlv2:name \"Right\"\n\t] .\n\n";
    ttl += "bvx:ui\n\ta ui:X11UI ;\n";
    ttl += "\tlv2:requiredFeature urid:map , ui:parent ;\n";
    ttl += "\tlv2:optionalFeature ui:touch , ui:resize ;\n";
    ttl += "\tlv2:extensionData ui:idleInterface ;\n";
    // The UI gets the notify port's atom events through atom:eventTransfer.
    ttl += "\tui:portNotification [\n\t\tui:plugin <" BRUMVEX_LV2_URI "> ;\n"
           "\t\tlv2:symbol \"notify\" ;\n\t\tui:protocol atom:eventTransfer\n\t] .\n";
    return ttl;
}

// Names the plug-in and UI binaries and every preset, each with rdfs:seeAlso pointing to the file
// that describes it.
std::string manifest() {
    std::string ttl = kPrefixes;
    ttl += "<" BRUMVEX_LV2_URI ">\n\ta lv2:Plugin ;\n\tlv2:binary <brumvex_lv2.so> ;\n"
           "\trdfs:seeAlso <brumvex.ttl> .\n\n";
    ttl += "bvx:ui\n\ta ui:X11UI ;\n\tlv2:binary <brumvex_lv2_ui.so> ;\n"
           "\trdfs:seeAlso <brumvex.ttl> .\n";
    for (int p = 0; p < kNumPrograms; ++p) {
        ttl += "\n<" + presetUri(p) +
               ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" BRUMVEX_LV2_URI
               "> ;\n\trdfs:seeAlso <presets.ttl> .\n";
    }
    return ttl;
}

// Each preset holds its port values for every host, and its program as state for hosts that
// restore a preset's state: that one is exact even where a port value cannot be (Q).
std::string presets(const ProgramRecord *programs) {
    std::string ttl = kPrefixes;
    for (int p = 0; p < kNumPrograms; ++p) {
        const ProgramRecord &program = programs[p];
        // The label starts with the same three-digit number as the URI, so the first program reads
        // "001 " followed by its name.
        const std::string label = printf1("%03.0f ", p + 1) + program.name;
        ttl += "<" + presetUri(p) +
               ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" BRUMVEX_LV2_URI "> ;\n\trdfs:label " +
               quoted(label.c_str()) + " ;\n\tlv2:port ";
        for (int i = 0; i < kNumParams; ++i) {
            char symbol[kPortSymbolBytes];
            portSymbol(i, symbol);
            ttl += std::string(i == 0 ? "" : " , ") + "[\n\t\tlv2:symbol \"" + symbol +
                   "\" ;\n\t\tpset:value " + floatLiteral(presetValue(i, program.values[i])) +
                   "\n\t]";
        }
        std::vector<unsigned char> chunk;
        // The program is serialised as a program chunk, and base64Binary carries those bytes in
        // the Turtle text.
        writeChunk(ChunkKind::Program, &program, 0, chunk);
        ttl += " ;\n\tstate:state [\n\t\tbvx:program \"" + base64(chunk) +
               "\"^^xsd:base64Binary\n\t] .\n\n";
    }
    return ttl;
}

// Writes in binary mode, so line endings are left as they are; a failed open, a short write or a
// failing fclose is reported and returns false.
bool writeFile(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "write_lv2_bundle: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "write_lv2_bundle: writing %s failed\n", path.c_str());
    return ok;
}

} // namespace

} // namespace brumvex

using namespace brumvex;

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("Usage: write_lv2_bundle BUNDLE_DIR MINOR_VERSION MICRO_VERSION\n"
                   "Writes manifest.ttl, brumvex.ttl and presets.ttl into BUNDLE_DIR.\n",
                   stderr);
        return 2;
    }
    // Static, so the whole bank is not on main's stack; fillFactoryBank fills it before any text
    // is built.
    static ProgramRecord programs[kNumPrograms];
    fillFactoryBank(programs);
    std::vector<BuiltinWavePtr> waves;
    // Names indexed by built-in wave number, read from the waves kept in the vector and passed on
    // to choiceName for scale point labels.
    const char *waveNames[kBuiltinWaveCount] = {};
    for (int w = 0; w < kBuiltinWaveCount; ++w) {
        waves.push_back(builtin_wave(w));
        waveNames[w] = waves.back()->waveName;
    }
    const std::string dir = std::string(argv[1]) + "/";
    // atoi gives 0 for a version that is not a number.
    const int minor = std::atoi(argv[2]);
    const int micro = std::atoi(argv[3]);
    // && stops at the first failing file, and files already written stay in the bundle folder.
    const bool ok =
        writeFile(dir + "manifest.ttl", manifest()) &&
        writeFile(dir + "brumvex.ttl", pluginDescription(minor, micro, programs[0], waveNames)) &&
        writeFile(dir + "presets.ttl", presets(programs));
    return ok ? 0 : 1;
}
