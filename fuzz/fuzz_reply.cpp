// The reply reader: received bytes cut into pieces, through the line buffer and the reply
// assembler as the command connection feeds them, the one-line text of a reply for messages,
// and the whole-text parser. Only the line-length
// and reply-length errors may escape; the rest raises nothing.

#include <cstdlib>
#include <string>

#include "NetException.h"
#include "NetReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // First byte: the line-length limit; second: the size of the pieces the bytes arrive in.
    const std::size_t maxLine = 1 + data[0] % 128;
    const std::size_t piece = 1 + data[1] % 32;
    const std::string wire(reinterpret_cast<const char*>(data) + 2, size - 2);

    TNetLineBuffer buffer(maxLine);
    TNetReplyAssembler assembler;
    try {
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            buffer.Append(wire.data() + at, std::min(piece, wire.size() - at));
            while (const auto line = buffer.NextLine()) {
                if (line->size() > maxLine)
                    std::abort();
                if (assembler.AddLine(*line)) {
                    const TNetRFCReply reply = assembler.Reply();
                    (void)reply.JoinedText();
                    // What a message quotes of a stray reply stays short, however long the reply.
                    if (NetReplyLineText(reply).size() > MaxReplyLineText + 3)
                        std::abort();
                    assembler.Reset();
                }
            }
        }
    } catch (const ENetMaxLineLengthExceeded&) {
    } catch (const ENetReplyTooLong&) {
    }
    try {
        if (const auto reply = NetParseReplyText(wire))
            (void)reply->JoinedText();
    } catch (const ENetReplyTooLong&) {
    }
    return 0;
}
