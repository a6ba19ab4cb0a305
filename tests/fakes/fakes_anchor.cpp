// Keeps the fakes library non-empty.
namespace ovara::fakes { int fakesAnchor() { return 0; } }
