// The streams the format writers write OUT through (see WriterStreams.h).
#include "WriterStreams.h"

#include <cstring>
#include <limits>

namespace KestroRender
{

namespace
{
// Hands the writer's bytes to a channel that can seek (a temporary file).
class ChannelStream : public juce::OutputStream
{
public:
    explicit ChannelStream (OutputChannel& target) : channel (target) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override { return channel.Seek (newPosition); }
    juce::int64 getPosition() override { return channel.GetPosition(); }
    bool write (const void* data, size_t size) override { return channel.Write (data, size); }

private:
    OutputChannel& channel;
};

// Keeps the bytes a writer puts below `kept` (all of them until it is set) and only counts the rest.
class HeaderCapture : public juce::OutputStream
{
public:
    explicit HeaderCapture (juce::MemoryBlock& destination) : header (destination) {}

    void KeepOnlyBelow (juce::int64 limit) { kept = limit; }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return newPosition <= end;
    }

    bool write (const void* data, size_t size) override
    {
        const auto inHeader = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) size, kept - position);
        if (inHeader > 0)
        {
            if ((juce::int64) header.getSize() < position + (juce::int64) inHeader)
                header.setSize ((size_t) position + inHeader, true);
            header.copyFrom (data, (int) position, inHeader);
        }
        position += (juce::int64) size;
        end = std::max (end, position);
        return true;
    }

private:
    juce::MemoryBlock& header;
    juce::int64 kept = std::numeric_limits<juce::int64>::max();
    juce::int64 position = 0, end = 0;
};

// Sends the final header at once, drops the provisional header the writer writes first,
// passes the samples on, and checks that the header the writer writes back at the end is the
// one that went out.
class HeaderFirstStream : public juce::OutputStream
{
public:
    HeaderFirstStream (OutputChannel& target, juce::MemoryBlock finalHeader)
        : channel (target), header (std::move (finalHeader)), headerSize ((juce::int64) header.getSize()),
          sent (headerSize)
    {
        channel.Write (header.getData(), header.getSize());
    }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition > sent)
            return false;
        // A writer may rewrite its provisional header before the first sample (libsndfile does);
        // only a header written after samples is the final one.
        rewriting = rewriting || (sent > headerSize && position >= headerSize && newPosition < position);
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*> (data);
        if (position < headerSize)
        {
            const auto inHeader = (size_t) std::min ((juce::int64) size, headerSize - position);
            if (rewriting && std::memcmp (bytes, header.begin() + position, inHeader) != 0)
                channel.Fail ("the header written at the end differs from the one sent first");
            position += (juce::int64) inHeader;
            bytes += inHeader;
            size -= inHeader;
        }
        if (size == 0)
            return ! channel.HasFailed();

        if (position != sent)
        {
            channel.Fail ("the writer went back into samples already sent");
            return false;
        }
        position += (juce::int64) size;
        sent += (juce::int64) size;
        return channel.Write (bytes, size);
    }

private:
    OutputChannel& channel;
    const juce::MemoryBlock header;
    const juce::int64 headerSize;
    juce::int64 position = 0;
    juce::int64 sent;
    bool rewriting = false;
};
// Sends bytes as they come and drops those written over bytes already sent.
class AsEncodedStream : public juce::OutputStream
{
public:
    explicit AsEncodedStream (OutputChannel& target) : channel (target) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0 || newPosition > sent)
            return false;
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*> (data);
        const auto dropped = (size_t) std::min ((juce::int64) size, sent - position);
        position += (juce::int64) size;
        if (dropped == size)
            return ! channel.HasFailed();
        sent += (juce::int64) (size - dropped);
        return channel.Write (bytes + dropped, size - dropped);
    }

private:
    OutputChannel& channel;
    juce::int64 position = 0, sent = 0;
};

// Holds the whole file, and sends it when the writer lets go of the stream.
class WholeFileStream : public juce::MemoryOutputStream
{
public:
    explicit WholeFileStream (OutputChannel& target) : channel (target) {}
    ~WholeFileStream() override { channel.Write (getData(), getDataSize()); }

private:
    OutputChannel& channel;
};
} // namespace

juce::MemoryBlock FinalHeader (const WriterFactory& createWriter, int numChannels, juce::int64 length)
{
    constexpr int framesPerWrite = 1 << 16;

    juce::MemoryBlock header;
    auto capture = std::make_unique<HeaderCapture> (header);
    auto* captured = capture.get();
    auto writer = createWriter (std::move (capture));
    if (writer == nullptr)
        return {};
    captured->KeepOnlyBelow (captured->getPosition());

    // Zero bits are 0 as integers and as floats alike.
    const std::vector<int> zeros ((size_t) framesPerWrite, 0);
    std::vector<const int*> channels ((size_t) numChannels, zeros.data());
    channels.push_back (nullptr);
    for (juce::int64 done = 0; done < length;)
    {
        const int count = (int) std::min ((juce::int64) framesPerWrite, length - done);
        if (! writer->write (channels.data(), count))
            return {};
        done += count;
    }
    writer.reset(); // writes the final header
    return header;
}

std::unique_ptr<juce::OutputStream> SeekingStream (OutputChannel& channel)
{
    return std::make_unique<ChannelStream> (channel);
}

std::unique_ptr<juce::OutputStream> HeaderFirstStreamInto (OutputChannel& channel, juce::MemoryBlock finalHeader)
{
    return std::make_unique<HeaderFirstStream> (channel, std::move (finalHeader));
}

std::unique_ptr<juce::OutputStream> AsEncodedStreamInto (OutputChannel& channel)
{
    return std::make_unique<AsEncodedStream> (channel);
}

std::unique_ptr<juce::OutputStream> WholeFileStreamInto (OutputChannel& channel)
{
    return std::make_unique<WholeFileStream> (channel);
}

} // namespace KestroRender
