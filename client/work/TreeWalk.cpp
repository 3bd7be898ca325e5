/*
 * Helpers shared by the remote tree walks. Listed names are screened before they are joined onto a
 * path. A PWD answer's depth below the walk's root is measured after doubled slashes are collapsed
 * and any "." or ".." part is refused. A directory is listed with "LIST -a", falling back to a
 * plain LIST when the server refuses the option with a 5xx or sends back only text, which
 * IsEntryLine detects.
 */
#include "work/TreeWalk.h"

#include <cctype>
#include <cstddef>
#include <exception>

#include "NetException.h"
#include "ftp/FtpEngine.h"

namespace {

// "/pub//a/" as "/pub/a/": the form a server gives its answer is no other directory.
std::string OneSlashes(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    // A '/' is kept only when the output does not already end with one, so "/pub//a/" becomes
    // "/pub/a/".
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}

// A Unix line ("drwxr-xr-x ...", "-rw-r--r--+ ...") or a DOS line ("01-29-03  03:26AM ...").
bool IsEntryLine(std::string_view line)
{
    // Unix form: a type letter and then nine permission letters. Only the first ten characters are
    // checked, so "-rw-r--r--+" also passes.
    if (line.size() >= 10 && std::string_view("-dlbcpsD").find(line[0]) != std::string_view::npos) {
        for (std::size_t i = 1; i < 10; ++i)
            if (std::string_view("rwxsStTlL-").find(line[i]) == std::string_view::npos)
                return false;
        return true;
    }
    // DOS form: the date begins "dd-dd-", as in "01-29-03".
    return line.size() >= 8 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == '-' &&
           std::isdigit(static_cast<unsigned char>(line[3])) && std::isdigit(static_cast<unsigned char>(line[4])) &&
           line[5] == '-';
}

}  // namespace

bool IsWalkableName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

int DepthBelow(std::string_view answerForm, std::string_view rootForm)
{
    const std::string answerText = OneSlashes(answerForm);
    const std::string rootText = OneSlashes(rootForm);
    const std::string_view answer = answerText;
    const std::string_view root = rootText;
    // A plain prefix test on the collapsed forms. The root ends with "/", so "/pub/ab/" does not
    // count as lying below "/pub/a/".
    if (!answer.starts_with(root))
        return -1;
    std::size_t start = 0;
    // Every part of the whole answer is scanned, not only the part below the root, so
    // "/pub/a/../b/" is refused although it starts with "/pub/a/". Using start <= size lets the
    // empty part after a trailing "/" be visited without harm.
    while (start <= answer.size()) {
        std::size_t end = answer.find('/', start);
        if (end == std::string_view::npos)
            end = answer.size();
        const std::string_view part = answer.substr(start, end - start);
        if (part == "." || part == "..")
            return -1;
        start = end + 1;
    }
    int depth = 0;
    const std::string_view below = answer.substr(root.size());
    // Counts the starts of non-empty parts below the root. With answer "/pub/a/b/" and root
    // "/pub/", below is "a/b/", giving depth 2; the root itself gives 0.
    for (std::size_t i = 0; i < below.size(); ++i)
        if (below[i] != '/' && (i == 0 || below[i - 1] == '/'))
            ++depth;
    return depth;
}

bool LooksLikeNoListing(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (IsEntryLine(line))
            return false;
    }
    return true;
}

void ListForWalk(IRemoteEngine& engine, std::vector<std::string>& lines, const std::function<bool()>& halted)
{
    std::vector<std::string> all;
    try {
        engine.ListDirectoryWithHidden(all);
    } catch (const ENetProtocolReplyError& refused) {
        // Only a 5xx reply means the option was refused; any other error reaches the walk
        // unchanged.
        if (refused.ReplyErrorCode < 500 || refused.ReplyErrorCode > 599)
            throw;
        // No second command goes out once the walk was halted during the first listing.
        if (halted())
            return;
        engine.ListDirectory(lines);
        return;
    }
    if (halted())
        return;
    // A single line that looks like an entry is enough to keep the "-a" listing; otherwise the
    // directory is asked for again with a plain LIST.
    if (!LooksLikeNoListing(all)) {
        lines = std::move(all);
        return;
    }
    engine.ListDirectory(lines);
}
