// kestro-lv2-turtle: writes the LV2 bundle's Turtle (manifest, plug-in description, UI, presets)
// at build time, from the parameter table through the same port table the plug-in uses.
#include "Lv2Ports.h"
#include "NumberFormat.h"
#include "ParameterPorts.h"
#include "ProcessorBase.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ParameterPorts::Port;
using ParameterPorts::PortUnit;

const std::string uri = KESTRO_LV2_URI;
const std::string uiUri = uri + "#ui";

// The shortest text that reads back as the same float, always with a decimal point or an
// exponent so that Turtle reads a decimal; independent of the locale.
std::string Number (float value)
{
    std::string number = NumberFormat::Shortest (value);
    // A result such as "1" becomes "1.0", which Turtle reads as a decimal rather than an integer;
    // "-90.5" or one with an exponent is left as it is.
    if (number.find_first_of (".e") == std::string::npos)
        number += ".0";
    return number;
}

// Escapes only double quotes and backslashes, each with a backslash; every other character, line
// breaks included, is copied unchanged.
std::string Quoted (const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A port's value as a literal: an integer for the mode port (declared lv2:integer), a decimal
// for the rest.
std::string Literal (const Port& port, float value)
{
    // The cast truncates, but a mode port's default and bounds are whole position indices, so
    // nothing is cut.
    return port.unit == PortUnit::Mode ? std::to_string ((long) value) : Number (value);
}

// Mode and switch ports get an empty string, and with it no unit line. The ratio gets an inline
// unit with the symbol ":1", rendered to one decimal, such as 4.0:1.
std::string UnitAnnotation (PortUnit unit)
{
    switch (unit)
    {
        case PortUnit::Decibels:
        case PortUnit::OutputGain: return "units:unit units:db";
        case PortUnit::Time: return "units:unit units:ms";
        case PortUnit::Frequency: return "units:unit units:hz";
        case PortUnit::Ratio:
            return "units:unit [ a units:Unit ; rdfs:label \"ratio\" ; units:symbol \":1\" ; units:render \"%.1f:1\" ]";
        case PortUnit::Mode:
        case PortUnit::Switch: break;
    }
    return {};
}

// A mode port gets one point per position, labelled from modeNames in index order; the output gain
// port gets one point marking OFF at its lowest value. Points are separated by commas, and the
// trailing semicolon is written only when there is at least one point.
void WriteScalePoints (std::ostream& out, const Port& port)
{
    std::vector<std::string> points;
    if (port.unit == PortUnit::Mode)
        for (int position = 0; position < port.steps; ++position)
            points.push_back ("[ rdfs:label " + Quoted (port.modeNames[(size_t) position]) + " ; rdf:value "
                              + std::to_string (position) + " ]");
    if (port.unit == PortUnit::OutputGain)
        points.push_back ("[ rdfs:label \"OFF\" ; rdf:value " + Number (ParameterPorts::outputOffDecibels) + " ]");

    for (size_t i = 0; i < points.size(); ++i)
        out << (i == 0 ? "        lv2:scalePoint " : ",\n            ") << points[i];
    if (! points.empty())
        out << " ;\n";
}

// Each parameter port ends with a comma because the enabled port, written after the parameters,
// continues the same lv2:port list. The bounds are the SetBounds values that cover both ranges.
void WriteControlPort (std::ostream& out, const Port& port, uint32_t index)
{
    out << "    [\n"
        << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << Quoted (port.symbol) << " ;\n"
        << "        lv2:name " << Quoted (port.name) << " ;\n"
        << "        lv2:default " << Literal (port, port.defaultValue) << " ;\n"
        << "        lv2:minimum " << Literal (port, port.minimum) << " ;\n"
        << "        lv2:maximum " << Literal (port, port.maximum) << " ;\n";

    switch (port.unit)
    {
        // Mode ports declare integer positions that hosts may list by their scale-point labels.
        // Switches are toggles. The geometric and ratio laws are marked logarithmic as a display
        // hint.
        case PortUnit::Mode: out << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n"; break;
        case PortUnit::Switch: out << "        lv2:portProperty lv2:toggled ;\n"; break;
        case PortUnit::Ratio:
        case PortUnit::Time:
        case PortUnit::Frequency: out << "        lv2:portProperty pprops:logarithmic ;\n"; break;
        case PortUnit::Decibels:
        case PortUnit::OutputGain: break;
    }
    WriteScalePoints (out, port);

    const auto unit = UnitAnnotation (port.unit);
    if (! unit.empty())
        out << "        " << unit << " ;\n";
    out << "    ] ,\n";
}

// Writes the symbols in_l, in_r, out_l or out_r, and places each port in its stereo group with the
// left or right designation.
void WriteAudioPort (std::ostream& out, uint32_t index, bool input, bool right)
{
    const char* side = right ? "right" : "left";
    out << "    [\n"
        << "        a " << (input ? "lv2:InputPort" : "lv2:OutputPort") << ", lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << (input ? "in_" : "out_") << (right ? 'r' : 'l') << "\" ;\n"
        << "        lv2:name \"" << (right ? "Right" : "Left") << (input ? " input" : " output") << "\" ;\n"
        << "        pg:group <" << uri << (input ? "#in" : "#out") << "> ;\n"
        << "        lv2:designation pg:" << side << " ;\n";
    // A mono host connects only the left pair and gets the processor's mono layout.
    if (right)
        out << "        lv2:portProperty lv2:connectionOptional ;\n";
    // Like the control ports, it ends with a comma because more ports follow in the list.
    out << "    ] ,\n";
}

// A meter as an output control port in dB, which hosts show as a meter of their own; at rest it
// shows its default (no reduction, silence).
void WriteMeterPort (std::ostream& out, uint32_t index, const char* symbol, const char* name, float atRest, float maximum)
{
    // Unlike the other port writers it ends without a separator, so the caller can put a comma
    // after the first two meters and the final full stop after the last.
    out << "    [\n"
        << "        a lv2:OutputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << symbol << "\" ;\n"
        << "        lv2:name \"" << name << "\" ;\n"
        << "        lv2:default " << Number (atRest) << " ;\n"
        << "        lv2:minimum " << Number (Lv2Ports::meterFloorDecibels) << " ;\n"
        << "        lv2:maximum " << Number (maximum) << " ;\n"
        << "        units:unit units:db\n"
        << "    ]";
}

// Shared by the plug-in and preset files; the manifest and UI files declare only the prefixes they
// use.
const char* const prefixes =
    "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The four command-line arguments, as main parses them.
struct Bundle
{
    std::string directory;
    std::string binary; // the plug-in's shared object, inside the bundle
    int minorVersion = 0;
    int microVersion = 0;
};

// Writes the two port groups first, then the plug-in with every port in index order: audio,
// parameters, enabled, latency and the three meters. Every index comes from Lv2Ports, the same
// table the plug-in reads at run time.
std::string PluginTurtle (const Bundle& bundle)
{
    std::ostringstream out;
    out << "# The plug-in's description, written by kestro-lv2-turtle at build time.\n"
        << prefixes;

    // The output group names the input group as its source, pairing the two stereo groups.
    out << "<" << uri << "#in>\n    a pg:StereoGroup, pg:InputGroup ;\n    lv2:symbol \"in\" ;\n"
        << "    lv2:name \"Input\" .\n\n"
        << "<" << uri << "#out>\n    a pg:StereoGroup, pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n"
        << "    lv2:name \"Output\" ;\n    pg:source <" << uri << "#in> .\n\n";

    out << "<" << uri << ">\n"
        << "    a lv2:Plugin, lv2:CompressorPlugin, doap:Project ;\n"
        << "    doap:name \"" KESTRO_PRODUCT_NAME "\" ;\n"
        << "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "    doap:maintainer [\n"
        << "        a foaf:Organization ;\n"
        << "        foaf:name \"" JucePlugin_Manufacturer "\" ;\n"
        << "        foaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
        << "        foaf:mbox <mailto:" JucePlugin_ManufacturerEmail ">\n"
        << "    ] ;\n"
        // LV2's rule: an odd minor or micro version (or minor 0) marks a development release;
        // the build passes a micro version that is even in release builds only.
        << "    lv2:minorVersion " << bundle.minorVersion << " ;\n"
        << "    lv2:microVersion " << bundle.microVersion << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, urid:map, opts:options, bufsz:boundedBlockLength ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui <" << uiUri << "> ;\n"
        << "    pg:mainInput <" << uri << "#in> ;\n"
        << "    pg:mainOutput <" << uri << "#out> ;\n"
        << "    lv2:port\n";

    WriteAudioPort (out, Lv2Ports::inputLeft, true, false);
    WriteAudioPort (out, Lv2Ports::inputRight, true, true);
    WriteAudioPort (out, Lv2Ports::outputLeft, false, false);
    WriteAudioPort (out, Lv2Ports::outputRight, false, true);

    // Parameters take consecutive indices from firstParameter in table order, so the fifth
    // parameter gets index 8.
    const auto& ports = ParameterPorts::GetPorts();
    for (size_t i = 0; i < ports.size(); ++i)
        WriteControlPort (out, ports[i], Lv2Ports::firstParameter + (uint32_t) i);

    // The enabled port carries the lv2:enabled designation, LV2's port for switching the plug-in
    // on and off, and starts at on. Latency is an integer output counted in frames, with no
    // declared range.
    out << "    [\n"
        << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::enabled << " ;\n"
        << "        lv2:symbol \"enabled\" ;\n"
        << "        lv2:name \"Enabled\" ;\n"
        << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:toggled ;\n"
        << "        lv2:default 1.0 ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum 1.0\n"
        << "    ] ,\n"
        << "    [\n"
        << "        a lv2:OutputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::latency << " ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:integer ;\n"
        << "        units:unit units:frame\n"
        << "    ] ,\n";
    // Both reduction meters rest at 0 dB, which is also their maximum, and read down to the floor.
    // The output level rests at the floor, meaning silence, and can reach the +24 dB ceiling.
    WriteMeterPort (out, Lv2Ports::compressorReduction, "comp_reduction", "Compressor gain reduction", 0.0f, 0.0f);
    out << " ,\n";
    WriteMeterPort (out, Lv2Ports::limiterReduction, "limit_reduction", "Limiter gain reduction", 0.0f, 0.0f);
    out << " ,\n";
    WriteMeterPort (out, Lv2Ports::outputLevel, "output_level", "Output level", Lv2Ports::meterFloorDecibels,
                    Lv2Ports::outputLevelCeilingDecibels);
    // This full stop ends the plug-in's whole statement.
    out << " .\n";
    return out.str();
}

// The editor, an X11 UI in the plug-in's own binary. It shows the instance it is given
// (instance-access) inside the host's window (ui:parent), and runs the framework's message loop
// from the host's idle calls, without which it would never paint. Its size is fixed: it asks
// for it through ui:resize when the host offers that.
std::string UiTurtle()
{
    std::ostringstream out;
    out << "# The plug-in's UI, written by kestro-lv2-turtle at build time.\n"
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix ui:  <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:parent, ui:idleInterface, <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "    lv2:optionalFeature ui:noUserResize ;\n"
        << "    lv2:extensionData ui:idleInterface .\n";
    return out.str();
}

// One preset holds every parameter's default in port units, written in the same literal form as
// the port's lv2:default. It is keyed by symbol, and the last entry closes the statement with a
// full stop.
std::string PresetsTurtle()
{
    std::ostringstream out;
    out << "# The plug-in's presets, written by kestro-lv2-turtle at build time.\n"
        << prefixes;
    // This URI must match the preset the manifest lists, or hosts will not find its port values.
    out << "<" << uri << "#preset-default>\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << uri << "> ;\n"
        << "    rdfs:label " << Quoted (juce::AudioProcessorQuorvel::DefaultProgramName) << " ;\n"
        << "    lv2:port\n";

    const auto& ports = ParameterPorts::GetPorts();
    for (size_t i = 0; i < ports.size(); ++i)
        out << "        [ lv2:symbol " << Quoted (ports[i].symbol) << " ; pset:value " << Literal (ports[i], ports[i].defaultValue)
            << " ]" << (i + 1 < ports.size() ? " ,\n" : " .\n");
    return out.str();
}

// Points hosts at the other three files by the exact names main writes them under. The binary name
// is written as given, so it resolves relative to the bundle directory.
std::string ManifestTurtle (const Bundle& bundle)
{
    std::ostringstream out;
    out << "# The bundle's manifest, written by kestro-lv2-turtle at build time.\n"
        << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uri << "> a lv2:Plugin ;\n"
        << "    lv2:binary <" << bundle.binary << "> ;\n"
        << "    rdfs:seeAlso <kestro-compressor.ttl> .\n\n"
        << "<" << uiUri << "> a ui:X11UI ;\n"
        << "    ui:binary <" << bundle.binary << "> ;\n"
        << "    rdfs:seeAlso <ui.ttl> .\n\n"
        << "<" << uri << "#preset-default> a pset:Preset ;\n"
        << "    lv2:appliesTo <" << uri << "> ;\n"
        << "    rdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

// Truncates any existing file. The stream is checked after close, so a failure while flushing on
// close is reported too.
bool WriteFile (const std::string& path, const std::string& text)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (! file)
    {
        std::cerr << "kestro-lv2-turtle: cannot write " << path << "\n";
        return false;
    }
    return true;
}

// Accepts only a complete decimal integer. from_chars fails on empty text, on leading spaces or a
// sign of '+', and on overflow; a trailing character, as in "2x", leaves ptr short of the end.
bool ReadInt (const char* text, int& value)
{
    const auto end = text + std::char_traits<char>::length (text);
    const auto result = std::from_chars (text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}
} // namespace

int main (int argc, char** argv)
{
    Bundle bundle;
    // Exactly four arguments are required: the bundle directory, the binary name and the two
    // version numbers.
    if (argc != 5 || ! ReadInt (argv[3], bundle.minorVersion) || ! ReadInt (argv[4], bundle.microVersion))
    {
        std::cerr << "usage: kestro-lv2-turtle BUNDLE_DIRECTORY BINARY_NAME MINOR_VERSION MICRO_VERSION\n";
        return 2;
    }
    bundle.directory = argv[1];
    bundle.binary = argv[2];

    // The chain stops at the first failed write, leaving the later files unwritten. The exit code
    // is 2 for bad arguments, 1 for a failed write and 0 on success.
    const bool written = WriteFile (bundle.directory + "/manifest.ttl", ManifestTurtle (bundle))
                         && WriteFile (bundle.directory + "/kestro-compressor.ttl", PluginTurtle (bundle))
                         && WriteFile (bundle.directory + "/ui.ttl", UiTurtle())
                         && WriteFile (bundle.directory + "/presets.ttl", PresetsTurtle());
    return written ? 0 : 1;
}
