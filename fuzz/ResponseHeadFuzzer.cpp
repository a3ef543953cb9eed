// The downloader reads the status line and headers of every answer from the server (redirects' heads
// included) before it takes a byte of the body: any lines give a plan that stays inside the file, or a
// refusal, and a new status line starts a clean head.
#include "FuzzSupport.h"
#include "runtime/assets/download/ResponseHead.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;
namespace download = assets::download;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose where the attempt resumes and how large the file is; the rest are header lines.
    std::uint32_t numbers[2] = {};
    std::size_t taken = std::min(size, sizeof numbers);
    std::memcpy(numbers, data, taken);
    std::string_view text(reinterpret_cast<const char*>(data) + taken, size - taken);
    std::int64_t fileSize = numbers[1] % 100000;
    std::int64_t offset = fileSize > 0 ? numbers[0] % fileSize : 0;

    download::ResponseHead head;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        head.Line(line);
        text.remove_prefix(line.size());
    }
    if (head.ContentLength() != -1)
        Require(head.ContentLength() >= 0);
    if (const auto& range = head.Range())
        Require(range->first >= 0 && range->first <= range->last &&
                (range->total < 0 || range->last < range->total));

    download::AnswerPlan plan = download::PlanAnswer(head, offset, fileSize);
    if (plan.error.empty()) {
        Require(head.Fault().empty() && 0 <= plan.from && plan.from <= plan.to && plan.to <= fileSize);
        if (head.Status() == 200)
            Require(plan.from == 0 && plan.to == fileSize);
        else
            Require(head.Status() == 206 && offset > 0 && plan.from == offset && plan.to > plan.from);
    }

    // The head of the answer after a redirect owes nothing to the redirect's.
    head.Line("HTTP/1.1 200 OK\r\n");
    Require(head.Status() == 200 && head.ContentLength() == -1 && !head.Range() && head.Fault().empty());
    return 0;
}

} // namespace zorvik
