// Keeps the views library non-empty while it has no views of its own yet.
namespace ovara::ui {
int anchor() { return 0; }
}  // namespace ovara::ui
