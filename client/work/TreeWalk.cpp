#include "work/TreeWalk.h"

#include <cstddef>

bool IsWalkableName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

int DepthBelow(std::string_view answer, std::string_view root)
{
    if (!answer.starts_with(root))
        return -1;
    std::size_t start = 0;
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
    for (std::size_t i = 0; i < below.size(); ++i)
        if (below[i] != '/' && (i == 0 || below[i - 1] == '/'))
            ++depth;
    return depth;
}
