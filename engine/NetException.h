#pragma once

#include <stdexcept>

// Base of every failure the engine raises on its own; its message is what the user is shown.
class ENetException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
