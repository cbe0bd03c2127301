// The streams the format writers write OUT through: straight into a temporary file, which
// lets them go back and write the header last, or, for an output that cannot seek, with the
// final header sent first, as the encoder streams it, or once the whole file is encoded.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

#include "OutputTarget.h"

namespace KestroRender
{

// Creates the writer of the output's format over the stream given (nullptr if it cannot).
using WriterFactory = std::function<std::unique_ptr<juce::AudioFormatWriter> (std::unique_ptr<juce::OutputStream>)>;

// The bytes of a channel that can seek, as a stream.
std::unique_ptr<juce::OutputStream> SeekingStream (OutputChannel& channel);

// The header the writer leaves at the start of a file of `length` frames, found by a dry run
// of the same writer on zeros whose bytes are counted and dropped. Empty if the writer fails.
juce::MemoryBlock FinalHeader (const WriterFactory& createWriter, int numChannels, juce::int64 length);

// For a channel that cannot seek (standard output, a FIFO, a device): a stream that sends the
// final header first and the samples after it, in one pass. If the writer's own header at the
// end differs from the one sent, or the writer goes back into the samples, the channel fails.
std::unique_ptr<juce::OutputStream> HeaderFirstStreamInto (OutputChannel& channel, juce::MemoryBlock finalHeader);

// For a channel that cannot seek and an encoder that goes back only to complete what it wrote
// first (a FLAC's length and checksum): the bytes go out as they come, and rewrites of bytes
// already sent are dropped, so the output keeps their first version.
std::unique_ptr<juce::OutputStream> AsEncodedStreamInto (OutputChannel& channel);

// For a channel that cannot seek and an encoder whose file is complete only once it went back
// (an MP3's gapless-playback header): the file is kept in memory and sent when the writer
// closes its stream.
std::unique_ptr<juce::OutputStream> WholeFileStreamInto (OutputChannel& channel);

} // namespace KestroRender
