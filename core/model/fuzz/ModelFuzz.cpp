// libFuzzer entry for the model's decoders. The first byte picks the top-level document type,
// the rest is the document. Whatever decodes must encode, and its encoding must decode again to
// the same encoding; anything else than a DecodingError escaping is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/model/AnyJSONValue.h"
#include "core/model/Coding.h"
#include "core/model/WaitingFile.h"
#include "core/model/crewcfg/Node.h"
#include "core/model/nwk/Notify.h"
#include "core/model/nwklocal/LoginProfile.h"
#include "core/model/nwkstate/Status.h"

namespace {

template <class T>
void check(std::string_view document) {
    const model::Json first = model::encode(model::decodeDocument<T>(document));
    const model::Json second = model::encode(model::decodeDocument<T>(model::serialize(first)));
    if (!(first == second)) std::abort();
}

template <class T>
void run(std::string_view document) {
    try {
        check<T>(document);
    } catch (const model::DecodingError&) {
        // Refusing the document is a fine outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
        case 0:
            run<nwk::Notify>(document);
            break;
        case 1:
            run<nwkstate::Status>(document);
            break;
        case 2:
            run<nwklocal::LoginProfile>(document);
            break;
        case 3:
            run<std::vector<nwklocal::LoginProfile>>(document);
            break;
        case 4:
            run<std::vector<crewcfg::Node>>(document);
            break;
        case 5:
            run<std::vector<WaitingFile>>(document);
            break;
        case 6:
            run<health::State>(document);
            break;
        default:
            run<AnyJSONValue>(document);
            break;
    }
    return 0;
}
