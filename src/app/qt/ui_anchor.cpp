// Anchors the UI library while it has no other sources.
namespace ovara::ui { int uiAnchor() { return 0; } }
