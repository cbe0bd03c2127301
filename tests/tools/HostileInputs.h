// A corpus of hostile and unusual input files for kestro-render, made byte by byte at test time:
// truncations, chunks in the wrong order, absurd header fields, misnamed files, samples that are
// not finite. Each file comes with what the tool must answer.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace HostileInputs
{

struct Case
{
    std::string label;
    std::string fileName;    // the name the input is given, extension included
    juce::MemoryBlock bytes; // the input's contents
    int status;              // the tool's exit status
    std::string firstLine;   // a part of the first line the tool writes on standard error ("" for none)
};

// Every case; the files are small (at most a few hundred kilobytes).
std::vector<Case> MakeCorpus();

} // namespace HostileInputs
