// The shared library is assembled from the static components; this unit only
// gives the target a source of its own.
namespace {
[[maybe_unused]] const char kLibraryName[] = "StreamClient";
}
