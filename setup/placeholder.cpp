// Keeps the setup library non-empty until the setup window lands.
namespace quend_setup_placeholder { int unused = 0; }
