/*
 * Ends one pending download by calling its completion once. An empty request list or a second end
 * of the same request throws std::logic_error.
 */
#include "fakes/FakeLanguageDownloads.h"

#include <stdexcept>
#include <utility>

namespace ovara::fakes {

void FakeLanguagePackDownloads::end(std::optional<Error> error, std::optional<std::size_t> index) {
    if (requests.empty()) throw std::logic_error("no download to end");
    Request& request = requests.at(index.value_or(requests.size() - 1));
    if (!request.completion) throw std::logic_error("download ended twice");
    // exchange clears the stored completion before calling it, so the completion can start or end
    // other downloads and a repeat end is caught.
    std::exchange(request.completion, nullptr)(std::move(error));
}

}  // namespace ovara::fakes
